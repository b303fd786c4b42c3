/*
 * Checks how abrir_banco brings a database file up to the build's list of migrations. The
 * program's own list is compared with its source files and applied to an empty folder; the
 * remaining tests pass short lists of their own. A typical test opens the file, closes it by
 * leaving a block, changes the data or the list, and opens it again. The second opening must then
 * change nothing, refuse the file, resume after a failure or rebuild statistics. The register
 * table, with a checksum for each applied migration, is what ties one opening to the next.
 */
#include "dados/migracoes.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dados/banco.hpp"
#include "dominio/hash.hpp"
#include "testes/apoio/banco_temporario.hpp"

namespace quorvel::dados {
namespace {

using testes::PastaTemporaria;

// Equality covers each column, time and duration included, so comparing two readings shows whether
// a row was rewritten and not just whether it is still there.
struct LinhaRegistro {
    std::int64_t versao;
    std::string descricao;
    std::string instalada;
    std::int64_t sucesso;
    std::vector<std::uint8_t> checksum;
    std::int64_t duracao;
    bool operator==(const LinhaRegistro&) const = default;
};

// A failed read is recorded as a test failure and gives an empty list, so the caller carries on
// and its own size checks fail too.
std::vector<LinhaRegistro> ler_registro(Banco& banco) {
    auto lido = consultar([&] {
        auto con = banco.conexao();
        auto ler = con.preparar(
            "SELECT version, description, installed_on, success, checksum, execution_time "
            "FROM migracoes_aplicadas ORDER BY version");
        std::vector<LinhaRegistro> linhas;
        while (ler.passo())
            linhas.push_back({ler.inteiro(0), ler.texto(1), ler.texto(2), ler.inteiro(3),
                              ler.blob(4), ler.inteiro(5)});
        return linhas;
    });
    EXPECT_TRUE(lido) << lido.erro().depuracao();
    return lido ? *lido : std::vector<LinhaRegistro>{};
}

// Looks at names of every kind of schema object, not only tables. A query that fails gives false
// as well.
bool tabela_existe(Banco& banco, const std::string& nome) {
    auto lido = consultar([&] {
        auto con = banco.conexao();
        auto ler = con.preparar("SELECT count(*) FROM sqlite_schema WHERE name = ?1");
        ler.com(nome).passo();
        return ler.inteiro(0) == 1;
    });
    return lido && *lido;
}

// ASSERT_TRUE returns from this helper only, so the calling test goes on after a failure here.
void executar(Banco& banco, std::string_view sql) {
    auto r = consultar([&] { banco.conexao().executar(sql); });
    ASSERT_TRUE(r) << r.erro().depuracao();
}

// Reads the file straight through SQLite, outside the pool and its migrations.
std::int64_t contar_no_arquivo(const std::filesystem::path& arquivo, const char* sql) {
    sqlite3* db = nullptr;
    // Stays -1 when the file can't be opened, the SQL can't be prepared or no row comes back, so a
    // failed read can't pass for the expected count of 0.
    std::int64_t n = -1;
    if (sqlite3_open_v2(arquivo.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            n = sqlite3_column_int64(stmt, 0);
        // Finalizing a null statement does nothing, and SQLite wants the handle closed even when
        // opening failed, so both calls run on each path.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return n;
}

// Binary mode keeps line endings as they are, which an exact comparison needs. A file that can't
// be opened gives an empty string.
std::string ler_arquivo(const std::filesystem::path& caminho) {
    std::ifstream arquivo(caminho, std::ios::binary);
    std::ostringstream texto;
    texto << arquivo.rdbuf();
    return texto.str();
}

TEST(MigracoesDoPrograma, SaoAs36NaOrdemComOsTextosDosArquivos) {
    const auto migracoes = migracoes_do_programa();
    ASSERT_EQ(migracoes.size(), 36u);
    ASSERT_EQ(versao_esquema(), 36);
    // The source tree, as the build names it (a compiler cache may make __FILE__ relative).
    const auto raiz = std::filesystem::path(QV_FONTES);
    const auto pasta = raiz / "dados" / "migracoes";
    for (std::size_t i = 0; i < migracoes.size(); ++i) {
        // Versions start at 1 and have no gaps.
        EXPECT_EQ(migracoes[i].versao, static_cast<std::int64_t>(i + 1));
        // NN.sql, or NN_descricao.sql with the description's words joined by "_".
        std::string nome = (i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
        // Index 0 gives "01_inicial.sql", index 15 has no description and gives "16.sql", and
        // index 25 gives "26_nfse_no_cofre.sql".
        if (!migracoes[i].descricao.empty()) nome += "_" + std::string(migracoes[i].descricao);
        std::replace(nome.begin(), nome.end(), ' ', '_');
        nome += ".sql";
        // Compares byte for byte, so even a change of white space in a file must reach the build.
        EXPECT_EQ(migracoes[i].sql, ler_arquivo(pasta / nome)) << nome;
    }
    EXPECT_EQ(migracoes[0].descricao, "inicial");
    EXPECT_EQ(migracoes[15].descricao, "");
    EXPECT_EQ(migracoes[18].descricao, "");
    EXPECT_EQ(migracoes[25].descricao, "nfse no cofre");
    EXPECT_EQ(migracoes[35].descricao, "xml no banco");
}

TEST(MigracoesDoPrograma, ChecksumEhOSha384DoTextoExato) {
    // The expected digest is that of "abc" alone: the version and the description don't enter the
    // checksum.
    EXPECT_EQ(dominio::hex(checksum_migracao({1, "", "abc"})),
              "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358"
              "baeca134c825a7");
    // One trailing space is enough to change the checksum; the text isn't trimmed or normalized
    // first.
    EXPECT_NE(checksum_migracao({1, "", "abc"}), checksum_migracao({1, "", "abc "}));
}

TEST(Migrar, PastaVaziaGanhaOBancoComAs36Registradas) {
    PastaTemporaria pasta;
    base::RelogioFalso relogio;
    auto aberto = abrir_banco(pasta / "loja.db", relogio);
    ASSERT_TRUE(aberto) << aberto.erro().depuracao();
    EXPECT_TRUE(std::filesystem::exists(pasta / "loja.db"));
    // These two files belong to SQLite's write-ahead log mode. They are checked while the database
    // is still open, because SQLite normally removes them when the last connection closes.
    EXPECT_TRUE(std::filesystem::exists(pasta / "loja.db-wal"));
    EXPECT_TRUE(std::filesystem::exists(pasta / "loja.db-shm"));

    const auto linhas = ler_registro(**aberto);
    ASSERT_EQ(linhas.size(), 36u);
    // The format that SQLite's CURRENT_TIMESTAMP writes, with a space between date and time and no
    // fraction.
    const std::regex momento(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        const Migracao& migracao = migracoes_do_programa()[i];
        EXPECT_EQ(linhas[i].versao, migracao.versao);
        EXPECT_EQ(linhas[i].descricao, migracao.descricao);
        EXPECT_EQ(linhas[i].sucesso, 1);
        const auto checksum = checksum_migracao(migracao);
        // The checksum is stored as raw bytes, not as hexadecimal text.
        EXPECT_EQ(linhas[i].checksum, std::vector<std::uint8_t>(checksum.begin(), checksum.end()));
        EXPECT_GE(linhas[i].duracao, 0);
        EXPECT_TRUE(std::regex_match(linhas[i].instalada, momento)) << linhas[i].instalada;
    }
}

TEST(Migrar, SegundaAberturaNaoMudaNada) {
    PastaTemporaria pasta;
    base::RelogioFalso relogio;
    std::vector<LinhaRegistro> antes;
    std::string esquema_antes;
    {
        // The block closes the first database before the file is opened again, so the second
        // opening reads what is on disk.
        auto aberto = abrir_banco(pasta / "loja.db", relogio);
        ASSERT_TRUE(aberto) << aberto.erro().depuracao();
        antes = ler_registro(**aberto);
        // Takes the text of each schema object in name order. Statistics tables are left out
        // because an opening may rebuild them without the schema having changed.
        esquema_antes = testes::ler_texto(
            **aberto,
            "SELECT group_concat(name || ':' || sql, '|') FROM "
            "(SELECT name, sql FROM sqlite_schema WHERE name NOT LIKE 'sqlite_stat%' "
            "ORDER BY name)");
    }
    relogio.avancar(std::chrono::hours(2));
    auto aberto = abrir_banco(pasta / "loja.db", relogio);
    ASSERT_TRUE(aberto) << aberto.erro().depuracao();
    EXPECT_EQ(ler_registro(**aberto), antes);
    EXPECT_EQ(testes::ler_texto(**aberto,
                                "SELECT group_concat(name || ':' || sql, '|') FROM "
                                "(SELECT name, sql FROM sqlite_schema WHERE name NOT LIKE "
                                "'sqlite_stat%' ORDER BY name)"),
              esquema_antes);
}

// Three small migrations, to run the checks without the program's schema.
const Migracao kTres[] = {
    {1, "um", "CREATE TABLE t1 (x INTEGER NOT NULL) STRICT; INSERT INTO t1 VALUES (1);"},
    {2, "dois", "CREATE TABLE t2 (x INTEGER) STRICT;"},
    {3, "tres", "CREATE TABLE t3 (x INTEGER) STRICT;"},
};

// A case changes either the database, through SQL, or the build's text of migration 2. Both leave
// the register and the build in disagreement.
struct CasoRecusa {
    const char* nome;
    const char* adulterar;  // SQL run on the database after migrations 1 and 2
    bool texto_2_mudado;    // the build's text of migration 2 differs by one byte
    const char* na_causa;
};

// gtest finds this by its name and argument type and prints the case's name in messages instead of
// its raw bytes.
void PrintTo(const CasoRecusa& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class RegistroQueNaoConfere : public ::testing::TestWithParam<CasoRecusa> {};

TEST_P(RegistroQueNaoConfere, EhRecusadoSemAplicarNada) {
    const CasoRecusa& caso = GetParam();
    PastaTemporaria pasta;
    base::RelogioFalso relogio;
    {
        // Only the first two migrations are applied, which leaves the third pending. If the
        // register were checked after applying, `t3` would appear.
        auto aberto = abrir_banco(pasta / "loja.db", relogio, std::span(kTres, 2));
        ASSERT_TRUE(aberto) << aberto.erro().depuracao();
        // An empty string means that the case doesn't touch the database.
        if (*caso.adulterar) executar(**aberto, caso.adulterar);
    }
    std::vector<Migracao> build(std::begin(kTres), std::end(kTres));
    // Declared outside the condition so that the text still exists while abrir_banco reads
    // `build`.
    const std::string texto_2 = std::string(kTres[1].sql) + " ";
    if (caso.texto_2_mudado) build[1].sql = texto_2;

    auto aberto = abrir_banco(pasta / "loja.db", relogio, build);
    ASSERT_FALSE(aberto);
    EXPECT_EQ(aberto.erro().tipo(), ErroDados::Tipo::Migrar);
    EXPECT_EQ(aberto.erro().texto(), "Não foi possível atualizar a estrutura do banco de dados.");
    // The user's message is the same for each refusal; only the cause tells which check stopped
    // the opening, so that is where the cases differ.
    EXPECT_NE(aberto.erro().causa().find(caso.na_causa), std::string::npos)
        << aberto.erro().causa();

    // Nothing was applied: migration 3 is neither recorded nor made.
    EXPECT_EQ(contar_no_arquivo(pasta / "loja.db",
                                "SELECT count(*) FROM sqlite_schema WHERE name = 't3'"),
              0);
    EXPECT_EQ(contar_no_arquivo(pasta / "loja.db",
                                "SELECT count(*) FROM migracoes_aplicadas WHERE version = 3"),
              0);
}

// Version 37 is unknown to a build of three migrations. The 48 zero bytes have the length of a
// SHA-384 digest and satisfy NOT NULL. Names serve as gtest suffixes, so they must be plain
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Casos, RegistroQueNaoConfere,
    ::testing::Values(
        CasoRecusa{"VersaoDesconhecida",
                   "INSERT INTO migracoes_aplicadas (version, description, success, checksum, "
                   "execution_time) VALUES (37, 'futura', 1, zeroblob(48), 5)",
                   false, "migração 37"},
        CasoRecusa{"TextoMudado", "", true, "migração 2 mudou"},
        CasoRecusa{"AplicadaPelaMetade",
                   "UPDATE migracoes_aplicadas SET success = 0 WHERE version = 2", false,
                   "migração 2 ficou aplicada pela metade"}),
    [](const auto& caso) { return std::string(caso.param.nome); });

TEST(Migrar, PelaMetadeEhVistaAntesDeQualquerOutraConferencia) {
    PastaTemporaria pasta;
    base::RelogioFalso relogio;
    {
        auto aberto = abrir_banco(pasta / "loja.db", relogio, std::span(kTres, 2));
        ASSERT_TRUE(aberto);
        // Marks the older of the two applied versions, while the text of the newer one is changed
        // below, so two checks have something to report.
        executar(**aberto, "UPDATE migracoes_aplicadas SET success = 0 WHERE version = 1");
    }
    // Even with migration 2's text changed as well, the half-applied 1 is what is reported.
    std::vector<Migracao> build(std::begin(kTres), std::end(kTres));
    build[1].sql = "CREATE TABLE t2 (y INTEGER) STRICT;";
    auto aberto = abrir_banco(pasta / "loja.db", relogio, build);
    ASSERT_FALSE(aberto);
    EXPECT_NE(aberto.erro().causa().find("migração 1 ficou aplicada pela metade"),
              std::string::npos)
        << aberto.erro().causa();
}

TEST(Migrar, MigracaoQueFalhaEhDesfeitaEAsAnterioresFicam) {
    PastaTemporaria pasta;
    base::RelogioFalso relogio;
    std::vector<Migracao> build(std::begin(kTres), std::end(kTres));
    // Its first statement works; its second breaks a rule the existing row keeps.
    build[2].sql = "CREATE TABLE t3 (x INTEGER) STRICT; UPDATE t1 SET x = NULL;";
    // Migrations 1 and 2 succeed during this same opening. Each must be kept on its own, since the
    // failure of the third undoes only the third.
    auto aberto = abrir_banco(pasta / "loja.db", relogio, build);
    ASSERT_FALSE(aberto);
    EXPECT_EQ(aberto.erro().tipo(), ErroDados::Tipo::Migrar);
    EXPECT_NE(aberto.erro().causa().find("migração 3 falhou"), std::string::npos)
        << aberto.erro().causa();
    // The cause also carries SQLite's own message, beside the number of the migration.
    EXPECT_NE(aberto.erro().causa().find("NOT NULL"), std::string::npos) << aberto.erro().causa();

    {
        // Opening with just two migrations would be refused if version 3 had left a row in the
        // register, so this success already shows that the failure left no trace there.
        auto depois = abrir_banco(pasta / "loja.db", relogio, std::span(kTres, 2));
        ASSERT_TRUE(depois) << depois.erro().depuracao();
        EXPECT_FALSE(tabela_existe(**depois, "t3"));
        EXPECT_TRUE(tabela_existe(**depois, "t2"));
        EXPECT_EQ(ler_registro(**depois).size(), 2u);
        // The row still holds 1, so the failed UPDATE changed nothing either.
        EXPECT_EQ(testes::ler_inteiro(**depois, "SELECT x FROM t1"), 1);
    }
    // The next start resumes at the failed version.
    auto corrigido = abrir_banco(pasta / "loja.db", relogio, kTres);
    ASSERT_TRUE(corrigido) << corrigido.erro().depuracao();
    EXPECT_TRUE(tabela_existe(**corrigido, "t3"));
    EXPECT_EQ(ler_registro(**corrigido).size(), 3u);
}

TEST(Migrar, TabelaDeRegistroTemAsColunasDeclaradas) {
    PastaTemporaria pasta;
    base::RelogioFalso relogio;
    auto aberto = abrir_banco(pasta / "loja.db", relogio, std::span(kTres, 1));
    ASSERT_TRUE(aberto);
    // SQLite keeps the text of CREATE TABLE as it was written, so a change of spacing or line
    // breaks in the statement also fails this test.
    EXPECT_EQ(testes::ler_texto(**aberto,
                                "SELECT sql FROM sqlite_schema WHERE name = 'migracoes_aplicadas'"),
              "CREATE TABLE migracoes_aplicadas (\n"
              "    version BIGINT PRIMARY KEY,\n"
              "    description TEXT NOT NULL,\n"
              "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
              "    success BOOLEAN NOT NULL,\n"
              "    checksum BLOB NOT NULL,\n"
              "    execution_time BIGINT NOT NULL\n"
              ")");
}

TEST(Migrar, EstatisticasFaltandoOuDezVezesDiferentesSaoRefeitas) {
    PastaTemporaria pasta;
    base::RelogioFalso relogio;
    // `linhas` has 50 rows in 5 groups of 10 and an index to gather statistics on. `vazia` has no
    // rows, and `chaves` is stored without a rowid.
    const Migracao kLinhas[] = {{1, "linhas", R"(
CREATE TABLE linhas (id INTEGER PRIMARY KEY, grupo INTEGER NOT NULL) STRICT;
CREATE INDEX linhas_grupo ON linhas (grupo);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50)
INSERT INTO linhas (grupo) SELECT i % 5 FROM n;
CREATE TABLE vazia (x INTEGER) STRICT;
CREATE TABLE chaves (k TEXT PRIMARY KEY, v INTEGER) STRICT, WITHOUT ROWID;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30)
INSERT INTO chaves SELECT 'k' || i, i FROM n;
)"}};
    // The stat text starts with the number of rows, followed by averages for the index. The cast
    // reads the leading digits only, so "50 10" gives 50.
    const std::string kVistas =
        "SELECT max(CAST(stat AS INTEGER)) FROM sqlite_stat1 WHERE tbl = 'linhas'";
    auto inserir = [&](Banco& banco, int quantas) {
        executar(banco,
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     std::to_string(quantas) + ") INSERT INTO linhas (grupo) SELECT 7 FROM n");
    };
    {
        auto aberto = abrir_banco(pasta / "loja.db", relogio, kLinhas);
        ASSERT_TRUE(aberto) << aberto.erro().depuracao();
        // The statistics were missing, so the first opening gathered them after the migration had
        // put its rows in.
        EXPECT_EQ(testes::ler_inteiro(**aberto, kVistas), 50);
        // SQLite records nothing for an empty table, so an absent row here is the normal state.
        EXPECT_EQ(
            testes::ler_inteiro(**aberto, "SELECT count(*) FROM sqlite_stat1 WHERE tbl = 'vazia'"),
            0);
        inserir(**aberto, 20);  // 70 rows: not tenfold
    }
    {
        auto aberto = abrir_banco(pasta / "loja.db", relogio, kLinhas);
        ASSERT_TRUE(aberto);
        // 70 rows against a recorded 50 is too small a change, so the old figure stays.
        EXPECT_EQ(testes::ler_inteiro(**aberto, kVistas), 50);
        inserir(**aberto, 500);  // 570 rows
    }
    // 570 rows are more than ten times the recorded 50, so this opening gathers the statistics
    // again.
    auto aberto = abrir_banco(pasta / "loja.db", relogio, kLinhas);
    ASSERT_TRUE(aberto);
    // With the analysis limit the row count is SQLite's estimate; it only has to be fresh.
    EXPECT_GT(testes::ler_inteiro(**aberto, kVistas), 50);
}

}  // namespace
}  // namespace quorvel::dados
