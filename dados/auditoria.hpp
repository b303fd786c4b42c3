// The audit log: an append-only table (auditoria) whose rows are chained by hash, so that a row
// changed or deleted by hand breaks the chain where the chain check finds it. Rows are added
// only through registrar_auditoria, after the caller's own change is committed.
//
// Each row's hash is SHA-256 over its previous row's hash, quando, usuario, computador, acao and
// detalhe, each fed as its byte length (unsigned 64-bit, big-endian) followed by its bytes, and
// written as 64 lower-case hexadecimal characters; the first row chains to 64 "0".
// Both functions may be called from several threads at once: appends are serialised by the
// database's write lock, so they always form one chain.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dados/banco.hpp"
#include "dados/erro.hpp"
#include "base/resultado.hpp"

namespace quorvel::dados {

// One row of auditoria as read back.
struct RegistroAuditoria {
    std::int64_t id;
    std::string quando;
    std::string usuario;
    std::string computador;
    std::string acao;
    std::string detalhe;
    std::string hash_anterior;
    std::string hash;
};

// The previous hash of the first row.
inline constexpr std::string_view kHashInicialAuditoria =
    "0000000000000000000000000000000000000000000000000000000000000000";

// The chain hash of a row (see above).
std::string calcular_hash_auditoria(std::string_view hash_anterior, std::string_view quando,
                                    std::string_view usuario, std::string_view computador,
                                    std::string_view acao, std::string_view detalhe);

// Appends one row in its own BEGIN IMMEDIATE transaction, chained to the newest row, with the
// moment taken from the database; returns its hash. On failure (Consulta) no row was added.
// detalhe is the compact JSON text of the action's facts ("{}" when there is nothing to add).
Resultado<std::string, ErroDados> registrar_auditoria(Banco& banco, std::string_view usuario,
                                                      std::string_view computador,
                                                      std::string_view acao,
                                                      std::string_view detalhe);

}  // namespace quorvel::dados
