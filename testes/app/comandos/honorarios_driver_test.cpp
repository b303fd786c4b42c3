// The fees from outside: quorvel-driver in demonstration mode (one database connection, so a
// command that held two at once would stall), a coordinator of the demonstration team keeping a
// contract and its charges.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dominio/pix.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;

// One driver process serves the whole test, so each call sees what the earlier ones stored: the
// contract must be saved before the panel can charge it, and the panel must run before the list
// has a row for the month.
TEST(HonorariosDriver, ContratoCobrancasEPainelNaDemonstracao) {
    testes::PastaTemporaria pasta;
    testes::Driver d({"--demo"},
                     testes::ambiente_com({{"KX_QV_DEMO", std::nullopt},
                                           {"XDG_CONFIG_HOME", (pasta / "config").string()},
                                           {"COMPUTERNAME", "SALA-1"}}));
    // Asked before anyone signs in, so the refusal comes from the missing session and nothing is
    // generated yet.
    EXPECT_EQ(d.chamar("honorarios_painel")["erro"], "Entre com seu usuário e senha.");
    ASSERT_TRUE(
        d.chamar("gestao_entrar", json{{"login", "marcos"}, {"senha", "5724"}}).contains("ok"));

    auto antes = d.chamar("honorarios_contratos");
    ASSERT_TRUE(antes.contains("ok")) << antes.dump();
    ASSERT_FALSE(antes["ok"]["sem_contrato"].empty());
    const json cliente_id = antes["ok"]["sem_contrato"][0][0];
    // Kept as a baseline because the demonstration data decides how many clients lack a contract.
    // After the save the total must be exactly one less, whatever it was.
    const std::size_t sem_contrato = antes["ok"]["sem_contrato_total"];

    // The start lies years back so that the running month is chargeable on whatever day the test
    // runs. Day 31 of the following month cannot have passed today, which is what makes the later
    // check of zero days late independent of the date.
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
    // Only a lower bound, since other contracts in the demonstration data may add to the sum; the
    // new contract alone brings 120000 cents.
    EXPECT_GE(painel["ok"]["resumo"]["a_receber"], 120000);
    EXPECT_EQ(painel["ok"]["pix_configurado"], false);
    // The driver runs on the real clock, so the month is taken from its own reply: the first seven
    // characters of a date such as 2025-03-10 give 2025-03.
    const std::string mes = painel["ok"]["hoje"].get<std::string>().substr(0, 7);
    auto lista = d.chamar("honorarios_cobrancas",
                          json{{"filtro", {{"cliente_id", cliente_id}, {"competencia", mes}}}});
    ASSERT_TRUE(lista.contains("ok")) << lista.dump();
    ASSERT_EQ(lista["ok"].size(), 1u);
    EXPECT_EQ(lista["ok"][0]["valor"], 120000);
    EXPECT_EQ(lista["ok"][0]["situacao"], "aberta");
    EXPECT_EQ(lista["ok"][0]["encargos"]["dias_atraso"], 0);  // due next month

    // Generating a month again creates nothing, because the panel already made its charge. The
    // second counter is a lower bound for the same reason as the amount above.
    auto gerado = d.chamar("honorarios_gerar", json{{"competencia", mes}});
    EXPECT_EQ(gerado["ok"]["criadas"], 0) << gerado.dump();
    EXPECT_GE(gerado["ok"]["ja_existiam"], 1);
    // The contract's number is the bare value under ok in the reply to the save. Ending a contract
    // succeeds with null, so null here means success and not a missing answer.
    EXPECT_EQ(d.chamar("honorarios_contrato_ativo", json{{"id", id["ok"]}, {"ativo", false}})["ok"],
              nullptr);
    EXPECT_EQ(d.chamar("honorarios_contrato_ativo", json{{"id", 999999}, {"ativo", false}})["erro"],
              "Contrato não encontrado.");
    // Comes after the last command: it waits for the driver to finish and expects exit code 0,
    // printing the driver's error output if it is anything else.
    EXPECT_EQ(d.esperar_fim(), 0) << d.erros();
}

