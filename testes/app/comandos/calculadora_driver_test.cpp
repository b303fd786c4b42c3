// The reference calculator from outside: with the program folder and the release switch given to
// the driver, the start task launches the stand-in calculator, which becomes ready and answers
// the classification list; without the switch the launch stays off.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/calculadora_teste.hpp"
#include "testes/apoio/driver.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;

// Both data and settings go inside the test's own folder, so a run leaves the user's real ones
// alone. The switch is passed as "0" when closed rather than left out.
std::vector<std::string> ambiente(const testes::PastaTemporaria& pasta, bool liberar) {
    return testes::ambiente_com({{"KX_QV_PASTA_DADOS", (pasta / "dados").string()},
                                 {"KX_QV_DEMO", std::nullopt},
                                 {"XDG_CONFIG_HOME", (pasta / "config").string()},
                                 {"KX_QV_PASTA_PROGRAMA", (pasta / "programa").string()},
                                 {"KX_QV_LIBERAR_RECURSOS", liberar ? "1" : "0"}});
}

// Asks again every 50 ms while the state is "iniciando" and returns the last reply. After 1200
// rounds, 60 seconds of sleep, it returns even an unfinished state, so the caller's comparison
// fails instead of hanging.
json situacao_final(testes::Driver& d) {
    json r;
    for (int i = 0; i < 1200; ++i) {  // a minute at least, however loaded the machine is
        r = d.chamar("calculadora_situacao");
        // An error reply also ends the loop: indexing the missing "ok" yields null, which differs
        // from "iniciando".
        if (r["ok"]["estado"] != "iniciando") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return r;
}

TEST(CalculadoraDriver, ComOInterruptorLigadoACalculadoraFalsaFicaProntaEResponde) {
    // Declared before the driver, so it is destroyed after it and the folder outlives the process
    // using it.
    testes::PastaTemporaria pasta;
    const json roteiro{
        {"rotas",
         {{"/api/calculadora/dados-abertos/versao",
           {{"corpo", R"({"versaoApp":"1.2","versaoDb":"2025.10"})"}}},
          {"/api/calculadora/dados-abertos/classificacoes-tributarias/cbs-ibs",
           {{"corpo", R"([{"codigo":"200028","descricao":"Educação","tipoAliquota":"Padrão",)"
                      R"("percentualReducaoCbs":60,"percentualReducaoIbsUf":60}])"}}}}}};
    testes::instalar_calculadora_falsa(pasta / "programa", roteiro.dump());
    testes::Driver d({}, ambiente(pasta, true));
    testes::instalar_escritorio(d);
    EXPECT_EQ(situacao_final(d)["ok"], (json{{"estado", "pronta"}, {"versao", "1.2 / 2025.10"}}));
    const std::string linha = d.chamar_texto("calculadora_classificacoes");
    // The reply is compared from "ok" onwards because the id before it depends on how many polls
    // were needed. A reduction of 60 percent comes out as 600000.
    EXPECT_EQ(linha.substr(linha.find(R"("ok")")),
              R"("ok":[{"codigo":"200028","descricao":"Educação","tratamento":"",)"
              R"("reducao_cbs":600000,"reducao_ibs":600000,"tipo_aliquota":"Padrão"}]})");
    EXPECT_EQ(d.esperar_fim(), 0);
}

TEST(CalculadoraDriver, SemOInterruptorOLancamentoFicaDesligado) {
    testes::PastaTemporaria pasta;
    // The calculator is installed here too, so the refusal comes from the switch and not from
    // absent files, which have another message.
    testes::instalar_calculadora_falsa(pasta / "programa");
    testes::Driver d({}, ambiente(pasta, false));
    testes::instalar_escritorio(d);
    EXPECT_EQ(situacao_final(d)["ok"],
              (json{{"estado", "ausente"},
                    {"motivo", "A calculadora da Receita não vem nesta versão do programa."}}));
    EXPECT_EQ(d.chamar("calculadora_classificacoes")["erro"],
              "A calculadora da Receita não vem nesta versão do programa.");
    EXPECT_EQ(d.esperar_fim(), 0);
}

}  // namespace
}  // namespace quorvel::app
