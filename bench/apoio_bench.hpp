// What the benchmarks share: a line of a process's memory status, the value of a data call (a
// failure stops the benchmark with its cause), the two measures of a monthly generation (successive
// new months, and the repeat of a month already generated), and a statement run bare through
// libsqlite3. Used by one benchmark thread at a time.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <sys/types.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/resultado.hpp"
#include "dados/erro.hpp"
#include "dados/geracao.hpp"
#include "dominio/calendario.hpp"

namespace quorvel::bench {

// A line of a process's status ("VmHWM", "VmRSS", "RssAnon", "RssFile"), in MiB: this process's
// by default.
inline double status_mib(const std::string& campo, const std::string& processo = "self") {
    std::ifstream status("/proc/" + processo + "/status");
    std::string linha;
    while (std::getline(status, linha))
        if (linha.rfind(campo + ":", 0) == 0)
            return std::stod(linha.substr(campo.size() + 1)) / 1024;
    throw std::runtime_error(campo + " ausente");
}

// Lowers this process's peak resident size (VmHWM) to what is resident now.
inline void zerar_pico() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

template <class T>
T ok(Resultado<T, dados::ErroDados> r) {
    if (!r) throw std::runtime_error(r.erro().depuracao());
    return std::move(r).valor();
}

inline void ok(Resultado<void, dados::ErroDados> r) {
    if (!r) throw std::runtime_error(r.erro().depuracao());
}

// One generation per iteration, each of a new month from `inicio` on; reports the rows the last
// one created. `gerar` takes a dominio::Competencia and returns
// Resultado<dados::ResultadoGeracao, dados::ErroDados>.
template <class Gerar>
void medir_meses_novos(benchmark::State& state, dominio::Competencia inicio, Gerar gerar) {
    std::int64_t criadas = 0;
    int mes = 0;
    for (auto _ : state)
        criadas = ok(gerar(dominio::somar_meses(inicio.ano, inicio.mes, mes++))).criadas;
    state.counters["criadas"] = static_cast<double>(criadas);
}

// The month generated once before timing, then again per iteration: every row exists already.
template <class Gerar>
void medir_mes_repetido(benchmark::State& state, dominio::Competencia competencia, Gerar gerar) {
    ok(gerar(competencia));
    std::int64_t existiam = 0;
    for (auto _ : state)
        existiam = ok(gerar(competencia)).ja_existiam;
    state.counters["ja_existiam"] = static_cast<double>(existiam);
}

// A statement prepared on a bare connection, its values bound to ?1, ?2, ... in order (a
// std::monostate binds NULL). The caller finalizes it.
template <class... Tipos>
sqlite3_stmt* preparar_bruto(sqlite3* db, std::string_view sql,
                             const std::vector<std::variant<Tipos...>>& parametros) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
        SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    for (std::size_t i = 0; i < parametros.size(); ++i) {
        const int p = static_cast<int>(i + 1);
        std::visit(
            [&](const auto& valor) {
                using Tipo = std::decay_t<decltype(valor)>;
                if constexpr (std::is_same_v<Tipo, std::int64_t>)
                    sqlite3_bind_int64(stmt, p, valor);
                else if constexpr (std::is_same_v<Tipo, std::string>)
                    sqlite3_bind_text(stmt, p, valor.data(), static_cast<int>(valor.size()),
                                      SQLITE_TRANSIENT);
                else
                    sqlite3_bind_null(stmt, p);
            },
            parametros[i]);
    }
    return stmt;
}

// Runs a statement to its end on a bare connection, its values bound as preparar_bruto binds
// them; the number of rows.
inline std::size_t rodar_bruto(
    sqlite3* db, const std::string& sql,
    const std::vector<std::variant<std::int64_t, std::string>>& parametros) {
    sqlite3_stmt* stmt = preparar_bruto(db, sql, parametros);
    std::size_t linhas = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        ++linhas;
    sqlite3_finalize(stmt);
    return linhas;
}

}  // namespace quorvel::bench
