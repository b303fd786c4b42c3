// The CNPJ lookup: asks the public CNPJ service for a company's data and shapes it for the
// client form (names in readable casing, address, CNAE, telephone, e-mail, suggested regime),
// or gives a fixed fictitious company in demonstration mode. The request goes to the configured
// service followed by "/api/cnpj/v1/<14 digits>".
//
// consultar_cnpj is the body of the command after its permission guard; it writes nothing.
// Safe to call from several threads at once (the pacing is the only shared state); it blocks
// during the request.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"
#include "dominio/regime.hpp"
#include "integracoes/consulta_publica.hpp"
#include "integracoes/erro_consulta.hpp"

namespace quorvel::integracoes {

struct ConsultaCnpj {
    std::string razao_social;
    std::optional<std::string> nome_fantasia;
    std::optional<std::string> cnae;  // seven digits or more
    std::optional<std::string> cnae_descricao;
    std::optional<std::string> cep;  // eight digits
    std::optional<std::string> logradouro;
    std::optional<std::string> numero;
    std::optional<std::string> complemento;
    std::optional<std::string> bairro;
    std::optional<std::string> municipio;
    std::optional<std::string> uf;
    std::optional<std::string> codigo_ibge;  // seven digits
    std::optional<std::string> telefone;     // ten or eleven digits
    std::optional<std::string> email;
    std::optional<dominio::Regime> regime_sugerido;  // mei or simples_nacional
    std::optional<std::string> situacao_cadastral;
    std::optional<std::string> inicio_atividade;
    bool operator==(const ConsultaCnpj&) const = default;
};

// Reads the body of a reply with status 200; only ever fails with RespostaInesperada.
Resultado<ConsultaCnpj, ErroConsulta> ler_resposta_cnpj(std::string_view corpo);

// The casing of names: each word (split at single spaces) lower-cased with its first character
// upper-cased, except the particles de/da/do/das/dos/e/em past the first word (lower case), the
// forms ME, SA, SS, EPP, S/A, MEI, EIRELI written exactly so (kept) and LTDA ("Ltda").
std::string limpar_razao_social(std::string_view texto);

// From the typed document (punctuation allowed) to the company or the user's sentence: the
// document check, the demonstration answer (no pacing, no request), the refusal of letters, the
// pacing, the GET and the reply's status.
Resultado<ConsultaCnpj> consultar_cnpj(std::string_view cnpj, const AmbienteConsulta& ambiente);

// The command's reply: the 17 keys from razao_social to inicio_atividade, in order.
nlohmann::ordered_json consulta_cnpj_json(const ConsultaCnpj& consulta);

}  // namespace quorvel::integracoes
