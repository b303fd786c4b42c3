// A restore from outside: quorvel-driver on two computers (two data folders and two vault keys,
// XDG_CONFIG_HOME pointed at each). A backup made on the first opens on the second only with the
// first office's recovery text; the restore ends the driver (its restart), and the next start
// puts the first office's data in place with its backup key protected for the second computer.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sqlite3.h>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/restauracao_teste.hpp"

namespace quorvel::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testes::Driver;

// The `backup_restaurado` entries of the office database's log: actor and detail.
std::vector<std::string> restauracoes_no_log(const fs::path& banco) {
    std::vector<std::string> linhas;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(banco.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT usuario || ' ' || detalhe FROM auditoria "
                           "WHERE acao = 'backup_restaurado' ORDER BY id",
                           -1, &stmt, nullptr);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            linhas.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return linhas;
}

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
    // The restored office's own log shows its restore.
    const auto log = restauracoes_no_log(dados_b / "loja.db");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].starts_with("ana {\"arquivo\":" + json(arquivo).dump() + ",")) << log[0];
    bool posto_de_lado = false;
    for (const auto& e : fs::directory_iterator(dados_b)) {
        const std::string nome = e.path().filename().string();
        EXPECT_FALSE(nome.starts_with("loja.db.restaurar")) << nome;
        posto_de_lado = posto_de_lado || nome.starts_with("loja.db.antes-da-restauracao-");
    }
    EXPECT_TRUE(posto_de_lado);
}

// A restore from another computer staged on "b" (its driver ended by the restart), and what
// checks it afterwards.
struct RestauracaoPreparada {
    testes::PastaTemporaria pasta;
    std::string arquivo, recuperacao, id;

    std::vector<std::string> ambiente(const fs::path& raiz) const {
        return testes::ambiente_com({{"KX_QV_PASTA_DADOS", (raiz / "dados").string()},
                                     {"KX_QV_DEMO", std::nullopt},
                                     {"KX_QV_TESTE_MORRER_EM", std::nullopt},
                                     {"XDG_CONFIG_HOME", (raiz / "config").string()}});
    }

    RestauracaoPreparada() {
        {
            Driver a({}, ambiente(pasta / "a"));
            EXPECT_TRUE(
                a.chamar("configurar_nome_loja", json{{"nome", "Escritório A"}}).contains("ok"));
            EXPECT_TRUE(a.chamar("instalacao_criar_dono", json{{"nome", "Ana Souza"},
                                                               {"login", "ana"},
                                                               {"senha", "senha-do-socio"},
                                                               {"eula", "1.2"}})
                            .contains("ok"));
            entrar(a);
            arquivo = a.chamar("backup_fazer_agora")["ok"]["backups"][0]["arquivo"];
            const json chave =
                a.chamar("backup_chave_recuperacao", json{{"senha", "senha-do-socio"}})["ok"];
            recuperacao = chave["chave"];
            id = chave["id"];
            EXPECT_EQ(a.esperar_fim(), 0);
        }
        Driver b({}, ambiente(pasta / "b"));
        testes::instalar_escritorio(b);
        entrar(b);
        b.enviar(json("restaurar"), "backup_restaurar",
                 json{{"arquivo", arquivo},
                      {"chaveRecuperacao", recuperacao},
                      {"senha", "senha-do-socio"}});
        EXPECT_EQ(b.esperar_fim(), 0) << b.erros();
        EXPECT_TRUE(fs::exists(pasta / "b" / "dados" / "loja.db.restaurar"));
    }

    // The staged computer copied whole (data folder and vault key) to a folder of its own.
    fs::path copia(const std::string& nome) const {
        const auto destino = pasta / nome;
        fs::copy(pasta / "b", destino, fs::copy_options::recursive);
        return destino;
    }
};

// The office in `raiz` works on the restored data: backups, the recovery key, no restore files.
void confere_restaurado(const RestauracaoPreparada& r, const fs::path& raiz,
                        std::size_t maximo_no_log = 1) {
    Driver d({}, r.ambiente(raiz));
    entrar(d);
    EXPECT_EQ(d.chamar("obter_loja")["ok"]["nome"], "Escritório A");
    EXPECT_EQ(d.chamar("backup_situacao")["ok"]["chaveId"], r.id);
    const json feito = d.chamar("backup_fazer_agora");
    EXPECT_TRUE(feito.contains("ok")) << feito.dump();
    EXPECT_EQ(
        d.chamar("backup_chave_recuperacao", json{{"senha", "senha-do-socio"}})["ok"]["chave"],
        r.recuperacao);
    EXPECT_EQ(d.esperar_fim(), 0) << d.erros();
    const auto log = restauracoes_no_log(raiz / "dados" / "loja.db");
    EXPECT_GE(log.size(), 1u);
    EXPECT_LE(log.size(), maximo_no_log);
    for (const auto& linha : log)
        EXPECT_TRUE(linha.starts_with("ana {\"arquivo\":" + json(r.arquivo).dump() + ",")) << linha;
    for (const auto& e : fs::directory_iterator(raiz / "dados"))
        EXPECT_FALSE(e.path().filename().string().starts_with("loja.db.restaurar"))
            << e.path().filename();
}

