/*
 * Turns a typed CNPJ into company data and then into the JSON the form receives. consultar_cnpj
 * checks the document, answers from fixed data in demonstration mode, and otherwise passes the
 * pacing, sends the GET and hands a 200 body to ler_resposta_cnpj. That function first reads the
 * fields through one LeitorResposta, which remembers any type error, and only then cleans and
 * copies them into ConsultaCnpj. An unreadable reply or one without a company name fails as a
 * whole, while an optional field with an unusable length is mostly just left empty. No state is
 * kept here; the time of the last lookup comes in through the AmbienteConsulta.
 */
#include "integracoes/cnpj.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "dominio/documento.hpp"
#include "dominio/json.hpp"
#include "dominio/texto.hpp"

namespace quorvel::integracoes {

namespace {

using Json = nlohmann::json;

// Reads the fields of the service's reply; a value of a type the field does not accept marks
// the whole reply unreadable. A missing key and null both read as none.
class LeitorResposta {
  public:
    // Keeps only a reference, so the parsed object must outlive the reader. The values it hands
    // out are copies.
    explicit LeitorResposta(const Json& objeto) : objeto_(objeto) {}
    // Meaningful only once the fields have been read: it starts true, and the first refused value
    // turns it false for good.
    bool valido() const { return valido_; }

    // None has two meanings here, absent or refused; only valido() tells them apart.
    std::optional<std::string> texto(const char* chave) {
        const Json* v = valor(chave);
        if (!v) return std::nullopt;
        if (!v->is_string()) return recusar<std::string>();
        return v->get<std::string>();
    }

    std::optional<bool> booleano(const char* chave) {
        const Json* v = valor(chave);
        if (!v) return std::nullopt;
        if (!v->is_boolean()) return recusar<bool>();
        return v->get<bool>();
    }

    // A signed 64-bit integer as its decimal text, or a string unchanged.
    std::optional<std::string> numero_ou_texto(const char* chave) {
        const Json* v = valor(chave);
        if (!v) return std::nullopt;
        if (v->is_string()) return v->get<std::string>();
        // The parser stores integers without a minus sign as unsigned, so this branch takes the
        // usual codes and the signed one below takes negative numbers. A number with a fraction or
        // exponent matches neither and is refused.
        if (v->is_number_unsigned()) {
            const auto n = v->get<std::uint64_t>();
            // Anything above 9223372036854775807 does not fit a signed 64-bit integer and is
            // refused, not wrapped.
            if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return recusar<std::string>();
            }
            return std::to_string(n);
        }
        if (v->is_number_integer()) return std::to_string(v->get<std::int64_t>());
        return recusar<std::string>();
    }

  private:
    // Joins the missing key and the explicit null into one null pointer, so the typed readers
    // above need a single test before checking the type. The pointer refers into objeto_.
    const Json* valor(const char* chave) const {
        auto it = objeto_.find(chave);
        if (it == objeto_.end() || it->is_null()) return nullptr;
        return &*it;
    }
    template <class T>
    std::optional<T> recusar() {
        // Nothing sets the flag back to true, so the caller may read all the fields in a row and
        // check once at the end.
        valido_ = false;
        return std::nullopt;
    }

