// Backups from outside: quorvel-driver over a data folder, its vault key in the same temporary
// folder; the three commands of the backup screen as the front end calls them, and the
// demonstration's answers.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;
using testes::Driver;

TEST(BackupDriver, ConfigurarFazerEListarNaPastaDeDados) {
    testes::PastaTemporaria pasta;
    const auto dados = pasta / "dados";
    // The test doesn't create this folder, and its name has a space; finding the archive in it at
    // the end shows that the program made the folder and kept the path whole.
    const auto extra = pasta / "pen drive" / "Quorvel";
    Driver d({}, testes::ambiente_com({{"KX_QV_PASTA_DADOS", dados.string()},
                                       {"KX_QV_DEMO", std::nullopt},
                                       {"XDG_CONFIG_HOME", (pasta / "config").string()}}));
    testes::instalar_escritorio(d);
    ASSERT_TRUE(d.chamar("gestao_entrar", json{{"login", "ana"}, {"senha", "senha-do-socio"}})
                    .contains("ok"));

    // The state before anything is configured or saved. `chaveId` is null here and has a value
    // after the first backup below.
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
    // The interval takes whole hours, so 6.5 is refused. The refused call also asked for no extra
    // folder, yet the backup below still goes to it: nothing of a refused configuration is kept.
    EXPECT_EQ(d.chamar("backup_configurar",
                       json{{"ativo", true}, {"intervaloHoras", 6.5}, {"pastaExtra", nullptr}})
                  .contains("erro"),
              true);

    const json feito = d.chamar("backup_fazer_agora")["ok"];
    // One backup gives two entries, one for each folder, with the extra copy first and the
    // standard folder second.
    ASSERT_EQ(feito["backups"].size(), 2u) << feito.dump();
    EXPECT_EQ(feito["backups"][0]["local"], "extra");
    EXPECT_EQ(feito["backups"][0]["motivo"], "manual");
    EXPECT_EQ(feito["backups"][0]["loja"], "Escritório");
    EXPECT_EQ(feito["chaveId"].get<std::string>().size(), 16u);
    EXPECT_TRUE(feito["ultimoErro"].is_null());
    // Both copies carry the same file name, so the name from one entry is enough to find the two
    // files.
    const std::string nome = feito["backups"][1]["nome"];
    EXPECT_TRUE(std::filesystem::exists(dados / "backups" / nome));
    EXPECT_TRUE(std::filesystem::exists(extra / nome));
}

// No data folder is given to this driver. Its status is a normal reply marked as not available,
// while an actual backup request gets an error sentence.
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

// The names of a folder that begin with `prefixo` and end with `fim`.
std::set<std::string> nomes_com(const std::filesystem::path& pasta, std::string_view prefixo,
                                std::string_view fim = "") {
    std::set<std::string> nomes;
    // Throws if the folder doesn't exist, so it has to be there before the call.
    for (const auto& e : std::filesystem::directory_iterator(pasta)) {
        const std::string nome = e.path().filename().string();
        if (nome.starts_with(prefixo) && nome.ends_with(fim)) nomes.insert(nome);
    }
    return nomes;
}

