/*
 * Puts a switchable clock into SQLite by registering a copy of the default VFS with both time
 * callbacks replaced. The constructor registers first, then publishes the clock in relogio_atual;
 * the callbacks load that pointer on each call and use the original VFS when it is null, as it is
 * after the destructor.
 */
#include "testes/apoio/relogio_sqlite.hpp"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>

namespace quorvel::testes {

namespace {

// Not owned: the clock must outlive the RelogioSqliteFalso that stored it.
std::atomic<const base::Relogio*> relogio_atual{nullptr};
sqlite3_vfs* original = nullptr;
// SQLite keeps this address after registration, so it must last as long as the process.
sqlite3_vfs embrulho;

// Milliseconds since noon of 24 November 4714 BC (proleptic Gregorian), SQLite's reckoning.
constexpr sqlite3_int64 kUnixEmJuliano = 210866760000000LL;

// A fake clock at Unix time 0 gives 210866760000000 here, which hora_atual turns into day
// 2440587.5.
int hora_atual_ms(sqlite3_vfs* vfs, sqlite3_int64* agora) {
    if (const base::Relogio* relogio = relogio_atual.load()) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      relogio->agora_utc().time_since_epoch())
                      .count();
        *agora = kUnixEmJuliano + ms;
        return SQLITE_OK;
    }
    (void)vfs;
    return original->xCurrentTimeInt64(original, agora);
}

int hora_atual(sqlite3_vfs* vfs, double* agora) {
    sqlite3_int64 ms = 0;
    int rc = hora_atual_ms(vfs, &ms);
    *agora = static_cast<double>(ms) / 86400000.0;
    return rc;
}

void registrar_uma_vez() {
    static std::once_flag feito;
    std::call_once(feito, [] {
        original = sqlite3_vfs_find(nullptr);
        // Version 2 of the structure is the first with xCurrentTimeInt64.
        if (!original || original->iVersion < 2)
            throw std::runtime_error("camada de arquivos do SQLite sem relógio em milissegundos");
        embrulho = *original;
        embrulho.zName = "quorvel-relogio-falso";
        embrulho.xCurrentTime = hora_atual;
        embrulho.xCurrentTimeInt64 = hora_atual_ms;
        if (sqlite3_vfs_register(&embrulho, 1) != SQLITE_OK)
            throw std::runtime_error("não foi possível registrar o relógio falso do SQLite");
    });
}

}  // namespace

RelogioSqliteFalso::RelogioSqliteFalso(const base::Relogio& relogio) {
    registrar_uma_vez();
    relogio_atual.store(&relogio);
}

RelogioSqliteFalso::~RelogioSqliteFalso() {
    relogio_atual.store(nullptr);
}

}  // namespace quorvel::testes
