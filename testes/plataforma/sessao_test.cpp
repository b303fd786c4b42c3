/*
 * Follows a platform session through its life: built from an auth reply, turned into JSON and
 * back, stored, loaded by a new client, and renewed when a call finds it close to expiry. Most
 * fixture tests put a session in place, call the function eco, then check which requests reached
 * the fake server and with which bearer token. gravar_sessao reaches both the client and the
 * database, while trocar_sessao changes the client alone, and some tests depend on that
 * difference. A further client from novo_cliente over the same database shows what was really
 * stored.
 */
#include "plataforma/sessao.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>
#include <thread>

#include "dados/chave_valor.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/servidor_https_falso.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::plataforma {
namespace {

using testes::RespostaFalsa;
// The fixture sets its clock to this second, so expiries written as an offset from it are exact
// distances from now.
constexpr std::int64_t kAgora = 1'800'000'000;
constexpr const char* kRenovar = "/auth/v1/token";

// The refresh token is derived from the access token: "novo" comes with "r-novo". `user` is pasted
// in raw before the closing brace, so a non-empty value must begin with a comma.
std::string resposta_auth(const std::string& access, std::int64_t expires_at,
                          const std::string& user = "") {
    return R"({"access_token":")" + access + R"(","refresh_token":"r-)" + access +
           R"(","expires_at":)" + std::to_string(expires_at) + user + "}";
}

TEST(SessaoDaResposta, Casos) {
    const Sessao anterior{"a0", "r0", 1, "(11) 98765-4321", "+5511987654321"};
    auto auth = [](std::optional<std::int64_t> at, std::optional<std::int64_t> in,
                   std::optional<RespostaAuth::Usuario> user) {
        return RespostaAuth{"a", "r", at, in, std::move(user)};
    };
    struct Caso {
        RespostaAuth resposta;
        std::optional<Sessao> anterior;
        Sessao esperada;
    };
    // An absolute expiry wins over a relative one (5, not now + 10), and with neither the session
    // lasts 3600 seconds. The label is the formatted mobile if the reply has a valid one. A reply
    // without a phone keeps the previous label and mobile, even when it brings an email; with no
    // previous session, the email or an empty label is used.
    for (const Caso& c : {
             Caso{auth(5, 10, RespostaAuth::Usuario{"e@x.br", "5521999998888"}),
                  std::nullopt,
                  {"a", "r", 5, "(21) 99999-8888", "+5521999998888"}},
             Caso{auth(std::nullopt, 10, std::nullopt),
                  std::nullopt,
                  {"a", "r", kAgora + 10, "", std::nullopt}},
             Caso{auth(std::nullopt, std::nullopt, std::nullopt),
                  anterior,
                  {"a", "r", kAgora + 3600, "(11) 98765-4321", "+5511987654321"}},
             Caso{auth(1, std::nullopt, RespostaAuth::Usuario{"e@x.br", "1133334444"}),
                  std::nullopt,
                  {"a", "r", 1, "e@x.br", std::nullopt}},
             Caso{auth(1, std::nullopt, RespostaAuth::Usuario{std::nullopt, "123"}),
                  std::nullopt,
                  {"a", "r", 1, "", std::nullopt}},
             Caso{auth(1, std::nullopt, RespostaAuth::Usuario{"e@x.br", std::nullopt}),
                  anterior,
                  {"a", "r", 1, "(11) 98765-4321", "+5511987654321"}},
         }) {
        EXPECT_EQ(sessao_da_resposta(c.resposta, c.anterior, kAgora), c.esperada)
            << c.esperada.conta;
    }
    const Sessao s{"a", "r", -3, "c", std::nullopt};
    EXPECT_EQ(serializar_sessao(s),
              R"({"access":"a","refresh":"r","expira_em":-3,"conta":"c","celular":null})");
    EXPECT_EQ(ler_sessao(serializar_sessao(s)), s);
    EXPECT_EQ(ler_sessao(serializar_sessao(anterior)), anterior);
    // A fractional expiry makes the whole text unreadable; it isn't rounded to 1.
    EXPECT_FALSE(ler_sessao(R"({"access":"a","refresh":"r","expira_em":1.5,"conta":"c",
                                "celular":null})"));
}

