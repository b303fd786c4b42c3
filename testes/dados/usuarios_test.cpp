/*
 * Tests how office users are counted, looked up for sign-in, locked after failed attempts and
 * protected by the database's own rules. Each test builds a BancoUsuarios, inserts rows with
 * criar_usuario_teste, calls the data functions and reads the row back to see what was really
 * stored. Lock times come from the database clock, so a test moves relogio_sql forward instead of
 * waiting.
 */
#include "dados/usuarios.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "dominio/senha.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/relogio_sqlite.hpp"
#include "testes/apoio/usuarios_teste.hpp"

namespace quorvel::dados {
namespace {

using namespace std::chrono_literals;
using dominio::Perfil;
using testes::criar_usuario_teste;
using testes::NovoUsuarioTeste;

// A database whose own clock ('now') reads relogio_sql, starting at 2025-03-10T12:00:00Z.
struct BancoUsuarios {
    // Members are built in declaration order: the clock must exist before sqlite receives it, and
    // both come before the database is opened.
    base::RelogioFalso relogio_sql{std::chrono::system_clock::time_point(1741608000s)};
    testes::RelogioSqliteFalso sqlite{relogio_sql};
    testes::BancoTemporario banco;

    Banco& b() { return banco.banco(); }
    // Reads the row again on each call, so it shows the current state. A failed read is recorded
    // without stopping the test, and an empty row is returned because dereferencing a missing one
    // would be undefined.
    UsuarioEscritorio linha(std::int64_t id) {
        auto lido = ler_usuario(b(), id);
        EXPECT_TRUE(lido.ok() && lido->has_value());
        return lido.ok() && lido->has_value() ? **lido : UsuarioEscritorio{};
    }
    // A failed read returns false but also records a failure, so an EXPECT_FALSE on this result
    // cannot hide a missing user.
    bool bloqueado(std::string_view login) {
        auto lido = ler_usuario_para_entrada(b(), login);
        EXPECT_TRUE(lido.ok() && lido->has_value());
        return lido.ok() && lido->has_value() && (*lido)->bloqueado;
    }
};

TEST(Usuarios, ContarUsuarios) {
    BancoUsuarios t;
    auto vazio = contar_usuarios(t.b());
    ASSERT_TRUE(vazio.ok());
    // The value tells only whether there are users at all: false for the empty table, true after
    // one insert.
    EXPECT_FALSE(*vazio);
    criar_usuario_teste(t.b(), {});
    EXPECT_TRUE(*contar_usuarios(t.b()));
}

TEST(Usuarios, LinhaParaEntrar) {
    BancoUsuarios t;
    NovoUsuarioTeste ana;
    ana.login = "ana.souza";
    ana.perfil = Perfil::fiscal;
    ana.permissoes = dominio::ListaPermissoes{dominio::Permissao::ver_notas};
    const auto id = criar_usuario_teste(t.b(), ana);
    NovoUsuarioTeste inativo;
    inativo.login = "bia";
    // The row exists, so finding nothing for "bia" below can only come from ativo being false.
    inativo.ativo = false;
    criar_usuario_teste(t.b(), inativo);

    // The lookup ignores case, yet the row returned keeps the login as it was written.
    auto achado = ler_usuario_para_entrada(t.b(), "ANA.Souza");
    ASSERT_TRUE(achado.ok() && achado->has_value());
    const auto& u = **achado;
    EXPECT_EQ(u.id, id);
    EXPECT_EQ(u.login, "ana.souza");  // as stored
    EXPECT_EQ(u.nome, "Ana Souza");
    EXPECT_EQ(u.perfil, "fiscal");
    EXPECT_EQ(u.permissoes, R"(["ver_notas"])");
    EXPECT_FALSE(u.bloqueado);
    EXPECT_TRUE(dominio::verificar_senha("senha-certa", u.senha_hash));

    // An inactive user gives the same empty result as an unknown one, and a leading space is not
    // trimmed away.
    for (std::string_view login : {" ana.souza", "bia", "carla", ""})
        EXPECT_EQ(*ler_usuario_para_entrada(t.b(), login), std::nullopt) << login;
}

TEST(Usuarios, IdDoLogin) {
    BancoUsuarios t;
    NovoUsuarioTeste ana;
    const auto id_ana = criar_usuario_teste(t.b(), ana);
    // A second user makes a lookup that returns the wrong row visible.
    NovoUsuarioTeste bia;
    bia.login = "bia";
    const auto id_bia = criar_usuario_teste(t.b(), bia);
    EXPECT_EQ(*id_do_login(t.b(), "ANA"), id_ana);
    EXPECT_EQ(*id_do_login(t.b(), "bia"), id_bia);
    EXPECT_EQ(*id_do_login(t.b(), "carla"), std::nullopt);
}

TEST(Usuarios, FalhasBloqueiamPorCincoMinutosDoRelogioDoBanco) {
    BancoUsuarios t;
    const auto id = criar_usuario_teste(t.b(), {});
    // The first four failures only raise the counter; the fifth also sets the lock.
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(registrar_falha_entrada(t.b(), id).ok());
        EXPECT_EQ(t.linha(id).tentativas_falhas, i);
        EXPECT_EQ(t.linha(id).bloqueado_ate, std::nullopt);
    }
    // Moves the clock to 12:00:01.500, so the lock time below also proves that milliseconds are
    // kept: 12:00:01.500 plus 5 minutes is 12:05:01.500.
    t.relogio_sql.avancar(1500ms);
    ASSERT_TRUE(registrar_falha_entrada(t.b(), id).ok());
    EXPECT_EQ(t.linha(id).tentativas_falhas, 5);
    EXPECT_EQ(t.linha(id).bloqueado_ate, "2025-03-10T12:05:01.500Z");
    EXPECT_TRUE(t.bloqueado("ana"));

