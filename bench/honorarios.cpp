// Fees at office scale: generating one month's charges for 2,000 contracts, the charge list
// (with today's fine, interest and stage) and the panel's summary over 50,000 charges, and the
// adjustment commands over 2,000 contracts with five adjustments each (a contract's history,
// the contract list with each one's latest adjustment, one adjustment applied). Run by hand:
//   build/bench/bench_honorarios
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/comandos/honorarios.hpp"
#include "bench/apoio_bench.hpp"
#include "dados/honorarios.hpp"
#include "dados/sqlite.hpp"
#include "testes/apoio/aplicacao_teste.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/honorarios_teste.hpp"
#include "testes/apoio/obrigacoes_teste.hpp"

namespace {

using namespace quorvel;
using bench::ok;

constexpr int kContratos = 2000;

// 2,000 active clients, each with a contract of its own terms.
void preencher(dados::Banco& banco) {
    std::vector<testes::ClienteTeste> clientes(kContratos);
    for (int i = 0; i < kContratos; ++i)
        clientes[i].razao_social = "Empresa " + std::to_string(i) + " Comércio Ltda";
    const auto ids = testes::inserir_clientes(banco, clientes);
    std::vector<testes::ContratoTeste> contratos(kContratos);
    for (int i = 0; i < kContratos; ++i) {
        contratos[i].cliente_id = ids[i];
        contratos[i].valor_mensal = 50'000 + i * 10;
        contratos[i].dia_vencimento = 1 + i % 31;
        contratos[i].vence_mes_seguinte = i % 3 != 0;
        contratos[i].inicio = "2020-01";
    }
    testes::inserir_contratos(banco, contratos);
}

std::unique_ptr<testes::BancoTemporario> escritorio() {
    auto base = std::make_unique<testes::BancoTemporario>();
    preencher(base->banco());
    return base;
}

void BM_GerarCobrancas(benchmark::State& state) {
    auto base = escritorio();
    bench::medir_meses_novos(state, {2024, 1}, [&](dominio::Competencia c) {
        return dados::gerar_cobrancas(base->banco(), c);
    });
}
BENCHMARK(BM_GerarCobrancas)->Iterations(12)->Unit(benchmark::kMillisecond);

// The panel's case from the second opening of a month on: every charge exists already.
void BM_GerarCobrancasJaGeradas(benchmark::State& state) {
    auto base = escritorio();
    bench::medir_mes_repetido(state, {2025, 12}, [&](dominio::Competencia c) {
        return dados::gerar_cobrancas(base->banco(), c);
    });
}
BENCHMARK(BM_GerarCobrancasJaGeradas)->Iterations(20)->Unit(benchmark::kMillisecond);

// 2,000 contracts x 25 months = 50,000 charges: the older months mostly paid, some cancelled,
// the recent ones open; analysed as the start-up analyses tables without statistics.
testes::BancoTemporario& grande() {
    static std::unique_ptr<testes::BancoTemporario> base = [] {
        auto b = escritorio();
        testes::executar_sql(b->banco(), R"(
WITH RECURSIVE m(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM m WHERE n < 24),
linhas AS (
    SELECT k.id AS contrato_id, k.cliente_id, k.valor_mensal AS valor,
           printf('%04d-%02d', 2023 + (m.n / 12), m.n % 12 + 1) AS competencia,
           date(printf('%04d-%02d-01', 2023 + (m.n / 12), m.n % 12 + 1), '+1 month',
                '+' || (k.id % 28) || ' days') AS vencimento,
           CASE WHEN m.n >= 22 THEN 'aberta'
                ELSE CASE (k.id * 7 + m.n) % 20 WHEN 0 THEN 'aberta' WHEN 1 THEN 'cancelada'
                                                ELSE 'paga' END END AS situacao
    FROM honorarios_contratos k CROSS JOIN m)
INSERT INTO honorarios_cobrancas (contrato_id, cliente_id, competencia, valor, vencimento,
    multa_ppm, juros_mes_ppm, situacao, pago_em, valor_pago, forma, baixado_por, observacao)
SELECT contrato_id, cliente_id, competencia, valor, vencimento, 20000, 10000, situacao,
       CASE situacao WHEN 'paga' THEN date(vencimento, '-1 day') END,
       CASE situacao WHEN 'paga' THEN valor END,
       CASE situacao WHEN 'paga' THEN 'pix' END,
       CASE situacao WHEN 'paga' THEN 'u1' END,
       CASE situacao WHEN 'cancelada' THEN 'acordo' END
FROM linhas;
ANALYZE;
)");
        const auto total =
            testes::ler_inteiro(b->banco(), "SELECT COUNT(*) FROM honorarios_cobrancas");
        std::cerr << "cobranças: " << total << "\n";
        return b;
    }();
    return *base;
}

const dominio::Data kHoje{2025, 1, 20};

void lista(benchmark::State& state, dados::FiltroCobrancas filtro) {
    auto& base = grande();
    std::size_t linhas = 0;
    for (auto _ : state) {
        auto cobrancas = ok(dados::listar_cobrancas(base.banco(), filtro, kHoje));
        std::int64_t total = 0;
        for (auto& c : cobrancas)
            total += dominio::calcular_encargos(std::move(c), kHoje).total_hoje;
        benchmark::DoNotOptimize(total);
        linhas = cobrancas.size();
    }
    state.counters["linhas"] = static_cast<double>(linhas);
}
BENCHMARK_CAPTURE(lista, tudo, dados::FiltroCobrancas{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lista, vencidas,
                  dados::FiltroCobrancas{.situacao = dados::SituacaoFiltro::vencida})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lista, pagas, dados::FiltroCobrancas{.situacao = dados::SituacaoFiltro::paga})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lista, um_mes, dados::FiltroCobrancas{.competencia = "2024-06"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lista, um_cliente, dados::FiltroCobrancas{.cliente_id = 777})
    ->Unit(benchmark::kMillisecond);

void BM_ResumoDoPainel(benchmark::State& state) {
    auto& base = grande();
    for (auto _ : state)
        benchmark::DoNotOptimize(ok(dados::resumo_honorarios(base.banco(), kHoje)));
}
BENCHMARK(BM_ResumoDoPainel)->Unit(benchmark::kMillisecond);

// The contracts with five yearly adjustments each (10,000 rows), a partner signed in, for the
// commands called in-process.
struct EscritorioReajustes {
    testes::EstadoTeste t;
    testes::AplicacaoTeste aplicacao;