// Three runs are killed in the middle of their work, each followed by a normal start on the same
// data folder. A later case begins clean because the normal run before it removed the leftovers.
TEST(BackupDriver, SobrasDeExecucoesMortasSaemNoProximoInicio) {
    testes::PastaTemporaria pasta;
    const auto dados = pasta / "dados";
    const auto backups = dados / "backups";
    // With a step's name the driver kills itself on reaching that step; with nullopt it runs
    // normally.
    const auto ambiente = [&](std::optional<std::string> passo) {
        return testes::ambiente_com({{"KX_QV_PASTA_DADOS", dados.string()},
                                     {"KX_QV_DEMO", std::nullopt},
                                     {"KX_QV_TESTE_MORRER_EM", passo},
                                     {"XDG_CONFIG_HOME", (pasta / "config").string()}});
    };
    // Declared outside the block because the restore case and the final check need this archive
    // after the first driver has ended.
    std::string arquivo;
    {
        Driver d({}, ambiente(std::nullopt));
        testes::instalar_escritorio(d);
        ASSERT_TRUE(d.chamar("gestao_entrar", json{{"login", "ana"}, {"senha", "senha-do-socio"}})
                        .contains("ok"));
        arquivo = d.chamar("backup_fazer_agora")["ok"]["backups"][0]["arquivo"];
        EXPECT_EQ(d.esperar_fim(), 0);
    }

    // Each run killed at its step leaves its file; the next start removes it.
    struct Caso {
        // The step to die at, the command that reaches it, and where its leftover lies with the
        // beginning and end of its name.
        std::string passo, comando;
        json args;
        std::filesystem::path pasta;
        std::string prefixo, fim;
    };
    // Built after the first run because the restore arguments copy `arquivo`. Finished archives
    // also begin with "Quorvel_", so the second case needs the ".parcial" ending to tell a
    // leftover from a good backup.
    const Caso casos[] = {
        {"copia-feita", "backup_fazer_agora", nullptr, backups, ".copia-", ".db"},
        {"parcial-gravado", "backup_fazer_agora", nullptr, backups, "Quorvel_", ".parcial"},
        {"restauracao-decifrada",
         "backup_restaurar",
         {{"arquivo", arquivo}, {"chaveRecuperacao", nullptr}, {"senha", "senha-do-socio"}},
         dados,
         ".loja.db.restaurar.tmp.",
         ""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.passo);
        {
            Driver d({}, ambiente(caso.passo));
            ASSERT_TRUE(
                d.chamar("gestao_entrar", json{{"login", "ana"}, {"senha", "senha-do-socio"}})
                    .contains("ok"));
            // Sent without waiting for a reply, since the process dies before it can give one.
            d.enviar(json(1), caso.comando, caso.args);
            // An end by signal is reported as the negative signal number. This proves that the
            // step was reached; a run that missed it would have ended with 0.
            EXPECT_EQ(d.esperar_fim(), -SIGKILL) << d.erros();
        }
        // The leftover must be seen before the next start, or finding none afterwards would prove
        // nothing.
        EXPECT_EQ(nomes_com(caso.pasta, caso.prefixo, caso.fim).size(), 1u);
        Driver d({}, ambiente(std::nullopt));
        ASSERT_TRUE(d.chamar("gestao_entrar", json{{"login", "ana"}, {"senha", "senha-do-socio"}})
                        .contains("ok"));
        // Looked at only after the login was answered, when the new driver is known to be up.
        EXPECT_TRUE(nomes_com(caso.pasta, caso.prefixo, caso.fim).empty());
        // A backup must still work after the cleanup, and the driver must end normally.
        EXPECT_TRUE(d.chamar("backup_fazer_agora").contains("ok"));
        EXPECT_EQ(d.esperar_fim(), 0) << d.erros();
    }
    // The archives and the live database were never touched.
    EXPECT_TRUE(std::filesystem::exists(arquivo));
    // Also covers the restore case, which was killed after decrypting to its temporary file and
    // before the live database was replaced.
    EXPECT_TRUE(std::filesystem::exists(dados / "loja.db"));
    EXPECT_TRUE(nomes_com(backups, ".copia-").empty());
}

// Backups asked for at nearly the same time must not overwrite one another or share a name.
TEST(BackupDriver, SeisBackupsAoMesmoTempoDeixamSeisArquivos) {
    testes::PastaTemporaria pasta;
    const auto dados = pasta / "dados";
    Driver d({}, testes::ambiente_com({{"KX_QV_PASTA_DADOS", dados.string()},
                                       {"KX_QV_DEMO", std::nullopt},
                                       {"XDG_CONFIG_HOME", (pasta / "config").string()}}));
    testes::instalar_escritorio(d);
    ASSERT_TRUE(d.chamar("gestao_entrar", json{{"login", "ana"}, {"senha", "senha-do-socio"}})
                    .contains("ok"));
    // All six are sent before the first reply is read, so they are pending together.
    for (int i = 0; i < 6; ++i)
        d.enviar(json(100 + i), "backup_fazer_agora");
    // Only success is checked, not the id, because the replies may come in another order than the
    // requests.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(d.receber().contains("ok"));
    const json situacao = d.chamar("backup_situacao")["ok"];
    EXPECT_EQ(situacao["backups"].size(), 6u);
    for (const auto& b : situacao["backups"])
        EXPECT_EQ(b["motivo"], "manual") << b["nome"];
    // Counted on disk as well as in the status: two backups with the same name would leave fewer
    // than six files.
    EXPECT_EQ(nomes_com(dados / "backups", "Quorvel_", "_manual.kxbk").size(), 6u);
    EXPECT_EQ(d.esperar_fim(), 0);
}

}  // namespace
}  // namespace quorvel::app
