// Cloud backup from outside: quorvel-driver over a data folder whose account session was stored
// before the start, talking to a fake platform over HTTPS. The stored session and this
// installation's identifier are loaded at start-up; switching on and a manual backup reach the
// platform; the identifier stays the same across restarts.
#include <gtest/gtest.h>

#include <filesystem>

#include "dados/banco.hpp"
#include "dados/chave_valor.hpp"
#include "plataforma/sessao.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/conta_plataforma.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/servidor_https_falso.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;
using testes::Driver;
using testes::RespostaFalsa;

TEST(BackupNuvemDriver, SessaoGuardadaAtivaEEnviaPeloDriver) {
    testes::PastaTemporaria pasta;
    const auto dados_pasta = pasta / "dados";
    // The test stores the session with the same vault key the program uses.
    testes::VariavelTemporaria xdg("XDG_CONFIG_HOME", (pasta / "config").c_str());
    testes::ServidorHttpsFalso servidor;
    servidor.responder("/functions/v1/backup-ativar", RespostaFalsa::json(200, "{}"));
    servidor.responder("/functions/v1/backup-concluir", RespostaFalsa::json(200, "{}"));
    servidor.responder(
        "/functions/v1/backup-iniciar",
        RespostaFalsa::json(200, R"({"backupId":"b1","url":")" + servidor.endereco() +
                                     R"(/storage/v1/object/b1"})"));
    servidor.responder("/storage/v1/object/b1", RespostaFalsa::json(200, ""));
    const auto ambiente = testes::ambiente_da_plataforma(dados_pasta, servidor);

    {
        Driver d({}, ambiente);
        testes::instalar_escritorio(d);
        ASSERT_TRUE(d.chamar("gestao_entrar", json{{"login", "ana"}, {"senha", "senha-do-socio"}})
                        .contains("ok"));
        EXPECT_EQ(d.chamar("backup_nuvem_ativar")["erro"], plataforma::kTextoSemSessao);
        EXPECT_EQ(d.esperar_fim(), 0);
    }
    const std::string dispositivo =
        testes::gravar_sessao_na_pasta(dados_pasta, servidor.endereco());

    Driver d({}, ambiente);
    ASSERT_TRUE(d.chamar("gestao_entrar", json{{"login", "ana"}, {"senha", "senha-do-socio"}})
                    .contains("ok"));
    const json ativado = d.chamar("backup_nuvem_ativar");
    ASSERT_TRUE(ativado.contains("ok")) << ativado.dump();
    EXPECT_EQ(ativado["ok"]["nuvem"]["ativa"], true);
    const json feito = d.chamar("backup_fazer_agora");
    ASSERT_TRUE(feito.contains("ok")) << feito.dump();
    EXPECT_TRUE(feito["ok"]["nuvem"]["ultimoErro"].is_null()) << feito.dump();
    EXPECT_TRUE(feito["ok"]["nuvem"]["ultimoEnvioEm"].is_string());

    std::vector<std::string> caminhos;
    for (const auto& p : servidor.pedidos()) {
        caminhos.push_back(p.caminho);
        if (p.caminho.starts_with("/functions/v1/")) {
            EXPECT_EQ(p.cabecalho("authorization"), "Bearer tok");
            EXPECT_EQ(p.cabecalho("apikey"), "chave-de-teste");
            EXPECT_EQ(json::parse(p.corpo)["dispositivoId"], dispositivo);
        }
    }
    EXPECT_EQ(caminhos, (std::vector<std::string>{
                            "/functions/v1/backup-ativar", "/functions/v1/backup-iniciar",
                            "/storage/v1/object/b1", "/functions/v1/backup-concluir"}));
}

}  // namespace
}  // namespace quorvel::app
