// The service desk at office scale: generating one month's requests for 2,000 clients (each
// month copying the previous one's items), and the month's request list and the panel's counts
// over a year of requests with contacts. Run by hand:
//   build/bench/bench_atendimento
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/apoio_bench.hpp"
#include "dados/atendimento.hpp"
#include "dados/sqlite.hpp"
#include "dominio/busca.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/obrigacoes_teste.hpp"

namespace {

using namespace quorvel;
using bench::ok;

constexpr int kClientes = 2000;

std::string mes(int n) {
    return dominio::exibir_competencia(dominio::somar_meses(2025, 1, n));
}

// 2,000 active clients and the six starting standard documents.
std::unique_ptr<testes::BancoTemporario> escritorio() {
    auto base = std::make_unique<testes::BancoTemporario>();
    ok(dados::semear_documentos_padrao(base->banco()));
    std::vector<testes::ClienteTeste> clientes(kClientes);
    for (int i = 0; i < kClientes; ++i)
        clientes[i].razao_social = "Empresa " + std::to_string(i) + " Comércio Ltda";
    testes::inserir_clientes(base->banco(), clientes);
    return base;
}

// Each iteration generates the next month: the first seeds from the standard list, the others
// copy the month before.
void BM_GerarSolicitacoes(benchmark::State& state) {
    auto base = escritorio();
    std::int64_t criadas = 0;
    int n = 0;
    for (auto _ : state)
        criadas = ok(dados::gerar_solicitacoes(base->banco(), mes(n++), "ana"));
    state.counters["criadas"] = static_cast<double>(criadas);
}
BENCHMARK(BM_GerarSolicitacoes)->Iterations(6)->Unit(benchmark::kMillisecond);

// Twelve months generated, half of the items received, one contact per request.
testes::BancoTemporario& ano_de_pedidos() {
    static std::unique_ptr<testes::BancoTemporario> base = [] {
        auto b = escritorio();
        for (int n = 0; n < 12; ++n)
            ok(dados::gerar_solicitacoes(b->banco(), mes(n), "ana"));
        testes::executar_sql(b->banco(), R"(
UPDATE solicitacoes_itens SET situacao = 'recebido', recebido_em = '2025-06-01' WHERE id % 2 = 0;
INSERT INTO comunicacoes (cliente_id, canal, assunto, solicitacao_id, registrado_por)
SELECT cliente_id, 'whatsapp', 'Pedido do mês', id, 'ana' FROM solicitacoes;
ANALYZE;)");
        return b;
    }();
    return *base;
}

void BM_ListarSolicitacoes(benchmark::State& state) {
    auto& base = ano_de_pedidos();
    const std::string busca = state.range(0) ? "comércio" : "";
    std::size_t linhas = 0;
    for (auto _ : state)
        linhas = ok(dados::listar_solicitacoes(base.banco(), mes(11), busca,
                                               dominio::padrao_contem(busca), false,
                                               dominio::kLimiteListaAtendimento))
                     .size();
    state.counters["linhas"] = static_cast<double>(linhas);
}
BENCHMARK(BM_ListarSolicitacoes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ResumoAtendimento(benchmark::State& state) {
    auto& base = ano_de_pedidos();
    for (auto _ : state)
        benchmark::DoNotOptimize(ok(dados::resumo_atendimento(base.banco(), mes(11))));
}
BENCHMARK(BM_ResumoAtendimento)->Unit(benchmark::kMillisecond);

}  // namespace