    EscritorioReajustes() {
        preencher(t.banco());
        testes::executar_sql(t.banco(), R"(
WITH RECURSIVE a(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM a WHERE n < 4)
INSERT INTO honorarios_reajustes (contrato_id, valor_antes, valor_depois, percentual_ppm, motivo,
    feito_por, feito_em)
SELECT k.id, k.valor_mensal - (5 - a.n) * 1000, k.valor_mensal - (4 - a.n) * 1000, 45000,
       'IPCA ' || (2021 + a.n), 'ana', printf('%04d-01-05T12:00:00.000Z', 2021 + a.n)
FROM honorarios_contratos k CROSS JOIN a ORDER BY a.n, k.id;
ANALYZE;
)");
        t.entrar(dominio::Perfil::dono);
    }

    nlohmann::ordered_json chamar(const app::Manipulador& comando, const std::string& argumentos) {
        auto r = comando(aplicacao.app, t.estado(), app::Argumentos::de_texto("bench", argumentos));
        if (!r) throw std::runtime_error(r.erro());
        return *r;
    }
};

EscritorioReajustes& reajustes() {
    static EscritorioReajustes e;
    return e;
}

// One contract's history per call, the contracts taken in turn.
void BM_ReajustesDoContrato(benchmark::State& state) {
    auto& e = reajustes();
    std::int64_t id = 0;
    std::size_t linhas = 0;
    for (auto _ : state)
        linhas = e.chamar(app::honorarios_reajustes,
                          "{\"contratoId\":" + std::to_string(1 + id++ % kContratos) + "}")
                     .size();
    state.counters["linhas"] = static_cast<double>(linhas);
}
BENCHMARK(BM_ReajustesDoContrato)->Unit(benchmark::kMicrosecond);

// The contract list (every contract with its latest adjustment), as the fees screen opens.
void BM_ListarContratos(benchmark::State& state) {
    auto& e = reajustes();
    std::size_t linhas = 0;
    for (auto _ : state)
        linhas = e.chamar(app::honorarios_contratos, "{}")["contratos"].size();
    state.counters["linhas"] = static_cast<double>(linhas);
}
BENCHMARK(BM_ListarContratos)->Unit(benchmark::kMillisecond);

// One adjustment of 1% per call (value checked, contract and history written, audit entry), the
// contracts taken in turn.
void BM_ReajustarContrato(benchmark::State& state) {
    auto& e = reajustes();
    std::int64_t id = 0;
    for (auto _ : state)
        e.chamar(app::honorarios_contrato_reajustar,
                 "{\"id\":" + std::to_string(1 + id++ % kContratos) +
                     ",\"reajuste\":{\"percentual_ppm\":10000,\"motivo\":\"Reajuste anual\"}}");
}
BENCHMARK(BM_ReajustarContrato)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
