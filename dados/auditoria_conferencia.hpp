// The check of the audit chain: walks the whole log from its first row and finds the first row
// where the chain is broken, that is, where a row was changed or removed by hand. Only the first
// break is reported; gaps in the ids alone are not breaks, and removing the newest rows leaves a
// chain that still checks.
//
// Reads without a transaction of its own (rows appended meanwhile are simply not seen) and holds
// the whole log in memory. Blocks on the pool; may be called from several threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "dados/auditoria.hpp"
#include "dados/banco.hpp"
#include "dados/erro.hpp"
#include "base/resultado.hpp"

namespace quorvel::dados {

// The id of the first row whose previous hash is not the hash of the row before it (64 "0" for
// the first row) or whose own hash is not the one its fields give; none when the chain holds.
std::optional<std::int64_t> primeira_quebra_auditoria(std::span<const RegistroAuditoria> linhas);

// Reads every row of auditoria, ordered by id, and checks the chain; Consulta on a failure.
Resultado<std::optional<std::int64_t>, ErroDados> conferir_auditoria(Banco& banco);

}  // namespace quorvel::dados
