// What the start-up asks of the features that build on the application shell and are not part of
// the program yet: each function here does the least its caller relies on (success, nothing
// found) and is replaced by the feature's own when it lands. All of them block; the set-up runs
// them on the blocking pool and waits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/estado/estado_selo.hpp"
#include "base/relogio.hpp"
#include "base/resultado.hpp"
#include "dados/banco.hpp"
#include "dados/geracao.hpp"
#include "dominio/calendario.hpp"

namespace quorvel::app {

// Generates the obligations of the previous and the current competência.
Resultado<dados::ResultadoGeracao, dados::ErroDados> gerar_obrigacoes_atuais(
    dados::Banco& banco, const base::Relogio& relogio);

// The in-memory database of demonstration mode, filled with the demonstration office.
Resultado<std::shared_ptr<dados::Banco>, dados::ErroDados> abrir_banco_demonstracao(
    base::Relogio& relogio);

// Moves the demonstration obligations' states relative to today.
Resultado<void, dados::ErroDados> atualizar_datas_demonstracao(dados::Banco& banco,
                                                               const dominio::Data& hoje);

// Checks the seals of the user rows; none while the check is not part of the start.
std::optional<EstadoSelo> conferir_selo_usuarios(dados::Banco& banco,
                                                 const std::filesystem::path& pasta_dados,
                                                 const std::string& computador);

// The stored session time in minutes (0: never expires).
Resultado<std::uint32_t, dados::ErroDados> ler_tempo_sessao(dados::Banco& banco);

}  // namespace quorvel::app
