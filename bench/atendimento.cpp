// The service desk at office scale: generating one month's requests for 2,000 clients (each
// month copying the previous one's items), and the month's request list and the panel's counts
// over a year of requests with contacts. The request list (2,000 of the month, capped at 1,000)
// and the delivery list (1,000 of 6,000) are also timed as the commands answer them (reply text
// produced, "driver") next to their own statements run bare through libsqlite3 on the same file
// ("bruto"). Run by hand:
//   build/bench/bench_atendimento
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/apoio_bench.hpp"
#include "bench/apoio_comandos.hpp"
#include "dados/atendimento.hpp"
#include "dados/sqlite.hpp"
#include "dominio/atendimento.hpp"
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

void preencher(dados::Banco& banco) {
    ok(dados::semear_documentos_padrao(banco));
    std::vector<testes::ClienteTeste> clientes(kClientes);
    for (int i = 0; i < kClientes; ++i)
        clientes[i].razao_social = "Empresa " + std::to_string(i) + " Comércio Ltda";
    testes::inserir_clientes(banco, clientes);
    testes::executar_sql(banco,
                         "UPDATE clientes SET telefone = '(19) 99812-3401', email = 'c' || id || "
                         "'@exemplo.com.br', contato = 'Contato ' || id WHERE id % 3 <> 0");
}

// 2,000 active clients (two in three with phone, e-mail and contact) and the six starting
// standard documents.
std::unique_ptr<testes::BancoTemporario> escritorio() {
    auto base = std::make_unique<testes::BancoTemporario>();
    preencher(base->banco());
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

// Twelve months generated, half of the items received, one contact per request; three
// deliveries a client (6,000), most confirmed. A partner signed in.
struct AnoDePedidos : bench::EscritorioComandos {
    AnoDePedidos() {
        t.relogio().definir_utc(std::chrono::system_clock::time_point(std::chrono::seconds(
            dominio::data_para_dias(dominio::Data{2025, 12, 15}) * 86400 + 15 * 3600)));
        preencher(t.banco());
        for (int n = 0; n < 12; ++n)
            ok(dados::gerar_solicitacoes(t.banco(), mes(n), "ana"));
        testes::executar_sql(t.banco(), R"(
UPDATE solicitacoes_itens SET situacao = 'recebido', recebido_em = '2025-06-01' WHERE id % 2 = 0;
INSERT INTO comunicacoes (cliente_id, canal, assunto, solicitacao_id, registrado_por)
SELECT cliente_id, 'whatsapp', 'Pedido do mês', id, 'ana' FROM solicitacoes;
WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < 2)
INSERT INTO entregas (cliente_id, titulo, competencia, vencimento, valor, canal, enviado_em,
                      enviado_por, confirmado_em, confirmado_por, observacao)
SELECT c.id, 'Guia do DAS ' || n.k, '2025-1' || n.k, '2025-12-2' || n.k,
       CASE WHEN c.id % 2 = 0 THEN 12345 + c.id END, 'email',
       printf('2025-%02d-%02d', 10 + n.k, 1 + c.id % 28), 'ana',
       CASE WHEN (c.id + n.k) % 6 <> 0 THEN '2025-12-01' END,
       CASE WHEN (c.id + n.k) % 6 <> 0 THEN 'bia' END,
       CASE WHEN c.id % 5 = 0 THEN 'Enviada pelo portal' END
FROM clientes c CROSS JOIN n;
ANALYZE;)");
    }
};

AnoDePedidos& ano_de_pedidos() {
    static AnoDePedidos e;
    return e;
}

void BM_ListarSolicitacoes(benchmark::State& state) {
    auto& e = ano_de_pedidos();
    const std::string busca = state.range(0) ? "comércio" : "";
    std::size_t linhas = 0;
    for (auto _ : state)
        linhas = ok(dados::listar_solicitacoes(e.t.banco(), mes(11), busca,
                                               dominio::padrao_contem(busca), false,
                                               dominio::kLimiteListaAtendimento))
                     .size();
    state.counters["linhas"] = static_cast<double>(linhas);
}
BENCHMARK(BM_ListarSolicitacoes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ResumoAtendimento(benchmark::State& state) {
    auto& e = ano_de_pedidos();
    for (auto _ : state)
        benchmark::DoNotOptimize(ok(dados::resumo_atendimento(e.t.banco(), mes(11))));
}
BENCHMARK(BM_ResumoAtendimento)->Unit(benchmark::kMillisecond);

// The request list of the last month, no search, as the desk screen opens.
void BM_SolicitacoesDriver(benchmark::State& state) {
    bench::medir_resposta(state, ano_de_pedidos(), "solicitacoes_listar",
                          R"({"competencia":")" + mes(11) + R"(","soPendentes":false,"busca":""})");
}

void BM_SolicitacoesBruto(benchmark::State& state) {
    bench::medir_bruto(state, ano_de_pedidos(), R"(
SELECT * FROM (
SELECT s.id, s.cliente_id, c.razao_social AS cliente, c.telefone, c.email, c.contato,
s.competencia,
(SELECT COUNT(*) FROM solicitacoes_itens i
 WHERE i.solicitacao_id = s.id AND i.situacao <> 'dispensado') AS itens_total,
(SELECT COUNT(*) FROM solicitacoes_itens i
 WHERE i.solicitacao_id = s.id AND i.situacao = 'recebido') AS itens_recebidos,
(SELECT COUNT(*) FROM solicitacoes_itens i
 WHERE i.solicitacao_id = s.id AND i.situacao = 'pendente') AS itens_pendentes,
(SELECT COUNT(*) FROM comunicacoes m WHERE m.solicitacao_id = s.id) AS contatos,
(SELECT MAX(m.registrado_em) FROM comunicacoes m WHERE m.solicitacao_id = s.id)
    AS ultimo_contato_em
FROM solicitacoes s JOIN clientes c ON c.id = s.cliente_id
WHERE s.competencia = ?1 AND (?2 = '' OR c.razao_social LIKE ?3 ESCAPE '\'))
WHERE ?4 = 0 OR itens_pendentes > 0
ORDER BY itens_pendentes = 0, cliente
LIMIT ?5)",
                       {mes(11), std::string(), std::string("%%"), std::int64_t{0},
                        dominio::kLimiteListaAtendimento});
}

// Every client's deliveries, unconfirmed first.
void BM_EntregasDriver(benchmark::State& state) {
    bench::medir_resposta(state, ano_de_pedidos(), "entregas_listar", R"({"filtro":{}})");
}

void BM_EntregasBruto(benchmark::State& state) {
    bench::medir_bruto(state, ano_de_pedidos(), R"(
SELECT e.id, e.cliente_id, c.razao_social, c.telefone, c.email, c.contato, e.titulo,
       e.competencia, e.vencimento, e.valor, e.canal, e.enviado_em, e.enviado_por,
       e.confirmado_em, e.confirmado_por, e.observacao
FROM entregas e JOIN clientes c ON c.id = e.cliente_id
WHERE ?2 = 0 OR e.confirmado_em IS NULL
ORDER BY e.confirmado_em IS NOT NULL, e.enviado_em DESC, e.id DESC
LIMIT ?3)",
                       {std::int64_t{0}, std::int64_t{0}, dominio::kLimiteListaAtendimento});
}

BENCHMARK(BM_SolicitacoesDriver)->Name("Solicitacoes/driver")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolicitacoesBruto)->Name("Solicitacoes/bruto")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntregasDriver)->Name("Entregas/driver")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntregasBruto)->Name("Entregas/bruto")->Unit(benchmark::kMillisecond);

}  // namespace
