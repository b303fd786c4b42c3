// The service desk from outside, in demonstration mode (one database connection): the month's
// requests are generated and worked through, deliveries recorded and confirmed, contacts logged,
// and the standard list changed only by the coordinator.
#include <gtest/gtest.h>

#include <string>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;
using testes::Driver;

// One session goes through a month's work in order, and the panel's figures near the end are the
// sum of the steps before it. The ids used on the way come from the replies, except for the new
// standard name's.
TEST(AtendimentoDriver, UmMesDeAtendimentoNaDemonstracao) {
    testes::PastaTemporaria pasta;
    Driver d({"--demo"}, testes::ambiente_com({{"KX_QV_PASTA_DADOS", (pasta / "dados").string()},
                                               {"XDG_CONFIG_HOME", (pasta / "config").string()}}));
    ASSERT_TRUE(
        d.chamar("gestao_entrar", json{{"login", "marcos"}, {"senha", "5724"}}).contains("ok"));

    const json painel = d.chamar("atendimento_painel", json::object())["ok"];
    // The month comes from the program's own panel, so the test does not depend on the day it
    // runs.
    const std::string mes = painel["competencia_padrao"];
    EXPECT_EQ(painel["resumo"]["clientes_com_pendencia"], 0);
    // These six names are where the six pending items of a request come from.
    EXPECT_EQ(d.chamar("documentos_padrao_listar")["ok"].size(), 6u);

    // Generation counts the requests it creates. Fifteen clients get one the first time; the
    // second run finds them there and creates none.
    EXPECT_EQ(d.chamar("solicitacoes_gerar", json{{"competencia", mes}})["ok"], 15);
    EXPECT_EQ(d.chamar("solicitacoes_gerar", json{{"competencia", mes}})["ok"], 0);
    const json lista =
        d.chamar("solicitacoes_listar",
                 json{{"competencia", mes}, {"soPendentes", true}, {"busca", "pão dourado"}})["ok"];
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0]["telefone"], "19998123401");
    EXPECT_EQ(lista[0]["itens_pendentes"], 6);
    const std::int64_t pedido = lista[0]["id"];
    const std::int64_t cliente = lista[0]["cliente_id"];

    EXPECT_EQ(d.chamar("solicitacao_adicionar_item",
                       json{{"solicitacaoId", pedido}, {"nome", "Balancete"}})["ok"],
              nullptr);
    // The name differs from the item just added in its capitals alone, and is refused as a repeat.
    EXPECT_EQ(d.chamar("solicitacao_adicionar_item",
                       json{{"solicitacaoId", pedido}, {"nome", "BALANCETE"}})["erro"],
              "Este documento já está no pedido (ou o pedido chegou ao limite de itens).");
    const json detalhe = d.chamar("solicitacao_detalhe", json{{"id", pedido}})["ok"];
    // Six items from the generation and the one added by hand.
    ASSERT_EQ(detalhe["itens"].size(), 7u);
    // The item is received and then dispensed, so it ends dispensed and no longer counts as
    // pending.
    for (const char* situacao : {"recebido", "dispensado"})
        EXPECT_EQ(d.chamar("solicitacao_marcar_item", json{{"itemId", detalhe["itens"][0]["id"]},
                                                           {"situacao", situacao},
                                                           {"observacao", ""}})["ok"],
                  nullptr);

    EXPECT_EQ(d.chamar("documento_padrao_adicionar", json{{"nome", "Balancete"}})["ok"], nullptr);
    // Id 7 is taken to be the name just added, after the six. The panel below shows that requests
    // already made did not gain it.
    EXPECT_EQ(d.chamar("documento_padrao_ativo", json{{"id", 7}, {"ativo", false}})["ok"], nullptr);

    const json entrega = {{"cliente_id", cliente},
                          {"titulo", "Guia do DAS"},
                          {"competencia", mes},
                          {"valor", 35210},
                          {"canal", "whatsapp"}};
    // The delivery is confirmed right away, which is why the panel later finds none waiting.
    const std::int64_t entrega_id = d.chamar("entrega_registrar", json{{"entrega", entrega}})["ok"];
    EXPECT_EQ(d.chamar("entrega_confirmar", json{{"id", entrega_id}, {"confirmada", true}})["ok"],
              nullptr);
    EXPECT_EQ(d.chamar("entregas_listar",
                       json{{"filtro", {{"cliente_id", cliente}}}})["ok"][0]["confirmado_por"],
              "marcos");

    // The contact names a request and a delivery at once; both belong to this client, as the
    // command requires. The line break in its text must survive storage.
    const json contato = {{"cliente_id", cliente},    {"canal", "whatsapp"},
                          {"assunto", "Documentos"},  {"texto", "Olá!\nFaltam extratos."},
                          {"solicitacao_id", pedido}, {"entrega_id", entrega_id}};
    EXPECT_EQ(d.chamar("contato_registrar", json{{"contato", contato}})["ok"], 1);
    EXPECT_EQ(d.chamar("contatos_listar", json{{"clienteId", cliente}})["ok"][0]["texto"],
              "Olá!\nFaltam extratos.");
    // Fourteen clients still have their 6 items pending. This one had 6, gained 1 and had 1
    // dispensed, which is 6 again: 84 + 6 = 90, or 15 * 6. With something pending for all fifteen,
    // none is up to date.
    EXPECT_EQ(d.chamar("atendimento_painel", json{{"competencia", mes}})["ok"]["resumo"],
              (json{{"clientes_com_pendencia", 15},
                    {"clientes_em_dia", 0},
                    {"documentos_pendentes", 15 * 6},
                    {"entregas_sem_confirmacao", 0}}));

    // The assistant records the desk's work but does not change the standard list.
    d.chamar("gestao_sair");
    ASSERT_TRUE(
        d.chamar("gestao_entrar", json{{"login", "rafael"}, {"senha", "6159"}}).contains("ok"));
    EXPECT_EQ(d.chamar("documento_padrao_adicionar", json{{"nome", "Outro"}})["erro"],
              "Seu usuário não tem permissão para esta ação.");
    // The contact gets id 2, next after the coordinator's, and goes without the optional text,
    // request and delivery.
    EXPECT_EQ(
        d.chamar("contato_registrar",
                 json{{"contato",
                       {{"cliente_id", cliente}, {"canal", "telefone"}, {"assunto", "Ok"}}}})["ok"],
        2);
}

}  // namespace
}  // namespace quorvel::app
