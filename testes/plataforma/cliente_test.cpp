/*
 * Checks the platform client from the request it sends to the error text a user would see. The
 * client tests run against a local fake HTTPS server: a reply is registered for a path, the client
 * posts to it, and the recorded requests or the returned result are examined. The response readers
 * are tested without a network, on replies built in memory. Failures fall into two stages: postar
 * fails when no usable HTTP reply was obtained, while a reply with an error status is a successful
 * postar that ler_resposta_plataforma then turns into an error.
 */
#include "plataforma/cliente.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testes/apoio/servidor_https_falso.hpp"

namespace quorvel::plataforma {
namespace {

using testes::RespostaFalsa;
using testes::ServidorHttpsFalso;
using Tipo = ErroPlataforma::Tipo;

// Builds a reply holding just a status and a body, enough for the readers, which are called here
// without a client.
integracoes::RespostaHttp resposta(std::uint16_t status, std::string corpo) {
    integracoes::RespostaHttp r;
    r.status = status;
    r.corpo = std::move(corpo);
    return r;
}

TEST(ClientePlataforma, PedidoLevaCaminhoCabecalhosECorpoOrdenado) {
    ServidorHttpsFalso servidor;
    servidor.responder("/functions/v1/backup-listar", RespostaFalsa::json(200, "null"));
    base::RelogioFalso relogio;
    // The address ends in two extra slashes; the target recorded below must still start with a
    // single one, so the client has to strip them before joining the path.
    ClientePlataforma cliente(relogio,
                              {servidor.endereco() + "//", "chave-secreta", servidor.caminho_ca()});

    // The keys are given out of order because nlohmann::json keeps objects sorted by key: the body
    // must go out as alfa, meio, zeta, with the accented letter as plain UTF-8 rather than
    // escaped.
    nlohmann::json corpo = {{"zeta", 1}, {"alfa", "á"}, {"meio", true}};
    auto r = cliente.postar("/functions/v1/backup-listar", corpo, "tok");
    ASSERT_TRUE(r.ok());
    auto lido = ler_resposta_plataforma(*r);
    ASSERT_TRUE(lido.ok());
    // A body of "null" is valid JSON, so it counts as a successful reply holding null, unlike an
    // empty body.
    EXPECT_TRUE(lido->is_null());

    auto pedidos = servidor.pedidos();
    ASSERT_EQ(pedidos.size(), 1u);
    const auto& p = pedidos[0];
    EXPECT_EQ(p.metodo, "POST");
    EXPECT_EQ(p.alvo, "/functions/v1/backup-listar");
    EXPECT_EQ(p.cabecalho("apikey"), "chave-secreta");
    EXPECT_EQ(p.cabecalho("authorization"), "Bearer tok");
    EXPECT_EQ(p.cabecalho("content-type"), "application/json");
    EXPECT_EQ(p.cabecalho("user-agent"), "Quorvel/1.0.0");
    EXPECT_EQ(p.corpo, R"({"alfa":"á","meio":true,"zeta":1})");

    // Without a token: no Authorization header.
    servidor.esquecer_pedidos();
    // The earlier request was forgotten just before, so the count of one below covers this call
    // alone. The query string must reach the server as part of the target.
    ASSERT_TRUE(cliente.postar("/auth/v1/token?grant_type=refresh_token", nullptr).ok());
    pedidos = servidor.pedidos();
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].alvo, "/auth/v1/token?grant_type=refresh_token");
    EXPECT_FALSE(pedidos[0].cabecalho("authorization"));
}

TEST(ClientePlataforma, SemConexaoSemHttpsENaDemonstracao) {
    base::RelogioFalso relogio;
    ServidorHttpsFalso http(ServidorHttpsFalso::Protocolo::Http);
    http.responder("/auth/v1/otp", RespostaFalsa::json(200, "{}"));
    ClientePlataforma sem_https(relogio, {http.endereco(), "k", ""});
    auto r = sem_https.postar("/auth/v1/otp", nlohmann::json::object());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro().tipo, Tipo::SemConexao);
    // Failing isn't enough: nothing may have reached the plain HTTP server, since a request sent
    // before the refusal would already have exposed its contents.
    EXPECT_TRUE(http.pedidos().empty());

    // An authority the client does not trust.
    ServidorHttpsFalso estranho;
    ClientePlataforma sem_ca(relogio, {estranho.endereco(), "k", ""});
    auto r2 = sem_ca.postar("/auth/v1/otp", nlohmann::json::object());
    ASSERT_FALSE(r2.ok());
    EXPECT_EQ(exibir_erro_plataforma(r2.erro()), kTextoSemConexao);

    // Built without service settings, the client is in demonstration mode and its requests fail.
    ClientePlataforma demonstracao(relogio);
    EXPECT_TRUE(demonstracao.demonstracao());
    EXPECT_FALSE(demonstracao.postar("/auth/v1/otp", nullptr).ok());
}

