#include "integracoes/cnpj.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dominio/documento.hpp"
#include "integracoes/cep.hpp"
#include "testes/integracoes/ambiente_consulta_teste.hpp"

namespace quorvel::integracoes {
namespace {

using namespace std::chrono_literals;
using dominio::Regime;
using testes::RespostaFalsa;
using E = RespostaFalsa::Enquadramento;

constexpr const char* kCnpjPadaria = "11222333000181";
constexpr const char* kCaminhoPadaria = "/api/cnpj/v1/11222333000181";
constexpr const char* kRespostaPadaria = R"({
  "cnpj": "11222333000181",
  "razao_social": "PADARIA DO JOAO LTDA",
  "nome_fantasia": "PADARIA  DO\tJOAO",
  "cnae_fiscal": 1091102,
  "cnae_fiscal_descricao": "Fabricação de produtos de padaria",
  "cep": "13010-100",
  "descricao_tipo_de_logradouro": "RUA",
  "logradouro": "SETE DE SETEMBRO",
  "numero": "120",
  "complemento": "LOJA 2 E 3",
  "bairro": "CENTRO",
  "municipio": "SAO JOSE DOS CAMPOS",
  "uf": "sp",
  "codigo_municipio_ibge": 3549904,
  "ddd_telefone_1": "12 3234-5678",
  "email": "Contato@PADARIA.com.br",
  "opcao_pelo_simples": true,
  "opcao_pelo_mei": false,
  "descricao_situacao_cadastral": "ATIVA",
  "data_inicio_atividade": "2015-03-10",
  "qsa": [{"nome_socio": "JOAO DA SILVA"}, {"nome_socio": "ANA"}]
})";

ConsultaCnpj consulta_padaria() {
    ConsultaCnpj c;
    c.razao_social = "Padaria do Joao Ltda";
    c.nome_fantasia = "Padaria do Joao";
    c.cnae = "1091102";
    c.cnae_descricao = "Fabricação de produtos de padaria";
    c.cep = "13010100";
    c.logradouro = "Rua Sete de Setembro";
    c.numero = "120";
    c.complemento = "Loja 2 e 3";
    c.bairro = "Centro";
    c.municipio = "Sao Jose dos Campos";
    c.uf = "SP";
    c.codigo_ibge = "3549904";
    c.telefone = "1232345678";
    c.email = "contato@padaria.com.br";
    c.regime_sugerido = Regime::simples_nacional;
    c.situacao_cadastral = "ATIVA";
    c.inicio_atividade = "2015-03-10";
    return c;
}

// The reply with one key of the minimal body replaced, as JSON text.
ConsultaCnpj ler_com(const std::string& chave_valor) {
    const std::string corpo = R"({"razao_social":"X",)" + chave_valor + "}";
    auto r = ler_resposta_cnpj(corpo);
    EXPECT_TRUE(r.ok()) << corpo;
    return r.ok() ? *r : ConsultaCnpj{};
}

TEST(LimparRazaoSocial, Tabela) {
    struct Caso {
        const char* entrada;
        const char* esperado;
    };
    for (const Caso& c : {
             Caso{"PADARIA DO JOAO LTDA", "Padaria do Joao Ltda"},
             Caso{"DE SOUZA E FILHOS ME", "De Souza e Filhos ME"},
             Caso{"COMERCIO ltda", "Comercio Ltda"},
             Caso{"s/a", "S/a"},
             Caso{"BANCO X S/A", "Banco X S/A"},
             Caso{"JOSE DAS NEVES DOS REIS EM CASA EIRELI",
                  "Jose das Neves dos Reis em Casa EIRELI"},
             Caso{"ALFA SA SS EPP MEI", "Alfa SA SS EPP MEI"},
             Caso{"alfa me eireli", "Alfa Me Eireli"},
             Caso{"ÁGUA DOCE ÇÃO", "Água Doce Ção"},
             Caso{"ßAB", "SSab"},
             Caso{"A  B", "A  B"},
             Caso{"E", "E"},
             Caso{"", ""},
         }) {
        EXPECT_EQ(limpar_razao_social(c.entrada), c.esperado) << c.entrada;
    }
}

TEST(LerRespostaCnpj, RespostaCompleta) {
    auto r = ler_resposta_cnpj(kRespostaPadaria);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, consulta_padaria());
}