    t.relogio_sql.avancar(5min - 1ms);
    EXPECT_TRUE(t.bloqueado("ana"));
    t.relogio_sql.avancar(1ms);  // exactly the moment: no longer in the future
    EXPECT_FALSE(t.bloqueado("ana"));

    // Past the limit, the next failure locks again at once.
    ASSERT_TRUE(registrar_falha_entrada(t.b(), id).ok());
    // The expired lock did not reset the counter, so it goes from 5 to 6, and the new lock counts
    // from the current time, 12:05:01.500.
    EXPECT_EQ(t.linha(id).tentativas_falhas, 6);
    EXPECT_EQ(t.linha(id).bloqueado_ate, "2025-03-10T12:10:01.500Z");
    EXPECT_TRUE(t.bloqueado("ana"));

    ASSERT_TRUE(zerar_falhas_entrada(t.b(), id).ok());
    EXPECT_EQ(t.linha(id).tentativas_falhas, 0);
    EXPECT_EQ(t.linha(id).bloqueado_ate, std::nullopt);
    EXPECT_FALSE(t.bloqueado("ana"));
}

TEST(Usuarios, ErrosDeGravacao) {
    struct Caso {
        const char* sql;
        std::string texto;
    };
    const std::string consulta = "Erro ao ler ou gravar no banco de dados.";
    const std::string invalido = "Os dados gravados estão inválidos: ";
    // The default test user is row 1, login "ana", an active "dono" and the only one. The first
    // five statements break rules that have their own sentence; the last two are refused with the
    // general one.
    const Caso casos[] = {
        {"INSERT INTO usuarios (login, nome, perfil, senha_hash) VALUES ('ANA', 'A', 'dono', 'h')",
         invalido + "já existe um usuário com este login"},
        {"DELETE FROM usuarios WHERE id = 1", invalido + "usuário não pode ser apagado: desative"},
        {"UPDATE usuarios SET login = 'outra' WHERE id = 1",
         invalido + "o login não pode ser alterado"},
        {"UPDATE usuarios SET ativo = 0 WHERE id = 1",
         invalido + "a loja precisa de pelo menos um dono ativo"},
        {"UPDATE usuarios SET perfil = 'gerente' WHERE id = 1",
         invalido + "a loja precisa de pelo menos um dono ativo"},
        {"UPDATE usuarios SET perfil = 'chefe' WHERE id = 1", consulta},
        {"UPDATE usuarios SET permissoes = '{}' WHERE id = 1", consulta},
    };
    for (const auto& caso : casos) {
        // A new database for each statement keeps the user at id 1 and one case from affecting the
        // next.
        BancoUsuarios t;
        criar_usuario_teste(t.b(), {});
        // Stays empty if the statement is accepted, which the assertion after the catch reports.
        std::optional<ErroDados> erro;
        try {
            // The connection lives only inside the try block, so it is gone before linha reads the
            // row again.
            auto con = t.b().conexao();
            con.preparar(caso.sql).executar();
        } catch (const ErroSql& e) {
            erro = erro_dados(e, kErrosUsuarios);
        }
        ASSERT_TRUE(erro.has_value()) << caso.sql;
        EXPECT_EQ(erro->texto(), caso.texto) << caso.sql;
        // The row keeps its values.
        EXPECT_EQ(t.linha(1).perfil, "dono") << caso.sql;
        EXPECT_TRUE(t.linha(1).ativo) << caso.sql;
    }
    // A failure that did not come from the database itself.
    EXPECT_EQ(erro_dados(ErroSql(5, "UNIQUE login", false), kErrosUsuarios).tipo(),
              ErroDados::Tipo::Consulta);
}

}  // namespace
}  // namespace quorvel::dados
