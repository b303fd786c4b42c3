/*
 * Tests what backups need from the database: their settings, the protected backup key, a
 * consistent copy of an open database and two checks on a file. conferir_integridade looks for
 * damage, while conferir_estrutura compares the schema with what the migrations define. The
 * structure tests go through copia_alterada, which copies a database, edits the copy with SQL and
 * confirms it is still undamaged, so that a refusal afterwards comes from the structure alone.
 */
#include "dados/backup.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "dados/demonstracao.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/restauracao_teste.hpp"

namespace quorvel::dados {
namespace {

TEST(ConfigBackup, BancoNovoEGravacao) {
    testes::BancoTemporario banco;
    auto config = ler_config_backup(banco.banco());
    ASSERT_TRUE(config.ok());
    // Nothing has been written yet, so these are the defaults: active, every 4 hours, with no
    // extra folder or key.
    EXPECT_TRUE(config->ativo);
    EXPECT_EQ(config->intervalo_horas, 4u);
    EXPECT_FALSE(config->pasta_extra || config->chave_id || config->recuperacao_vista_em);
    auto nuvem = ler_config_nuvem(banco.banco());
    ASSERT_TRUE(nuvem.ok());
    EXPECT_FALSE(nuvem->nuvem_ativa || nuvem->nuvem_texto || nuvem->nuvem_ultimo_erro);

    // 24 is the top of the accepted range; the 25 tried below is the first value past it.
    ASSERT_TRUE(gravar_config_backup(banco.banco(), false, 24, std::string("/mnt/pen")).ok());
    config = ler_config_backup(banco.banco());
    EXPECT_FALSE(config->ativo);
    EXPECT_EQ(config->intervalo_horas, 24u);
    EXPECT_EQ(config->pasta_extra, "/mnt/pen");

    // The table's checks answer with the settings' own sentence.
    for (auto [intervalo, pasta] : {std::pair{25u, std::optional<std::string>()},
                                    std::pair{4u, std::optional<std::string>("/a")}}) {
        // The first pair is wrong only in the interval and the second only in the folder, so each
        // check is reached on its own. Both share one sentence.
        auto r = gravar_config_backup(banco.banco(), true, intervalo, pasta);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.erro().texto(),
                  "Os dados gravados estão inválidos: intervalo de 1 a 24 horas e pasta extra com "
                  "até 500 letras");
    }
    // The refused writes changed nothing: the 24 stored before is still there.
    EXPECT_EQ(ler_config_backup(banco.banco())->intervalo_horas, 24u);
    // RETURNING 1 would give ler_inteiro a value if the DELETE went through, so the throw means
    // the settings row cannot be removed.
    EXPECT_THROW(testes::ler_inteiro(banco.banco(), "DELETE FROM backup_config RETURNING 1"),
                 std::runtime_error);
}

TEST(ChaveBackup, CriadaUmaVezSoEnquantoNaoHaNenhuma) {
    testes::BancoTemporario banco;
    auto guardada = ler_chave_backup(banco.banco());
    ASSERT_TRUE(guardada.ok());
    EXPECT_FALSE(guardada->protegida || guardada->chave_id);

    const std::vector<std::uint8_t> primeira{1, 2, 3}, segunda{4, 5, 6};
    // The answer is true when the key was stored and false when one was already there, which then
    // stays as it was.
    EXPECT_EQ(criar_chave_backup(banco.banco(), primeira, "0123456789abcdef").valor(), true);
    EXPECT_EQ(criar_chave_backup(banco.banco(), segunda, "fedcba9876543210").valor(), false);
    guardada = ler_chave_backup(banco.banco());
    EXPECT_EQ(guardada->protegida, primeira);
    EXPECT_EQ(guardada->chave_id, "0123456789abcdef");

    // A restore replaces it.
    ASSERT_TRUE(guardar_chave_backup(banco.banco(), segunda, "fedcba9876543210").ok());
    EXPECT_EQ(ler_chave_backup(banco.banco())->protegida, segunda);
    // The settings expose the same key id, so both readers must agree after the replacement.
    EXPECT_EQ(ler_config_backup(banco.banco())->chave_id, "fedcba9876543210");
}

TEST(CopiaDoBanco, CopiaConsistenteConferidaEVersao) {
    testes::BancoTemporario banco;
    const std::int64_t versao = ler_versao_schema(banco.banco()).valor();
    // A lower bound, so later migrations do not break the test.
    EXPECT_GE(versao, 36);

    const auto copia = banco.pasta() / "copia.db";
    ASSERT_TRUE(copiar_banco(banco.banco(), copia).ok());
    EXPECT_TRUE(conferir_integridade(copia).ok());

    // The byte 0xFF never occurs in valid UTF-8, so this path cannot be handed to SQLite as text.
    EXPECT_EQ(copiar_banco(banco.banco(), banco.pasta() / "c\xff.db").erro().texto(),
              "Os dados gravados estão inválidos: caminho do backup inválido");
    // A missing file must be an error. Opened in a mode that creates files, it would become an
    // empty database with nothing wrong in it.
    EXPECT_EQ(conferir_integridade(banco.pasta() / "falta.db").erro().tipo(),
              ErroDados::Tipo::Abrir);
    std::ofstream(banco.pasta() / "texto.db") << "isto não é um banco";
    EXPECT_FALSE(conferir_integridade(banco.pasta() / "texto.db").ok());
}

TEST(CopiaDoBanco, IntegridadeDanificadaDizOPrimeiroAchado) {
    testes::PastaTemporaria pasta;
    const auto arquivo = pasta / "danificado.db";
    {
        // An index declared with another collation than the one its entries were sorted by:
        // the rows are no longer found in it.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(arquivo.c_str(), &db), SQLITE_OK);
        // The index is built in byte order, A B b c, and then only its declaration changes, to
        // descending and ignoring case. The stored entries keep the old order, so they are out of
        // place under the new one.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE t (x TEXT); CREATE INDEX i ON t (x);"
                               "INSERT INTO t VALUES ('b'), ('A'), ('c'), ('B');"
                               "PRAGMA writable_schema = ON;"
                               "UPDATE sqlite_schema SET sql = 'CREATE INDEX i ON t (x COLLATE "
                               "NOCASE DESC)' WHERE name = 'i';",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // This connection had already parsed the old schema; the next one to open the file reads
        // the edited text.
        sqlite3_close(db);
    }
    auto r = conferir_integridade(arquivo);
    ASSERT_FALSE(r.ok());
    // What follows the colon is the finding itself, so only the fixed opening is compared.
    EXPECT_TRUE(
        r.erro().texto().starts_with("Os dados gravados estão inválidos: banco danificado: "))
        << r.erro().texto();
}

// A copy of `banco` in `pasta`, changed by `sql` (nothing when empty).
std::filesystem::path copia_alterada(Banco& banco, const std::filesystem::path& pasta,
                                     const std::string& nome, std::string_view sql) {
    // The SQL is run on the copy, so the source database stays unchanged for the next case.
    const auto copia = pasta / nome;
    EXPECT_TRUE(copiar_banco(banco, copia).ok());
    if (!sql.empty()) testes::alterar_banco(copia, sql);
    EXPECT_TRUE(conferir_integridade(copia).ok()) << nome;
    return copia;
}

// Databases this program made pass: the live one, one an older release left at migration 30,
// the demonstration's, and the same definitions written as another SQLite release might keep
// them, with rows of their own in tables the migrations don't make.
TEST(EstruturaDoBanco, BancosDoProgramaPassam) {
    testes::BancoTemporario banco;
    // Stops at migration 30, so the structure check must accept a database that lacks what later
    // migrations add.
    testes::BancoTemporario antigo(migracoes_do_programa().first(30));
    auto demonstracao = abrir_banco_demonstracao(banco.relogio());
    ASSERT_TRUE(demonstracao.ok());
    const auto& pasta = banco.pasta().caminho();
    // The last entry rewrites a trigger with other letter case, spacing and comments, all outside
    // quoted text, and adds a table with an index under new names. None of this changes what the
    // migrations defined. writable_schema lets the stored text be edited directly, without
    // dropping and making the trigger again.
    const std::filesystem::path bancos[] = {
        copia_alterada(banco.banco(), pasta, "vivo.db", ""),
        copia_alterada(antigo.banco(), pasta, "antigo.db", ""),
        copia_alterada(**demonstracao, pasta, "demonstracao.db", ""),
        copia_alterada(banco.banco(), pasta, "outra-escrita.db", R"(
PRAGMA writable_schema = ON;
UPDATE sqlite_schema SET sql = 'create  trigger auditoria_sem_update
  before UPDATE on AUDITORIA -- nada muda
BEGIN /* nem aqui */ SELECT RAISE ( ABORT , ''a auditoria não pode ser alterada'' ) ;END'
WHERE name = 'auditoria_sem_update';
PRAGMA writable_schema = OFF;
CREATE TABLE anotacoes (id INTEGER PRIMARY KEY, texto TEXT UNIQUE);
CREATE INDEX anotacoes_texto ON anotacoes (texto);
INSERT INTO anotacoes (texto) VALUES ('feita à mão');)"),
    };
    for (const auto& arquivo : bancos) {
        auto r = conferir_estrutura(arquivo, banco.relogio());
        EXPECT_TRUE(r.ok()) << arquivo.filename() << ": " << r.erro().texto();
    }
}

// Each object the migrations make must have the definition they give it; besides them only
// tables (and indexes on those tables) are accepted.
TEST(EstruturaDoBanco, DefinicoesQueAsMigracoesNaoDaoSaoRecusadas) {
    testes::BancoTemporario banco;
    struct Caso {
        const char* nome;
        // Owns its text, as one case gets its SQL from a call at run time.
        std::string sql;
    };
    // A trigger on a new table is refused too, because its body can write to usuarios. The unique
    // index is refused because it changes which rows the table takes: with it, only one user could
    // have each perfil. Changing 'a' to 'A' inside the quoted sentence counts as a difference,
    // while letter case outside quotes did not in the test above.
    const Caso casos[] = {
        {"gatilho plantado", std::string(testes::kGatilhoPlantado)},
        {"gatilhos que nunca disparam", std::string(testes::kGatilhosQueNuncaDisparam)},
        {"clientes de uma coluna", testes::sql_clientes_de_uma_coluna(banco.arquivo())},
        {"gatilho em tabela nova",
         "CREATE TABLE t (x); CREATE TRIGGER t_i AFTER INSERT ON t "
         "BEGIN UPDATE usuarios SET ativo = 1; END;"},
        {"visão", "CREATE VIEW v AS SELECT login FROM usuarios;"},
        {"índice em tabela das migrações", "CREATE UNIQUE INDEX um_perfil ON usuarios (perfil);"},
        {"tabela virtual", "CREATE VIRTUAL TABLE busca USING fts5 (texto);"},
        {"texto entre aspas mudado", R"(
PRAGMA writable_schema = ON;
UPDATE sqlite_schema SET sql = replace(sql, 'a auditoria não pode ser alterada',
                                       'A auditoria não pode ser alterada')
WHERE name = 'auditoria_sem_update';
PRAGMA writable_schema = OFF;)"},
        // SQLite loads and fires a trigger under its own reserved names.
        {"gatilho com nome do SQLite", R"(
PRAGMA writable_schema = ON;
INSERT INTO sqlite_schema VALUES ('trigger', 'sqlite_promover', 'auditoria', 0,
    'CREATE TRIGGER sqlite_promover AFTER INSERT ON auditoria
     BEGIN UPDATE usuarios SET perfil = ''dono''; END');
PRAGMA writable_schema = OFF;)"},
    };
    for (const auto& caso : casos) {
        // Each case gets a new copy in a file named after it, so the changes do not add up.
        const auto arquivo = copia_alterada(banco.banco(), banco.pasta().caminho(),
                                            std::string(caso.nome) + ".db", caso.sql);
        auto r = conferir_estrutura(arquivo, banco.relogio());
        EXPECT_FALSE(r.ok()) << caso.nome;
        // An accepted file was already reported above and has no error to read.
        if (!r.ok())
            EXPECT_EQ(r.erro().texto(),
                      "Os dados gravados estão inválidos: banco de outra estrutura")
                << caso.nome;
    }
}

}  // namespace
}  // namespace quorvel::dados
