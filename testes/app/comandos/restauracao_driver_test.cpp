// A restore from outside: quorvel-driver on two computers (two data folders and two vault keys,
// XDG_CONFIG_HOME pointed at each). A backup made on the first opens on the second only with the
// first office's recovery text; the restore ends the driver (its restart), and the next start
// puts the first office's data in place with its backup key protected for the second computer.
#include <gtest/gtest.h>

#include <filesystem>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"

namespace quorvel::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testes::Driver;

void entrar(Driver& d) {
    const json r = d.chamar("gestao_entrar", json{{"login", "ana"}, {"senha", "senha-do-socio"}});
    ASSERT_TRUE(r.contains("ok")) << r.dump();
}

TEST(RestauracaoDriver, BackupDeUmComputadorVoltaNoutroComAChaveDeRecuperacao) {
    testes::PastaTemporaria pasta;
    const auto ambiente = [&](const std::string& computador) {
        return testes::ambiente_com(
            {{"KX_QV_PASTA_DADOS", (pasta / computador / "dados").string()},
             {"KX_QV_DEMO", std::nullopt},
             {"XDG_CONFIG_HOME", (pasta / computador / "config").string()}});
    };

    // The first office: its name, its partner, a backup and the recovery text written down.
    std::string arquivo, recuperacao, id;
    {
        Driver a({}, ambiente("a"));
        ASSERT_TRUE(
            a.chamar("configurar_nome_loja", json{{"nome", "Escritório A"}}).contains("ok"));
        ASSERT_TRUE(a.chamar("instalacao_criar_dono", json{{"nome", "Ana Souza"},
                                                           {"login", "ana"},
                                                           {"senha", "senha-do-socio"},
                                                           {"eula", "1.2"}})
                        .contains("ok"));
        entrar(a);
        const json feito = a.chamar("backup_fazer_agora");
        ASSERT_TRUE(feito.contains("ok")) << feito.dump();
        arquivo = feito["ok"]["backups"][0]["arquivo"];
        const json chave = a.chamar("backup_chave_recuperacao", json{{"senha", "senha-do-socio"}});
        ASSERT_TRUE(chave.contains("ok")) << chave.dump();
        recuperacao = chave["ok"]["chave"];
        id = chave["ok"]["id"];
        EXPECT_EQ(a.esperar_fim(), 0);
    }

    // The second computer, an office of its own: the archive needs the first office's key.
    const auto dados_b = pasta / "b" / "dados";
    {
        Driver b({}, ambiente("b"));
        testes::instalar_escritorio(b);
        entrar(b);
        EXPECT_EQ(b.chamar("backup_restaurar", json{{"arquivo", arquivo},
                                                    {"chaveRecuperacao", nullptr},
                                                    {"senha", "senha-do-socio"}})["erro"],
                  "Este backup foi feito com outra chave. Informe a chave de recuperação do "
                  "escritório que fez o backup.");
        b.enviar(json("restaurar"), "backup_restaurar",
                 json{{"arquivo", arquivo},
                      {"chaveRecuperacao", recuperacao},
                      {"senha", "senha-do-socio"}});
        // The restart ends the driver once the reply is out.
        EXPECT_EQ(b.esperar_fim(), 0) << b.erros();
        EXPECT_EQ(b.linhas_restantes(),
                  std::vector<std::string>{R"({"id":"restaurar","ok":null})"});
        EXPECT_TRUE(fs::exists(dados_b / "loja.db.restaurar"));
        EXPECT_TRUE(fs::exists(dados_b / "loja.db.restaurar.chave"));
        // The database was closed: its log checkpointed away.
        EXPECT_FALSE(fs::exists(dados_b / "loja.db-wal"));
    }

    // The next start: the first office's data, its key opening on this computer.
    {
        Driver b({}, ambiente("b"));
        entrar(b);
        EXPECT_EQ(b.chamar("obter_loja")["ok"]["nome"], "Escritório A");
        const json situacao = b.chamar("backup_situacao")["ok"];
        EXPECT_EQ(situacao["chaveId"], id);
        EXPECT_TRUE(b.chamar("backup_fazer_agora").contains("ok"));
        EXPECT_EQ(
            b.chamar("backup_chave_recuperacao", json{{"senha", "senha-do-socio"}})["ok"]["chave"],
            recuperacao);
        EXPECT_EQ(b.esperar_fim(), 0);
    }
    bool posto_de_lado = false;
    for (const auto& e : fs::directory_iterator(dados_b)) {
        const std::string nome = e.path().filename().string();
        EXPECT_FALSE(nome.starts_with("loja.db.restaurar")) << nome;
        posto_de_lado = posto_de_lado || nome.starts_with("loja.db.antes-da-restauracao-");
    }
    EXPECT_TRUE(posto_de_lado);
}

}  // namespace
}  // namespace quorvel::app