// An error status whose body passes the cap is decided by its status, whether its length is
// declared or not; a success past the cap was not read.
TEST(ClientePlataforma, CorpoDeErroGrandeDemaisDecidePeloStatus) {
    ServidorHttpsFalso servidor;
    base::RelogioFalso relogio;
    ClientePlataforma cliente(relogio, {servidor.endereco(), "k", servidor.caminho_ca()});
    // Just over 2 MiB of valid JSON whose message comes first. If the body were read despite the
    // cap, the text shown would be "não lida" instead of the standard refusal, and the checks
    // below would fail.
    const std::string enorme =
        R"({"mensagem":"não lida",")" + std::string(2 << 20, 'x') + R"(":1})";
    for (auto enquadramento :
         {RespostaFalsa::Enquadramento::Tamanho, RespostaFalsa::Enquadramento::Fechamento}) {
        for (std::uint16_t status : {400, 500}) {
            RespostaFalsa r = RespostaFalsa::json(status, enorme);
            r.enquadramento = enquadramento;
            servidor.responder("/functions/v1/f", r);
            auto resposta = cliente.postar("/functions/v1/f", nlohmann::json::object());
            ASSERT_TRUE(resposta.ok()) << status;
            auto lido = ler_resposta_plataforma(*resposta);
            ASSERT_FALSE(lido.ok());
            EXPECT_EQ(lido.erro().tipo, Tipo::Servidor);
            EXPECT_EQ(lido.erro().status, status);
            EXPECT_EQ(exibir_erro_plataforma(lido.erro()), kTextoRecusaPadrao);
        }
        // With a success status the missing body can't be made up for by the status, so postar
        // itself fails and there is no reply to read.
        RespostaFalsa ok = RespostaFalsa::json(200, enorme);
        ok.enquadramento = enquadramento;
        servidor.responder("/functions/v1/f", ok);
        auto resposta = cliente.postar("/functions/v1/f", nlohmann::json::object());
        ASSERT_FALSE(resposta.ok());
        EXPECT_EQ(resposta.erro().tipo, Tipo::SemConexao);
    }
}

TEST(LerRespostaPlataforma, MapeamentoDeErros) {
    // Messages are cut to 300 characters, not bytes. This one has 502: the cut keeps the 299
    // letters and the "ç", whose two UTF-8 bytes would be split by a cut at byte 300.
    const std::string longa = std::string(299, 'a') + "çãb" + std::string(200, 'c');
    struct Caso {
        std::uint16_t status;
        std::string corpo;
        Tipo tipo;
        std::string erro;
        std::string texto;
    };
    const std::string padrao(kTextoRecusaPadrao);
    // In the success range the body must be one whole JSON value: an empty one, or "{} x" with
    // trailing text, is an unexpected response. Other statuses, 302 included, are server errors
    // even when the body can't be read. The fields are taken separately: a numeric "erro" is
    // dropped but the message beside it is still shown, and "limite" is kept as the code while the
    // text stays the standard one.
    for (const Caso& c : {
             Caso{200, "", Tipo::RespostaInesperada, "", std::string(kTextoRespostaInesperada)},
             Caso{204, "{} x", Tipo::RespostaInesperada, "", std::string(kTextoRespostaInesperada)},
             Caso{403, R"({"mensagem":""})", Tipo::Servidor, "", padrao},
             Caso{500, "<html>erro</html>", Tipo::Servidor, "", padrao},
             Caso{404, "", Tipo::Servidor, "", padrao},
             Caso{400, R"({"erro":"limite"})", Tipo::Servidor, "limite", padrao},
             Caso{401, R"({"erro":3,"mensagem":"Sem acesso."})", Tipo::Servidor, "", "Sem acesso."},
             Caso{400, R"({"mensagem":")" + longa + R"("})", Tipo::Servidor, "",
                  std::string(299, 'a') + "ç"},
             Caso{302, "", Tipo::Servidor, "", padrao},
         }) {
        auto r = ler_resposta_plataforma(resposta(c.status, c.corpo));
        ASSERT_FALSE(r.ok()) << c.status << c.corpo;
        EXPECT_EQ(r.erro().tipo, c.tipo) << c.corpo;
        EXPECT_EQ(r.erro().erro, c.erro) << c.corpo;
        EXPECT_EQ(exibir_erro_plataforma(r.erro()), c.texto) << c.corpo;
        if (c.tipo == Tipo::Servidor) {
            EXPECT_EQ(r.erro().status, c.status);
        }
    }
    // White space after the value is allowed, unlike the trailing text refused above.
    auto ok = ler_resposta_plataforma(resposta(201, "[1]\r\n "));
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(*ok, nlohmann::json::array({1}));
    EXPECT_EQ(exibir_erro_plataforma({Tipo::CodigoInvalido, "", "", 0}), kTextoCodigoInvalido);
}

