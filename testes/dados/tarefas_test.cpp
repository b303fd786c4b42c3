/*
 * Checks the task queries and commands against a temporary database that starts with two users,
 * ana and bia. Tests insert tasks through helpers, call listar_quadro, carga_tarefas, mover_tarefa
 * or salvar_tarefa, and compare the result or read the tables back with plain SQL. The two
 * listings receive a fixed today, so lateness and date windows do not depend on the day of the
 * run. ok unwraps results along the way and turns an unexpected error into a failed test.
 */
#include "dados/tarefas.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dados/sqlite.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/obrigacoes_teste.hpp"
#include "testes/apoio/tarefas_teste.hpp"

namespace quorvel::dados {
namespace {

using dominio::SituacaoTarefa;
using testes::executar_sql;
using testes::TarefaTeste;

// Usable inside an expression, where ASSERT cannot go. The exception ends the test, and GoogleTest
// reports it as a failure with the error's details.
template <class T>
T ok(Resultado<T, ErroDados> r) {
    if (!r) throw std::runtime_error(r.erro().depuracao());
    return std::move(r).valor();
}

// Thirty days before this is 2026-02-08, the first day whose concluded tasks the board still
// shows.
constexpr dominio::Data kHoje{2026, 3, 10};

// An empty optional means no restriction, so a call can pass {} for a field it does not filter by.
FiltroQuadro filtro(std::optional<std::int64_t> responsavel_id,
                    std::optional<std::int64_t> cliente_id = std::nullopt, std::string busca = "",
                    bool encerradas = false) {
    FiltroQuadro f;
    f.responsavel_id = responsavel_id;
    f.cliente_id = cliente_id;
    f.busca = std::move(busca);
    f.encerradas = encerradas;
    return f;
}

class TarefasDados : public ::testing::Test {
  protected:
    TarefasDados() {
        ana_ = testes::inserir_usuario(banco(), "ana", "Ana");
        bia_ = testes::inserir_usuario(banco(), "bia", "Bia");
    }
    Banco& banco() { return base_.banco(); }
    std::int64_t inteiro(const std::string& sql) { return testes::ler_inteiro(banco(), sql); }
    std::string texto(const std::string& sql) { return testes::ler_texto(banco(), sql); }
    std::int64_t tarefa(TarefaTeste t) { return testes::inserir_tarefa(banco(), t); }

    // The titles the board lists for a filter.
    std::vector<std::string> titulos(const FiltroQuadro& filtro) {
        std::vector<std::string> saida;
        // ok returns by value, which keeps the rows alive for the whole loop; returning a
        // reference into the temporary Resultado would leave the loop with a dangling one.
        for (const auto& linha : ok(listar_quadro(banco(), filtro, kHoje)))
            saida.push_back(linha.titulo);
        return saida;
    }