    const Json& objeto_;
    bool valido_ = true;
};

// The ASCII digits of a value; none when there are none.
std::optional<std::string> digitos_de(const std::optional<std::string>& texto) {
    // Turning "no digits" into none keeps completar_com_zeros from making a code of nothing but
    // zeros out of an empty text.
    if (!texto) return std::nullopt;
    std::string d = dominio::somente_digitos(*texto);
    if (d.empty()) return std::nullopt;
    return d;
}

// Zeros on the left up to `tamanho`; a longer text stays as it is.
std::string completar_com_zeros(const std::string& d, std::size_t tamanho) {
    // The early return also protects the subtraction below, which is unsigned and would wrap for a
    // longer text.
    if (d.size() >= tamanho) return d;
    return std::string(tamanho - d.size(), '0') + d;
}

std::optional<std::string> com_caixa_de_nome(std::optional<std::string> texto) {
    if (texto) texto = limpar_razao_social(*texto);
    return texto;
}

// Type and street joined without repeating the type the street already begins with.
std::optional<std::string> juntar_logradouro(const std::optional<std::string>& tipo_bruto,
                                             const std::optional<std::string>& rua_bruta) {
    // Both parts are cleaned before they are compared. Without a street the type alone is
    // worthless, so the result is none.
    const auto tipo = limpar_campo_consulta(tipo_bruto, 30);
    const auto rua = limpar_campo_consulta(rua_bruta, 120);
    if (!rua) return std::nullopt;
    std::string texto = *rua;
    // Compared in upper case: type "Rua" with street "RUA DAS FLORES" adds nothing, while type
    // "AVENIDA" with "PAULISTA" gives "AVENIDA PAULISTA".
    if (tipo && !dominio::maiusculas(*rua).starts_with(dominio::maiusculas(*tipo))) {
        texto = *tipo + " " + *rua;
    }
    // The casing runs after the join because it depends on word position: "RUA" and "DAS
    // PALMEIRAS" become "Rua das Palmeiras", whereas the street cased alone would begin with
    // "Das".
    return limpar_razao_social(texto);
}

// Only the company name varies, by the first four characters of the number, so different documents
// can be told apart on screen. The rest is the same for each call.
ConsultaCnpj resposta_demonstracao(const std::string& cnpj) {
    ConsultaCnpj c;
    c.razao_social = "Empresa Demonstração " + cnpj.substr(0, 4) + " Ltda";
    c.nome_fantasia = "Empresa Demonstração";
    c.cnae = "4781400";
    c.cnae_descricao = "Comércio varejista de artigos do vestuário e acessórios";
    c.cep = "13010100";
    c.logradouro = "Rua das Palmeiras";
    c.numero = "120";
    c.bairro = "Centro";
    c.municipio = "Campinas";
    c.uf = "SP";
    c.codigo_ibge = "3509502";
    c.telefone = "1932345678";
    c.email = "contato@empresademonstracao.com.br";
    c.regime_sugerido = dominio::Regime::simples_nacional;
    c.situacao_cadastral = "ATIVA";
    c.inicio_atividade = "2019-08-01";
    return c;
}

}  // namespace

// Walks the text word by word, with inicio and fim as byte positions and posicao as the word's
// index. "PADARIA DA ANA LTDA" gives "Padaria da Ana Ltda". Two spaces in a row yield an empty
// word, which adds nothing but its separator, so the spacing is preserved.
std::string limpar_razao_social(std::string_view texto) {
    static constexpr std::array<std::string_view, 7> particulas = {"de",  "da", "do", "das",
                                                                   "dos", "e",  "em"};
    static constexpr std::array<std::string_view, 7> siglas = {"ME",  "SA",  "SS",    "EPP",
                                                               "S/A", "MEI", "EIRELI"};
    auto contem = [](const auto& lista, std::string_view p) {
        for (auto item : lista) {
            if (item == p) return true;
        }
        return false;
    };

    std::string resultado;
    std::size_t posicao = 0;
    std::size_t inicio = 0;
    while (true) {
        const std::size_t fim = texto.find(' ', inicio);
        const std::string_view palavra = texto.substr(
            inicio, fim == std::string_view::npos ? std::string_view::npos : fim - inicio);
        if (posicao > 0) resultado += ' ';
        const std::string minuscula = dominio::minusculas(palavra);
        // Particles are matched on the lower-cased word, but the acronyms below on the word as
        // written: "ME" stays, while "me" becomes "Me". The index test lets a name that starts
        // with "DA" keep its capital.
        if (posicao > 0 && contem(particulas, minuscula)) {
            resultado += minuscula;
        } else if (contem(siglas, palavra)) {
            resultado += palavra;
        } else if (palavra == "LTDA") {
            resultado += "Ltda";
        } else {
            // The first character may take several bytes in UTF-8, as "á" does, so the remainder
            // starts at primeiro.size() and not at byte 1.
            const std::string primeiro = dominio::primeiros_caracteres(minuscula, 1);
            resultado += dominio::maiusculas(primeiro);
            resultado += std::string_view(minuscula).substr(primeiro.size());
        }
        // The test comes after the word is written, so the last word, or an empty text, still
        // passes through the loop once.
        if (fim == std::string_view::npos) break;
        inicio = fim + 1;
        ++posicao;
    }
    return resultado;
}

