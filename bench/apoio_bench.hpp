// What the benchmarks share: the value of a data call (a failure stops the benchmark with its
// cause), and the two measures of a monthly generation (successive new months, and the repeat
// of a month already generated). Used by one benchmark thread at a time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "base/resultado.hpp"
#include "dados/erro.hpp"
#include "dados/geracao.hpp"
#include "dominio/calendario.hpp"

namespace quorvel::bench {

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

}  // namespace quorvel::bench