TEST(RestauracaoDriver, InicioMortoEmCadaPassoDaTrocaTerminaNoProximo) {
    RestauracaoPreparada r;
    for (const std::string passo : {"banco-guardado", "restaurado-no-lugar", "banco-aberto",
                                    "restauracao-auditada", "restauracao-concluida"}) {
        SCOPED_TRACE(passo);
        const auto raiz = r.copia(passo);
        {
            auto ambiente = r.ambiente(raiz);
            ambiente.push_back("KX_QV_TESTE_MORRER_EM=" + passo);
            Driver morto({}, ambiente);
            EXPECT_EQ(morto.esperar_fim(), -SIGKILL) << morto.erros();
        }
        // Killed between the entry and the removal of its note, the entry may come twice.
        confere_restaurado(r, raiz, passo == "restauracao-auditada" ? 2 : 1);
    }
}

TEST(RestauracaoDriver, ChaveSemTrocaDeOutroBancoEDescartada) {
    RestauracaoPreparada r;
    const auto raiz = r.copia("sem-troca");
    // A staging whose database never got in place: only its key is left, for another office.
    fs::remove(raiz / "dados" / "loja.db.restaurar");
    {
        Driver d({}, r.ambiente(raiz));
        entrar(d);
        EXPECT_EQ(d.chamar("obter_loja")["ok"]["nome"], "Escritório");
        EXPECT_NE(d.chamar("backup_situacao")["ok"]["chaveId"], r.id);
        EXPECT_TRUE(d.chamar("backup_fazer_agora").contains("ok"));
        EXPECT_EQ(d.esperar_fim(), 0) << d.erros();
    }
    EXPECT_FALSE(fs::exists(raiz / "dados" / "loja.db.restaurar.chave"));
}

// Staged databases that can't be opened at the next start, or aren't this program's: the start
// puts the office's own database back and says so in the backup status.
TEST(RestauracaoDriver, BancoRestauradoQueNaoAbreDaLugarAoDeAntes) {
    testes::PastaTemporaria pasta;
    struct Caso {
        const char* nome;
        std::function<void(const fs::path& dados)> preparar;
    };
    const Caso casos[] = {
        {"não é banco",
         [](const fs::path& dados) {
             std::ofstream(dados / "loja.db.restaurar") << "isto não é um banco de dados";
         }},
        {"só o registro de migrações",
         [](const fs::path& dados) {
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open((dados / "loja.db.restaurar").c_str(), &db), SQLITE_OK);
             const std::string sql = "ATTACH '" + (dados / "loja.db").string() +
                                     "' AS real; CREATE TABLE migracoes_aplicadas AS SELECT * "
                                     "FROM real.migracoes_aplicadas;";
             EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(db);
         }},
        // This office's own database, with a trigger that makes every user a partner.
        {"gatilho plantado",
         [](const fs::path& dados) {
             sqlite3* db = nullptr;
             ASSERT_EQ(
                 sqlite3_open_v2((dados / "loja.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
                 SQLITE_OK);
             const std::string sql = "VACUUM INTO '" + (dados / "loja.db.restaurar").string() + "'";
             EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(db);
             testes::alterar_banco(dados / "loja.db.restaurar", testes::kGatilhoPlantado);
         }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const auto raiz = pasta / caso.nome;
        const auto dados = raiz / "dados";
        const auto ambiente =
            testes::ambiente_com({{"KX_QV_PASTA_DADOS", dados.string()},
                                  {"KX_QV_DEMO", std::nullopt},
                                  {"KX_QV_TESTE_MORRER_EM", std::nullopt},
                                  {"XDG_CONFIG_HOME", (raiz / "config").string()}});
        {
            Driver d({}, ambiente);
            testes::instalar_escritorio(d);
            EXPECT_EQ(d.esperar_fim(), 0);
        }
        caso.preparar(dados);
        std::ofstream(dados / "loja.db.restaurar.chave")
            << R"({"id":"0123456789abcdef","protegida":"00"})";
        {
            Driver d({}, ambiente);
            entrar(d);
            EXPECT_EQ(d.chamar("obter_loja")["ok"]["nome"], "Escritório");
            const json situacao = d.chamar("backup_situacao")["ok"];
            EXPECT_TRUE(situacao["ultimoErro"].get<std::string>().starts_with(
                "A restauração do backup foi desfeita: o banco restaurado não abriu e os dados "
                "de antes dela continuam em uso. "))
                << situacao.dump();
            EXPECT_TRUE(d.chamar("backup_fazer_agora").contains("ok"));
            EXPECT_EQ(d.esperar_fim(), 0) << d.erros();
        }
        int recusados = 0;
        for (const auto& e : fs::directory_iterator(dados)) {
            const std::string nome = e.path().filename().string();
            EXPECT_FALSE(nome.starts_with("loja.db.restaurar")) << nome;
            EXPECT_FALSE(nome.starts_with("loja.db.antes-da-restauracao-")) << nome;
            recusados += nome.starts_with("loja.db.restauracao-recusada-") &&
                         !nome.ends_with("-wal") && !nome.ends_with("-shm");
        }
        EXPECT_EQ(recusados, 1);
    }
}

}  // namespace
}  // namespace quorvel::app
