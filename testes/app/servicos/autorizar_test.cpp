/*
 * Exercises the guard that commands pass before acting: it takes the application state and a
 * permission and gives either the logged-in user or a sentence to show. The tests log a user in,
 * then move the fake clock, change the computer's network role or poison a lock, and look at which
 * refusal comes back. Session time and use are shared state, so the order of calls matters: a
 * success renews the idle time, a refusal does not, and an expired session is gone by the next
 * call.
 */
#include "app/servicos/autorizar.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "testes/apoio/estado_teste.hpp"

namespace quorvel::app {
namespace {

using dominio::Perfil;
using dominio::Permissao;
using std::chrono::seconds;
using testes::EstadoTeste;

// nullopt means no idle limit. The value is written through the lock, which is released at the end
// of the statement.
void definir_tempo(EstadoTeste& t, std::optional<seconds> tempo) {
    **t->tempo_sessao.travar() = tempo;
}

TEST(Guarda, SemSessaoPedeEntrada) {
    EstadoTeste t;
    auto r = exigir_permissao(t.estado(), Permissao::ver_clientes);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro(), "Entre com seu usuário e senha.");
}

TEST(Guarda, TempoOcioso) {
    struct Caso {
        std::optional<seconds> tempo;
        seconds espera;
        bool passa;
    };
    // With a 60 s limit, 59 and 60 s of idleness pass and 61 s does not. Without a limit even ten
    // days pass.
    const Caso casos[] = {
        {seconds(60), seconds(59), true},
        {seconds(60), seconds(60), true},  // equal still passes
        {seconds(60), seconds(61), false},
        {std::nullopt, seconds(86400 * 10), true},
        {seconds(28800), seconds(28800), true},
    };
    for (const auto& c : casos) {
        EstadoTeste t;
        t.entrar(Perfil::gerente);
        definir_tempo(t, c.tempo);
        t.relogio().avancar(c.espera);
        auto r = exigir_permissao(t.estado(), Permissao::ver_clientes);
        EXPECT_EQ(r.ok(), c.passa) << c.espera.count();
        if (!c.passa) {
            EXPECT_EQ(r.erro(), "Sua sessão expirou. Entre de novo.");
            // The expiry sentence comes once: the refusal also ends the session, so the next call
            // is answered as if nobody had logged in.
            auto depois = exigir_permissao(t.estado(), Permissao::ver_clientes);
            EXPECT_EQ(depois.erro(), "Entre com seu usuário e senha.");
        }
    }
}

TEST(Guarda, SoOSucessoRenovaOUso) {
    EstadoTeste t;
    t.entrar(Perfil::operador);
    definir_tempo(t, seconds(60));
    // Refusals every 40 s don't keep the session alive.
    t.relogio().avancar(seconds(40));
    EXPECT_EQ(exigir_permissao(t.estado(), Permissao::gerenciar_usuarios).erro(),
              "Seu usuário não tem permissão para esta ação.");
    // 40 + 40 = 80 s since the login, over the 60 s limit, because the refusal at 40 s did not
    // count as use.
    t.relogio().avancar(seconds(40));
    EXPECT_EQ(exigir_permissao(t.estado(), Permissao::ver_clientes).erro(),
              "Sua sessão expirou. Entre de novo.");

    // A success does.
    t.entrar(Perfil::operador);
    t.relogio().avancar(seconds(40));
    EXPECT_TRUE(exigir_permissao(t.estado(), Permissao::ver_clientes).ok());
    // 80 s since the login again, but 40 s since the last success, so the session is still good.
    t.relogio().avancar(seconds(40));
    EXPECT_TRUE(exigir_permissao(t.estado(), Permissao::ver_clientes).ok());
}

TEST(Guarda, DevolveUmaCopiaDoUsuario) {
    EstadoTeste t;
    t.entrar(Perfil::fiscal, "bia", "Beatriz");
    auto r = exigir_escrita(t.estado(), Permissao::ver_notas);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->login, "bia");
    EXPECT_EQ(r->nome, "Beatriz");
    EXPECT_EQ(r->perfil, Perfil::fiscal);
    // The user was created without a list of their own, so the permissions are those resolved from
    // the profile.
    EXPECT_EQ(r->permissoes, dominio::resolver_permissoes(Perfil::fiscal, std::nullopt));
}

TEST(Guarda, ConjuntoDaEstacao) {
    int recusadas = 0;
    for (auto p : dominio::kOrdemPermissoes) {
        EstadoTeste t;
        // The owner holds the permissions tried here, so a refusal in this loop comes from the
        // computer's role and not from the user.
        t.entrar(Perfil::dono);
        t.definir_papel(PapelRede::caixa);
        auto r = exigir_permissao(t.estado(), p);
        if (reservada_ao_servidor(p)) {
            ++recusadas;
            EXPECT_EQ(r.erro(),
                      "Este computador é uma estação da rede: faça isso no servidor do escritório "
                      "(os dados ficam lá).");
        } else {
            EXPECT_TRUE(r.ok()) << dominio::nome_da_permissao(p);
        }
    }
    // The loop takes its expectation from reservada_ao_servidor itself, so this fixed number is
    // what notices a permission joining or leaving the reserved set.
    EXPECT_EQ(recusadas, 15);

    // Without the permission, the permission sentence comes first.
    EstadoTeste t;
    // An explicit list replaces the profile's set: this user can view clients and nothing else.
    t.entrar(Perfil::operador, "op", "Op", dominio::ListaPermissoes{Permissao::ver_clientes});
    t.definir_papel(PapelRede::caixa);
    EXPECT_EQ(exigir_permissao(t.estado(), Permissao::cadastrar_clientes).erro(),
              "Seu usuário não tem permissão para esta ação.");
    EXPECT_TRUE(exigir_permissao(t.estado(), Permissao::ver_clientes).ok());
}

TEST(Guarda, RedeInutilizavelContaComoEstacao) {
    EstadoTeste t;
    t.entrar(Perfil::dono);
    // When the network role cannot be read the guard takes the stricter reading: registering
    // clients is refused, viewing them still works.
    t->estado_rede->envenenar();
    EXPECT_FALSE(exigir_escrita(t.estado(), Permissao::cadastrar_clientes).ok());
    EXPECT_TRUE(exigir_permissao(t.estado(), Permissao::ver_clientes).ok());
}

// If either the session or its time limit cannot be read, the guard refuses instead of going on
// without it.
TEST(Guarda, PartesDaSessaoInutilizaveis) {
    {
        EstadoTeste t;
        t.entrar(Perfil::dono);
        t->sessao_gerencia.envenenar();
        EXPECT_EQ(exigir_permissao(t.estado(), Permissao::ver_clientes).erro(),
                  "A sessão ficou indisponível. Entre de novo.");
    }
    {
        EstadoTeste t;
        t.entrar(Perfil::dono);
        t->tempo_sessao.envenenar();
        EXPECT_EQ(exigir_permissao(t.estado(), Permissao::ver_clientes).erro(),
                  "A sessão ficou indisponível. Entre de novo.");
    }
}

TEST(Guarda, SoSocio) {
    EXPECT_TRUE(exigir_socio(Perfil::dono).ok());
    for (auto p : {Perfil::gerente, Perfil::fiscal, Perfil::operador})
        EXPECT_EQ(exigir_socio(p).erro(), "Só o sócio pode fazer isso.");
}

}  // namespace
}  // namespace quorvel::app