TEST(LerRespostaCnpj, ApenasARazaoSocial) {
    auto r = ler_resposta_cnpj(R"({"razao_social": "  x\u0001  "})");
    ASSERT_TRUE(r.ok());
    ConsultaCnpj esperado;
    esperado.razao_social = "X";
    EXPECT_EQ(*r, esperado);
}

TEST(LerRespostaCnpj, NumeroOuTextoPreenchimentoETamanhos) {
    EXPECT_EQ(ler_com(R"("cep": 1001000)").cep, "01001000");
    EXPECT_EQ(ler_com(R"("cep": "01001-000")").cep, "01001000");
    EXPECT_EQ(ler_com(R"("cep": "010010001")").cep, std::nullopt);
    EXPECT_EQ(ler_com(R"("cep": "sem")").cep, std::nullopt);
    EXPECT_EQ(ler_com(R"("cnae_fiscal": 962500)").cnae, "0962500");
    EXPECT_EQ(ler_com(R"("cnae_fiscal": "9625-0/0")").cnae, "0962500");
    EXPECT_EQ(ler_com(R"("cnae_fiscal": 123456789)").cnae, "123456789");  // no length test
    EXPECT_EQ(ler_com(R"("cnae_fiscal": -962500)").cnae, "0962500");
    EXPECT_EQ(ler_com(R"("cnae_fiscal": "")").cnae, std::nullopt);
    EXPECT_EQ(ler_com(R"("cnae_fiscal": 9223372036854775807)").cnae, "9223372036854775807");
    EXPECT_EQ(ler_com(R"("codigo_municipio_ibge": 3509502)").codigo_ibge, "3509502");
    EXPECT_EQ(ler_com(R"("codigo_municipio_ibge": "3509502")").codigo_ibge, "3509502");
    EXPECT_EQ(ler_com(R"("codigo_municipio_ibge": 350950)").codigo_ibge, std::nullopt);
    EXPECT_EQ(ler_com(R"("ddd_telefone_1": "19 3234-5678")").telefone, "1932345678");
    EXPECT_EQ(ler_com(R"("ddd_telefone_1": "(19) 99876-5432")").telefone, "19998765432");
    EXPECT_EQ(ler_com(R"("ddd_telefone_1": "193234567")").telefone, std::nullopt);
    EXPECT_EQ(ler_com(R"("ddd_telefone_1": "019998765432")").telefone, std::nullopt);
    EXPECT_EQ(ler_com(R"("email": " Fulano@Exemplo.COM ")").email, "fulano@exemplo.com");
    EXPECT_EQ(ler_com(R"("uf": "rj")").uf, "RJ");
    EXPECT_EQ(ler_com(R"("numero": " 12 A ")").numero, "12 A");
    EXPECT_EQ(ler_com(R"("descricao_situacao_cadastral": "BAIXADA")").situacao_cadastral,
              "BAIXADA");
    EXPECT_EQ(ler_com(R"("data_inicio_atividade": "2019-08-01T00:00")").inicio_atividade,
              "2019-08-01");
    EXPECT_EQ(ler_com(R"("razao_social_2": 5)").razao_social, "X");  // unknown keys skipped
    EXPECT_EQ(ler_com(R"("nome_fantasia": null)").nome_fantasia, std::nullopt);
    EXPECT_EQ(ler_com(R"("complemento": "")").complemento, std::nullopt);
    EXPECT_EQ(ler_com(("\"nome_fantasia\": \"" + std::string(200, 'a') + "\"")).nome_fantasia,
              "A" + std::string(149, 'a'));
}

TEST(LerRespostaCnpj, RegimeSugerido) {
    struct Caso {
        const char* campos;
        std::optional<Regime> esperado;
    };
    for (const Caso& c : {
             Caso{R"("opcao_pelo_mei": true, "opcao_pelo_simples": true)", Regime::mei},
             Caso{R"("opcao_pelo_mei": true, "opcao_pelo_simples": false)", Regime::mei},
             Caso{R"("opcao_pelo_mei": false, "opcao_pelo_simples": true)",
                  Regime::simples_nacional},
             Caso{R"("opcao_pelo_mei": null, "opcao_pelo_simples": true)",
                  Regime::simples_nacional},
             Caso{R"("opcao_pelo_mei": false, "opcao_pelo_simples": false)", std::nullopt},
             Caso{R"("opcao_pelo_mei": null, "opcao_pelo_simples": null)", std::nullopt},
             Caso{R"("x": 1)", std::nullopt},
         }) {
        EXPECT_EQ(ler_com(c.campos).regime_sugerido, c.esperado) << c.campos;
    }
}

