/*
 * Runs the login by texted code against a fake HTTPS server, covering the request for a code, its
 * confirmation and the session that results. A test sets the server's reply for a path, calls the
 * function, then reads the recorded requests, the error text or the client's session. The fixture
 * shares one clock and one database between clients, so a second client can show what survives a
 * restart.
 */
#include "plataforma/codigos.hpp"

#include <gtest/gtest.h>

#include "plataforma/sessao.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/servidor_https_falso.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::plataforma {
namespace {

using testes::RespostaFalsa;

class Codigos : public ::testing::Test {
  protected:
    // Runs after every member is built. With the clock at this second, a relative lifetime gives
    // an exact expiry to compare.
    Codigos() {
        banco_.relogio().definir_utc(
            std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)));
    }

    // Declaration order matters: xdg_ is built from this folder, and cliente_ from this clock and
    // the server's address.
    testes::BancoTemporario banco_;
    testes::VariavelTemporaria xdg_{"XDG_CONFIG_HOME",
                                    (banco_.pasta().caminho() / "config").c_str()};
    testes::ServidorHttpsFalso servidor_;
    ClientePlataforma cliente_{banco_.relogio(),
                               {servidor_.endereco(), "chave", servidor_.caminho_ca()}};
};

TEST_F(Codigos, PedidoDeCodigo) {
    servidor_.responder("/auth/v1/otp", RespostaFalsa::json(200, "{}"));
    ASSERT_TRUE(pedir_codigo_plataforma(cliente_, "+55 (11) 98765-4321", std::nullopt).ok());
    ASSERT_TRUE(pedir_codigo_plataforma(cliente_, "11987654321", "tok-captcha").ok());
    auto pedidos = servidor_.pedidos();
    ASSERT_EQ(pedidos.size(), 2u);
    // Both typed forms end as the same number: punctuation is dropped, and 11987654321 gains the
    // +55 it lacks.
    EXPECT_EQ(pedidos[0].corpo, R"({"create_user":true,"phone":"+5511987654321"})");
    // The body is compared as text, so key order counts too. Without a captcha token the whole
    // gotrue_meta_security object is left out.
    EXPECT_EQ(pedidos[1].corpo,
              R"({"create_user":true,"gotrue_meta_security":{"captcha_token":"tok-captcha"},)"
              R"("phone":"+5511987654321"})");
    EXPECT_EQ(pedidos[0].cabecalho("apikey"), "chave");
    EXPECT_FALSE(pedidos[0].cabecalho("authorization"));

    struct Caso {
        RespostaFalsa resposta;
        std::string_view texto;
    };
    // The 503 row carries a message of its own, yet the fixed text is shown. A 200 with an empty
    // body still counts as a failure.
    for (const Caso& c : {
             Caso{RespostaFalsa::json(429, "{}"), kTextoMuitosPedidos},
             Caso{RespostaFalsa::json(503, R"({"mensagem":"x"})"), kTextoCodigoNaoEnviado},
             Caso{RespostaFalsa::json(400, "{}"), kTextoCodigoNaoEnviado},
             Caso{RespostaFalsa::json(200, ""), kTextoRespostaInesperada},
             Caso{RespostaFalsa::json(302, "{}"), kTextoRecusaPadrao},
         }) {
        servidor_.responder("/auth/v1/otp", c.resposta);
        auto r = pedir_codigo_plataforma(cliente_, "11987654321", std::nullopt);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.erro(), c.texto);
    }
    // Cleared so that the empty list below proves the landline number was refused before anything
    // was sent.
    servidor_.esquecer_pedidos();
    EXPECT_EQ(pedir_codigo_plataforma(cliente_, "1133334444", std::nullopt).erro(),
              kTextoCelularInvalido);
    EXPECT_TRUE(servidor_.pedidos().empty());
    base::RelogioFalso relogio;
    ClientePlataforma demonstracao(relogio);
    EXPECT_EQ(pedir_codigo_plataforma(demonstracao, "11987654321", std::nullopt).erro(),
              kTextoDemonstracaoSemConta);
}

TEST_F(Codigos, VerificacaoGuardaASessao) {
    servidor_.responder(
        "/auth/v1/verify",
        RespostaFalsa::json(200, R"({"access_token":"a","refresh_token":"r","expires_in":120,
                                     "user":{"phone":"5521999998888","email":"s@x.br"}})"));
    ASSERT_TRUE(
        confirmar_codigo_plataforma(cliente_, banco_.banco(), "(11) 98765-4321", "123 456").ok());
    auto pedidos = servidor_.pedidos();
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].corpo, R"({"phone":"+5511987654321","token":"123456","type":"sms"})");
    // The session's mobile is the platform's, not the typed one.
    EXPECT_EQ(celular_da_conta(cliente_), "+5521999998888");
    // Expiry is the clock plus expires_in: 1,800,000,000 + 120. The account label is the formatted
    // mobile, although the reply also has an email.
    EXPECT_EQ(cliente_.sessao(),
              (Sessao{"a", "r", 1'800'000'120, "(21) 99999-8888", "+5521999998888"}));
    // Plays the part of a restart: this client gets its session only from the database, through
    // preparar_conta.
    ClientePlataforma reiniciado(banco_.relogio(), {servidor_.endereco(), "chave", ""});
    ASSERT_TRUE(preparar_conta(reiniciado, banco_.compartilhado()).ok());
    EXPECT_EQ(reiniciado.sessao(), cliente_.sessao());

    // Without a valid phone in the reply there is no mobile although the code was confirmed.
    servidor_.responder("/auth/v1/verify",
                        RespostaFalsa::json(200, R"({"access_token":"b","refresh_token":"r"})"));
    ASSERT_TRUE(
        confirmar_codigo_plataforma(cliente_, banco_.banco(), "11987654321", "123456").ok());
    // The mobile of the session confirmed earlier in this test isn't carried over to the new one.
    EXPECT_FALSE(celular_da_conta(cliente_));
}

TEST_F(Codigos, CodigoErrado) {
    servidor_.esquecer_pedidos();
    // Five, seven and no digits: a code of the wrong length fails locally, and the missing status
    // tells that apart from a refusal by the platform.
    for (const char* codigo : {"12345", "1234567", ""}) {
        auto r = verificar_codigo_plataforma(cliente_, "+5511987654321", codigo);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.erro().erro.tipo, ErroPlataforma::Tipo::CodigoInvalido);
        EXPECT_FALSE(r.erro().status);
    }
    EXPECT_TRUE(servidor_.pedidos().empty());

    // These refusals share one text, so the caller needs the kept status to tell them apart.
    for (std::uint16_t status : {400, 403, 429}) {
        servidor_.responder("/auth/v1/verify", RespostaFalsa::json(status, "{}"));
        auto r = verificar_codigo_plataforma(cliente_, "+5511987654321", "123456");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(exibir_erro_plataforma(r.erro().erro), kTextoCodigoInvalido);
        EXPECT_EQ(r.erro().status, status);
    }
    servidor_.responder("/auth/v1/verify",
                        RespostaFalsa::json(500, R"({"mensagem":"Manutenção."})"));
    // Here the platform's own message reaches the user, and the failed confirmation leaves no
    // session behind.
    EXPECT_EQ(confirmar_codigo_plataforma(cliente_, banco_.banco(), "11987654321", "123456").erro(),
              "Manutenção.");
    EXPECT_FALSE(cliente_.sessao());
}

}  // namespace
}  // namespace quorvel::plataforma