Resultado<ConsultaCnpj, ErroConsulta> ler_resposta_cnpj(std::string_view corpo) {
    const auto inesperada = falha_de(ErroConsulta::RespostaInesperada);
    // The size is checked before parsing, so an oversized body costs no parsing work.
    if (corpo.size() > kLimiteRespostaConsulta) return inesperada;
    auto lido = dominio::ler_json_estrito(corpo);
    if (!lido || !lido->is_object()) return inesperada;

    LeitorResposta r(*lido);
    const auto razao_social = r.texto("razao_social");
    const auto nome_fantasia = r.texto("nome_fantasia");
    const auto cnae_fiscal = r.numero_ou_texto("cnae_fiscal");
    const auto cnae_fiscal_descricao = r.texto("cnae_fiscal_descricao");
    const auto cep = r.numero_ou_texto("cep");
    const auto tipo_logradouro = r.texto("descricao_tipo_de_logradouro");
    const auto logradouro = r.texto("logradouro");
    const auto numero = r.texto("numero");
    const auto complemento = r.texto("complemento");
    const auto bairro = r.texto("bairro");
    const auto municipio = r.texto("municipio");
    const auto uf = r.texto("uf");
    const auto codigo_municipio_ibge = r.numero_ou_texto("codigo_municipio_ibge");
    const auto ddd_telefone_1 = r.texto("ddd_telefone_1");
    const auto email = r.texto("email");
    const auto opcao_pelo_simples = r.booleano("opcao_pelo_simples");
    const auto opcao_pelo_mei = r.booleano("opcao_pelo_mei");
    const auto situacao = r.texto("descricao_situacao_cadastral");
    const auto inicio_atividade = r.texto("data_inicio_atividade");
    // One wrong type rejects the reply: "numero" sent as the number 120 instead of a string fails
    // here, although the field is optional. The check must follow the last read.
    if (!r.valido()) return inesperada;

    // The company name is the one field the result cannot do without.
    const auto razao_limpa = limpar_campo_consulta(razao_social, 150);
    if (!razao_limpa) return inesperada;

    ConsultaCnpj c;
    c.razao_social = limpar_razao_social(*razao_limpa);
    c.nome_fantasia = com_caixa_de_nome(limpar_campo_consulta(nome_fantasia, 150));
    // A code sent as a number loses its leading zeros: 111301 becomes "0111301".
    if (auto d = digitos_de(cnae_fiscal)) c.cnae = completar_com_zeros(*d, 7);
    c.cnae_descricao = limpar_campo_consulta(cnae_fiscal_descricao, 200);
    if (auto d = digitos_de(cep)) {
        std::string completo = completar_com_zeros(*d, 8);
        // After padding, 1310100 is "01310100" and is kept; a text with nine or more digits is
        // dropped, not cut.
        if (completo.size() == 8) c.cep = std::move(completo);
    }
    c.logradouro = juntar_logradouro(tipo_logradouro, logradouro);
    c.numero = limpar_campo_consulta(numero, 20);
    c.complemento = com_caixa_de_nome(limpar_campo_consulta(complemento, 80));
    c.bairro = com_caixa_de_nome(limpar_campo_consulta(bairro, 80));
    c.municipio = com_caixa_de_nome(limpar_campo_consulta(municipio, 80));
    c.uf = limpar_campo_consulta(uf, 2);
    if (c.uf) c.uf = dominio::maiusculas(*c.uf);
    // Unlike the CNAE and the CEP, this code is not padded: any length other than seven leaves it
    // empty.
    if (auto d = digitos_de(codigo_municipio_ibge); d && d->size() == 7) c.codigo_ibge = d;
    if (auto d = digitos_de(ddd_telefone_1); d && (d->size() == 10 || d->size() == 11)) {
        c.telefone = d;
    }
    c.email = limpar_campo_consulta(email, 120);
    if (c.email) c.email = dominio::minusculas(*c.email);
    // MEI is tested first because a MEI is also in the Simples Nacional, so both flags may be
    // true. With neither true, no regime is suggested.
    if (opcao_pelo_mei.value_or(false)) {
        c.regime_sugerido = dominio::Regime::mei;
    } else if (opcao_pelo_simples.value_or(false)) {
        c.regime_sugerido = dominio::Regime::simples_nacional;
    }
    c.situacao_cadastral = limpar_campo_consulta(situacao, 30);
    c.inicio_atividade = limpar_campo_consulta(inicio_atividade, 10);
    return c;
}