TEST(LerRespostaCnpj, RegraDoLogradouro) {
    struct Caso {
        const char* campos;
        std::optional<std::string> esperado;
    };
    for (const Caso& c : {
             Caso{R"("descricao_tipo_de_logradouro": "RUA", "logradouro": "SETE DE SETEMBRO")",
                  "Rua Sete de Setembro"},
             Caso{R"("descricao_tipo_de_logradouro": "RUA", "logradouro": "RUA SETE DE SETEMBRO")",
                  "Rua Sete de Setembro"},
             Caso{R"("descricao_tipo_de_logradouro": "Rua", "logradouro": "rua sete")", "Rua Sete"},
             Caso{R"("descricao_tipo_de_logradouro": "RUA", "logradouro": "RUAS DO SOL")",
                  "Ruas do Sol"},  // a plain prefix
             Caso{R"("descricao_tipo_de_logradouro": "AVENIDA", "logradouro": "AV PAULISTA")",
                  "Avenida Av Paulista"},
             Caso{R"("descricao_tipo_de_logradouro": "RUA", "logradouro": null)", std::nullopt},
             Caso{R"("descricao_tipo_de_logradouro": "RUA", "logradouro": "  ")", std::nullopt},
             Caso{R"("descricao_tipo_de_logradouro": null, "logradouro": "DA PAZ")", "Da Paz"},
             Caso{R"("descricao_tipo_de_logradouro": " ", "logradouro": "DA PAZ")", "Da Paz"},
         }) {
        EXPECT_EQ(ler_com(c.campos).logradouro, c.esperado) << c.campos;
    }
}

TEST(LerRespostaCnpj, Ilegiveis) {
    for (const std::string corpo : {
             R"({"razao_social": null})",
             R"({"nome_fantasia": "X"})",
             R"({"razao_social": ""})",
             "{\"razao_social\": \" \\t\\u0001\\u0085 \"}",
             R"({"razao_social": "X"} {})",
             R"({"razao_social": "X"} texto)",
             R"({"razao_social": "X", "cnae_fiscal": 4781400.0})",
             R"({"razao_social": "X", "cnae_fiscal": 4.7814e6})",
             R"({"razao_social": "X", "cnae_fiscal": 9223372036854775808})",
             R"({"razao_social": "X", "cnae_fiscal": true})",
             R"({"razao_social": "X", "cep": [13010100]})",
             R"({"razao_social": "X", "codigo_municipio_ibge": {}})",
             R"({"razao_social": "X", "opcao_pelo_simples": "S"})",
             R"({"razao_social": "X", "opcao_pelo_mei": 1})",
             R"({"razao_social": "X", "numero": 120})",
             R"({"razao_social": "X", "razao_social": "Y"})",
             R"({"razao_social": "X", "qsa": [{"nome": "A", "nome": "B"}]})",
             R"({"razao_social": 5})",
             R"(["X"])",
             "não é JSON",
             "",
         }) {
        auto r = ler_resposta_cnpj(corpo);
        ASSERT_FALSE(r.ok()) << corpo;
        EXPECT_EQ(r.erro(), ErroConsulta::RespostaInesperada) << corpo;
    }
}

TEST(LerRespostaCnpj, LimiteDeTamanho) {
    const std::string json = R"({"razao_social":"X"})";
    const std::string no_limite = std::string(kLimiteRespostaConsulta - json.size(), '\n') + json;
    EXPECT_TRUE(ler_resposta_cnpj(no_limite).ok());
    EXPECT_FALSE(ler_resposta_cnpj(no_limite + " ").ok());
}

TEST(ConsultaCnpjJson, DezessseteChavesNaOrdem) {
    const auto j = consulta_cnpj_json(consulta_padaria());
    EXPECT_EQ(j.dump(),
              R"({"razao_social":"Padaria do Joao Ltda","nome_fantasia":"Padaria do Joao",)"
              R"("cnae":"1091102","cnae_descricao":"Fabricação de produtos de padaria",)"
              R"("cep":"13010100","logradouro":"Rua Sete de Setembro","numero":"120",)"
              R"("complemento":"Loja 2 e 3","bairro":"Centro","municipio":"Sao Jose dos Campos",)"
              R"("uf":"SP","codigo_ibge":"3549904","telefone":"1232345678",)"
              R"("email":"contato@padaria.com.br","regime_sugerido":"simples_nacional",)"
              R"("situacao_cadastral":"ATIVA","inicio_atividade":"2015-03-10"})");
    ConsultaCnpj so_razao;
    so_razao.razao_social = "X";
    const auto vazio = consulta_cnpj_json(so_razao);
    EXPECT_EQ(vazio.size(), 17u);
    EXPECT_TRUE(vazio["regime_sugerido"].is_null());
    EXPECT_TRUE(vazio["email"].is_null());
}