    testes::BancoTemporario base_;
    std::int64_t ana_ = 0;
    std::int64_t bia_ = 0;
};

using Titulos = std::vector<std::string>;

TEST_F(TarefasDados, QuadroJanelaDasEncerradas) {
    tarefa({.titulo = "aberta"});
    tarefa({.titulo = "fazendo", .situacao = "fazendo"});
    tarefa({.titulo = "concluida ha 30 dias",
            .situacao = "concluida",
            .concluida_em = "2026-02-08T23:59:59.999Z"});
    tarefa({.titulo = "concluida ha 31 dias",
            .situacao = "concluida",
            .concluida_em = "2026-02-07T23:59:59.999Z"});
    tarefa({.titulo = "cancelada", .situacao = "cancelada"});
    // The office's day is UTC minus three hours: the cut-off day (02-08) begins at 03:00 UTC, so
    // 21:30 and 23:59 of 02-07 in the office are already UTC's 02-08.
    tarefa({.titulo = "21h30 da vespera",
            .situacao = "concluida",
            .concluida_em = "2026-02-08T00:30:00.000Z"});
    tarefa({.titulo = "ultimo instante da vespera",
            .situacao = "concluida",
            .concluida_em = "2026-02-08T02:59:59.999Z"});
    // One millisecond after the previous task and on the other side of the cut, so the lower bound
    // must include its own instant.
    tarefa({.titulo = "primeiro instante do dia",
            .situacao = "concluida",
            .concluida_em = "2026-02-08T03:00:00.000Z"});

    // No task here sets a deadline or a priority, so the expected titles follow the order of
    // insertion.
    EXPECT_EQ(titulos({}),
              (Titulos{"aberta", "fazendo", "concluida ha 30 dias", "primeiro instante do dia"}));
    // With encerradas set the 30-day window no longer applies, and the cancelled task, hidden
    // until now, is listed as well.
    EXPECT_EQ(
        titulos(filtro({}, {}, "", true)),
        (Titulos{"aberta", "fazendo", "concluida ha 30 dias", "concluida ha 31 dias", "cancelada",
                 "21h30 da vespera", "ultimo instante da vespera", "primeiro instante do dia"}));
}

TEST_F(TarefasDados, QuadroFiltrosDeResponsavelClienteEBusca) {
    const auto cliente = testes::inserir_cliente(banco(), {.razao_social = "Padaria Sol_Nascente"});
    const auto outro = testes::inserir_cliente(banco(), {.razao_social = "Mercado Lua"});
    tarefa({.titulo = "Desconto de 50% no ISS", .responsavel_id = ana_});
    // Decoy for the "50%" search: with % acting as a LIKE wildcard, "500 notas" would match too.
    // Its client's name is also the one place where "sol_nasc" occurs.
    tarefa({.titulo = "Lançar 500 notas", .cliente_id = cliente, .responsavel_id = bia_});
    tarefa({.titulo = "Sem ninguém", .cliente_id = outro});
    tarefa({.titulo = "arquivo_2025 enviado"});
    // Decoy for "o_2": an underscore taken as a wildcard would match the X.
    tarefa({.titulo = "arquivoX2025 enviado"});
    tarefa({.titulo = std::string(80, 'a') + " longo"});

    EXPECT_EQ(titulos(filtro(ana_)), (Titulos{"Desconto de 50% no ISS"}));
    // An id that belongs to nobody finds nothing; in particular it does not bring up the tasks
    // without a responsible user.
    EXPECT_EQ(titulos(filtro(-1)), Titulos{});
    EXPECT_EQ(titulos(filtro({}, outro)), (Titulos{"Sem ninguém"}));
    EXPECT_EQ(titulos(filtro({}, {}, " 50% ")), (Titulos{"Desconto de 50% no ISS"}));
    EXPECT_EQ(titulos(filtro({}, {}, "o_2")), (Titulos{"arquivo_2025 enviado"}));
    // Found through the client's razao_social, not the title, and regardless of case.
    EXPECT_EQ(titulos(filtro({}, {}, "sol_nasc")), (Titulos{"Lançar 500 notas"}));
    // A search of blanks only counts as no search, so all six tasks come back.
    EXPECT_EQ(titulos(filtro({}, {}, " \t ")).size(), 6u);
    // Only the first 80 characters are searched.
    EXPECT_EQ(titulos(filtro({}, {}, std::string(80, 'a') + "zzz")).size(), 1u);
    // Cut to 80 characters this still ends in one z, which the title lacks; the search above loses
    // its whole "zzz" in the cut and matches.
    EXPECT_EQ(titulos(filtro({}, {}, std::string(79, 'a') + "zzz")).size(), 0u);
}

TEST_F(TarefasDados, QuadroOrdemLimiteECampos) {
    // Inserted out of order on purpose of the sort: nearest deadline first, tasks without one
    // last, then alta, normal, baixa, and the older task first on a tie.
    tarefa({.titulo = "sem prazo baixa", .prioridade = "baixa"});
    tarefa({.titulo = "sem prazo alta", .prioridade = "alta"});
    tarefa({.titulo = "dia 12 normal", .prazo = "2026-03-12"});
    tarefa({.titulo = "dia 12 baixa", .prazo = "2026-03-12", .prioridade = "baixa"});
    tarefa({.titulo = "dia 12 alta", .prazo = "2026-03-12", .prioridade = "alta"});
    tarefa({.titulo = "dia 12 alta 2", .prazo = "2026-03-12", .prioridade = "alta"});
    tarefa({.titulo = "ontem fazendo",
            .prazo = "2026-03-09",
            .situacao = "fazendo",
            .passos = {"um", "dois", "tres"}});
    tarefa({.titulo = "ontem concluida", .prazo = "2026-03-09", .situacao = "concluida"});
    tarefa({.titulo = "hoje", .prazo = "2026-03-10"});
    // Marks only the second step, so the task with three steps must report 1 of 3 done.
    executar_sql(banco(), "UPDATE tarefas_itens SET feito = 1, feito_por = 'ana' WHERE ordem = 2");

    const auto linhas = ok(listar_quadro(banco(), {}, kHoje));
    Titulos ordem;
    // Late means open with a deadline before today: neither the task due today nor the one
    // concluded with yesterday's deadline gets the mark.
    for (const auto& linha : linhas)
        ordem.push_back(linha.titulo + (linha.atrasada ? " (atrasada)" : ""));
    EXPECT_EQ(ordem, (Titulos{"ontem fazendo (atrasada)", "ontem concluida", "hoje", "dia 12 alta",
                              "dia 12 alta 2", "dia 12 normal", "dia 12 baixa", "sem prazo alta",
                              "sem prazo baixa"}));
    EXPECT_EQ(linhas[0].itens_total, 3);
    EXPECT_EQ(linhas[0].itens_feitos, 1);
    EXPECT_EQ(linhas[1].itens_total, 0);

    // Enough to pass the board's limit of 500: 300 tasks at odd indexes fall on April 1st and 300
    // at even indexes on April 2nd.
    std::vector<TarefaTeste> muitas(600);
    for (std::size_t i = 0; i < muitas.size(); ++i)
        muitas[i].prazo = i % 2 ? "2026-04-01" : "2026-04-02";
    const auto ids = testes::inserir_tarefas(banco(), muitas);
    const auto todas = ok(listar_quadro(banco(), {}, kHoje));
    ASSERT_EQ(todas.size(), 500u);
    EXPECT_EQ(todas[7].id, ids[1]);  // after the seven dated before April, the odd ones (April 1st)
    EXPECT_EQ(todas[499].prazo, "2026-04-02");
    // Positions 0 to 6 are the March tasks and 7 to 306 those of April 1st, so position 499 is
    // number 192 of April 2nd, counting from zero: ids[384]. The rest of that day and the two
    // tasks without a deadline are cut off.
    EXPECT_EQ(todas[499].id, ids[2 * (499 - 7 - 300)]);
}

TEST_F(TarefasDados, CargaPorResponsavel) {
    // Ana and Bia already exist, so a user without tasks gets no line.
    EXPECT_TRUE(ok(carga_tarefas(banco(), kHoje)).empty());
    const auto caio = testes::inserir_usuario(banco(), "caio", "caio");
    const auto edu = testes::inserir_usuario(banco(), "edu", "Édson");
    // Deactivating a user must not hide the open tasks still in that user's name.
    executar_sql(banco(), "UPDATE usuarios SET ativo = 0 WHERE login = 'edu'");
    std::vector<TarefaTeste> tarefas = {
        // Ana: 3 to do and 1 under way, one late, windows at today, +7 and +8.
        {.responsavel_id = ana_, .prazo = "2026-03-10"},
        {.responsavel_id = ana_, .prazo = "2026-03-17"},
        {.responsavel_id = ana_, .prazo = "2026-03-18"},
        {.responsavel_id = ana_, .prazo = "2026-03-09", .situacao = "fazendo"},
        {.responsavel_id = ana_, .prazo = "2026-01-01", .situacao = "concluida"},
        {.responsavel_id = ana_, .prazo = "2026-01-01", .situacao = "cancelada"},
        // Bia and caio: 3 each; "Bia" before "caio" by bytes.
        {.responsavel_id = caio},
        {.responsavel_id = caio},
        {.responsavel_id = caio},
        {.responsavel_id = bia_},
        {.responsavel_id = bia_, .situacao = "fazendo"},
        {.responsavel_id = bia_},
        // A deactivated member: listed; nobody: "Sem responsável".
        {.responsavel_id = edu},
        {},
    };
    testes::inserir_tarefas(banco(), tarefas);

    std::vector<std::string> linhas;
    // Each line reads: id, name, then to do / under way / late / due this week.
    for (const auto& l : ok(carga_tarefas(banco(), kHoje)))
        linhas.push_back((l.responsavel_id ? std::to_string(*l.responsavel_id) : "null") + " " +
                         l.nome + " " + std::to_string(l.a_fazer) + "/" +
                         std::to_string(l.fazendo) + "/" + std::to_string(l.atrasadas) + "/" +
                         std::to_string(l.nesta_semana));
    const auto id = [](std::int64_t v) { return std::to_string(v); };
    // The largest open total comes first: 4, 3, 3, 1, 1. Ties go by the bytes of the name, and in
    // UTF-8 "É" starts with 0xC3, after the "S" of "Sem responsável". Ana's week counts 2: today
    // and the 17th are in, while the 18th and the late task of the 9th are out. Her concluded and
    // cancelled tasks count nowhere.
    EXPECT_EQ(linhas, (std::vector<std::string>{
                          id(ana_) + " Ana 3/1/1/2",
                          id(bia_) + " Bia 2/1/0/0",
                          id(caio) + " caio 3/0/0/0",
                          "null Sem responsável 1/0/0/0",
                          id(edu) + " Édson 1/0/0/0",
                      }));
}

TEST_F(TarefasDados, ConclusaoCriaAProximaUmaVezSo) {
    const auto cliente = testes::inserir_cliente(banco(), {});
    // January 31st of a leap year: the next month has no day 31, so the successor's deadline must
    // fall back to February 29th.
    const auto id = tarefa({.titulo = "Folha",
                            .cliente_id = cliente,
                            .responsavel_id = bia_,
                            .prazo = "2024-01-31",
                            .prioridade = "alta",
                            .recorrencia = "mensal",
                            .situacao = "fazendo",
                            .criado_por = "ana",
                            .passos = {"ponto", "guia"}});
    // Both steps are done before the conclusion, so the check below can tell that the copies start
    // unmarked.
    executar_sql(banco(), "UPDATE tarefas_itens SET feito = 1, feito_por = 'bia'");

    const auto movimento = ok(mover_tarefa(banco(), id, SituacaoTarefa::concluida, "caio"));
    ASSERT_TRUE(movimento.mudou);
    ASSERT_TRUE(movimento.proxima_id);
    const auto proxima = std::to_string(*movimento.proxima_id);
    // 24 is the length of a UTC timestamp with milliseconds, such as 2026-02-08T23:59:59.999Z;
    // checking the length avoids depending on the clock.
    EXPECT_EQ(texto("SELECT situacao || concluida_por || length(concluida_em) FROM tarefas WHERE "
                    "id = " +
                    std::to_string(id)),
              "concluidacaio24");
    // In SQL, joining with NULL gives NULL, hence the coalesce on concluida_em, which must be
    // empty in the new task. The creator stays ana, although caio made the move.
    EXPECT_EQ(texto("SELECT titulo || '|' || cliente_id || '|' || responsavel_id || '|' || prazo "
                    "|| '|' || prioridade || '|' || recorrencia || '|' || situacao || '|' || "
                    "criado_por || '|' || origem_id || coalesce(concluida_em, '') FROM tarefas "
                    "WHERE id = " +
                    proxima),
              "Folha|" + std::to_string(cliente) + "|" + std::to_string(bia_) +
                  "|2024-02-29|alta|mensal|a_fazer|ana|" + std::to_string(id));
    // The subquery sorts the steps first, since group_concat by itself promises no order.
    EXPECT_EQ(texto("SELECT group_concat(ordem || texto || feito || coalesce(feito_por, '-'), ',') "
                    "FROM (SELECT * FROM tarefas_itens WHERE tarefa_id = " +
                    proxima + " ORDER BY ordem)"),
              "1ponto0-,2guia0-");

    // Reopened and concluded again: no second successor; the first stays.
    auto reaberta = ok(mover_tarefa(banco(), id, SituacaoTarefa::fazendo, "caio"));
    EXPECT_TRUE(reaberta.mudou);
    EXPECT_EQ(reaberta.proxima_id, std::nullopt);
    // Reopening erases both the time and the author of the conclusion.
    EXPECT_EQ(texto("SELECT coalesce(concluida_em, 'nulo') || coalesce(concluida_por, 'nulo') "
                    "FROM tarefas WHERE id = " +
                    std::to_string(id)),
              "nulonulo");
    auto de_novo = ok(mover_tarefa(banco(), id, SituacaoTarefa::concluida, "caio"));
    EXPECT_TRUE(de_novo.mudou);
    EXPECT_EQ(de_novo.proxima_id, std::nullopt);
    // The original and its single successor.
    EXPECT_EQ(inteiro("SELECT count(*) FROM tarefas"), 2);
}

TEST_F(TarefasDados, SemProximaQuandoNaoHaProximoPrazo) {
    const auto nenhuma = tarefa({.prazo = "2026-03-10", .situacao = "fazendo"});
    // The next monthly deadline would be 2201-01-10; none is expected there, and the move must
    // still return without an error.
    const auto fim = tarefa({.prazo = "2200-12-10", .recorrencia = "mensal"});
    for (auto id : {nenhuma, fim})
        EXPECT_EQ(ok(mover_tarefa(banco(), id, SituacaoTarefa::concluida, "ana")).proxima_id,
                  std::nullopt);
    EXPECT_EQ(inteiro("SELECT count(*) FROM tarefas"), 2);
}

TEST_F(TarefasDados, FalhaNaRecorrenciaDesfazOMovimento) {
    // Must be inserted before the trigger exists, because its own step would be refused otherwise.
    const auto id = tarefa({.prazo = "2026-03-10",
                            .recorrencia = "semanal",
                            .situacao = "fazendo",
                            .passos = {"ponto"}});
    // Lets the new task in but refuses its steps, so the failure comes in the middle of creating
    // the successor.
    executar_sql(banco(), R"(CREATE TRIGGER quebra BEFORE INSERT ON tarefas_itens
BEGIN SELECT RAISE(ABORT, 'falha de teste'); END)");
    auto movimento = mover_tarefa(banco(), id, SituacaoTarefa::concluida, "ana");
    ASSERT_FALSE(movimento);
    EXPECT_EQ(movimento.erro().tipo(), ErroDados::Tipo::Consulta);
    // The conclusion and the successor share one fate: when the copy fails, the original stays
    // under way with no date and no extra task remains.
    EXPECT_EQ(texto("SELECT situacao || coalesce(concluida_em, '-') FROM tarefas"), "fazendo-");
    EXPECT_EQ(inteiro("SELECT count(*) FROM tarefas"), 1);
}

TEST_F(TarefasDados, MovimentoDeTarefaCanceladaNaoMudaNada) {
    const auto id = tarefa({.situacao = "cancelada"});
    // Including atualizado_em lets the comparison also catch a write that leaves the situation
    // unchanged.
    const auto antes = texto("SELECT atualizado_em || situacao FROM tarefas");
    EXPECT_FALSE(ok(mover_tarefa(banco(), id, SituacaoTarefa::fazendo, "ana")).mudou);
    // An id that does not exist is not an error either; it just reports that nothing moved.
    EXPECT_FALSE(ok(mover_tarefa(banco(), 999, SituacaoTarefa::fazendo, "ana")).mudou);
    EXPECT_EQ(texto("SELECT atualizado_em || situacao FROM tarefas"), antes);
}

TEST_F(TarefasDados, SalvarDeNovoMantemMarcasEReescrevePassos) {
    dominio::TarefaValidada t;
    t.titulo = "Folha";
    t.checklist = {"ponto", "guia", "Arquivar"};
    // No id means a new task. The result is an optional id, empty when nothing was saved, so it is
    // dereferenced here and compared with std::nullopt at the end.
    const auto id = *ok(salvar_tarefa(banco(), std::nullopt, t, "ana"));
    EXPECT_EQ(texto("SELECT criado_por || situacao FROM tarefas"), "anaa_fazer");
    // Leaves "ponto" and "Arquivar" done and "guia" pending.
    executar_sql(banco(), "UPDATE tarefas_itens SET feito = 1, feito_por = 'bia' WHERE ordem <> 2");

    // A mark follows the exact text, not the position: "ponto" goes from first to third and keeps
    // bia's mark, while "arquivar" differs from "Arquivar" in case and starts unmarked.
    t.checklist = {"arquivar", "guia", "ponto", "novo"};
    t.prioridade = dominio::Prioridade::alta;
    EXPECT_EQ(ok(salvar_tarefa(banco(), id, t, "caio")), id);
    EXPECT_EQ(texto("SELECT group_concat(ordem || texto || feito || coalesce(feito_por, '-'), ',') "
                    "FROM (SELECT * FROM tarefas_itens ORDER BY ordem)"),
              "1arquivar0-,2guia0-,3ponto1bia,4novo0-");
    // A save by caio changes the priority but not who created the task.
    EXPECT_EQ(texto("SELECT criado_por || prioridade FROM tarefas"), "anaalta");

    // An empty checklist removes the stored steps instead of leaving them untouched.
    t.checklist.clear();
    EXPECT_EQ(ok(salvar_tarefa(banco(), id, t, "caio")), id);
    EXPECT_EQ(inteiro("SELECT count(*) FROM tarefas_itens"), 0);

    // Closed at the update: nothing written.
    executar_sql(banco(), "UPDATE tarefas SET situacao = 'concluida', concluida_em = 'x'");
    t.titulo = "Outro título";
    EXPECT_EQ(ok(salvar_tarefa(banco(), id, t, "caio")), std::nullopt);
    EXPECT_EQ(texto("SELECT titulo FROM tarefas"), "Folha");
}

}  // namespace
}  // namespace quorvel::dados
