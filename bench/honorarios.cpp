// Fees at office scale: generating one month's charges for 2,000 contracts, the charge list
// (with today's fine, interest and stage) and the panel's summary over 50,000 charges, and the
// adjustment commands over 2,000 contracts with five adjustments each (a contract's history,
// the contract list with each one's latest adjustment, one adjustment applied). The charge and
// contract lists are also timed as the command answers them (reply text produced, "driver") next
// to their own statements run bare through libsqlite3 on the same file ("bruto"). Run by hand:
//   build/bench/bench_honorarios
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/comandos/honorarios.hpp"
#include "bench/apoio_bench.hpp"
#include "bench/apoio_comandos.hpp"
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

const dominio::Data kHoje{2025, 1, 20};

// 2,000 contracts x 25 months = 50,000 charges: the older months mostly paid, some cancelled,
// the recent ones open; each contract with five yearly adjustments (10,000 rows); analysed as
// the start-up analyses tables without statistics. A partner signed in, the clock on kHoje.
struct EscritorioHonorarios : bench::EscritorioComandos {
    EscritorioHonorarios() {
        t.relogio().definir_utc(std::chrono::system_clock::time_point(
            std::chrono::seconds(dominio::data_para_dias(kHoje) * 86400 + 15 * 3600)));
        preencher(t.banco());
        testes::executar_sql(t.banco(), R"(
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
WITH RECURSIVE a(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM a WHERE n < 4)
INSERT INTO honorarios_reajustes (contrato_id, valor_antes, valor_depois, percentual_ppm, motivo,
    feito_por, feito_em)
SELECT k.id, k.valor_mensal - (5 - a.n) * 1000, k.valor_mensal - (4 - a.n) * 1000, 45000,
       'IPCA ' || (2021 + a.n), 'ana', printf('%04d-01-05T12:00:00.000Z', 2021 + a.n)
FROM honorarios_contratos k CROSS JOIN a ORDER BY a.n, k.id;
ANALYZE;
)");
        const auto total =
            testes::ler_inteiro(t.banco(), "SELECT COUNT(*) FROM honorarios_cobrancas");
        std::cerr << "cobranças: " << total << "\n";
    }

    nlohmann::ordered_json chamar(const app::Manipulador& comando, const std::string& argumentos) {
        auto r = comando(aplicacao.app, t.estado(), app::Argumentos::de_texto("bench", argumentos));
        if (!r) throw std::runtime_error(r.erro());
        return *r;
    }
};

EscritorioHonorarios& grande() {
    static EscritorioHonorarios e;
    return e;
}

void lista(benchmark::State& state, dados::FiltroCobrancas filtro) {
    auto& e = grande();
    std::size_t linhas = 0;
    for (auto _ : state) {
        auto cobrancas = ok(dados::listar_cobrancas(e.t.banco(), filtro, kHoje));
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
    auto& e = grande();
    for (auto _ : state)
        benchmark::DoNotOptimize(ok(dados::resumo_honorarios(e.t.banco(), kHoje)));
}
BENCHMARK(BM_ResumoDoPainel)->Unit(benchmark::kMillisecond);

// One contract's history per call, the contracts taken in turn.
void BM_ReajustesDoContrato(benchmark::State& state) {
    auto& e = grande();
    std::int64_t id = 0;
    std::size_t linhas = 0;
    for (auto _ : state)
        linhas = e.chamar(app::honorarios_reajustes,
                          "{\"contratoId\":" + std::to_string(1 + id++ % kContratos) + "}")
                     .size();
    state.counters["linhas"] = static_cast<double>(linhas);
}
BENCHMARK(BM_ReajustesDoContrato)->Unit(benchmark::kMicrosecond);

// The charge list's own statement (as the data layer assembles it: columns, conditions, order).
constexpr std::string_view kCobrancasBruto = R"(
SELECT b.id, b.contrato_id, b.cliente_id, c.razao_social AS cliente, b.competencia, b.valor,
       b.vencimento, b.multa_ppm, b.juros_mes_ppm, b.situacao, b.pago_em, b.valor_pago, b.forma,
       b.observacao, b.contatos, b.ultimo_contato_em
FROM honorarios_cobrancas b JOIN clientes c ON c.id = b.cliente_id WHERE 1 = 1)";
constexpr std::string_view kCobrancasOrdem =
    " ORDER BY (b.situacao <> 'aberta'), b.vencimento, c.razao_social LIMIT ?";