class SessaoPlataforma : public ::testing::Test {
  protected:
    SessaoPlataforma() {
        banco_.relogio().definir_utc(
            std::chrono::system_clock::time_point(std::chrono::seconds(kAgora)));
        servidor_.responder("/functions/v1/eco", RespostaFalsa::json(200, R"({"ok":true})"));
        cliente_ = novo_cliente();
    }

    // Each call prepares a separate client over the same database, as a new start of the program
    // would. The check is an EXPECT because ASSERT can't be used in a function that returns a
    // value.
    std::unique_ptr<ClientePlataforma> novo_cliente() {
        // The slash added to the address checks that joining it to a path still gives
        // /functions/v1/eco, the path the tests filter by.
        auto c = std::make_unique<ClientePlataforma>(
            banco_.relogio(),
            ConfiguracaoPlataforma{servidor_.endereco() + "/", "chave", servidor_.caminho_ca()});
        EXPECT_TRUE(preparar_conta(*c, banco_.compartilhado()).ok());
        return c;
    }

    // Compares the path without its query, so kRenovar also finds requests whose full target ends
    // in ?grant_type=refresh_token.
    std::vector<testes::PedidoRecebido> pedidos_em(const std::string& caminho) {
        std::vector<testes::PedidoRecebido> r;
        for (auto& p : servidor_.pedidos())
            if (p.caminho == caminho) r.push_back(p);
        return r;
    }

    // Members below are built from this one, so it must stay first. cliente_ is filled in the
    // constructor's body, once the clock is set.
    testes::BancoTemporario banco_;
    // The vault's key goes to a folder of the test.
    testes::VariavelTemporaria xdg_{"XDG_CONFIG_HOME",
                                    (banco_.pasta().caminho() / "config").c_str()};
    testes::ServidorHttpsFalso servidor_;
    std::unique_ptr<ClientePlataforma> cliente_;
};

TEST_F(SessaoPlataforma, SemSessaoNadaSai) {
    EXPECT_FALSE(celular_da_conta(*cliente_));
    auto r = chamar_funcao_plataforma(*cliente_, "eco", nlohmann::json::object());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro(), kTextoSemSessao);
    EXPECT_EQ(dispositivo_plataforma(*cliente_).erro(), kTextoSemSessao);
    EXPECT_TRUE(servidor_.pedidos().empty());

    base::RelogioFalso relogio;
    ClientePlataforma demonstracao(relogio);
    EXPECT_EQ(chamar_funcao_plataforma(demonstracao, "eco", {}).erro(), kTextoDemonstracaoSemConta);
    EXPECT_EQ(dispositivo_plataforma(demonstracao).erro(), kTextoDemonstracaoSemConta);
}

