// The IBS/CBS conference from outside: quorvel-driver confers imported notes against the stand-in
// calculator it launches (program folder and release switch given), reopens them, and in
// demonstration mode, where no calculator runs, stops at the first note that needs one.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/calculadora_teste.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/notas_teste.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;

// Each name takes the array's length before the push, so two notes go in as n0.xml and n1.xml. The
// whole reply is returned, and the caller looks for "ok" in it.
json importar(testes::Driver& d, const std::vector<std::string>& xmls) {
    json arquivos = json::array();
    for (const auto& xml : xmls)
        arquivos.push_back(
            {{"nome", "n" + std::to_string(arquivos.size()) + ".xml"}, {"conteudo", xml}});
    return d.chamar("notas_importar", json{{"arquivos", arquivos}});
}

// The scripted reply is deliberately not identical to the note: 0.11 of state IBS against 0.10,
// and 0.899 of CBS against 0.90. The test expects "ok" all the same, so a centavo of difference
// must not make an item diverge.
TEST(ConferenciaDriver, ConfereContraACalculadoraFalsaEReabre) {
    testes::PastaTemporaria pasta;
    // The default test NF-e writes 0.10 state IBS, 0.00 municipal IBS and 0.90 CBS.
    const json objetos = {{"objetos",
                           {{{"nObj", 1},
                             {"estadoItem", "CALCULADO"},
                             {"tribCalc",
                              {{"IBSCBS",
                                {{"gIBSCBS",
                                  {{"gIBSUF", {{"vIBSUF", "0.11"}}},
                                   {"gIBSMun", {{"vIBSMun", "0.00"}}},
                                   {"gCBS", {{"vCBS", "0.899"}}}}}}}}}}}}};
    // A route's body is text, not nested JSON. That is why objetos is dumped here and then escaped
    // again when the whole script is dumped.
    const json roteiro{
        {"rotas",
         {{"/api/calculadora/dados-abertos/versao",
           {{"corpo", R"({"versaoApp":"1.2","versaoDb":"2025.10"})"}}},
          {"/api/calculadora/observabilidade/regime-geral", {{"corpo", objetos.dump()}}}}}};
    // The script has to be in the program folder before the driver is built, because the driver
    // launches the calculator from there.
    testes::instalar_calculadora_falsa(pasta / "programa", roteiro.dump());
    testes::Driver d({},
                     testes::ambiente_com({{"KX_QV_PASTA_DADOS", (pasta / "dados").string()},
                                           {"KX_QV_DEMO", std::nullopt},
                                           {"XDG_CONFIG_HOME", (pasta / "config").string()},
                                           {"KX_QV_PASTA_PROGRAMA", (pasta / "programa").string()},
                                           {"KX_QV_LIBERAR_RECURSOS", "1"}}));
    testes::instalar_escritorio(d);
    // The document is sent with its punctuation, and the command still has to answer "ok".
    ASSERT_TRUE(d.chamar("cliente_salvar", json{{"cliente",
                                                 {{"documento", "11.222.333/0001-81"},
                                                  {"razao_social", "Cliente Emitente Ltda"},
                                                  {"regime", "lucro_real"}}}})
                    .contains("ok"));
    ASSERT_EQ(importar(d, {xml_nfe(testes::NfeTeste{})})["ok"]["importadas"], 1);
    // The loop leaves on any state other than "iniciando", including a failed start. Such a
    // failure then shows in the notas_conferir expectation below, not here.
    for (int i = 0; i < 1200; ++i) {  // a minute at least, however loaded the machine is
        if (d.chamar("calculadora_situacao")["ok"]["estado"] != "iniciando") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    EXPECT_EQ(d.chamar("notas_conferir", json{{"competencia", "2026-03"}})["ok"],
              json::parse(R"({"conferidas":1,"ok":1,"divergentes":0,"restantes":0})"));
    // The data folder is new, so the one imported note has id 1.
    const json detalhe = d.chamar("nota_detalhe", json{{"id", 1}})["ok"];
    EXPECT_EQ(detalhe["nota"]["situacao"], "ok");
    // The stored version joins the script's versaoApp and versaoDb with a slash.
    EXPECT_EQ(detalhe["nota"]["versao_calculadora"], "1.2 / 2025.10");
    // The item's verdict arrives as a string holding JSON, so it is compared as exact text and not
    // as an object.
    EXPECT_EQ(detalhe["itens"][0]["conferencia"], R"({"situacao":"ok"})");
    // Reopening answers with the bare number of notes, and the summary must then count that note
    // as pending again.
    EXPECT_EQ(d.chamar("notas_reabrir", json{{"competencia", "2026-03"}})["ok"], 1);
    EXPECT_EQ(d.chamar("notas_resumo", json::object())["ok"]["pendentes"], 1);
    EXPECT_EQ(d.esperar_fim(), 0);
}

TEST(ConferenciaDriver, NaDemonstracaoParaNaPrimeiraNotaQuePedeACalculadora) {
    testes::PastaTemporaria pasta;
    testes::Driver d({"--demo"},
                     testes::ambiente_com({{"KX_QV_PASTA_DADOS", (pasta / "dados").string()},
                                           {"XDG_CONFIG_HOME", (pasta / "config").string()}}));
    ASSERT_TRUE(
        d.chamar("gestao_entrar", json{{"login", "juliana"}, {"senha", "9361"}}).contains("ok"));
    // Without the tax group a note can be judged with no calculator. Dated 1 March, it comes
    // before the other note, which is dated 2 March and does need one.
    testes::NfeTeste sem_grupo;
    sem_grupo.emitente = "18473625000136";  // a demonstration client
    sem_grupo.dh_emi = "2026-03-01T10:00:00-03:00";
    sem_grupo.itens[0].imposto.reset();
    testes::NfeTeste com_grupo = sem_grupo;
    com_grupo.numero = 124;
    com_grupo.dh_emi = "2026-03-02T10:00:00-03:00";
    // The copy lost its tax group above, so the group is taken back from a freshly built default
    // item.
    com_grupo.itens[0].imposto = testes::ItemNfeTeste{}.imposto;
    ASSERT_EQ(importar(d, {xml_nfe(sem_grupo), xml_nfe(com_grupo)})["ok"]["importadas"], 2);
    // The command answers with an error although one note was already conferred; the summary below
    // shows that its result was kept.
    EXPECT_EQ(d.chamar("notas_conferir", json::object())["erro"],
              "A calculadora da Receita não foi iniciada.");
    const json resumo = d.chamar("notas_resumo", json::object())["ok"];
    EXPECT_EQ(resumo["divergentes"], 1) << "the note before it stays conferred";
    EXPECT_EQ(resumo["pendentes"], 1);
    EXPECT_EQ(d.esperar_fim(), 0);
}

}  // namespace
}  // namespace quorvel::app
