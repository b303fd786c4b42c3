// quorvel-consulta-falsa: the public CEP and CNPJ lookup services, faked on 127.0.0.1 over
// HTTPS, for tests that drive the program from outside (the driver, browser tests).
//
//   quorvel-consulta-falsa [--ca ARQUIVO]
//
// Prints one line, {"endereco":"https://127.0.0.1:PORT","ca":"/path/of/authority.pem"}, then
// serves until it receives SIGTERM/SIGINT or, when its standard input is a pipe, a socket or a
// terminal, until that input is closed (so a parent that dies takes it along); the PEM file is
// removed on the way out. Hand the address to KX_QV_URL_CEP and KX_QV_URL_CNPJ and the PEM file
// to KX_QV_CA_EXTRA.
//
// Canned answers (any other CEP or CNPJ answers 404 with an empty body):
//   CEP       /ws/<cep>/json/                 CNPJ            /api/cnpj/v1/<cnpj>
//   01001000  200, an address                 11222333000181  200, a company (Simples Nacional)
//   13010100  200, an address, lower-case uf  12345678000195  200, a MEI (numbers as numbers)
//   99999999  200, {"erro": "true"}           44444444000191  429
//   00000400  400                             55555555000191  500
//   00000429  429                             66666666000191  200, not JSON
//   00000500  500                             77777777000191  200, razao_social null
//   11111111  200, not JSON                   88888888000191  200, declares 300,000 bytes
//   77777777  200, a seven-digit cep          99999999000191  200, 300,000 bytes, no length
//   22222222  200, declares 300,000 bytes     10101010000177  200, cut mid-body
//   33333333  200, 300,000 bytes, no length   12121212000106  302 to http://
//   44444444  200, cut mid-body               13131313000120  200, a body that never ends
//   55555555  302 to http://
//   66666666  200, a body that never ends
#include <string>

#include "testes/apoio/servidor_https_falso.hpp"