TEST(LerRespostaPlataforma, RespostaDeEntrada) {
    auto completa = ler_resposta_auth(resposta(200, R"({"access_token":"a","refresh_token":"r",
        "expires_at":1700000000,"expires_in":3600,"token_type":"bearer",
        "user":{"email":"x@y.z","phone":"5511987654321","id":"u"}})"));
    ASSERT_TRUE(completa.ok());
    EXPECT_EQ(completa->access_token, "a");
    EXPECT_EQ(completa->refresh_token, "r");
    EXPECT_EQ(completa->expires_at, 1700000000);
    EXPECT_EQ(completa->expires_in, 3600);
    ASSERT_TRUE(completa->user);
    EXPECT_EQ(completa->user->email, "x@y.z");
    EXPECT_EQ(completa->user->phone, "5511987654321");

    // An explicit null in an optional field reads the same as the field being absent.
    auto minima = ler_resposta_auth(
        resposta(200, R"({"access_token":"a","refresh_token":"r","expires_at":null,"user":null})"));
    ASSERT_TRUE(minima.ok());
    EXPECT_FALSE(minima->expires_at);
    EXPECT_FALSE(minima->user);

    // Both tokens are required strings. An optional field may be missing or null, but one of the
    // wrong type refuses the whole reply: 1.5 isn't an integer, "60" is a string. A "null" body,
    // which ler_resposta_plataforma accepts, is refused here.
    for (const char* corpo : {
             R"({"refresh_token":"r"})",
             R"({"access_token":1,"refresh_token":"r"})",
             R"({"access_token":"a","refresh_token":"r","expires_at":1.5})",
             R"({"access_token":"a","refresh_token":"r","expires_in":"60"})",
             R"({"access_token":"a","refresh_token":"r","user":[]})",
             R"({"access_token":"a","refresh_token":"r","user":{"phone":11}})",
             "null",
         }) {
        auto r = ler_resposta_auth(resposta(200, corpo));
        ASSERT_FALSE(r.ok()) << corpo;
        EXPECT_EQ(r.erro().tipo, Tipo::RespostaInesperada) << corpo;
    }
    // A server refusal passes through with its message and status, rather than becoming an
    // unexpected response for lacking tokens.
    auto recusa = ler_resposta_auth(resposta(422, R"({"mensagem":"Token vencido."})"));
    ASSERT_FALSE(recusa.ok());
    EXPECT_EQ(recusa.erro(), ErroPlataforma::servidor("", "Token vencido.", 422));
}

TEST(UrlArmazenamento, Casos) {
    const std::string base = "https://p.exemplo.com.br/";
    const std::string prefixo = "https://p.exemplo.com.br/storage/v1/object/";
    // The prefix has 43 characters, so 4053 are added to reach exactly 4096, the longest URL
    // accepted; one more is refused.
    const std::string no_limite = prefixo + std::string(4096 - prefixo.size(), 'x');
    struct Caso {
        std::string url;
        bool valida;
    };
    // The URL must begin with the base and the storage path exactly, case included, so a host that
    // merely starts with the base's name fails. Two dots in a row are refused anywhere, even
    // inside a name such as "a..b".
    for (const Caso& c : {
             Caso{prefixo + "sign/backups/a.kxbk?token=1", true},
             Caso{no_limite, true},
             Caso{no_limite + "x", false},
             Caso{prefixo + "a/../b", false},
             Caso{prefixo + "a..b", false},
             Caso{prefixo + "a@b", false},
             Caso{prefixo + "a\\b", false},
             Caso{"https://outro.exemplo.com.br/storage/v1/object/a", false},
             Caso{"https://p.exemplo.com.br.mal.com/storage/v1/object/a", false},
             Caso{"https://p.exemplo.com.br/storage/v1/objects/a", false},
             Caso{"https://p.exemplo.com.br/Storage/v1/object/a", false},
             Caso{"HTTPS://p.exemplo.com.br/storage/v1/object/a", false},
             Caso{"", false},
         }) {
        // The URL is cut in the failure message because two cases run to about 4096 characters.
        EXPECT_EQ(url_armazenamento_valida(base, c.url), c.valida) << c.url.substr(0, 80);
    }
    EXPECT_EQ(sem_barra_final("https://a//"), "https://a");
    EXPECT_EQ(sem_barra_final(""), "");
}

}  // namespace
}  // namespace quorvel::plataforma
