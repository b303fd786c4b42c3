/*
 * Lends SQLite connections to one database, up to a maximum, serving callers in order of arrival.
 * tomar reuses an idle connection or opens one, devolver takes it back or closes it, and encerrar
 * stops the lending and waits for those still out. abertas_ counts idle and lent connections and
 * those being opened, so a path that drops one must lower it and wake the waiters. The queue and
 * the counts change under mutex_, while slow opening and closing in tomar and devolver happen
 * outside it. An in-memory database lives in its single connection, so expiry and health checks
 * leave that one alone.
 */
#include "dados/pool.hpp"

#include <sqlite3.h>

#include <algorithm>

#include "so/arquivos_privados.hpp"

namespace quorvel::dados {

namespace {

// How long SQLite retries on a locked database, 5 seconds; the wait for a free connection is
// limited separately by configuracao_.espera.
constexpr int kEsperaOcupadoMs = 5000;
// A waiting caller looks at the clock at least this often (the clock may be a test's).
constexpr std::chrono::steady_clock::duration kFatiaEspera = std::chrono::milliseconds(250);

void executar_bruto(sqlite3* db, const char* sql) {
    if (int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr); rc != SQLITE_OK)
        throw ErroSql(rc, sqlite3_errmsg(db));
}

// The journal mode SQLite reports after switching it.
std::string trocar_para_wal(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    std::string modo;
    if (rc == SQLITE_ROW) {
        const auto* texto = sqlite3_column_text(stmt, 0);
        if (texto) modo = reinterpret_cast<const char*>(texto);
    }
    // The message is copied before the statement is finalized, since later calls on the connection
    // can overwrite it.
    if (rc != SQLITE_ROW) {
        std::string mensagem = sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
        throw ErroSql(rc, mensagem);
    }
    sqlite3_finalize(stmt);
    return modo;
}

// The check made before lending a connection: no transaction left open, and it still answers.
bool responde(sqlite3* db) {
    if (!sqlite3_get_autocommit(db)) return false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1", -1, &stmt, nullptr) != SQLITE_OK) return false;
    bool ok = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) == 1;
    sqlite3_finalize(stmt);
    return ok;
}

constexpr const char* kTextoFechado = "o banco já foi fechado";

// tomar and devolver call this after releasing the mutex, because closing the last connection may
// checkpoint the WAL and take a while.
void fechar(const std::vector<sqlite3*>& conexoes) {
    for (sqlite3* db : conexoes)
        sqlite3_close_v2(db);
}

}  // namespace

Pool::Pool(ConfiguracaoPool configuracao, base::Relogio& relogio)
    : configuracao_(std::move(configuracao)), relogio_(relogio) {
    // Each ":memory:" connection is a database of its own, so a second one would see none of the
    // first one's tables.
    if (em_memoria()) configuracao_.maximo = 1;
}

// Opens the first connection at once, so a database that can't be opened fails here and not at the
// first tomar.
std::shared_ptr<Pool> Pool::criar(ConfiguracaoPool configuracao, base::Relogio& relogio) {
    std::shared_ptr<Pool> pool(new Pool(std::move(configuracao), relogio));
    sqlite3* db = pool->abrir_ligacao();
    const auto agora = relogio.agora_monotonico();
    pool->livres_.push_back({db, agora, agora});
    pool->abertas_ = 1;
    return pool;
}

Pool::~Pool() {
    for (const Livre& livre : livres_)
        sqlite3_close_v2(livre.db);
}