// A fresh installation: the partner stores the office's PIX data, typing the password again.
TEST(HonorariosDriver, SocioSalvaOPix) {
    testes::PastaTemporaria pasta;
    testes::Driver d({}, testes::ambiente_com({{"KX_QV_PASTA_DADOS", (pasta / "dados").string()},
                                               {"KX_QV_DEMO", std::nullopt},
                                               {"XDG_CONFIG_HOME", (pasta / "config").string()},
                                               {"COMPUTERNAME", "SALA-1"}}));
    // The reply numbers 4 and 5 compared further down count the calls from this one on. A command
    // added or removed before them shifts those numbers and breaks the text comparisons.
    ASSERT_TRUE(d.chamar("configurar_nome_loja", json{{"nome", "Contábil Silva"}}).contains("ok"));
    // Creating the owner also opens her session: no sign-in follows, yet the later commands pass
    // the guard.
    ASSERT_TRUE(d.chamar("instalacao_criar_dono", json{{"nome", "Ana Souza"},
                                                       {"login", "ana"},
                                                       {"senha", "senha-do-socio"},
                                                       {"eula", "1.2"}})
                    .contains("ok"));
    const json config{{"chave_pix", "+55 (11) 98765-4321"},
                      {"recebedor", "Contábil Silva"},
                      {"cidade", "São Paulo"}};
    // A wrong password refuses the save although the session is valid. The refused call still
    // takes a reply number, the third.
    EXPECT_EQ(
        d.chamar("honorarios_pix_salvar", json{{"config", config}, {"senha", "errada"}})["erro"],
        "Senha incorreta.");
    // Compared as raw text, so key order and unescaped accents count too. The telephone loses its
    // spaces, brackets and dash: "+55 (11) 98765-4321" is stored as "+5511987654321". The names
    // keep their accents here and lose them only in the payment code.
    EXPECT_EQ(d.chamar_texto("honorarios_pix_salvar",
                             json{{"config", config}, {"senha", "senha-do-socio"}}),
              R"({"id":4,"ok":{"chave_pix":"+5511987654321","recebedor":"Contábil Silva",)"
              R"("cidade":"São Paulo"}})");
    EXPECT_EQ(d.chamar_texto("honorarios_pix_obter"),
              R"({"id":5,"ok":{"chave_pix":"+5511987654321","recebedor":"Contábil Silva",)"
              R"("cidade":"São Paulo"}})");

    // The month's charge of a new contract gets its payment code with the amount due today.
    ASSERT_TRUE(d.chamar("cliente_salvar", json{{"cliente",
                                                 {{"documento", "11.222.333/0001-81"},
                                                  {"razao_social", "Padaria Pão Bom Ltda"},
                                                  {"regime", "simples_nacional"}}}})
                    .contains("ok"));
    // Rows of this list are pairs of number and name, hence the double index. The new client is
    // the only one in this fresh database, so the first row is the right one.
    const json cliente_id = d.chamar("honorarios_contratos")["ok"]["sem_contrato"][0][0];
    // Fine and interest are left out, which the command accepts.
    ASSERT_TRUE(d.chamar("honorarios_contrato_salvar", json{{"contrato",
                                                             {{"cliente_id", cliente_id},
                                                              {"valor_mensal", 120000},
                                                              {"dia_vencimento", 10},
                                                              {"vence_mes_seguinte", true},
                                                              {"inicio", "2020-01"}}}})
                    .contains("ok"));
    // Besides the flag, this call matters for its side effect: opening the panel creates the
    // month's charge that the next statement reads. Without it the list would be empty.
    EXPECT_EQ(d.chamar("honorarios_painel")["ok"]["pix_configurado"], true);
    const json cobranca =
        d.chamar("honorarios_cobrancas", json{{"filtro", json::object()}})["ok"][0];
    const json codigo = d.chamar("honorarios_cobranca_pix", json{{"id", cobranca["id"]}})["ok"];
    EXPECT_EQ(codigo["valor"], 120000);
    const std::string texto = codigo["copia_e_cola"];
    const std::string competencia = cobranca["competencia"];
    // The identifier joins the charge's number and its month without the dash: charge 1 of 2025-03
    // gives HON1C202503.
    const std::string txid =
        "HON" + cobranca["id"].dump() + "C" + competencia.substr(0, 4) + competencia.substr(5, 2);
    // The code is a run of fields, each a two-digit tag, a two-digit length and the value. The
    // amount of 120000 cents appears as 5407 followed by 1200.00, seven characters. "Contábil
    // Silva" becomes "Contabil Silva", 14 characters. The check stops at tag 62 because the length
    // after it varies with the charge's number.
    EXPECT_TRUE(
        texto.starts_with("00020126360014br.gov.bcb.pix0114+5511987654321"
                          "52040000530398654071200.005802BR"
                          "5914Contabil Silva6009Sao Paulo62"))
        << texto;
    // With the identifier HON1C202503 this looks for 0511HON1C202503 followed by 6304. The length
    // needs no zero padding, as the shortest identifier already has 11 characters.
    EXPECT_NE(texto.find("05" + std::to_string(txid.size()) + txid + "6304"), std::string::npos)
        << texto;
    // Four hexadecimal digits and the terminating zero.
    char crc[5];
    // The checksum covers everything before its own four digits, including its tag and length
    // 6304, so only the last four characters are cut off. The format keeps leading zeros and
    // capital letters.
    std::snprintf(crc, sizeof crc, "%04X",
                  dominio::crc16_ccitt_false(std::string_view(texto).substr(0, texto.size() - 4)));
    EXPECT_TRUE(texto.ends_with(crc)) << texto;
    EXPECT_EQ(d.esperar_fim(), 0) << d.erros();
    // The password travelled as an argument and is never written out.
    EXPECT_EQ(d.erros().find("senha-do-socio"), std::string::npos);
}