TEST_F(SessaoPlataforma, RenovaSoDentroDaMargem) {
    // The margin is 60 seconds, ends included: an expiry 61 seconds away still uses the old token,
    // one 60 seconds away renews first.
    struct Caso {
        std::int64_t expira_em;
        bool renova;
    };
    // The ends of the 64-bit range: a stored expiry far in the past is renewed, never read as
    // far in the future through an overflow.
    for (const Caso& c :
         {Caso{kAgora + 61, false}, Caso{kAgora + 60, true}, Caso{kAgora - 3600, true},
          Caso{std::numeric_limits<std::int64_t>::min(), true},
          Caso{std::numeric_limits<std::int64_t>::max(), false}}) {
        // The server keeps requests from earlier rows, so without this the counts below would add
        // up across the table.
        servidor_.esquecer_pedidos();
        servidor_.responder(kRenovar,
                            RespostaFalsa::json(200, resposta_auth("novo", kAgora + 900)));
        const Sessao velha{"velho", "r-velho", c.expira_em, "(11) 98765-4321", "+5511987654321"};
        ASSERT_TRUE(gravar_sessao(*cliente_, banco_.banco(), velha).ok());

        auto r = chamar_funcao_plataforma(*cliente_, "eco", {{"x", 1}});
        ASSERT_TRUE(r.ok()) << r.erro();
        EXPECT_EQ(*r, (nlohmann::json{{"ok", true}}));
        const auto renovacoes = pedidos_em(kRenovar);
        const auto chamadas = pedidos_em("/functions/v1/eco");
        ASSERT_EQ(chamadas.size(), 1u);
        if (c.renova) {
            ASSERT_EQ(renovacoes.size(), 1u) << c.expira_em;
            EXPECT_EQ(renovacoes[0].alvo, "/auth/v1/token?grant_type=refresh_token");
            EXPECT_EQ(renovacoes[0].corpo, R"({"refresh_token":"r-velho"})");
            EXPECT_EQ(renovacoes[0].cabecalho("apikey"), "chave");
            EXPECT_FALSE(renovacoes[0].cabecalho("authorization"));
            // The call that set off the renewal already goes out with the new token.
            EXPECT_EQ(chamadas[0].cabecalho("authorization"), "Bearer novo");
            // Kept the mobile of the previous session; stored for the next start.
            const Sessao esperada{"novo", "r-novo", kAgora + 900, "(11) 98765-4321",
                                  "+5511987654321"};
            EXPECT_EQ(cliente_->sessao(), esperada);
            EXPECT_EQ(novo_cliente()->sessao(), esperada);
        } else {
            EXPECT_TRUE(renovacoes.empty());
            EXPECT_EQ(chamadas[0].cabecalho("authorization"), "Bearer velho");
            EXPECT_EQ(chamadas[0].corpo, R"({"x":1})");
        }
    }
}

// A token that would split into two headers is never sent: the call answers as without a
// connection and nothing reaches the platform.
TEST_F(SessaoPlataforma, TokenComQuebraDeLinhaNaoSai) {
    // The expiry lies 900 seconds ahead, outside the margin, so no renewal replaces this token
    // before the call tries to use it.
    const Sessao injetada{"a1\r\nX-Injetado: sim", "r", kAgora + 900, "", std::nullopt};
    ASSERT_TRUE(gravar_sessao(*cliente_, banco_.banco(), injetada).ok());
    auto r = chamar_funcao_plataforma(*cliente_, "eco", {{"x", 1}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro(), kTextoSemConexao);
    EXPECT_TRUE(servidor_.pedidos().empty());
}

TEST_F(SessaoPlataforma, RenovacaoRecusadaDeixaSessaoComoEstava) {
    // Expires exactly now, so every call below has to try a renewal first.
    const Sessao velha{"velho", "r-velho", kAgora, "", std::nullopt};
    struct Caso {
        RespostaFalsa resposta;
        std::string texto;
    };
    // A 401 asks the user to sign in again whatever its message says, while a 500 shows the
    // platform's message. A body that isn't JSON falls back to the standard refusal, and a 200
    // without tokens is an unexpected reply.
    for (const Caso& c : {
             Caso{RespostaFalsa::json(401, R"({"mensagem":"x"})"), std::string(kTextoEntreDeNovo)},
             Caso{RespostaFalsa::json(500, R"({"mensagem":"Fora do ar."})"), "Fora do ar."},
             Caso{RespostaFalsa::json(503, "<html>"), std::string(kTextoRecusaPadrao)},
             Caso{RespostaFalsa::json(200, "{}"), std::string(kTextoRespostaInesperada)},
         }) {
        ASSERT_TRUE(gravar_sessao(*cliente_, banco_.banco(), velha).ok());
        servidor_.responder(kRenovar, c.resposta);
        auto r = chamar_funcao_plataforma(*cliente_, "eco", nlohmann::json::object());
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.erro(), c.texto);
        // Even after a 401 the old session stays, both in the client and, as the next line shows,
        // in the database.
        EXPECT_EQ(cliente_->sessao(), velha);
        EXPECT_EQ(novo_cliente()->sessao(), velha);
    }
    // No network: a platform that is gone.
    ClientePlataforma longe(banco_.relogio(), {"https://127.0.0.1:1", "k", ""});
    // Set in memory only: this client was never prepared with a database.
    longe.trocar_sessao(velha);
    EXPECT_EQ(chamar_funcao_plataforma(longe, "eco", {}).erro(), kTextoSemConexao);
    EXPECT_EQ(longe.sessao(), velha);
}