sqlite3* Pool::abrir_ligacao() const {
    const std::string nome = em_memoria() ? ":memory:" : configuracao_.arquivo->string();
    // A new database file is made private first: SQLite would create it 0644, and it gives its
    // "-wal" and "-shm" the database file's mode. A failure here is left for SQLite to report.
    if (!em_memoria()) (void)so::criar_arquivo_privado(*configuracao_.arquivo);
    sqlite3* db = nullptr;
    // A lent connection is used by one thread at a time (the pool's contract), so SQLite's own
    // per-call mutex is left out: it would be taken on every step and every column read.
    int rc = sqlite3_open_v2(
        nome.c_str(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX,
        nullptr);
    // SQLite usually hands back a handle even when opening fails; it carries the message and must
    // still be closed. It is null when there was no memory for it.
    if (rc != SQLITE_OK) {
        std::string mensagem = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw ErroSql(rc, mensagem + ": " + nome);
    }
    try {
        sqlite3_extended_result_codes(db, 1);
        // Set before the switch to WAL, which may itself have to wait for another connection's
        // lock.
        sqlite3_busy_timeout(db, kEsperaOcupadoMs);
        if (!em_memoria()) {
            std::string modo = trocar_para_wal(db);
            if (modo != "wal")
                throw ErroSql(SQLITE_ERROR, "o banco recusou o diário WAL (ficou em " + modo + ")");
            // In WAL mode FULL syncs the log at each commit, so a committed transaction survives a
            // power cut.
            executar_bruto(db, "PRAGMA synchronous = FULL");
            // A negative size is in KiB, so each connection may cache 32 MiB.
            executar_bruto(db, "PRAGMA cache_size = -32768");
            executar_bruto(db, "PRAGMA mmap_size = 1073741824");
        }
        // SQLite keeps this setting per connection, so it has to be repeated for each one opened.
        executar_bruto(db, "PRAGMA foreign_keys = ON");
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    return db;
}

bool Pool::vencida(std::chrono::steady_clock::time_point criada,
                   std::chrono::steady_clock::time_point agora) const {
    // Age counts from the opening, however recently the connection was used.
    return !em_memoria() && agora - criada >= configuracao_.vida;
}

// Must run with mutex_ held. The places are given up here and the caller closes the handles
// afterwards, so for a moment more handles than abertas_ may exist.
std::vector<sqlite3*> Pool::separar_vencidas(std::chrono::steady_clock::time_point agora) {
    std::vector<sqlite3*> separadas;
    if (em_memoria()) return separadas;
    // remove_if keeps the order of those that stay, which tomar needs to find the latest returned
    // at the back.
    auto fim = std::remove_if(livres_.begin(), livres_.end(), [&](const Livre& livre) {
        bool sai =
            agora - livre.devolvida >= configuracao_.ociosidade || vencida(livre.criada, agora);
        if (sai) separadas.push_back(livre.db);
        return sai;
    });
    livres_.erase(fim, livres_.end());
    abertas_ -= static_cast<int>(separadas.size());
    return separadas;
}

Conexao Pool::tomar() {
    std::vector<sqlite3*> para_fechar;
    std::optional<Livre> escolhida;
    {
        std::unique_lock<std::mutex> trava(mutex_);
        if (fechado_) throw ErroSql(SQLITE_MISUSE, kTextoFechado, false);
        auto agora = relogio_.agora_monotonico();
        para_fechar = separar_vencidas(agora);
        const std::uint64_t bilhete = proximo_bilhete_++;
        fila_.push_back(bilhete);
        // Fixed once, so being woken without getting a connection doesn't extend the wait.
        const auto prazo = agora + configuracao_.espera;
        // Waits for its turn and for a place. With a maximum of 2 and both lent, the first in line
        // waits for a return, and a later ticket waits behind it even once one is free.
        while (fila_.front() != bilhete || (livres_.empty() && abertas_ >= configuracao_.maximo)) {
            agora = relogio_.agora_monotonico();
            if (agora >= prazo || fechado_) {
                // Copied while the lock is held, because it is needed after the unlock.
                const bool fechado = fechado_;
                // A ticket left behind would reach the front and block the callers after it.
                fila_.erase(std::find(fila_.begin(), fila_.end(), bilhete));
                trava.unlock();
                mudou_.notify_all();
                fechar(para_fechar);
                if (fechado) throw ErroSql(SQLITE_MISUSE, kTextoFechado, false);
                throw ErroSql(SQLITE_BUSY, "nenhuma conexão com o banco ficou livre a tempo",
                              false);
            }
            mudou_.wait_for(trava, std::min(prazo - agora, kFatiaEspera));
        }
        fila_.pop_front();
        if (!livres_.empty()) {
            // The most recently returned one, so that the others can go idle and close.
            escolhida = livres_.back();
            livres_.pop_back();
        } else {
            // The place is reserved under the lock before the slow opening, so other callers can't
            // pass the maximum meanwhile.
            ++abertas_;
        }
    }
    // The next ticket is now at the front and may already have a place.
    mudou_.notify_all();
    fechar(para_fechar);

    if (escolhida) {
        const auto agora = relogio_.agora_monotonico();
        if (em_memoria() || (!vencida(escolhida->criada, agora) && responde(escolhida->db)))
            return Conexao(shared_from_this(), escolhida->db, escolhida->criada);
        // Too old or not answering: its place goes to a new connection.
        sqlite3_close_v2(escolhida->db);
    }
    sqlite3* db = nullptr;
    try {
        // abertas_ already counts this connection, whether its place was just reserved or came
        // from the one closed above, so only a failure changes the count.
        db = abrir_ligacao();
    } catch (...) {
        {
            std::lock_guard<std::mutex> trava(mutex_);
            --abertas_;
        }
        mudou_.notify_all();
        throw;
    }
    return Conexao(shared_from_this(), db, relogio_.agora_monotonico());
}

void Pool::devolver(sqlite3* db, std::chrono::steady_clock::time_point criada) noexcept {
    // Ends a transaction the borrower left open, so that its locks and pending changes don't pass
    // to the next one.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    // A connection whose transaction can't be ended is not lent again.
    const bool perdida = !em_memoria() && !sqlite3_get_autocommit(db);
    std::vector<sqlite3*> para_fechar;
    {
        std::lock_guard<std::mutex> trava(mutex_);
        const auto agora = relogio_.agora_monotonico();
        if (fechado_ || perdida || vencida(criada, agora)) {
            --abertas_;
            para_fechar.push_back(db);
        } else {
            // The opening time is carried over, so returning a connection restarts its idle time
            // but not its age.
            livres_.push_back({db, criada, agora});
        }
        auto vencidas = separar_vencidas(agora);
        para_fechar.insert(para_fechar.end(), vencidas.begin(), vencidas.end());
    }
    mudou_.notify_all();
    fechar(para_fechar);
}

// Returns false when connections are still lent at the deadline; devolver closes those as they
// come back, since fechado_ stays set.
bool Pool::encerrar(std::chrono::steady_clock::duration espera) {
    std::vector<sqlite3*> ociosas;
    {
        std::lock_guard<std::mutex> trava(mutex_);
        fechado_ = true;
        for (const Livre& livre : livres_)
            ociosas.push_back(livre.db);
        livres_.clear();
        abertas_ -= static_cast<int>(ociosas.size());
    }
    mudou_.notify_all();
    for (sqlite3* db : ociosas)
        sqlite3_close_v2(db);

    std::unique_lock<std::mutex> trava(mutex_);
    const auto prazo = relogio_.agora_monotonico() + espera;
    for (auto agora = relogio_.agora_monotonico(); abertas_ > 0 && agora < prazo;
         agora = relogio_.agora_monotonico())
        mudou_.wait_for(trava, std::min(prazo - agora, kFatiaEspera));
    return abertas_ == 0;
}

SituacaoPool Pool::situacao() const {
    std::lock_guard<std::mutex> trava(mutex_);
    // Lent connections are the difference: 3 open and 1 free means 2 lent or being opened.
    return {abertas_, static_cast<int>(livres_.size()), static_cast<int>(fila_.size())};
}

}  // namespace quorvel::dados
