// The task board of a large office: 50,000 tasks of twenty members over the years (most of them
// concluded or cancelled, a few thousand open, each with a checklist), the board's list as the
// screen asks it (everyone, one member, a search, every closed task) and the workload. Run by
// hand:
//   build/bench/bench_tarefas
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/apoio_bench.hpp"
#include "dados/sqlite.hpp"
#include "dados/tarefas.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/obrigacoes_teste.hpp"
#include "testes/apoio/tarefas_teste.hpp"

namespace {

using namespace quorvel;
using bench::ok;

constexpr int kTarefas = 50'000;
constexpr dominio::Data kHoje{2026, 3, 10};

testes::BancoTemporario& quadro() {
    static std::unique_ptr<testes::BancoTemporario> base = [] {
        auto nova = std::make_unique<testes::BancoTemporario>();
        dados::Banco& banco = nova->banco();
        std::vector<std::int64_t> membros;
        for (int i = 0; i < 20; ++i)
            membros.push_back(testes::inserir_usuario(banco, "m" + std::to_string(i),
                                                      "Membro " + std::to_string(i)));
        std::vector<testes::ClienteTeste> clientes(500);
        for (int i = 0; i < 500; ++i)
            clientes[i].razao_social = "Empresa " + std::to_string(i) + " Ltda";
        const auto ids_clientes = testes::inserir_clientes(banco, clientes);

        std::vector<testes::TarefaTeste> tarefas(kTarefas);
        for (int i = 0; i < kTarefas; ++i) {
            auto& t = tarefas[i];
            t.titulo = "Tarefa " + std::to_string(i) + (i % 10 == 0 ? " folha" : "");
            if (i % 3) t.cliente_id = ids_clientes[i % 500];
            if (i % 11) t.responsavel_id = membros[i % 20];
            // Two days a task over about five years, the newest in the coming weeks.
            const auto dia =
                dominio::dias_para_data(dominio::data_para_dias(kHoje) + 30 - (kTarefas - i) / 10);
            t.prazo = dominio::exibir_data(dia);
            t.prioridade = i % 5 == 0 ? "alta" : i % 5 == 1 ? "baixa" : "normal";
            t.situacao = i >= kTarefas - 3000 ? (i % 2 ? "a_fazer" : "fazendo")
                         : i % 9 == 0         ? "cancelada"
                                              : "concluida";
            t.passos = {"Conferir", "Enviar", "Arquivar"};
        }
        testes::inserir_tarefas(banco, tarefas);
        testes::executar_sql(banco, "ANALYZE");
        return nova;
    }();
    return *base;
}

dados::FiltroQuadro filtro(std::optional<std::int64_t> responsavel, std::string busca,
                           bool encerradas) {
    dados::FiltroQuadro f;
    f.responsavel_id = responsavel;
    f.busca = std::move(busca);
    f.encerradas = encerradas;
    return f;
}

void listar(benchmark::State& state, const dados::FiltroQuadro& f) {
    auto& base = quadro();
    std::size_t linhas = 0;
    for (auto _ : state)
        linhas = ok(dados::listar_quadro(base.banco(), f, kHoje)).size();
    state.counters["linhas"] = static_cast<double>(linhas);
}

void BM_QuadroEquipe(benchmark::State& state) {
    listar(state, filtro(std::nullopt, "", false));
}
BENCHMARK(BM_QuadroEquipe)->Unit(benchmark::kMillisecond);

void BM_QuadroUmMembro(benchmark::State& state) {
    listar(state, filtro(3, "", false));
}
BENCHMARK(BM_QuadroUmMembro)->Unit(benchmark::kMillisecond);

void BM_QuadroBusca(benchmark::State& state) {
    listar(state, filtro(std::nullopt, "folha", false));
}
BENCHMARK(BM_QuadroBusca)->Unit(benchmark::kMillisecond);

void BM_QuadroEncerradas(benchmark::State& state) {
    listar(state, filtro(std::nullopt, "", true));
}
BENCHMARK(BM_QuadroEncerradas)->Unit(benchmark::kMillisecond);

void BM_Carga(benchmark::State& state) {
    auto& base = quadro();
    std::size_t linhas = 0;
    for (auto _ : state)
        linhas = ok(dados::carga_tarefas(base.banco(), kHoje)).size();
    state.counters["linhas"] = static_cast<double>(linhas);
}
BENCHMARK(BM_Carga)->Unit(benchmark::kMillisecond);

}  // namespace
