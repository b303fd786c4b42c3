/*
 * Exercises the SQLite layer on an in-memory database that the Sqlite fixture opens afresh for
 * each of its tests, with one table and two triggers. Bodies run inside consultar, which turns a
 * thrown ErroSql into a Resultado holding an ErroDados, so a test looks either at the value or at
 * the error's type, cause and text. kMapa decides which refusals by the database become Invalido
 * with a sentence of the module; the others stay Consulta. The closing tests build errors and
 * results by hand and need no database.
 */
#include "dados/sqlite.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/relogio.hpp"
#include "dados/banco.hpp"

namespace quorvel::dados {
namespace {

// STRICT matters here: it makes text in idade a datatype error instead of a stored string. Of the
// two trigger messages only the one about deleting is listed in kGatilhos, so the two triggers
// take different paths through the error mapping.
constexpr Migracao kPessoas[] = {{1, "pessoas", R"(
CREATE TABLE pessoas (
    id INTEGER PRIMARY KEY,
    login TEXT NOT NULL UNIQUE,
    apelido TEXT UNIQUE,
    foto BLOB,
    idade INTEGER CHECK (idade IS NULL OR idade >= 0)
) STRICT;
CREATE TRIGGER pessoas_sem_delete BEFORE DELETE ON pessoas
BEGIN SELECT RAISE(ABORT, 'pessoa não pode ser apagada: inative o cadastro'); END;
CREATE TRIGGER pessoas_login_fixo BEFORE UPDATE OF login ON pessoas
BEGIN SELECT RAISE(ABORT, 'o login não pode mudar'); END;
)"}};

// The id is left out, so SQLite numbers the rows itself, from 1 in the empty table.
constexpr std::string_view kInserirPessoa = R"(
INSERT INTO pessoas (login, apelido, foto, idade) VALUES (?1, ?2, ?3, ?4))";

// apelido is UNIQUE as well but has no rule here; the UnicaDeOutraColuna case depends on that gap.
constexpr RegraUnica kUnicas[] = {{"pessoas.login", "já existe uma pessoa com este login"}};
// Repeats the RAISE text of pessoas_sem_delete; change both together, or the GatilhoDoModulo case
// no longer finds its sentence.
constexpr std::string_view kGatilhos[] = {"pessoa não pode ser apagada: inative o cadastro"};
constexpr MapaErros kMapa{kUnicas, kGatilhos};

class Sqlite : public ::testing::Test {
  protected:
    // A fatal failure here leaves SetUp before valor() is taken, and GoogleTest then skips the
    // test body, so no test runs with a null banco_.
    void SetUp() override {
        auto aberto = abrir_banco_memoria(relogio_, kPessoas);
        ASSERT_TRUE(aberto) << aberto.erro().depuracao();
        banco_ = std::move(aberto).valor();
    }

    // The connection is a temporary that lives only for this one statement, so a transaction
    // cannot span two calls; tests that need one hold their own connection.
    Resultado<void, ErroDados> executar(std::string_view sql) {
        return consultar([&] { banco_->conexao().executar(sql); }, kMapa);
    }