// Takes one charge through its states: open, contacted, paid, reopened and cancelled. The order is
// part of the test, since a contact needs an open charge and a cancellation is refused while the
// charge is paid.
TEST(HonorariosDriver, BaixaReajusteEContatoNaDemonstracao) {
    testes::PastaTemporaria pasta;
    testes::Driver d({"--demo"},
                     testes::ambiente_com({{"KX_QV_DEMO", std::nullopt},
                                           {"XDG_CONFIG_HOME", (pasta / "config").string()},
                                           {"COMPUTERNAME", "SALA-1"}}));
    ASSERT_TRUE(
        d.chamar("gestao_entrar", json{{"login", "marcos"}, {"senha", "5724"}}).contains("ok"));
    const json cliente_id = d.chamar("honorarios_contratos")["ok"]["sem_contrato"][0][0];
    const json contrato =
        d.chamar("honorarios_contrato_salvar", json{{"contrato",
                                                     {{"cliente_id", cliente_id},
                                                      {"valor_mensal", 150000},
                                                      {"dia_vencimento", 10},
                                                      {"inicio", "2020-01"}}}})["ok"];
    // A refused save has no ok value and would leave null here, so the test stops before using it
    // as a contract number.
    ASSERT_TRUE(contrato.is_number_integer());
    // This call both supplies the driver's own date, used below as the day of payment so that it
    // cannot lie in the future, and creates the charge listed next.
    const std::string hoje = d.chamar("honorarios_painel")["ok"]["hoje"];
    const json cobrancas =
        d.chamar("honorarios_cobrancas", json{{"filtro", {{"cliente_id", cliente_id}}}})["ok"];
    // No month in the filter, and still a single row although the contract starts in 2020-01: the
    // panel charges the current month and does not fill in the past ones.
    ASSERT_EQ(cobrancas.size(), 1u);
    const json id = cobrancas[0]["id"];

    EXPECT_EQ(d.chamar("honorarios_cobranca_pix", json{{"id", id}})["erro"],
              "Cadastre a chave PIX do escritório na aba PIX antes de gerar a cobrança.");
    EXPECT_EQ(d.chamar("honorarios_cobranca_contato", json{{"id", id}})["ok"], nullptr);
    EXPECT_EQ(d.chamar("honorarios_cobranca_baixar",
                       json{{"id", id},
                            {"baixa",
                             {{"pago_em", hoje}, {"valor_pago", 150000}, {"forma", "pix"}}}})["ok"],
              nullptr);
    EXPECT_EQ(d.chamar("honorarios_cobranca_cancelar", json{{"id", id}, {"motivo", "x"}})["erro"],
              "Só cobrança em aberto pode ser cancelada.");
    // Reopening puts the charge back in the open state, which is why the cancellation refused just
    // before now succeeds.
    EXPECT_EQ(d.chamar("honorarios_cobranca_reabrir", json{{"id", id}})["ok"], nullptr);
    EXPECT_EQ(
        d.chamar("honorarios_cobranca_cancelar", json{{"id", id}, {"motivo", "acordo"}})["ok"],
        nullptr);
    const json lida =
        d.chamar("honorarios_cobrancas",
                 json{{"filtro", {{"situacao", "cancelada"}, {"cliente_id", cliente_id}}}})["ok"];
    ASSERT_EQ(lida.size(), 1u);
    // The reason for cancelling is stored as the charge's note. The contact counted before the
    // payment survives paying, reopening and cancelling.
    EXPECT_EQ(lida[0]["observacao"], "acordo");
    EXPECT_EQ(lida[0]["contatos"], 1);

    // 45000 parts per million are 4.5%, so 150000 becomes 150000 + 6750 = 156750; the reply is the
    // new value itself.
    EXPECT_EQ(d.chamar("honorarios_contrato_reajustar",
                       json{{"id", contrato},
                            {"reajuste", {{"percentual_ppm", 45000}, {"motivo", "IPCA"}}}})["ok"],
              156750);
    const json historico = d.chamar("honorarios_reajustes", json{{"contratoId", contrato}})["ok"];
    ASSERT_EQ(historico.size(), 1u);
    EXPECT_EQ(historico[0]["feito_por"], "marcos");
    EXPECT_EQ(d.esperar_fim(), 0) << d.erros();
}

}  // namespace
}  // namespace quorvel::app
