// Banco: the handle of the office database, shared by every command and background task
// (std::shared_ptr<Banco>). It lends pooled SQLite connections and keeps the cache of the
// user-seal key.
//
// The pool holds at most 4 connections, opened on demand (one when it is created), each with
// the WAL journal, synchronous FULL, foreign keys on, a 32 MiB page cache, the file mapped into
// memory for reading (up to 1 GiB, shared by the connections) and a 5 s busy time-out. A caller waits for a free connection in order of arrival, at most 30 s, then fails.
// Connections idle for 10 minutes are closed and those 30 minutes old are replaced when they
// come back or before being lent again (times read from the Relogio given at opening, which
// must outlive the Banco); every connection is checked before it is lent.
// The demonstration database is one in-memory connection with foreign keys on, never closed
// nor replaced, so every command sees the same data.
//
// Every function here may be called from several threads at once; each call blocks (run them
// on the blocking worker pool, never on the event loop).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>

#include "base/relogio.hpp"
#include "base/resultado.hpp"
#include "dados/erro.hpp"
#include "dados/migracoes.hpp"
#include "dados/sqlite.hpp"

namespace quorvel::dados {

// The newest schema version this program knows: the number of its migrations (one file each in
// dados/migracoes/).
std::int64_t versao_esquema();

using ChaveSelo = std::array<std::uint8_t, 32>;

// A snapshot of the pool, for tests and diagnostics.
struct SituacaoPool {
    int abertas;    // connections open, lent or idle
    int livres;     // idle connections waiting in the pool
    int esperando;  // callers waiting for a connection
};

class Banco {
  public:
    explicit Banco(std::shared_ptr<Pool> pool);
    ~Banco();
    Banco(const Banco&) = delete;
    Banco& operator=(const Banco&) = delete;

    // Lends a connection, waiting in order of arrival (at most 30 s); throws ErroSql on
    // failure, so call it inside consultar().
    Conexao conexao();
    bool em_memoria() const;
    SituacaoPool situacao() const;

    // Closes the database for good, at the end of the process: the idle connections at once, the
    // lent ones as they come back (the last one to close checkpoints the write-ahead log); from
    // now on conexao() throws. Waits at most `espera` for the lent ones; true when every
    // connection was closed.
    bool fechar(std::chrono::steady_clock::duration espera);

    // The cached user-seal key: empty until the seal module fills it.
    std::optional<ChaveSelo> chave_selo() const;
    void definir_chave_selo(std::optional<ChaveSelo> chave);

  private:
    std::shared_ptr<Pool> pool_;
    mutable std::shared_mutex trava_selo_;
    std::optional<ChaveSelo> chave_selo_;
};

// Opens (creating when missing) the database file, applies the connection settings and
// migrates it. Errors: Abrir (folder missing, file not a database, a setting refused), Migrar.
Resultado<std::shared_ptr<Banco>, ErroDados> abrir_banco(
    const std::filesystem::path& arquivo, base::Relogio& relogio,
    std::span<const Migracao> migracoes = migracoes_do_programa());

// The demonstration database: one in-memory connection, foreign keys on, migrated.
Resultado<std::shared_ptr<Banco>, ErroDados> abrir_banco_memoria(
    base::Relogio& relogio, std::span<const Migracao> migracoes = migracoes_do_programa());

}  // namespace quorvel::dados