Resultado<ConsultaCnpj> consultar_cnpj(std::string_view cnpj, const AmbienteConsulta& ambiente) {
    auto documento = dominio::validar_documento(cnpj);
    if (!documento) return falha(std::string(dominio::exibir_erro_documento(documento.erro())));
    if (documento->tipo() == dominio::TipoDocumento::Cpf) {
        return falha("A consulta automática é só para CNPJ.");
    }
    // The validated text, not what the user typed, goes into the demonstration name and the URL.
    // The reference lives as long as documento.
    const std::string& numero = documento->texto();

    // Placed before the refusal of letters, so a valid CNPJ with letters still gets an answer in
    // demonstration mode.
    if (ambiente.demonstracao) return resposta_demonstracao(numero);

    // Fewer digits than characters means the number contains a letter.
    if (dominio::somente_digitos(numero).size() != numero.size()) {
        return falha("A consulta pública ainda não aceita CNPJ com letras. Preencha à mão.");
    }

    // The pacing comes after the refusals above, so a document that is never sent does not reach
    // it.
    if (auto passou = exigir_intervalo_consulta(ambiente.ultima_consulta, ambiente.relogio);
        !passou) {
        return passou.falha();
    }

    auto resposta = obter_resposta_consulta(
        ambiente.configuracao.url_cnpj + "/api/cnpj/v1/" + numero, ambiente.configuracao.ca_extra);
    if (!resposta) return resposta.falha();

    // The body is read only for status 200; the other statuses are answered with a fixed sentence
    // whatever the body holds.
    switch (resposta->status) {
        case 200: {
            auto lida = ler_resposta_cnpj(resposta->corpo);
            if (!lida) return falha(std::string(exibir_erro_consulta(lida.erro())));
            return std::move(lida).valor();
        }
        case 404:
            return falha("CNPJ não encontrado na Receita.");
        case 429:
            return falha("Muitas consultas seguidas. Espere um minuto.");
        default:
            return falha(
                "O serviço de consulta de CNPJ não respondeu. Preencha à mão ou tente mais "
                "tarde.");
    }
}

nlohmann::ordered_json consulta_cnpj_json(const ConsultaCnpj& c) {
    // An empty field is written as null instead of being left out, so the reply has the same keys
    // for each company.
    auto opcional = [](const std::optional<std::string>& v) {
        return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
    };
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["razao_social"] = c.razao_social;
    j["nome_fantasia"] = opcional(c.nome_fantasia);
    j["cnae"] = opcional(c.cnae);
    j["cnae_descricao"] = opcional(c.cnae_descricao);
    j["cep"] = opcional(c.cep);
    j["logradouro"] = opcional(c.logradouro);
    j["numero"] = opcional(c.numero);
    j["complemento"] = opcional(c.complemento);
    j["bairro"] = opcional(c.bairro);
    j["municipio"] = opcional(c.municipio);
    j["uf"] = opcional(c.uf);
    j["codigo_ibge"] = opcional(c.codigo_ibge);
    j["telefone"] = opcional(c.telefone);
    j["email"] = opcional(c.email);
    // The regime is an enum and is written by its name, so it cannot go through opcional.
    j["regime_sugerido"] =
        c.regime_sugerido
            ? nlohmann::ordered_json(std::string(dominio::nome_do_regime(*c.regime_sugerido)))
            : nlohmann::ordered_json(nullptr);
    j["situacao_cadastral"] = opcional(c.situacao_cadastral);
    j["inicio_atividade"] = opcional(c.inicio_atividade);
    return j;
}

}  // namespace quorvel::integracoes
