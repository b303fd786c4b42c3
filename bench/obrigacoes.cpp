// Obligations at office scale: generating one competência for 2,000 clients with the whole
// catalogue, and the agenda and the summary over 500,000 obligations. Run by hand:
//   build/bench/bench_obrigacoes
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/apoio_bench.hpp"
#include "dados/obrigacoes.hpp"
#include "dados/sqlite.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/obrigacoes_teste.hpp"

namespace {

using namespace quorvel;
using bench::ok;

constexpr int kClientes = 2000;
// Both tables hold six entries and are indexed with the same i % 6, so regime and state always go
// together: every mei client is in SP, every lucro_real one in RS. Adding an entry to either means
// changing the 6 in escritorio() too.
const char* const kRegimes[] = {
    "mei", "simples_nacional", "simples_hibrido", "lucro_presumido", "lucro_real", "imune_isenta"};
const char* const kUfs[] = {"SP", "RJ", "MG", "PR", "RS", "BA"};

// An office of 2,000 active clients spread over the regimes, with the whole catalogue switched
// on (icms and iss included) and five team members.
std::unique_ptr<testes::BancoTemporario> escritorio() {
    auto base = std::make_unique<testes::BancoTemporario>();
    dados::Banco& banco = base->banco();
    ok(dados::garantir_modelos_padrao(banco));
    // Has to follow garantir_modelos_padrao, since an UPDATE reaches only rows that already exist.
    testes::executar_sql(banco, "UPDATE obrigacoes_modelos SET ativo = 1");
    std::vector<std::int64_t> usuarios;
    for (int i = 0; i < 5; ++i)
        usuarios.push_back(
            testes::inserir_usuario(banco, "u" + std::to_string(i), "Membro " + std::to_string(i)));
    std::vector<testes::ClienteTeste> clientes(kClientes);
    for (int i = 0; i < kClientes; ++i) {
        clientes[i].regime = kRegimes[i % 6];
        clientes[i].uf = kUfs[i % 6];
        // Every seventh client, 286 of the 2,000, keeps no responsible member, which gives the
        // summary something to count under sem_responsavel. The others rotate through the five:
        // client 8 gets usuarios[3].
        if (i % 7) clientes[i].responsavel_id = usuarios[i % 5];
        clientes[i].razao_social = "Empresa " + std::to_string(i) + " Comércio Ltda";
        clientes[i].nome_fantasia = "Loja " + std::to_string(i);
    }
    testes::inserir_clientes(banco, clientes);
    return base;
}

// The office is built before the measuring helper runs, so its cost stays out of the timing. The
// fixed iteration count also spares the library's trial calls, each of which would build another
// office.
void BM_GerarCompetencia(benchmark::State& state) {
    auto base = escritorio();
    bench::medir_meses_novos(state, {2025, 1}, [&](dominio::Competencia c) {
        return dados::gerar_competencia(base->banco(), c);
    });
}
BENCHMARK(BM_GerarCompetencia)->Iterations(12)->Unit(benchmark::kMillisecond);

// A second run of a competência: everything exists already.
void BM_GerarCompetenciaJaGerada(benchmark::State& state) {
    auto base = escritorio();
    bench::medir_mes_repetido(state, {2025, 12}, [&](dominio::Competencia c) {
        return dados::gerar_competencia(base->banco(), c);
    });
}
BENCHMARK(BM_GerarCompetenciaJaGerada)->Iterations(10)->Unit(benchmark::kMillisecond);

// 2,000 clients x 18 models x 14 competências = 504,000 obligations with mixed states, analysed
// as the start-up analyses tables without statistics.
testes::BancoTemporario& grande() {
    // Built on the first call and then shared by the agenda and summary benchmarks, which only
    // read it. Writing to it in one benchmark would change the figures of those that run later.
    static std::unique_ptr<testes::BancoTemporario> base = [] {
        auto b = escritorio();
        // m.n runs from 0 to 13, giving competências 2024-01 to 2025-02. The due date is the first
        // of the next month plus 0 to 27 days, so it never leaves that month: client 1, model 1
        // and n = 0 give 2024-02-03, delivered on 2024-02-01. In the last two competências
        // everything is still open; before them, 17 of the 20 remainders mean delivered.
        testes::executar_sql(b->banco(), R"(
WITH RECURSIVE m(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM m WHERE n < 13),
linhas AS (
    SELECT c.id AS cliente_id, mo.id AS modelo_id, c.responsavel_id,
           printf('%04d-%02d', 2024 + (m.n / 12), m.n % 12 + 1) AS competencia,
           date(printf('%04d-%02d-01', 2024 + (m.n / 12), m.n % 12 + 1), '+1 month',
                '+' || ((c.id + mo.id) % 28) || ' days') AS vencimento,
           CASE WHEN m.n >= 12 THEN
                    CASE (c.id + mo.id) % 4 WHEN 0 THEN 'em_andamento' ELSE 'pendente' END
                ELSE CASE (c.id * 7 + mo.id * 3 + m.n) % 20
                         WHEN 0 THEN 'pendente' WHEN 1 THEN 'dispensada'
                         WHEN 2 THEN 'em_andamento' ELSE 'entregue' END
           END AS situacao
    FROM clientes c CROSS JOIN obrigacoes_modelos mo CROSS JOIN m)
INSERT INTO obrigacoes (cliente_id, modelo_id, competencia, vencimento, responsavel_id, situacao,
                        entregue_em, baixado_por, observacao)
SELECT cliente_id, modelo_id, competencia, vencimento, responsavel_id, situacao,
       CASE situacao WHEN 'entregue' THEN
           strftime('%Y-%m-%dT%H:%M:%fZ', vencimento, '-2 days') END,
       CASE WHEN situacao <> 'pendente' THEN 'u1' END,
       CASE situacao WHEN 'dispensada' THEN 'sem movimento' END
FROM linhas;
ANALYZE;
)");
        const auto total = testes::ler_inteiro(b->banco(), "SELECT COUNT(*) FROM obrigacoes");
        // Goes to stderr because the benchmark results go to stdout by default.
        std::cerr << "obrigações: " << total << "\n";
        return b;
    }();
    return *base;
}

// Fixed to suit the data in grande(): competência 2025-01 falls due from 1 to 28 February, so this
// day splits it into late and upcoming obligations. Moving it changes the row counts of the
// benchmarks.
const dominio::Data kHoje{2025, 2, 10};

void agenda(benchmark::State& state, dominio::FiltroAgenda filtro) {
    // Fetched before the loop so that building the database is not timed.
    auto& base = grande();
    std::size_t linhas = 0;
    for (auto _ : state)
        linhas = ok(dados::listar_agenda(base.banco(), filtro, kHoje)).size();
    state.counters["linhas"] = static_cast<double>(linhas);
}

void BM_AgendaSemFiltro(benchmark::State& state) {
    agenda(state, {});
}
void BM_AgendaAtrasadas(benchmark::State& state) {
    dominio::FiltroAgenda f;
    f.so_atrasadas = true;
    agenda(state, f);
}
void BM_AgendaMinhasAtrasadas(benchmark::State& state) {
    dominio::FiltroAgenda f;
    f.so_atrasadas = true;
    // A literal id, so the rows found depend on the ids inserir_usuario gives out in escritorio().
    f.responsavel_id = 2;
    agenda(state, f);
}
void BM_AgendaProximoMes(benchmark::State& state) {
    dominio::FiltroAgenda f;
    f.de = "2025-02-10";
    f.ate = "2025-03-10";
    // Due dates in this window come only from competências 2025-01 and 2025-02, which hold just
    // these two situations.
    f.situacoes = {dominio::Situacao::pendente, dominio::Situacao::em_andamento};
    agenda(state, f);
}
void BM_AgendaDeUmCliente(benchmark::State& state) {
    dominio::FiltroAgenda f;
    // One client holds 18 x 14 = 252 of the obligations.
    f.cliente_id = 1234;
    agenda(state, f);
}
void BM_AgendaBusca(benchmark::State& state) {
    dominio::FiltroAgenda f;
    // Taken as a substring, this fits 11 trade names: Loja 123 and Loja 1230 to Loja 1239.
    f.busca = "Loja 123";
    f.de = "2025-01-01";
    agenda(state, f);
}
BENCHMARK(BM_AgendaSemFiltro)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgendaAtrasadas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgendaMinhasAtrasadas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgendaProximoMes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgendaDeUmCliente)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgendaBusca)->Unit(benchmark::kMillisecond);

void BM_Resumo(benchmark::State& state) {
    auto& base = grande();
    dados::ResumoObrigacoes resumo;
    for (auto _ : state)
        resumo = ok(dados::resumo_obrigacoes(base.banco(), kHoje, 3));
    // The counters come from the last iteration; with the data and kHoje fixed, a changed value
    // points to a changed query or data set, not to speed.
    state.counters["atrasadas"] = static_cast<double>(resumo.atrasadas);
    state.counters["entregues_no_mes"] = static_cast<double>(resumo.entregues_no_mes);
    state.counters["sem_responsavel"] = static_cast<double>(resumo.sem_responsavel);
}
BENCHMARK(BM_Resumo)->Unit(benchmark::kMillisecond);

}  // namespace