class ConsultarCnpj : public ::testing::Test, public AmbienteConsultaTeste {};

TEST_F(ConsultarCnpj, ComPontuacaoOuSoDigitosOMesmoPedido) {
    servidor.responder(kCaminhoPadaria, RespostaFalsa::json(200, kRespostaPadaria));
    for (const char* digitado : {"11.222.333/0001-81", kCnpjPadaria}) {
        esperar_a_vez();
        auto r = consultar_cnpj(digitado, ambiente());
        ASSERT_TRUE(r.ok()) << r.erro();
        EXPECT_EQ(*r, consulta_padaria());
    }
    const auto pedidos = servidor.pedidos();
    ASSERT_EQ(pedidos.size(), 2u);
    for (const auto& p : pedidos)
        EXPECT_EQ(p.alvo, kCaminhoPadaria);
}

TEST_F(ConsultarCnpj, DocumentosRecusadosAntesDoPedido) {
    using dominio::ErroDocumento;
    using dominio::exibir_erro_documento;
    struct Caso {
        const char* digitado;
        bool demonstracao;
        std::string frase;
    };
    const std::string letras =
        "A consulta pública ainda não aceita CNPJ com letras. Preencha à mão.";
    for (const Caso& c : {
             Caso{"123.456.789-09", false, "A consulta automática é só para CNPJ."},
             Caso{"12345678909", true, "A consulta automática é só para CNPJ."},
             Caso{"112223330001", false,
                  std::string(exibir_erro_documento(ErroDocumento::TamanhoErrado))},
             Caso{"11.222.333/0001-82", false,
                  std::string(exibir_erro_documento(ErroDocumento::CnpjInvalido))},
             Caso{"11222333000182", true,
                  std::string(exibir_erro_documento(ErroDocumento::CnpjInvalido))},
             Caso{"12.ABC.345/01DE-35", false, letras},
         }) {
        auto r = consultar_cnpj(c.digitado, ambiente(c.demonstracao));
        ASSERT_FALSE(r.ok()) << c.digitado;
        EXPECT_EQ(r.erro(), c.frase) << c.digitado;
    }
    EXPECT_TRUE(servidor.pedidos().empty());
    EXPECT_EQ(ultima.ler().value(), std::nullopt);
}