TEST_F(SessaoPlataforma, RenovacaoIgualNaoGrava) {
    // Thirty seconds left is inside the margin, so a renewal does run, but its reply holds these
    // same tokens and expiry.
    const Sessao igual{"a", "r-a", kAgora + 30, "", std::nullopt};
    servidor_.responder(kRenovar, RespostaFalsa::json(200, resposta_auth("a", kAgora + 30)));
    // Leaves the database without a session, so an entry found below could only have been written
    // by the renewal.
    cliente_->trocar_sessao(igual);
    ASSERT_TRUE(chamar_funcao_plataforma(*cliente_, "eco", {}).ok());
    EXPECT_EQ(pedidos_em(kRenovar).size(), 1u);
    auto guardada = dados::ler_chave_valor(banco_.banco(), kChaveSessao);
    ASSERT_TRUE(guardada.ok());
    EXPECT_FALSE(*guardada);
}

TEST_F(SessaoPlataforma, UmaRenovacaoParaChamadasAoMesmoTempo) {
    auto resposta = RespostaFalsa::json(200, resposta_auth("novo", kAgora + 900));
    // Holds the renewal open long enough for the other threads to arrive while it is still
    // running.
    resposta.atraso = std::chrono::milliseconds(200);
    servidor_.responder(kRenovar, resposta);
    ASSERT_TRUE(
        gravar_sessao(*cliente_, banco_.banco(), {"velho", "r", kAgora, "", std::nullopt}).ok());
    std::vector<std::thread> tarefas;
    // Starts as failures, so a thread that never stored its result fails the test. Each thread
    // writes only its own slot and the vector doesn't grow, so no lock is needed.
    std::vector<Resultado<nlohmann::json>> resultados(4, falha("não rodou"));
    for (std::size_t i = 0; i < resultados.size(); ++i)
        tarefas.emplace_back([&, i] {
            resultados[i] = chamar_funcao_plataforma(*cliente_, "eco", nlohmann::json::object());
        });
    for (auto& t : tarefas)
        t.join();
    for (auto& r : resultados)
        EXPECT_TRUE(r.ok());
    // The threads that waited must look at the session again and use the new token; renewing again
    // on their own would raise this count.
    EXPECT_EQ(pedidos_em(kRenovar).size(), 1u);
    for (auto& p : pedidos_em("/functions/v1/eco"))
        EXPECT_EQ(p.cabecalho("authorization"), "Bearer novo");
}

TEST_F(SessaoPlataforma, DispositivoFicaEntreInicios) {
    const std::string id = cliente_->dispositivo();
    // The length of a UUID in text form, whose version digit is at index 14.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '7');
    EXPECT_EQ(novo_cliente()->dispositivo(), id);

    // dispositivo_plataforma answers only when there is a session, although the identifier itself
    // exists without one.
    ASSERT_TRUE(
        gravar_sessao(*cliente_, banco_.banco(), {"a", "r", kAgora + 3600, "", std::nullopt}).ok());
    auto dispositivo = dispositivo_plataforma(*cliente_);
    ASSERT_TRUE(dispositivo.ok());
    EXPECT_EQ(*dispositivo, id);

    // A stored session the vault does not open counts as none.
    const std::uint8_t lixo[] = {1, 2, 3};
    ASSERT_TRUE(dados::gravar_chave_valor(banco_.banco(), kChaveSessao, lixo).ok());
    // Preparing the client still succeeds over the unreadable entry, and the device identifier is
    // unaffected by it.
    auto outro = novo_cliente();
    EXPECT_FALSE(outro->sessao());
    EXPECT_EQ(outro->dispositivo(), id);
}

}  // namespace
}  // namespace quorvel::plataforma
