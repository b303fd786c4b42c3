// Cloud backup from outside: quorvel-driver over a data folder whose account session was stored
// before the start, talking to a fake platform over HTTPS. The stored session and this
// installation's identifier are loaded at start-up; switching on and a manual backup reach the
// platform; the identifier stays the same across restarts. An office backed up to the cloud
// comes back on a fresh installation, before any user exists there (the human-check window
// answered through KX_QV_TOKEN_CONFIRMACAO), and is in place after the restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "dados/banco.hpp"
#include "dados/chave_valor.hpp"
#include "plataforma/sessao.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/conta_plataforma.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/nuvem_falsa.hpp"
#include "testes/apoio/servidor_https_falso.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;
using testes::Driver;
using testes::PedidoRecebido;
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

TEST(BackupNuvemDriver, VoltaDaNuvemNumaInstalacaoNova) {
    testes::PastaTemporaria pasta;
    testes::VariavelTemporaria xdg("XDG_CONFIG_HOME", (pasta / "config").c_str());
    testes::ServidorHttpsFalso servidor;
    auto nuvem = std::make_shared<testes::NuvemFalsa>(servidor.endereco());
    servidor.responder("/auth/v1/otp", RespostaFalsa::json(200, "{}"));
    servidor.responder_com([nuvem](const PedidoRecebido& p) {
        if (p.caminho == "/auth/v1/verify") return testes::verificar_codigo_falso(p);
        return nuvem->responder(p).value_or(RespostaFalsa::json(404, ""));
    });

    // The office's own computer sends a copy to the cloud.
    const auto origem = pasta / "origem";
    {
        Driver d({}, testes::ambiente_da_plataforma(origem, servidor));
        testes::instalar_escritorio(d);
        EXPECT_EQ(d.esperar_fim(), 0);
    }
    testes::gravar_sessao_na_pasta(origem, servidor.endereco());
    {
        Driver d({}, testes::ambiente_da_plataforma(origem, servidor));
        ASSERT_TRUE(d.chamar("gestao_entrar", {{"login", "ana"}, {"senha", "senha-do-socio"}})
                        .contains("ok"));
        ASSERT_TRUE(d.chamar("backup_nuvem_ativar").contains("ok"));
        const json feito = d.chamar("backup_fazer_agora");
        ASSERT_TRUE(feito["ok"]["nuvem"]["ultimoErro"].is_null()) << feito.dump();
        EXPECT_EQ(d.esperar_fim(), 0);
    }

    // A new computer, nobody there yet.
    const auto ambiente =
        testes::com_confirmacao_humana(testes::ambiente_da_plataforma(pasta / "nova", servidor));
    {
        Driver d({}, ambiente);
        EXPECT_EQ(d.chamar("instalacao_precisa_dono")["ok"], true);
        EXPECT_EQ(d.chamar("backup_nuvem_pedir_codigo", {{"celular", "11987654321"}})["ok"],
                  "(11) 98765-4321");
        const json lista =
            d.chamar("backup_nuvem_confirmar", {{"celular", "11987654321"}, {"codigo", "123456"}});
        ASSERT_EQ(lista["ok"]["backups"].size(), 1u) << lista.dump();
        d.enviar(json(1), "backup_nuvem_restaurar",
                 {{"backupId", lista["ok"]["backups"][0]["id"]}});
        EXPECT_EQ(d.esperar_fim(), 0);
        EXPECT_EQ(d.linhas_restantes(), std::vector<std::string>{R"({"id":1,"ok":null})"});
    }
    Driver d({}, ambiente);
    EXPECT_EQ(d.chamar("instalacao_precisa_dono")["ok"], false);
    EXPECT_TRUE(
        d.chamar("gestao_entrar", {{"login", "ana"}, {"senha", "senha-do-socio"}}).contains("ok"));
}

}  // namespace
}  // namespace quorvel::app
