// The key-value table `chave_valor`: small values of the office kept under a fixed key (the
// platform account session, this installation's identifier at the platform). One row per key,
// replaced whole on each write. Safe from several threads (each call takes its own connection).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "dados/erro.hpp"

namespace quorvel::dados {

class Banco;
class Conexao;

// The value under `chave`, none when there is no row.
Resultado<std::optional<std::vector<std::uint8_t>>, ErroDados> ler_chave_valor(
    Banco& banco, std::string_view chave);

// Writes `valor` under `chave`, replacing any earlier value.
Resultado<void, ErroDados> gravar_chave_valor(Banco& banco, std::string_view chave,
                                              std::span<const std::uint8_t> valor);

// The same two on a connection already held, for a caller inside its own work on it; failures
// are thrown (ErroSql), as from every statement run on a connection.
std::optional<std::vector<std::uint8_t>> ler_chave_valor(Conexao& con, std::string_view chave);
void gravar_chave_valor(Conexao& con, std::string_view chave, std::span<const std::uint8_t> valor);

// Writes `valor` under `chave` only when the key has none yet; gives the value kept.
Resultado<std::vector<std::uint8_t>, ErroDados> criar_chave_valor(
    Banco& banco, std::string_view chave, std::span<const std::uint8_t> valor);

}  // namespace quorvel::dados
