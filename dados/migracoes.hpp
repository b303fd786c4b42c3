// The schema of the office database: the numbered migrations carried by the program (their SQL
// texts are embedded at build time from dados/migracoes/NN_descricao.sql) and the runner that
// brings a database up to date, recording each applied migration with the SHA-384 of its text in
// migracoes_aplicadas. A database whose record does not match this program's migrations (a
// version left half applied, a version this program doesn't know, a changed text) is refused.
// migrar_banco may be called from any thread; it holds one pooled connection while it runs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/relogio.hpp"
#include "base/resultado.hpp"
#include "dados/erro.hpp"

namespace quorvel::dados {

class Banco;

struct Migracao {
    std::int64_t versao;
    std::string_view descricao;
    std::string_view sql;
};

// The program's migrations, versions 1 to versao_esquema() in ascending order.
std::span<const Migracao> migracoes_do_programa();

// SHA-384 of the exact bytes of the migration's text.
std::array<std::uint8_t, 48> checksum_migracao(const Migracao& migracao);

// Applies, in ascending order, every migration of the list the database has not recorded, each
// in its own transaction, then refreshes the query planner's statistics. Failure: Migrar,
// whose cause names the case and the version. The relogio times each migration.
Resultado<void, ErroDados> migrar_banco(
    Banco& banco, base::Relogio& relogio,
    std::span<const Migracao> migracoes = migracoes_do_programa());

}  // namespace quorvel::dados
