// Backups from outside: quorvel-driver over a data folder, its vault key in the same temporary
// folder; the three commands of the backup screen as the front end calls them, and the
// demonstration's answers.
#include <gtest/gtest.h>

#include <filesystem>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;
using testes::Driver;

TEST(BackupDriver, ConfigurarFazerEListarNaPastaDeDados) {
    testes::PastaTemporaria pasta;
    const auto dados = pasta / "dados";
    const auto extra = pasta / "pen drive" / "Quorvel";
    Driver d({}, testes::ambiente_com({{"KX_QV_PASTA_DADOS", dados.string()},
                                       {"KX_QV_DEMO", std::nullopt},
                                       {"XDG_CONFIG_HOME", (pasta / "config").string()}}));
    testes::instalar_escritorio(d);
    ASSERT_TRUE(d.chamar("gestao_entrar", json{{"login", "ana"}, {"senha", "senha-do-socio"}})
                    .contains("ok"));

    const json inicial = d.chamar("backup_situacao")["ok"];
    EXPECT_EQ(inicial["disponivel"], true);
    EXPECT_EQ(inicial["ativo"], true);
    EXPECT_EQ(inicial["intervaloHoras"], 4);
    EXPECT_EQ(inicial["pastaPadrao"], (dados / "backups").string());
    EXPECT_TRUE(inicial["chaveId"].is_null());
    EXPECT_TRUE(inicial["backups"].empty());
    EXPECT_EQ(inicial["nuvem"]["ativa"], false);

    const json configurado =
        d.chamar("backup_configurar",
                 json{{"ativo", true}, {"intervaloHoras", 6}, {"pastaExtra", extra.string()}});
    ASSERT_TRUE(configurado.contains("ok")) << configurado.dump();
    EXPECT_EQ(configurado["ok"]["pastaExtra"], extra.string());
    EXPECT_EQ(d.chamar("backup_configurar",
                       json{{"ativo", true}, {"intervaloHoras", 6.5}, {"pastaExtra", nullptr}})
                  .contains("erro"),
              true);

    const json feito = d.chamar("backup_fazer_agora")["ok"];
    ASSERT_EQ(feito["backups"].size(), 2u) << feito.dump();
    EXPECT_EQ(feito["backups"][0]["local"], "extra");
    EXPECT_EQ(feito["backups"][0]["motivo"], "manual");
    EXPECT_EQ(feito["backups"][0]["loja"], "Escritório");
    EXPECT_EQ(feito["chaveId"].get<std::string>().size(), 16u);
    EXPECT_TRUE(feito["ultimoErro"].is_null());
    const std::string nome = feito["backups"][1]["nome"];
    EXPECT_TRUE(std::filesystem::exists(dados / "backups" / nome));
    EXPECT_TRUE(std::filesystem::exists(extra / nome));
}

TEST(BackupDriver, DemonstracaoNaoFazBackup) {
    testes::PastaTemporaria pasta;
    Driver d({"--demo"}, testes::ambiente_com({{"XDG_CONFIG_HOME", (pasta / "config").string()}}));
    ASSERT_TRUE(
        d.chamar("gestao_entrar", json{{"login", "marcos"}, {"senha", "5724"}}).contains("ok"));
    const json situacao = d.chamar("backup_situacao")["ok"];
    EXPECT_EQ(situacao["disponivel"], false);
    EXPECT_TRUE(situacao["pastaPadrao"].is_null());
    EXPECT_TRUE(situacao["backups"].empty());
    EXPECT_EQ(d.chamar("backup_fazer_agora")["erro"],
              "No modo demonstração não há backup (os dados não ficam gravados).");
}

}  // namespace
}  // namespace quorvel::app