    // Declared before banco_ and therefore destroyed after it, so the clock outlives the fixture's
    // hold on the database.
    base::RelogioFalso relogio_;
    std::shared_ptr<Banco> banco_;
};

TEST_F(Sqlite, ValoresVoltamComoForamGravados) {
    // Zeros at the start and the end would expose code that treats the blob as a C string.
    const std::vector<std::uint8_t> foto = {0x00, 0xff, 0x10, 0x00};
    auto lido = consultar([&] {
        auto con = banco_->conexao();
        // The explicit length is needed: built from the pointer alone, the string would stop at
        // "ana".
        const std::string login("ana\0b", 5);  // the NUL inside is part of the text
        con.preparar(kInserirPessoa)
            .com(login, std::optional<std::string>("Aninha ação"), foto,
                 std::numeric_limits<std::int64_t>::max())
            .executar();
        // login is NOT NULL, so this insert goes through only if the empty text is bound as a
        // value.
        con.preparar(kInserirPessoa)
            .com("", std::optional<std::string>{}, std::vector<std::uint8_t>{}, 1)
            .executar();
        // Counts just the latest statement: 1, not 2, after two inserts.
        EXPECT_EQ(con.mudancas(), 1);
        EXPECT_EQ(con.ultimo_id(), 2);
        auto ler = con.preparar("SELECT login, apelido, foto, idade FROM pessoas ORDER BY id");
        // These checks are EXPECT because ASSERT expands to a bare return, which does not compile
        // in a lambda that returns a value.
        EXPECT_TRUE(ler.passo());
        EXPECT_EQ(ler.texto(0), login);
        EXPECT_EQ(ler.texto_opcional(1), "Aninha ação");
        EXPECT_EQ(ler.blob(2), foto);
        EXPECT_EQ(ler.inteiro(3), std::numeric_limits<std::int64_t>::max());
        EXPECT_TRUE(ler.passo());
        // An empty text and an empty blob are values, not NULL.
        EXPECT_FALSE(ler.nulo(0));
        EXPECT_EQ(ler.texto(0), "");
        EXPECT_EQ(ler.texto_opcional(1), std::nullopt);
        EXPECT_FALSE(ler.nulo(2));
        EXPECT_TRUE(ler.blob(2).empty());
        EXPECT_EQ(ler.inteiro_opcional(3), 1);
        EXPECT_FALSE(ler.passo());
        return true;
    });
    ASSERT_TRUE(lido) << lido.erro().depuracao();
}

TEST_F(Sqlite, ComandoReiniciadoRodaDeNovoComOutrosValores) {
    auto lido = consultar([&] {
        auto con = banco_->conexao();
        auto inserir = con.preparar(kInserirPessoa);
        for (const char* login : {"a", "b", "c"}) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // this must come before vincular.
            inserir.reiniciar();
            // Parameters count from 1, while the columns read below count from 0. Columns 2 and 3
            // get NULL in two ways, and UNIQUE on apelido lets NULL repeat across the three rows.
            inserir.vincular(1, login).vincular_nulo(2).vincular(3, std::nullopt).vincular(4, 7);
            inserir.executar();
        }
        auto contar =
            con.preparar("SELECT count(*), sum(idade) FROM pessoas WHERE apelido IS NULL");
        contar.passo();
        // Packs both results into one number: 3 rows and 3 * 7 = 21 give 3021.
        return contar.inteiro(0) * 1000 + contar.inteiro(1);
    });
    ASSERT_TRUE(lido) << lido.erro().depuracao();
    EXPECT_EQ(*lido, 3 * 1000 + 21);
}

TEST_F(Sqlite, LeituraObrigatoriaDeNuloEhErroDeConsulta) {
    ASSERT_TRUE(executar("INSERT INTO pessoas (login) VALUES ('x')"));
    // One consultar per column, since the first refused read ends the body.
    for (int coluna = 0; coluna < 3; ++coluna) {
        auto lido = consultar([&] {
            auto con = banco_->conexao();
            auto ler = con.preparar("SELECT idade, apelido, foto FROM pessoas");
            ler.passo();
            // Converted to a string so that the three returns deduce the same type for the lambda.
            if (coluna == 0) return std::to_string(ler.inteiro(0));
            if (coluna == 1) return ler.texto(1);
            return std::to_string(ler.blob(2).size());
        });
        ASSERT_FALSE(lido) << "coluna " << coluna;
        EXPECT_EQ(lido.erro().tipo(), ErroDados::Tipo::Consulta);
    }
}

TEST_F(Sqlite, SqlInvalidoEhErroDeConsultaComAMensagemNaCausa) {
    auto r = executar("SELEC 1");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.erro().tipo(), ErroDados::Tipo::Consulta);
    // The user's text stays generic; SQLite's own message goes into the cause.
    EXPECT_EQ(r.erro().texto(), "Erro ao ler ou gravar no banco de dados.");
    EXPECT_NE(r.erro().causa().find("syntax error"), std::string::npos) << r.erro().causa();
}

TEST_F(Sqlite, TransacaoSoFicaQuandoConfirmada) {
    auto r = consultar([&] {
        auto con = banco_->conexao();
        {
            // Leaves its scope without confirmar, so the insert is undone. The inner braces also
            // end it before the next one starts, as SQLite does not nest BEGIN.
            Transacao t(con);
            con.executar("INSERT INTO pessoas (login) VALUES ('desfeita')");
        }
        {
            Transacao t(con, Transacao::Modo::Imediata);
            con.executar("INSERT INTO pessoas (login) VALUES ('confirmada')");
            t.confirmar();
        }
        auto ler = con.preparar("SELECT group_concat(login) FROM pessoas");
        ler.passo();
        return ler.texto(0);
    });
    ASSERT_TRUE(r) << r.erro().depuracao();
    EXPECT_EQ(*r, "confirmada");
}