TEST_F(ConsultarCnpj, PorStatusCorpoETransporte) {
    const std::string inesperada = "Resposta inesperada do serviço de consulta.";
    const std::string nao_respondeu =
        "O serviço de consulta de CNPJ não respondeu. Preencha à mão ou tente mais tarde.";
    const std::string corpo_grande = std::string(300'000, ' ') + kRespostaPadaria;
    testes::ServidorHttpsFalso simples(testes::ServidorHttpsFalso::Protocolo::Http);

    auto com = [](RespostaFalsa r, auto ajuste) {
        ajuste(r);
        return r;
    };
    struct Caso {
        const char* nome;
        RespostaFalsa resposta;
        std::string frase;
    };
    for (const Caso& c : {
             Caso{"404", RespostaFalsa::json(404, kRespostaPadaria),
                  "CNPJ não encontrado na Receita."},
             Caso{"429", RespostaFalsa::json(429, ""),
                  "Muitas consultas seguidas. Espere um minuto."},
             Caso{"500", RespostaFalsa::json(500, kRespostaPadaria), nao_respondeu},
             Caso{"400", RespostaFalsa::json(400, ""), nao_respondeu},
             Caso{"204", RespostaFalsa::json(204, ""), nao_respondeu},
             Caso{"não JSON", RespostaFalsa::json(200, "<html/>"), inesperada},
             Caso{"sem razão social", RespostaFalsa::json(200, R"({"razao_social":null})"),
                  inesperada},
             Caso{"declarada grande", RespostaFalsa::json(200, corpo_grande),
                  "Resposta grande demais do serviço de consulta."},
             Caso{"grande sem tamanho",
                  com(RespostaFalsa::json(200, corpo_grande),
                      [](RespostaFalsa& r) { r.enquadramento = E::Fechamento; }),
                  inesperada},
             Caso{"sem fim",
                  com(RespostaFalsa::json(200, " "),
                      [](RespostaFalsa& r) { r.enquadramento = E::Interminavel; }),
                  inesperada},
             Caso{"429 sem fim",
                  com(RespostaFalsa::json(429, " "),
                      [](RespostaFalsa& r) { r.enquadramento = E::Interminavel; }),
                  "Muitas consultas seguidas. Espere um minuto."},
             Caso{"cortada",
                  com(RespostaFalsa::json(200, R"({"razao_social":)"),
                      [](RespostaFalsa& r) { r.tamanho_declarado = 500; }),
                  "A consulta foi interrompida. Tente de novo."},
             Caso{"para http",
                  RespostaFalsa::redirecionar(simples.endereco() + kCaminhoPadaria, 301),
                  "Sem conexão com o serviço de consulta. Preencha à mão ou tente de novo."},
         }) {
        servidor.responder(kCaminhoPadaria, c.resposta);
        esperar_a_vez();
        auto r = consultar_cnpj(kCnpjPadaria, ambiente());
        ASSERT_FALSE(r.ok()) << c.nome;
        EXPECT_EQ(r.erro(), c.frase) << c.nome;
    }
    EXPECT_TRUE(simples.pedidos().empty());
}

TEST_F(ConsultarCnpj, IntervaloCompartilhadoComOCep) {
    servidor.responder(kCaminhoPadaria, RespostaFalsa::json(200, kRespostaPadaria));
    servidor.responder("/ws/13010100/json/", RespostaFalsa::json(200, R"({"cep":"13010100"})"));
    ASSERT_TRUE(consultar_cnpj(kCnpjPadaria, ambiente()).ok());
    relogio.avancar(500ms);
    auto cedo = consultar_cep("13010100", ambiente());
    ASSERT_FALSE(cedo.ok());
    EXPECT_EQ(cedo.erro(), "Aguarde um instante entre uma consulta e outra.");
    relogio.avancar(700ms);
    EXPECT_TRUE(consultar_cep("13010100", ambiente()).ok());
    relogio.avancar(300ms);
    auto cnpj_cedo = consultar_cnpj(kCnpjPadaria, ambiente());
    ASSERT_FALSE(cnpj_cedo.ok());
    EXPECT_EQ(cnpj_cedo.erro(), "Aguarde um instante entre uma consulta e outra.");
    EXPECT_EQ(servidor.pedidos().size(), 2u);
}

TEST_F(ConsultarCnpj, DemonstracaoRespondeSemPedidoNemIntervalo) {
    ultima.envenenar();
    for (const char* digitado : {"12.ABC.345/01DE-35", kCnpjPadaria}) {
        auto r = consultar_cnpj(digitado, ambiente(true));
        ASSERT_TRUE(r.ok()) << digitado;
        const std::string inicio = std::string(digitado).substr(0, 2) == "12" ? "12AB" : "1122";
        EXPECT_EQ(r->razao_social, "Empresa Demonstração " + inicio + " Ltda");
        EXPECT_EQ(r->nome_fantasia, "Empresa Demonstração");
        EXPECT_EQ(r->cnae, "4781400");
        EXPECT_EQ(r->cnae_descricao, "Comércio varejista de artigos do vestuário e acessórios");
        EXPECT_EQ(r->cep->size(), 8u);
        EXPECT_TRUE(r->logradouro.has_value());
        EXPECT_EQ(r->numero, "120");
        EXPECT_EQ(r->complemento, std::nullopt);
        EXPECT_EQ(r->bairro, "Centro");
        EXPECT_EQ(r->municipio, "Campinas");
        EXPECT_EQ(r->uf, "SP");
        EXPECT_EQ(r->codigo_ibge, "3509502");
        EXPECT_EQ(r->telefone->size(), 10u);
        EXPECT_TRUE(r->email.has_value());
        EXPECT_EQ(r->regime_sugerido, Regime::simples_nacional);
        EXPECT_EQ(r->situacao_cadastral, "ATIVA");
        EXPECT_EQ(r->inicio_atividade, "2019-08-01");
    }
    EXPECT_TRUE(servidor.pedidos().empty());
}

}  // namespace
}  // namespace quorvel::integracoes
