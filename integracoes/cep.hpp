// The CEP lookup: asks the public CEP service for the address of an eight-digit postal code, or
// gives a fixed fictitious address in demonstration mode. The request goes to the configured
// service followed by "/ws/<8 digits>/json/"; the reply's reader keeps the street, district,
// municipality, UF and IBGE code, cleaned for the client form.
//
// consultar_cep is the body of the command after its permission guard; it writes nothing.
// Safe to call from several threads at once (the pacing is the only shared state); it blocks
// during the request.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"
#include "integracoes/consulta_publica.hpp"
#include "integracoes/erro_consulta.hpp"

namespace quorvel::integracoes {

struct ConsultaCep {
    std::string cep;  // eight digits
    std::optional<std::string> logradouro;
    std::optional<std::string> bairro;
    std::optional<std::string> municipio;
    std::optional<std::string> uf;           // two upper-case letters
    std::optional<std::string> codigo_ibge;  // seven digits
    bool operator==(const ConsultaCep&) const = default;
};

// Reads the body of a reply with status 200.
Resultado<ConsultaCep, ErroConsulta> ler_resposta_cep(std::string_view corpo);

// From the typed CEP (punctuation allowed) to the address or the user's sentence: the eight
// digits, then the demonstration answer (no pacing, no request), the pacing, the GET and the
// reply's status.
Resultado<ConsultaCep> consultar_cep(std::string_view cep, const AmbienteConsulta& ambiente);

// The command's reply: cep, logradouro, bairro, municipio, uf, codigo_ibge, in this order.
nlohmann::ordered_json consulta_cep_json(const ConsultaCep& consulta);

}  // namespace quorvel::integracoes