TEST_F(Sqlite, TransacaoDesfeitaQuandoUmErroAtravessa) {
    auto r = consultar([&] {
        auto con = banco_->conexao();
        // Declared after con, so during unwinding the transaction ends before the connection is
        // given back.
        Transacao t(con);
        con.executar("INSERT INTO pessoas (login) VALUES ('primeira')");
        // Throws, so confirmar is not reached. SQLite alone would undo just this statement and
        // keep the first insert pending; the count of 0 below shows that it was rolled back too.
        con.executar("INSERT INTO pessoas (login) VALUES ('primeira')");  // UNIQUE
        t.confirmar();
    });
    ASSERT_FALSE(r);
    auto contar = consultar([&] {
        auto con = banco_->conexao();
        auto ler = con.preparar("SELECT count(*) FROM pessoas");
        ler.passo();
        return ler.inteiro(0);
    });
    ASSERT_TRUE(contar);
    EXPECT_EQ(*contar, 0);
}

TEST_F(Sqlite, ConexaoDevolvidaComTransacaoAbertaVoltaLimpa) {
    ASSERT_TRUE(consultar([&] {
        auto con = banco_->conexao();
        // A raw BEGIN with no Transacao to end it: the connection goes back with the transaction
        // still open.
        con.executar("BEGIN");
        con.executar("INSERT INTO pessoas (login) VALUES ('esquecida')");
    }));
    auto r = consultar([&] {
        auto con = banco_->conexao();
        // Nonzero means autocommit is on, that is, no transaction is open.
        EXPECT_NE(sqlite3_get_autocommit(con.nativa()), 0);
        auto ler = con.preparar("SELECT count(*) FROM pessoas");
        ler.passo();
        return ler.inteiro(0);
    });
    ASSERT_TRUE(r) << r.erro().depuracao();
    EXPECT_EQ(*r, 0);
}

TEST_F(Sqlite, ErroSqlGuardaOCodigoEstendido) {
    ASSERT_TRUE(executar("INSERT INTO pessoas (login) VALUES ('a')"));
    // Works outside consultar to see the raw ErroSql before it is mapped; 0 means that nothing was
    // thrown.
    auto codigo = [&](std::string_view sql) {
        try {
            banco_->conexao().executar(sql);
        } catch (const ErroSql& erro) {
            EXPECT_TRUE(erro.do_banco());
            return erro.codigo();
        }
        return 0;
    };
    EXPECT_EQ(codigo("INSERT INTO pessoas (login) VALUES ('a')"), SQLITE_CONSTRAINT_UNIQUE);
    // The trigger fires per row, so this needs the row inserted above; on an empty table the
    // DELETE would succeed.
    EXPECT_EQ(codigo("DELETE FROM pessoas"), SQLITE_CONSTRAINT_TRIGGER);
    EXPECT_EQ(codigo("INSERT INTO pessoas (login, idade) VALUES ('b', -1)"),
              SQLITE_CONSTRAINT_CHECK);
    EXPECT_EQ(codigo("INSERT INTO pessoas (login, idade) VALUES ('b', 'dez')"),
              SQLITE_CONSTRAINT_DATATYPE);
}

struct CasoRecusa {
    // Also becomes the test's name suffix, so it must be unique and made of letters, digits or
    // underscores.
    const char* nome;
    const char* sql;
    ErroDados::Tipo tipo;
    const char* causa;  // the sentence for Invalido; a piece of the SQL message for Consulta
};

