// Replies and sentences that more than one command module answers: the member "hoje" of the
// summaries, the counts of a generation, and the refusals of a competência that can't be read, of
// a client that doesn't exist and of an office not named yet. Pure functions and constants; safe
// from several threads at once.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "dados/geracao.hpp"
#include "dominio/calendario.hpp"

namespace quorvel::app {

inline constexpr std::string_view kTextoCompetenciaInvalida = "Competência inválida (use AAAA-MM).";
inline constexpr std::string_view kTextoClienteNaoEncontrado = "Cliente não encontrado.";
inline constexpr std::string_view kTextoEscritorioNaoConfigurado =
    "O escritório ainda não foi configurado.";

// Writes the member "hoje" ("AAAA-MM-DD") into a summary reply.
void serializar_campo_hoje(nlohmann::ordered_json& objeto, const dominio::Data& hoje);

// {"criadas":…,"ja_existiam":…}, the reply of a generation.
nlohmann::ordered_json serializar_geracao(const dados::ResultadoGeracao& resultado);

}  // namespace quorvel::app
