// The partner's password recovery called directly against a fake platform: who may recover here,
// the code request behind the human check, the checks that come before a code counts, the
// wrong-code counter from its first refusal to the lock and back, the platform failures that
// don't count, and a recovery that sets the password and ends this computer's session.
#include "app/comandos/recuperacao.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dados/usuarios.hpp"
#include "dominio/senha.hpp"
#include "testes/apoio/captcha_teste.hpp"
#include "testes/apoio/plataforma_teste.hpp"
#include "testes/apoio/usuarios_teste.hpp"

namespace quorvel::app {
namespace {

using namespace std::chrono_literals;
using dominio::Perfil;
using nlohmann::json;
using testes::RespostaFalsa;

constexpr const char* kCodigoErrado = "Código errado ou vencido. Peça um código novo.";
constexpr const char* kTravado =
    "Muitos códigos errados. Aguarde 15 minutos e peça um código novo.";
constexpr const char* kSuporte = "Fale com o suporte da Telmaris pelo WhatsApp (11) 94002-8922.";

TEST(RecuperacaoTextos, ContadorMascaraETrava) {
    struct Caso {
        const char* texto;
        std::optional<ErrosRecuperacao> lido;
    };
    // The text is the count, a semicolon and the first refusal's Unix time. Each number may carry
    // one plus sign, but a space, a minus sign, an empty part or a third part makes the whole text
    // unreadable, which gives nullopt. 4294967296 is 2^32, one more than fits in 32 unsigned bits.
    const Caso casos[] = {
        {"3;1700000000", ErrosRecuperacao{3, 1700000000}},
        {"+3;+17", ErrosRecuperacao{3, 17}},
        {"", std::nullopt},
        {"3;", std::nullopt},
        {";1", std::nullopt},
        {"3;1;2", std::nullopt},
        {" 3;1", std::nullopt},
        {"-1;5", std::nullopt},
        {"++1;5", std::nullopt},
        {"4294967296;1", std::nullopt},
        {"a;1", std::nullopt},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(ler_texto_erros_recuperacao(c.texto), c.lido) << c.texto;
    EXPECT_EQ(texto_erros_recuperacao({4, 99}), "4;99");

    // The mask keeps the area code, the leading 9 and the last four digits. It takes 11 digits,
    // with or without 55 in front; the 10-digit numbers below, alone or after 55, come out fully
    // starred.
    EXPECT_EQ(mascarar_celular("+5511987654321"), "(11) 9****-4321");
    EXPECT_EQ(mascarar_celular("(11) 98765-4321"), "(11) 9****-4321");
    EXPECT_EQ(mascarar_celular("1198765432"), "(**) *****-****");
    EXPECT_EQ(mascarar_celular("551198765432"), "(**) *****-****");

    // The lock lasts 899 seconds from the first counted code, and a first time in the future
    // counts as just now.
    EXPECT_TRUE(recuperacao_travada(ErrosRecuperacao{5, 1000}, 1899));
    EXPECT_FALSE(recuperacao_travada(ErrosRecuperacao{5, 1000}, 1900));
    EXPECT_FALSE(recuperacao_travada(ErrosRecuperacao{4, 1000}, 1000));
    // A count above five locks as well, and a first time 4000 seconds ahead keeps the lock, so a
    // clock set back doesn't lift it.
    EXPECT_TRUE(recuperacao_travada(ErrosRecuperacao{7, 5000}, 1000));
    EXPECT_FALSE(recuperacao_travada(std::nullopt, 1000));
}

// Each test starts with a saved account session, a code request that succeeds, a code check that
// refuses and nobody logged in. There are no partners until criar_socios runs, because the first
// test needs a computer without them.
class ComandosRecuperacao : public testes::PlataformaTeste {
  protected:
    ComandosRecuperacao() {
        // The account's session with its confirmed mobile.
        EXPECT_TRUE(plataforma::gravar_sessao(
                        *t->plataforma, t.banco(),
                        {"tok", "ref", base::agora_unix(t.relogio()) + 3600, "", "+5511987654321"})
                        .ok());
        servidor.responder("/auth/v1/otp", RespostaFalsa::json(200, "{}"));
        // A refusal is the default answer, so confirmar() with no arguments is one counted error;
        // tests that need another outcome replace it through verificar_com.
        verificar_com(400, R"({"error":"otp_expired"})");
        t.sair();
    }
    // Ana and Duda are active partners. Bia is active but a manager and Caio is a partner but
    // inactive, so each of these two fails just one of the conditions for recovery.
    void criar_socios() {
        ana = testes::criar_usuario_teste(t.banco(), {});
        testes::criar_usuario_teste(
            t.banco(), {"bia", "senha-bia", Perfil::gerente, "Bia Lima", std::nullopt, true});
        testes::criar_usuario_teste(
            t.banco(), {"caio", "senha-caio", Perfil::dono, "Caio Dias", std::nullopt, false});
        testes::criar_usuario_teste(
            t.banco(), {"duda", "senha-duda", Perfil::dono, "Duda Reis", std::nullopt, true});
    }
    void verificar_com(std::uint16_t status, const std::string& corpo) {
        servidor.responder("/auth/v1/verify", RespostaFalsa::json(status, corpo));
    }
    // The defaults pass the checks that come before the code, so a test changes only what it is
    // about. A success comes back as the text "(sucesso) null", which lets one string comparison
    // cover both outcomes.
    std::string confirmar(const std::string& codigo = "123456", const std::string& login = "ana",
                          const std::string& senha = "senha-nova") {
        return erro(senha_recuperar_confirmar,
                    json{{"codigo", codigo}, {"login", login}, {"senha", senha}}.dump());
    }
    std::optional<ErrosRecuperacao> contador() { return ler_erros_recuperacao(t.banco()); }
    std::uint64_t agora() { return static_cast<std::uint64_t>(base::agora_unix(t.relogio())); }
    std::size_t verificacoes() { return pedidos_em("/auth/v1/verify").size(); }

    std::int64_t ana = 0;
};

TEST_F(ComandosRecuperacao, SituacaoConformeOComputador) {
    const json sem_socio = ok(senha_recuperar_situacao);
    EXPECT_EQ(
        sem_socio.dump(),
        json({{"celular", nullptr},
              {"disponivel", false},
              {"donos", json::array()},
              {"motivo", std::string("Não há usuário com perfil de sócio ativo. ") + kSuporte}})
            .dump());

    criar_socios();
    EXPECT_EQ(
        ok(senha_recuperar_situacao).dump(),
        R"({"disponivel":true,"motivo":null,"celular":"(11) 9****-4321","donos":[{"login":"ana","nome":"Ana Souza"},{"login":"duda","nome":"Duda Reis"}]})");

    const std::string sem_celular =
        std::string("Este computador ainda não tem uma conta KX com celular comprovado. ") +
        kSuporte;
    const std::string estacao =
        "Este computador é uma estação da rede. Recupere a senha no computador principal (o "
        "servidor).";
    const std::string demonstracao = "Na demonstração não há recuperação de senha.";
    struct Caso {
        std::function<void()> preparar;
        std::string motivo;
    };
    // The changes pile up, since no case is undone: the second runs with the session still gone,
    // and the third with the session gone and the station role set. The expected reasons therefore
    // also fix the precedence, demonstration before station before missing mobile, and in another
    // order the cases would fail.
    const Caso casos[] = {
        {[&] { t->plataforma->trocar_sessao(std::nullopt); }, sem_celular},
        {[&] { t.definir_papel(PapelRede::caixa); }, estacao},
        {[&] { t->demonstracao = true; }, demonstracao},
    };
    for (const Caso& c : casos) {
        c.preparar();
        const json r = ok(senha_recuperar_situacao);
        EXPECT_EQ(r["disponivel"], false) << c.motivo;
        EXPECT_EQ(r["motivo"], c.motivo);
        EXPECT_TRUE(r["celular"].is_null() && r["donos"].empty()) << c.motivo;
        EXPECT_EQ(erro(senha_recuperar_pedir), c.motivo);
        EXPECT_EQ(confirmar(), c.motivo);
    }
    EXPECT_TRUE(servidor.pedidos().empty());
}

TEST_F(ComandosRecuperacao, PedidoPassaPelaConfirmacaoHumana) {
    criar_socios();
    testes::CaptchaResolvido captcha(aplicacao.shell, aplicacao.app.servicos);
    EXPECT_EQ(ok(senha_recuperar_pedir), "(11) 9****-4321");
    const auto otp = pedidos_em("/auth/v1/otp");
    ASSERT_EQ(otp.size(), 1u);
    // The platform gets the full number, while the reply and the audit entry carry only the mask.
    EXPECT_EQ(corpo(otp[0])["phone"], "+5511987654321");
    EXPECT_EQ(corpo(otp[0])["gotrue_meta_security"]["captcha_token"], "tok-humano");
    EXPECT_EQ(auditoria().back(), R"(senha_dono_codigo_pedido {"celular":"(11) 9****-4321"})");
    EXPECT_EQ(texto("SELECT usuario FROM auditoria ORDER BY id DESC LIMIT 1"), "sem-login");

    // A locked counter stops the request before the window.
    ASSERT_TRUE(gravar_erros_recuperacao(t.banco(), ErrosRecuperacao{5, agora()}).ok());
    EXPECT_EQ(erro(senha_recuperar_pedir), kTravado);
    EXPECT_EQ(pedidos_em("/auth/v1/otp").size(), 1u);
}

TEST_F(ComandosRecuperacao, ConferenciasAntesDoCodigoNaoContam) {
    criar_socios();
    const std::string curta = "A senha de dono precisa ter de 6 a 64 caracteres.";
    // Becomes 65 characters, one past the limit of 64, and 130 bytes in UTF-8, so it is too long
    // by either measure.
    std::string longa;
    for (int i = 0; i < 65; ++i)
        longa += "é";
    struct Caso {
        std::string codigo, login, senha, esperado;
    };
    // Every case has one wrong field and two valid ones, so the message can only come from the
    // check of that field. A manager, an inactive partner and an unknown login get the same
    // answer.
    const Caso casos[] = {
        {"12345", "ana", "senha-nova", "Digite os 6 números do código que chegou no WhatsApp."},
        {"1234567", "ana", "senha-nova", "Digite os 6 números do código que chegou no WhatsApp."},
        {"123456", "bia", "senha-nova", "Escolha o usuário do sócio na lista."},
        {"123456", "caio", "senha-nova", "Escolha o usuário do sócio na lista."},
        {"123456", "zeca", "senha-nova", "Escolha o usuário do sócio na lista."},
        {"123456", "ana", "12345", curta},
        {"123456", "ana", longa, curta},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(confirmar(c.codigo, c.login, c.senha), c.esperado) << c.codigo << c.login;
    EXPECT_EQ(verificacoes(), 0u);
    EXPECT_EQ(contador(), std::nullopt);
}

TEST_F(ComandosRecuperacao, CincoRecusasTravamAte900SegundosDaPrimeira) {
    criar_socios();
    const std::uint64_t inicio = agora();
    for (std::uint32_t i = 1; i <= 5; ++i) {
        EXPECT_EQ(confirmar(), kCodigoErrado) << i;
        // The time stays at the first refusal while the clock moves 10 seconds per turn, so later
        // errors don't extend the lock.
        EXPECT_EQ(contador(), (ErrosRecuperacao{i, inicio})) << i;
        t.relogio().avancar(10s);
    }
    EXPECT_EQ(auditoria().back(), R"(senha_dono_codigo_recusado {"login":"ana"})");
    EXPECT_EQ(verificacoes(), 5u);

    // Locked for both commands, until 900 seconds after the first refusal.
    t.relogio().avancar(899s - 50s);
    // The loop left the clock at 50 seconds and 849 more make 899, the last locked second. The
    // next step, to 900, opens it.
    EXPECT_EQ(confirmar(), kTravado);
    EXPECT_EQ(erro(senha_recuperar_pedir), kTravado);
    t.relogio().avancar(1s);
    // Still five: the locked attempt sent nothing. This must be read before the next confirmar,
    // which makes the sixth request.
    EXPECT_EQ(verificacoes(), 5u);
    // Then a refusal starts a new series.
    EXPECT_EQ(confirmar(), kCodigoErrado);
    EXPECT_EQ(contador(), (ErrosRecuperacao{1, agora()}));
}

TEST_F(ComandosRecuperacao, FalhasDaPlataformaNaoContam) {
    criar_socios();
    // Starting from 2 makes both an increment and a clearing visible.
    const ErrosRecuperacao antes{2, agora()};
    ASSERT_TRUE(gravar_erros_recuperacao(t.banco(), antes).ok());
    struct Caso {
        std::uint16_t status;
        std::string corpo;
    };
    // 429 is a client error like the counted 400, so the status class alone doesn't decide; 200
    // with an unreadable body is neither a success nor a refusal.
    const Caso casos[] = {{429, R"({"error":"rate"})"}, {500, "{}"}, {200, "não é json"}};
    for (const Caso& c : casos) {
        verificar_com(c.status, c.corpo);
        EXPECT_NE(confirmar(), "(sucesso) null") << c.status;
        EXPECT_EQ(contador(), antes) << c.status;
    }
    // Nothing answering at all.
    t->plataforma = std::make_shared<ClientePlataforma>(
        t.relogio(), plataforma::ConfiguracaoPlataforma{"https://127.0.0.1:9", "k", ""});
    // The session is saved again for the new client. Without a confirmed mobile, confirmar would
    // stop at its availability check and never try the network.
    EXPECT_TRUE(plataforma::gravar_sessao(
                    *t->plataforma, t.banco(),
                    {"tok", "ref", base::agora_unix(t.relogio()) + 3600, "", "+5511987654321"})
                    .ok());
    EXPECT_EQ(confirmar(), "Sem conexão com a Telmaris. Confira a internet e tente de novo.");
    EXPECT_EQ(contador(), antes);
}

TEST_F(ComandosRecuperacao, RecuperadaTrocaASenhaEEncerraASessao) {
    criar_socios();
    ASSERT_TRUE(gravar_erros_recuperacao(t.banco(), ErrosRecuperacao{3, agora()}).ok());
    // Gives Ana a failed login, so that the zero checked at the end is a reset and not the
    // starting value.
    ASSERT_TRUE(dados::registrar_falha_entrada(t.banco(), ana).ok());
    // The open session is Bia's and the recovery is Ana's, and it must still end.
    t.entrar(Perfil::gerente, "bia", "Bia Lima");
    verificar_com(200, R"({"access_token":"acesso-novo","refresh_token":"r2","expires_in":3600,)"
                       R"("user":{"phone":"5511987654321"}})");

    // The code is typed with spaces and a dash and must reach the platform as 123456; the login is
    // trimmed and lowercased before it is looked up.
    EXPECT_EQ(confirmar(" 123-456 ", "  ANA ", "nova-senha-da-ana"), "(sucesso) null");
    EXPECT_EQ(contador(), std::nullopt);
    EXPECT_FALSE(t->sessao_gerencia.ler().value().has_value());
    EXPECT_EQ(t->plataforma->sessao()->access, "acesso-novo");
    EXPECT_EQ(corpo(pedidos_em("/auth/v1/verify").back())["token"], "123456");
    EXPECT_EQ(inteiro("SELECT tentativas_falhas FROM usuarios WHERE login = 'ana'"), 0);
    const auto linha = dados::ler_usuario_para_entrada(t.banco(), "ana").valor().value();
    EXPECT_TRUE(dominio::verificar_senha("nova-senha-da-ana", linha.senha_hash));
    EXPECT_EQ(auditoria().back(),
              R"(senha_dono_recuperada {"celular":"(11) 9****-4321","login":"ana"})");
    // The entry goes under the recovered login, not under Bia, whose session was open when the
    // command began.
    EXPECT_EQ(texto("SELECT usuario FROM auditoria ORDER BY id DESC LIMIT 1"), "ana");
}

}  // namespace
}  // namespace quorvel::app