namespace {

using quorvel::testes::RespostaFalsa;
using quorvel::testes::ServidorHttpsFalso;
using E = RespostaFalsa::Enquadramento;

RespostaFalsa grande_declarada() {
    auto r = RespostaFalsa::json(200, std::string(300'000, ' ') + "{}");
    return r;
}

RespostaFalsa grande_sem_tamanho() {
    auto r = RespostaFalsa::json(200, std::string(300'000, ' ') + "{}");
    r.enquadramento = E::Fechamento;
    return r;
}

RespostaFalsa cortada() {
    auto r = RespostaFalsa::json(200, R"({"cep": "0100)");
    r.tamanho_declarado = 1000;
    return r;
}

RespostaFalsa interminavel() {
    auto r = RespostaFalsa::json(200, std::string(65'536, ' '));
    r.enquadramento = E::Interminavel;
    return r;
}

void roteirizar(ServidorHttpsFalso& s) {
    const std::string http_simples = "http://127.0.0.1:" + std::to_string(s.porta());
    auto cep = [&](const std::string& digitos, RespostaFalsa r) {
        s.responder("/ws/" + digitos + "/json/", std::move(r));
    };
    auto cnpj = [&](const std::string& numero, RespostaFalsa r) {
        s.responder("/api/cnpj/v1/" + numero, std::move(r));
    };

    cep("01001000", RespostaFalsa::json(200, R"({
  "cep": "01001-000",
  "logradouro": "Praça da Sé",
  "complemento": "lado ímpar",
  "unidade": "",
  "bairro": "Sé",
  "localidade": "São Paulo",
  "uf": "SP",
  "estado": "São Paulo",
  "regiao": "Sudeste",
  "ibge": "3550308",
  "gia": "1004",
  "ddd": "11",
  "siafi": "7107"
})"));
    cep("13010100", RespostaFalsa::json(200, R"({
  "cep": "13010-100",
  "logradouro": "  Rua   Doutor Quirino ",
  "bairro": "Centro",
  "localidade": "Campinas",
  "uf": "sp",
  "ibge": "3509502",
  "erro": null
})"));
    cep("99999999", RespostaFalsa::json(200, R"({"erro": "true"})"));
    cep("00000400", RespostaFalsa::json(400, R"({"erro": true})"));
    cep("00000429", RespostaFalsa::json(429, ""));
    cep("00000500", RespostaFalsa::json(500, "<html>erro</html>"));
    cep("11111111", RespostaFalsa::json(200, "<html>não é JSON</html>"));
    cep("77777777", RespostaFalsa::json(200, R"({"cep": "1234567"})"));
    cep("22222222", grande_declarada());
    cep("33333333", grande_sem_tamanho());
    cep("44444444", cortada());
    cep("55555555", RespostaFalsa::redirecionar(http_simples + "/ws/01001000/json/"));
    cep("66666666", interminavel());

    cnpj("11222333000181", RespostaFalsa::json(200, R"({
  "cnpj": "11222333000181",
  "razao_social": "PADARIA DO JOAO LTDA",
  "nome_fantasia": "PADARIA  DO JOAO",
  "cnae_fiscal": "1091102",
  "cnae_fiscal_descricao": "Fabricação de produtos de padaria e confeitaria com predominância de produção própria",
  "cep": "13010-100",
  "descricao_tipo_de_logradouro": "RUA",
  "logradouro": "SETE DE SETEMBRO",
  "numero": "120",
  "complemento": "LOJA 2",
  "bairro": "CENTRO",
  "municipio": "CAMPINAS",
  "uf": "SP",
  "codigo_municipio_ibge": "3509502",
  "ddd_telefone_1": "19 3234-5678",
  "email": "Contato@PadariaDoJoao.com.br",
  "opcao_pelo_simples": true,
  "opcao_pelo_mei": false,
  "descricao_situacao_cadastral": "ATIVA",
  "data_inicio_atividade": "2015-03-10",
  "qsa": [{"nome_socio": "JOAO DA SILVA", "qualificacao_socio": "Sócio-Administrador"}]
})"));
    cnpj("12345678000195", RespostaFalsa::json(200, R"({
  "razao_social": "MARIA DE SOUZA 12345678900",
  "nome_fantasia": null,
  "cnae_fiscal": 962500,
  "cnae_fiscal_descricao": "Cabeleireiros, manicure e pedicure",
  "cep": 1001000,
  "descricao_tipo_de_logradouro": "PRACA",
  "logradouro": "PRACA DA SE",
  "numero": "S/N",
  "complemento": "",
  "bairro": "SE",
  "municipio": "SAO PAULO",
  "uf": "SP",
  "codigo_municipio_ibge": 3550308,
  "ddd_telefone_1": "",
  "email": null,
  "opcao_pelo_simples": true,
  "opcao_pelo_mei": true,
  "descricao_situacao_cadastral": "BAIXADA",
  "data_inicio_atividade": "2021-06-01"
})"));
    cnpj("44444444000191", RespostaFalsa::json(429, R"({"message": "Too many requests"})"));
    cnpj("55555555000191", RespostaFalsa::json(500, R"({"message": "Erro interno"})"));
    cnpj("66666666000191", RespostaFalsa::json(200, "<html>não é JSON</html>"));
    cnpj("77777777000191", RespostaFalsa::json(200, R"({"razao_social": null})"));
    cnpj("88888888000191", grande_declarada());
    cnpj("99999999000191", grande_sem_tamanho());
    cnpj("10101010000177", cortada());
    cnpj("12121212000106",
         RespostaFalsa::redirecionar(http_simples + "/api/cnpj/v1/11222333000181"));
    cnpj("13131313000120", interminavel());
}

}  // namespace

int main(int argc, char** argv) {
    return quorvel::testes::executar_servico_https(argc, argv, roteirizar);
}