// Without this GoogleTest would print the raw bytes of the struct in its messages.
void PrintTo(const CasoRecusa& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class RecusasDoBanco : public Sqlite, public ::testing::WithParamInterface<CasoRecusa> {};

TEST_P(RecusasDoBanco, ViramASentencaDoModuloOuConsulta) {
    // The cases rely on this row: it supplies the login and the apelido to collide with, and a row
    // for the triggers to fire on.
    ASSERT_TRUE(executar("INSERT INTO pessoas (login, apelido) VALUES ('ana', 'Aninha')"));
    const CasoRecusa& caso = GetParam();
    auto r = executar(caso.sql);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.erro().tipo(), caso.tipo) << r.erro().depuracao();
    // For Invalido the cause must be exactly the sentence, with nothing of SQLite's message around
    // it; for Consulta a fragment is enough.
    if (caso.tipo == ErroDados::Tipo::Invalido) {
        EXPECT_EQ(r.erro().causa(), caso.causa);
        EXPECT_EQ(r.erro().texto(),
                  std::string("Os dados gravados estão inválidos: ") + caso.causa);
    } else {
        EXPECT_NE(r.erro().causa().find(caso.causa), std::string::npos) << r.erro().causa();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, RecusasDoBanco,
    ::testing::Values(
        CasoRecusa{"UnicaDaColunaDoModulo", "INSERT INTO pessoas (login) VALUES ('ana')",
                   ErroDados::Tipo::Invalido, "já existe uma pessoa com este login"},
        CasoRecusa{"UnicaDeOutraColuna",
                   "INSERT INTO pessoas (login, apelido) VALUES ('bia', 'Aninha')",
                   ErroDados::Tipo::Consulta, "UNIQUE constraint failed: pessoas.apelido"},
        CasoRecusa{"GatilhoDoModulo", "DELETE FROM pessoas", ErroDados::Tipo::Invalido,
                   "pessoa não pode ser apagada: inative o cadastro"},
        CasoRecusa{"GatilhoForaDaLista", "UPDATE pessoas SET login = 'outra'",
                   ErroDados::Tipo::Consulta, "o login não pode mudar"},
        CasoRecusa{"Check", "INSERT INTO pessoas (login, idade) VALUES ('bia', -1)",
                   ErroDados::Tipo::Consulta, "CHECK constraint failed"},
        CasoRecusa{"NotNull", "INSERT INTO pessoas (apelido) VALUES ('Bia')",
                   ErroDados::Tipo::Consulta, "NOT NULL constraint failed"},
        CasoRecusa{"TabelaInexistente", "SELECT * FROM ninguem", ErroDados::Tipo::Consulta,
                   "no such table"}),
    [](const auto& caso) { return std::string(caso.param.nome); });

// The first error names a mapped column and a mapped trigger sentence at once, yet with false as
// its last argument it must stay Consulta.
TEST(ErroDadosDeSql, SoOQueOBancoRecusouEhExaminado) {
    // A failure to get a connection is never a module's sentence, whatever its text.
    ErroSql espera(SQLITE_BUSY,
                   "UNIQUE pessoas.login pessoa não pode ser apagada: inative o cadastro", false);
    EXPECT_EQ(erro_dados(espera, kMapa).tipo(), ErroDados::Tipo::Consulta);
    ErroSql gatilho(SQLITE_CONSTRAINT_TRIGGER, "pessoa não pode ser apagada: inative o cadastro");
    EXPECT_EQ(erro_dados(gatilho, kMapa), ErroDados::invalido(std::string(kGatilhos[0])));
    // Without the module's lists everything is Consulta, with the code in the cause.
    ErroDados sem_mapa = erro_dados(gatilho);
    EXPECT_EQ(sem_mapa.tipo(), ErroDados::Tipo::Consulta);
    // 1811 is the extended code SQLITE_CONSTRAINT_TRIGGER: 19 + 7 * 256.
    EXPECT_NE(sem_mapa.causa().find("1811"), std::string::npos) << sem_mapa.causa();
}

TEST(Consultar, CorpoQueDevolveResultadoPassaDireto) {
    auto invalido = consultar([]() -> Resultado<int, ErroDados> {
        return falha_de(ErroDados::invalido("cliente não encontrado"));
    });
    // The body's Resultado is returned as it is, not nested inside another one.
    static_assert(std::is_same_v<decltype(invalido), Resultado<int, ErroDados>>);
    ASSERT_FALSE(invalido);
    EXPECT_EQ(invalido.erro().texto(), "Os dados gravados estão inválidos: cliente não encontrado");

    auto valor = consultar([]() -> Resultado<int, ErroDados> { return 7; });
    ASSERT_TRUE(valor);
    EXPECT_EQ(*valor, 7);

    // A body that returns nothing yields Resultado<void, ErroDados>, which is true when nothing
    // was thrown.
    auto nada = consultar([] {});
    static_assert(std::is_same_v<decltype(nada), Resultado<void, ErroDados>>);
    EXPECT_TRUE(nada);
}

}  // namespace
}  // namespace quorvel::dados
