// Multi-row INSERTs in batches, for the generations that create many rows at once: one statement
// of at most 500 VALUES tuples per batch, the full-size statement prepared once and reused, on the
// caller's connection and inside the caller's transaction.
//
// Throws ErroSql like the rest of the layer (run it inside consultar()). A connection belongs to
// one thread, so one call runs on one thread; different connections may run it at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "dados/sqlite.hpp"

namespace quorvel::dados {

inline constexpr std::size_t kLinhasPorLote = 500;

// The fixed pieces of a batch statement: "INSERT INTO t (a, b) VALUES ", one tuple "(?, ?)" and
// what follows the tuples (" ON CONFLICT (a) DO NOTHING").
struct FormaLote {
    std::string_view inicio;
    std::string_view tupla;
    std::string_view fim;
};

// Binds row `linha`'s values to the placeholders from `posicao` on; returns the next position.
using VincularLinha = std::function<int(Comando& comando, int posicao, std::size_t linha)>;

// Inserts rows 0 to total - 1 in order, 500 per statement; the number of rows the statements
// inserted.
std::int64_t inserir_em_lotes(Conexao& conexao, const FormaLote& forma, std::size_t total,
                              const VincularLinha& vincular);

}  // namespace quorvel::dados
