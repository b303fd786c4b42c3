/*
 * Turns a typed postal code into an address through a public web service. consultar_cep checks the
 * digits, paces and sends the request, and chooses the user's sentence from the status. Only a 200
 * body goes on to ler_resposta_cep, and consulta_cep_json shapes the result as JSON. A reply must
 * carry the postal code itself; the other address fields may be absent.
 */
#include "integracoes/cep.hpp"

#include <nlohmann/json.hpp>

#include "dominio/documento.hpp"
#include "dominio/json.hpp"
#include "dominio/texto.hpp"

namespace quorvel::integracoes {

namespace {

using Json = nlohmann::json;

// The text of a key; none when absent or null. Any other type clears `valido`.
std::optional<std::string> texto_ou_nada(const Json& objeto, const char* chave, bool& valido) {
    auto it = objeto.find(chave);
    if (it == objeto.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) {
        // Only ever cleared here, so the caller can read several keys in a row and check the flag
        // once at the end.
        valido = false;
        return std::nullopt;
    }
    return it->get<std::string>();
}

// The ASCII digits of a text; none when there are none.
std::optional<std::string> digitos_de(const std::optional<std::string>& texto) {
    if (!texto) return std::nullopt;
    std::string d = dominio::somente_digitos(*texto);
    if (d.empty()) return std::nullopt;
    return d;
}

}  // namespace

Resultado<ConsultaCep, ErroConsulta> ler_resposta_cep(std::string_view corpo) {
    const auto inesperada = falha_de(ErroConsulta::RespostaInesperada);
    if (corpo.size() > kLimiteRespostaConsulta) return inesperada;
    auto lido = dominio::ler_json_estrito(corpo);
    if (!lido || !lido->is_object()) return inesperada;
    const Json& r = *lido;

    bool valido = true;
    const auto cep = texto_ou_nada(r, "cep", valido);
    const auto logradouro = texto_ou_nada(r, "logradouro", valido);
    const auto bairro = texto_ou_nada(r, "bairro", valido);
    const auto localidade = texto_ou_nada(r, "localidade", valido);
    const auto uf = texto_ou_nada(r, "uf", valido);
    const auto ibge = texto_ou_nada(r, "ibge", valido);
    if (!valido) return inesperada;

    // Any `erro` other than null means not found, whatever its type, even false. This comes before
    // the check of the digits because a reply without `cep` would otherwise be reported as
    // unexpected.
    auto erro = r.find("erro");
    if (erro != r.end() && !erro->is_null()) return falha_de(ErroConsulta::CepNaoEncontrado);

    const auto digitos = digitos_de(cep);
    // Punctuation in the reply is accepted: "13010-000" becomes "13010000".
    if (!digitos || digitos->size() != 8) return inesperada;

    ConsultaCep c;
    c.cep = *digitos;
    c.logradouro = limpar_campo_consulta(logradouro, 120);
    c.bairro = limpar_campo_consulta(bairro, 80);
    c.municipio = limpar_campo_consulta(localidade, 80);
    c.uf = limpar_campo_consulta(uf, 2);
    if (c.uf) c.uf = dominio::maiusculas(*c.uf);
    const auto codigo = digitos_de(ibge);
    // A code without exactly seven digits is dropped and the address is kept without it.
    if (codigo && codigo->size() == 7) c.codigo_ibge = codigo;
    return c;
}

Resultado<ConsultaCep> consultar_cep(std::string_view cep, const AmbienteConsulta& ambiente) {
    const std::string digitos = dominio::somente_digitos(cep);
    if (digitos.size() != 8) return falha("CEP deve ter 8 números.");

    if (ambiente.demonstracao) {
        return ConsultaCep{digitos, "Rua das Palmeiras", "Centro", "Campinas", "SP", "3509502"};
    }

    // Placed after the digit check, so a mistyped CEP does not use up a turn.
    if (auto passou = exigir_intervalo_consulta(ambiente.ultima_consulta, ambiente.relogio);
        !passou) {
        return passou.falha();
    }

    auto resposta =
        obter_resposta_consulta(ambiente.configuracao.url_cep + "/ws/" + digitos + "/json/",
                                ambiente.configuracao.ca_extra);
    if (!resposta) return resposta.falha();

    switch (resposta->status) {
        case 200: {
            auto lida = ler_resposta_cep(resposta->corpo);
            // The reader's error becomes a sentence here, so callers of consultar_cep receive only
            // texts.
            if (!lida) return falha(std::string(exibir_erro_consulta(lida.erro())));
            return std::move(lida).valor();
        }
        case 400:
        case 404:
            return falha("CEP não encontrado.");
        default:
            return falha("O serviço de CEP não respondeu. Preencha à mão.");
    }
}

nlohmann::ordered_json consulta_cep_json(const ConsultaCep& c) {
    // Absent fields are written as null, so the six keys are present in every reply.
    auto opcional = [](const std::optional<std::string>& v) {
        return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
    };
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["cep"] = c.cep;
    j["logradouro"] = opcional(c.logradouro);
    j["bairro"] = opcional(c.bairro);
    j["municipio"] = opcional(c.municipio);
    j["uf"] = opcional(c.uf);
    j["codigo_ibge"] = opcional(c.codigo_ibge);
    return j;
}

}  // namespace quorvel::integracoes
