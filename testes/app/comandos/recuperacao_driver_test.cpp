// Password recovery from outside: quorvel-driver against a fake platform over HTTPS, its
// human-check window answered through KX_QV_TOKEN_CONFIRMACAO. A recovery sets the new password;
// the wrong-code count survives restarts and locks after five refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/conta_plataforma.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/servidor_https_falso.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;
using testes::Driver;
using testes::PedidoRecebido;
using testes::RespostaFalsa;

constexpr const char* kTravado =
    "Muitos códigos errados. Aguarde 15 minutos e peça um código novo.";
constexpr const char* kCodigoErrado = "Código errado ou vencido. Peça um código novo.";

// Four driver processes run one after another over the same data folder: one installs, one
// recovers the password and leaves four refusals, one adds the fifth, and the last finds the lock.
// The count can only pass between them through that folder.
TEST(RecuperacaoDriver, RecuperaETravaDepoisDeCincoErrosMesmoReiniciado) {
    testes::PastaTemporaria pasta;
    const auto dados_pasta = pasta / "dados";
    testes::VariavelTemporaria xdg("XDG_CONFIG_HOME", (pasta / "config").c_str());
    testes::ServidorHttpsFalso servidor;
    servidor.responder("/auth/v1/otp", RespostaFalsa::json(200, "{}"));
    // This handler gives 404 for any path but verify, so the test counts on the fixed answer set
    // above for /auth/v1/otp still being used.
    servidor.responder_com([](const PedidoRecebido& p) {
        return p.caminho == "/auth/v1/verify" ? testes::verificar_codigo_falso(p)
                                              : RespostaFalsa::json(404, "");
    });
    const auto ambiente =
        testes::com_confirmacao_humana(testes::ambiente_da_plataforma(dados_pasta, servidor));
    {
        Driver d({}, ambiente);
        testes::instalar_escritorio(d);
        EXPECT_EQ(d.esperar_fim(), 0);
    }
    // Written after the installing process has ended and before the next one starts, so the
    // recovery finds an account session with a mobile.
    testes::gravar_sessao_na_pasta(dados_pasta, servidor.endereco());

    const auto confirmar = [](Driver& d, const std::string& codigo, const std::string& senha) {
        return d.chamar("senha_recuperar_confirmar",
                        {{"codigo", codigo}, {"login", "ana"}, {"senha", senha}});
    };
    {
        Driver d({}, ambiente);
        EXPECT_EQ(
            d.chamar("senha_recuperar_situacao")["ok"].dump(),
            R"({"celular":"(11) 9****-4321","disponivel":true,"donos":[{"login":"ana","nome":"Ana Souza"}],"motivo":null})");
        EXPECT_EQ(d.chamar("senha_recuperar_pedir")["ok"], "(11) 9****-4321");
        // This refusal brings the count to 1 and the success below must clear it. If it stayed,
        // the four refusals in the loop would reach 5 and the first attempt after the restart
        // would already get kTravado.
        EXPECT_EQ(confirmar(d, "000000", "senha-recuperada")["erro"], kCodigoErrado);
        EXPECT_EQ(confirmar(d, "123456", "senha-recuperada")["ok"], nullptr);
        EXPECT_EQ(
            d.chamar("gestao_entrar", {{"login", "ana"}, {"senha", "senha-do-socio"}})["erro"],
            "Usuário ou senha incorretos.");
        EXPECT_TRUE(d.chamar("gestao_entrar", {{"login", "ana"}, {"senha", "senha-recuperada"}})
                        .contains("ok"));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(confirmar(d, "000000", "outra-senha")["erro"], kCodigoErrado);
        EXPECT_EQ(d.esperar_fim(), 0);
    }
    int pedidos_de_codigo = 0;
    // The fake records the verify requests too, hence the filter by path.
    for (const auto& p : servidor.pedidos()) {
        if (p.caminho != "/auth/v1/otp") continue;
        ++pedidos_de_codigo;
        EXPECT_EQ(json::parse(p.corpo)["gotrue_meta_security"]["captcha_token"], "tok-driver");
    }
    EXPECT_EQ(pedidos_de_codigo, 1);

    // The success cleared the count: four refusals so far, the fifth comes after a restart and
    // the lock holds after another.
    Driver d({}, ambiente);
    // The fifth refusal still gets the wrong-code text; the lock shows from the next attempt.
    EXPECT_EQ(confirmar(d, "000000", "outra-senha")["erro"], kCodigoErrado);
    EXPECT_EQ(d.esperar_fim(), 0);
    Driver depois({}, ambiente);
    // The same code was accepted earlier, so its refusal here shows that the lock is decided
    // before the code.
    EXPECT_EQ(confirmar(depois, "123456", "outra-senha")["erro"], kTravado);
    EXPECT_EQ(depois.chamar("senha_recuperar_pedir")["erro"], kTravado);
}

}  // namespace
}  // namespace quorvel::app
