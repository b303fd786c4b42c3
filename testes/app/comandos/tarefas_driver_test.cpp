// The task board from outside: quorvel-driver in demonstration mode, a coordinator and an
// assistant of the demonstration team signed in by the program, every task command run as the
// front end runs it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "dominio/calendario.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;
using testes::Driver;

// Steps through day numbers rather than editing the day of the month, so an offset may cross a
// month or year border: dia(-1) on 1 March gives the last day of February. The text goes to
// tarefa_salvar as a deadline, so it must stay in a form that command accepts.
std::string dia(std::int64_t deslocamento) {
    const auto hoje = dominio::data_de_hoje(std::chrono::system_clock::now());
    return dominio::exibir_data(
        dominio::dias_para_data(dominio::data_para_dias(hoje) + deslocamento));
}

TEST(TarefasDriver, QuadroCompletoEmDemonstracao) {
    testes::PastaTemporaria pasta;
    // Data and settings both go under the temporary folder, so a run leaves the user's own
    // untouched. The folder is declared before the driver and so outlives it.
    Driver d({"--demo"}, testes::ambiente_com({{"KX_QV_PASTA_DADOS", (pasta / "dados").string()},
                                               {"XDG_CONFIG_HOME", (pasta / "config").string()}}));
    ASSERT_TRUE(
        d.chamar("gestao_entrar", json{{"login", "marcos"}, {"senha", "5724"}}).contains("ok"));
    std::int64_t rafael = 0;
    const json equipe = d.chamar("clientes_responsaveis");
    for (const auto& membro : equipe["ok"])
        if (membro["nome"] == "Rafael Moreira") rafael = membro["id"].get<std::int64_t>();
    ASSERT_GT(rafael, 0);

    // A monthly routine held by the assistant, with a checklist; one step marked.
    const json nova =
        d.chamar("tarefa_salvar", json{{"tarefa",
                                        {{"titulo", "Folha de pagamento"},
                                         {"responsavel_id", rafael},
                                         {"prazo", "2030-01-31"},
                                         {"prioridade", "alta"},
                                         {"recorrencia", "mensal"},
                                         {"checklist", {"Conferir ponto", "Enviar guia"}}}}});
    ASSERT_TRUE(nova.contains("ok")) << nova.dump();
    const auto id = nova["ok"].get<std::int64_t>();
    // The array form goes by position: title, description, client, holder, deadline. The values
    // left out after them take their defaults. Yesterday's deadline makes this the late task.
    const json late = d.chamar(
        "tarefa_salvar", json{{"tarefa", json::array({"Atrasada", "", nullptr, rafael, dia(-1)})}});
    ASSERT_TRUE(late.contains("ok")) << late.dump();
    // The reply's id counts the calls made on this driver, and this is the fifth. A call added or
    // removed above shifts this number and the 13 further down.
    EXPECT_EQ(d.chamar("tarefa_marcar_item", json{{"id", id}, {"ordem", 1}, {"feito", true}}),
              (json{{"id", 5}, {"ok", nullptr}}));

    // The assistant sees his own tasks and his workload, and moves his task.
    ASSERT_TRUE(
        d.chamar("gestao_entrar", json{{"login", "rafael"}, {"senha", "6159"}}).contains("ok"));
    const json minhas =
        d.chamar("tarefas_listar", json{{"filtro", json::object()}, {"minhas", true}});
    ASSERT_EQ(minhas["ok"].size(), 2u) << minhas.dump();
    EXPECT_EQ(minhas["ok"][1]["titulo"], "Folha de pagamento");
    EXPECT_EQ(minhas["ok"][1]["itens_feitos"], 1);
    EXPECT_EQ(minhas["ok"][0]["atrasada"], true);
    // One task can count twice: yesterday's is both in a_fazer and in atrasadas. Neither falls in
    // nesta_semana, one being past and the other due in 2030.
    EXPECT_EQ(d.chamar("tarefas_carga")["ok"],
              json::parse(R"([{"responsavel_id":)" + std::to_string(rafael) +
                          R"(,"nome":"Rafael Moreira","a_fazer":2,"fazendo":0,"atrasadas":1,)"
                          R"("nesta_semana":0}])"));
    EXPECT_EQ(d.chamar("tarefa_mover", json{{"id", id}, {"para", "fazendo"}})["ok"],
              json::parse(R"({"proxima_id":null})"));
    // Only finishing a recurring task creates its successor; the move to fazendo just above
    // answered null.
    const json concluida = d.chamar("tarefa_mover", json{{"id", id}, {"para", "concluida"}});
    ASSERT_TRUE(concluida["ok"]["proxima_id"].is_number_integer()) << concluida.dump();
    const auto proxima = concluida["ok"]["proxima_id"].get<std::int64_t>();
    const json detalhe = d.chamar("tarefa_detalhe", json{{"id", proxima}})["ok"];
    // A month after 31 January 2030 there is no 31st, so the deadline falls back to 28 February.
    // The creator is carried over too: marcos, although rafael finished the task.
    EXPECT_EQ(detalhe["tarefa"]["prazo"], "2030-02-28");
    EXPECT_EQ(detalhe["tarefa"]["criado_por"], "marcos");
    // The steps are copied with their marks cleared; step 1 was done in the finished task.
    EXPECT_EQ(detalhe["itens"], json::parse(R"([{"ordem":1,"texto":"Conferir ponto","feito":false},
                                               {"ordem":2,"texto":"Enviar guia","feito":false}])"));
    EXPECT_EQ(detalhe["pode_alterar"], true);
    EXPECT_EQ(d.chamar("tarefa_cancelar", json{{"id", id}, {"motivo", "x"}})["erro"],
              "Esta tarefa já foi encerrada. Reabra antes de alterar.");
    EXPECT_EQ(d.chamar("tarefa_cancelar", json{{"id", proxima}, {"motivo", " Cliente saiu "}}),
              (json{{"id", 13}, {"ok", nullptr}}));
    EXPECT_EQ(d.chamar("tarefa_mover", json{{"id", proxima}, {"para", "a_fazer"}})["erro"],
              "Tarefa cancelada não volta para o quadro: crie outra.");
    // Both tasks are closed by now, so without encerradas the list would not show them. The search
    // ignores case, as "folha" finds "Folha de pagamento".
    const json todas =
        d.chamar("tarefas_listar",
                 json{{"filtro", {{"encerradas", true}, {"busca", "folha"}}}, {"minhas", false}});
    ASSERT_EQ(todas["ok"].size(), 2u) << todas.dump();
    EXPECT_EQ(todas["ok"][0]["situacao"], "concluida");
    EXPECT_EQ(todas["ok"][1]["motivo_cancelamento"], "Cliente saiu");
    EXPECT_EQ(d.esperar_fim(), 0) << d.erros();
}

}  // namespace
}  // namespace quorvel::app
