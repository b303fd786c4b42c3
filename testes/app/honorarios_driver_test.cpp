// The fees from outside: quorvel-driver in demonstration mode (one database connection, so a
// command that held two at once would stall), a coordinator of the demonstration team keeping a
// contract and its charges.
#include <gtest/gtest.h>

#include <string>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;

TEST(HonorariosDriver, ContratoCobrancasEPainelNaDemonstracao) {
    testes::PastaTemporaria pasta;
    // The configuration folder is a temporary one, so the run does not touch the settings of
    // whoever runs the tests.
    testes::Driver d({"--demo"},
                     testes::ambiente_com({{"KX_QV_DEMO", std::nullopt},
                                           {"XDG_CONFIG_HOME", (pasta / "config").string()},
                                           {"COMPUTERNAME", "SALA-1"}}));
    EXPECT_EQ(d.chamar("honorarios_painel")["erro"], "Entre com seu usuário e senha.");
    ASSERT_TRUE(
        d.chamar("gestao_entrar", json{{"login", "marcos"}, {"senha", "5724"}}).contains("ok"));

    // The demonstration's own data sets the starting figures, so this reading is the base for the
    // difference checked after saving.
    auto antes = d.chamar("honorarios_contratos");
    ASSERT_TRUE(antes.contains("ok")) << antes.dump();
    ASSERT_FALSE(antes["ok"]["sem_contrato"].empty());
    // Each entry is a pair of client id and name. A client from this list is needed because a
    // client can hold only one contract.
    const json cliente_id = antes["ok"]["sem_contrato"][0][0];
    const std::size_t sem_contrato = antes["ok"]["sem_contrato_total"];

    // A start far in the past covers the current month on whatever date the test runs, and falling
    // due in the following month keeps that month's charge from being late.
    auto id = d.chamar("honorarios_contrato_salvar", json{{"contrato",
                                                           {{"cliente_id", cliente_id},
                                                            {"valor_mensal", 120000},
                                                            {"dia_vencimento", 31},
                                                            {"vence_mes_seguinte", true},
                                                            {"inicio", "2020-01"},
                                                            {"multa_ppm", 20000},
                                                            {"juros_mes_ppm", 10000}}}});
    ASSERT_TRUE(id.contains("ok")) << id.dump();
    auto depois = d.chamar("honorarios_contratos", json{{"busca", nullptr}});
    EXPECT_EQ(depois["ok"]["sem_contrato_total"], sem_contrato - 1);

    // The panel creates this month's charge, then the list shows it with today's figures.
    auto painel = d.chamar("honorarios_painel");
    ASSERT_TRUE(painel.contains("ok")) << painel.dump();
    // A lower bound, as the demonstration team may have other open charges.
    EXPECT_GE(painel["ok"]["resumo"]["a_receber"], 120000);
    EXPECT_EQ(painel["ok"]["pix_configurado"], false);
    // The month comes from the driver's own date, "2025-03-10" giving "2025-03", so both sides
    // agree even if the test's clock is already on another day.
    const std::string mes = painel["ok"]["hoje"].get<std::string>().substr(0, 7);
    auto lista = d.chamar("honorarios_cobrancas",
                          json{{"filtro", {{"cliente_id", cliente_id}, {"competencia", mes}}}});
    ASSERT_TRUE(lista.contains("ok")) << lista.dump();
    ASSERT_EQ(lista["ok"].size(), 1u);
    EXPECT_EQ(lista["ok"][0]["valor"], 120000);
    EXPECT_EQ(lista["ok"][0]["situacao"], "aberta");
    EXPECT_EQ(lista["ok"][0]["encargos"]["dias_atraso"], 0);  // due next month

    // The panel has already generated this month, so a second run finds the charges there and
    // creates none.
    auto gerado = d.chamar("honorarios_gerar", json{{"competencia", mes}});
    EXPECT_EQ(gerado["ok"]["criadas"], 0) << gerado.dump();
    EXPECT_GE(gerado["ok"]["ja_existiam"], 1);
    // Success has no content: the reply holds `ok` with null.
    EXPECT_EQ(d.chamar("honorarios_contrato_ativo", json{{"id", id["ok"]}, {"ativo", false}})["ok"],
              nullptr);
    EXPECT_EQ(d.chamar("honorarios_contrato_ativo", json{{"id", 999999}, {"ativo", false}})["erro"],
              "Contrato não encontrado.");
    // The driver must also end normally, with exit code 0; its error output is shown if not.
    EXPECT_EQ(d.esperar_fim(), 0) << d.erros();
}

}  // namespace
}  // namespace quorvel::app
