// The pool of SQLite connections behind Banco (see banco.hpp for its rules). Data modules use
// Banco::conexao(); this header is for Banco itself and for tests that need other limits.
// Safe to use from several threads at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/relogio.hpp"
#include "dados/banco.hpp"
#include "dados/sqlite.hpp"

namespace quorvel::dados {

struct ConfiguracaoPool {
    // Empty: one in-memory database (one connection, never closed nor replaced).
    std::optional<std::filesystem::path> arquivo;
    int maximo = 4;
    std::chrono::steady_clock::duration espera = std::chrono::seconds(30);
    std::chrono::steady_clock::duration ociosidade = std::chrono::minutes(10);
    std::chrono::steady_clock::duration vida = std::chrono::minutes(30);
};

class Pool : public std::enable_shared_from_this<Pool> {
  public:
    // Creates the pool and opens its first connection; throws ErroSql when that fails.
    static std::shared_ptr<Pool> criar(ConfiguracaoPool configuracao, base::Relogio& relogio);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Lends a connection (see Banco::conexao).
    Conexao tomar();
    bool em_memoria() const { return !configuracao_.arquivo.has_value(); }
    SituacaoPool situacao() const;
    // Closes the pool (see Banco::fechar).
    bool encerrar(std::chrono::steady_clock::duration espera);

  private:
    friend class Conexao;
    struct Livre {
        sqlite3* db;
        std::chrono::steady_clock::time_point criada;
        std::chrono::steady_clock::time_point devolvida;
    };

    Pool(ConfiguracaoPool configuracao, base::Relogio& relogio);
    // A new connection with every setting applied; throws ErroSql.
    sqlite3* abrir_ligacao() const;
    bool vencida(std::chrono::steady_clock::time_point criada,
                 std::chrono::steady_clock::time_point agora) const;
    // Takes out of the idle list those idle or old enough to close (caller holds mutex_).
    std::vector<sqlite3*> separar_vencidas(std::chrono::steady_clock::time_point agora);
    void devolver(sqlite3* db, std::chrono::steady_clock::time_point criada) noexcept;

    ConfiguracaoPool configuracao_;
    base::Relogio& relogio_;
    mutable std::mutex mutex_;
    std::condition_variable mudou_;
    std::deque<Livre> livres_;
    int abertas_ = 0;
    // Tickets of the waiting callers, in order of arrival; the front one is served first.
    std::deque<std::uint64_t> fila_;
    std::uint64_t proximo_bilhete_ = 0;
    bool fechado_ = false;
};

}  // namespace quorvel::dados
