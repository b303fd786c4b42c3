// The task board of a large office: 50,000 tasks of twenty members over the years (most of them
// concluded or cancelled, a few thousand open, each with a checklist), the board's list as the
// screen asks it (everyone, one member, a search, every closed task) and the workload. The
// team's board as the screen opens it (500 rows, the cap) is also timed as the command answers it
// (reply text produced, "driver") next to its own statement run bare through libsqlite3 on the same
// file
// ("bruto"). Run by hand:
//   build/bench/bench_tarefas
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/apoio_bench.hpp"
#include "bench/apoio_comandos.hpp"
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

// A partner signed in, the clock on kHoje.
struct Quadro : bench::EscritorioComandos {
    Quadro() {
        t.relogio().definir_utc(std::chrono::system_clock::time_point(
            std::chrono::seconds(dominio::data_para_dias(kHoje) * 86400 + 15 * 3600)));
        dados::Banco& banco = t.banco();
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
            auto& tarefa = tarefas[i];
            tarefa.titulo = "Tarefa " + std::to_string(i) + (i % 10 == 0 ? " folha" : "");
            if (i % 3) tarefa.cliente_id = ids_clientes[i % 500];
            if (i % 11) tarefa.responsavel_id = membros[i % 20];
            // Two days a task over about five years, the newest in the coming weeks.
            const auto dia =
                dominio::dias_para_data(dominio::data_para_dias(kHoje) + 30 - (kTarefas - i) / 10);
            tarefa.prazo = dominio::exibir_data(dia);
            tarefa.prioridade = i % 5 == 0 ? "alta" : i % 5 == 1 ? "baixa" : "normal";
            tarefa.situacao = i >= kTarefas - 3000 ? (i % 2 ? "a_fazer" : "fazendo")
                              : i % 9 == 0         ? "cancelada"
                                                   : "concluida";
            tarefa.passos = {"Conferir", "Enviar", "Arquivar"};
        }
        testes::inserir_tarefas(banco, tarefas);
        testes::executar_sql(banco, "ANALYZE");
    }
};

Quadro& quadro() {
    static Quadro e;
    return e;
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
        linhas = ok(dados::listar_quadro(base.t.banco(), f, kHoje)).size();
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
        linhas = ok(dados::carga_tarefas(base.t.banco(), kHoje)).size();
    state.counters["linhas"] = static_cast<double>(linhas);
}
BENCHMARK(BM_Carga)->Unit(benchmark::kMillisecond);

void BM_QuadroDriver(benchmark::State& state) {
    bench::medir_resposta(state, quadro(), "tarefas_listar", R"({"filtro":{},"minhas":false})");
}
BENCHMARK(BM_QuadroDriver)->Name("Quadro/equipe/driver")->Unit(benchmark::kMillisecond);

void BM_QuadroBruto(benchmark::State& state) {
    bench::medir_bruto(
        state, quadro(), R"(
SELECT t.id, t.titulo, t.descricao, t.cliente_id, c.razao_social, t.responsavel_id, u.nome,
       t.prazo, t.prioridade, t.recorrencia, t.situacao, t.criado_por, t.criado_em,
       t.concluida_em, t.motivo_cancelamento,
       (SELECT count(*) FROM tarefas_itens i WHERE i.tarefa_id = t.id),
       (SELECT count(*) FROM tarefas_itens i WHERE i.tarefa_id = t.id AND i.feito = 1),
       (t.situacao IN ('a_fazer', 'fazendo') AND t.prazo IS NOT NULL AND t.prazo < ?1)
FROM tarefas t
LEFT JOIN clientes c ON c.id = t.cliente_id
LEFT JOIN usuarios u ON u.id = t.responsavel_id
WHERE (?2 IS NULL OR t.responsavel_id = ?2)
  AND (?3 IS NULL OR t.cliente_id = ?3)
  AND (?4 = '' OR t.titulo LIKE ?5 ESCAPE '\' OR c.razao_social LIKE ?5 ESCAPE '\')
  AND (?6 OR t.situacao IN ('a_fazer', 'fazendo')
       OR (t.situacao = 'concluida' AND t.concluida_em >= ?7))
ORDER BY t.prazo IS NULL, t.prazo,
         CASE t.prioridade WHEN 'alta' THEN 0 WHEN 'normal' THEN 1 ELSE 2 END, t.id
LIMIT ?8)",
        {dominio::exibir_data(kHoje), std::monostate{}, std::monostate{}, std::string(),
         std::string("%%"), std::int64_t{0},
         dominio::inicio_do_dia_utc(dominio::dias_para_data(dominio::data_para_dias(kHoje) - 30)),
         dados::kLimiteQuadro});
}
BENCHMARK(BM_QuadroBruto)->Name("Quadro/equipe/bruto")->Unit(benchmark::kMillisecond);

}  // namespace