// The charge list as the screen asks for it: every charge (2,000, the cap) and one month (2,000).
struct CasoCobrancas {
    const char* nome;
    const char* argumentos;
    std::string condicao;
    std::vector<bench::Parametro> parametros;
};

const std::vector<CasoCobrancas>& casos_cobrancas() {
    static const std::vector<CasoCobrancas> c{
        {"tudo", R"({"filtro":{}})", "", {std::int64_t{dados::kLimiteCobrancas}}},
        {"um_mes",
         R"({"filtro":{"competencia":"2024-06"}})",
         " AND b.competencia = ?",
         {std::string("2024-06"), std::int64_t{dados::kLimiteCobrancas}}},
    };
    return c;
}

void BM_CobrancasDriver(benchmark::State& state, std::size_t i) {
    bench::medir_resposta(state, grande(), "honorarios_cobrancas", casos_cobrancas()[i].argumentos);
}

void BM_CobrancasBruto(benchmark::State& state, std::size_t i) {
    const auto& caso = casos_cobrancas()[i];
    bench::medir_bruto(state, grande(),
                       std::string(kCobrancasBruto) + caso.condicao + std::string(kCobrancasOrdem),
                       caso.parametros);
}

// The contract list (every contract with its latest adjustment, then the active clients without
// a contract and their count), as the fees screen opens.
void BM_ContratosDriver(benchmark::State& state) {
    bench::medir_resposta(state, grande(), "honorarios_contratos", "{}");
}

void BM_ContratosBruto(benchmark::State& state) {
    auto& e = grande();
    bench::ConexaoBruta bruta((e.t.pasta() / "loja.db").string());
    std::size_t linhas = 0;
    for (auto _ : state) {
        linhas = bruta.rodar(R"(
SELECT k.id, k.cliente_id, c.razao_social AS cliente, k.valor_mensal, k.dia_vencimento,
       k.vence_mes_seguinte, k.inicio, k.multa_ppm, k.juros_mes_ppm, k.observacao, k.ativo,
       (SELECT MAX(r.feito_em) FROM honorarios_reajustes r WHERE r.contrato_id = k.id)
           AS ultimo_reajuste_em
FROM honorarios_contratos k JOIN clientes c ON c.id = k.cliente_id
WHERE ?1 = 0 OR c.razao_social LIKE ?2 ESCAPE '\' OR c.nome_fantasia LIKE ?2 ESCAPE '\'
ORDER BY k.ativo DESC, c.razao_social COLLATE NOCASE LIMIT ?3)",
                             {std::int64_t{0}, std::string("%%"), dados::kLimiteContratos});
        bruta.rodar(R"(
SELECT id, razao_social FROM clientes c
WHERE c.ativo = 1 AND NOT EXISTS (SELECT 1 FROM honorarios_contratos k WHERE k.cliente_id = c.id)
ORDER BY razao_social COLLATE NOCASE LIMIT ?1)",
                    {dados::kLimiteContratos});
        bruta.rodar(R"(
SELECT COUNT(*) FROM clientes c
WHERE c.ativo = 1 AND NOT EXISTS (SELECT 1 FROM honorarios_contratos k WHERE k.cliente_id = c.id))");
    }
    state.counters["linhas"] = static_cast<double>(linhas);
}

const bool kRegistrados = [] {
    for (std::size_t i = 0; i < casos_cobrancas().size(); ++i) {
        const std::string nome = casos_cobrancas()[i].nome;
        benchmark::RegisterBenchmark(("Cobrancas/" + nome + "/driver").c_str(), BM_CobrancasDriver,
                                     i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Cobrancas/" + nome + "/bruto").c_str(), BM_CobrancasBruto, i)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("Contratos/driver", BM_ContratosDriver)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Contratos/bruto", BM_ContratosBruto)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

// One adjustment of 1% per call (value checked, contract and history written, audit entry), the
// contracts taken in turn.
void BM_ReajustarContrato(benchmark::State& state) {
    auto& e = grande();
    std::int64_t id = 0;
    for (auto _ : state)
        e.chamar(app::honorarios_contrato_reajustar,
                 "{\"id\":" + std::to_string(1 + id++ % kContratos) +
                     ",\"reajuste\":{\"percentual_ppm\":10000,\"motivo\":\"Reajuste anual\"}}");
}
BENCHMARK(BM_ReajustarContrato)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
