// Remote support from outside: quorvel-driver over a data folder whose account session was stored
// before the start, talking to the fake platform's support function. The history comes back
// cleaned; ending without a session answers the free state without calling the platform; the
// attendant's input and the attention call answer null; a missing message is an argument error.
#include <gtest/gtest.h>

#include <filesystem>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/conta_plataforma.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/servidor_https_falso.hpp"
#include "testes/apoio/suporte_falso.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;
using testes::Driver;

TEST(SuporteDriver, ComandosDeSuportePeloDriver) {
    testes::PastaTemporaria pasta;
    const auto dados_pasta = pasta / "dados";
    testes::VariavelTemporaria xdg("XDG_CONFIG_HOME", (pasta / "config").c_str());
    testes::ServidorHttpsFalso servidor;
    servidor.responder_com([](const testes::PedidoRecebido& p) {
        return testes::resposta_suporte_falsa(p).value_or(testes::RespostaFalsa::json(404, ""));
    });
    const auto ambiente = testes::ambiente_da_plataforma(dados_pasta, servidor);
    {
        Driver d({}, ambiente);
        testes::instalar_escritorio(d);
        EXPECT_EQ(d.esperar_fim(), 0);
    }
    testes::gravar_sessao_na_pasta(dados_pasta, servidor.endereco());

    Driver d({}, ambiente);
    EXPECT_EQ(d.chamar("suporte_historico")["erro"], "Entre com seu usuário e senha.");
    ASSERT_TRUE(d.chamar("gestao_entrar", json{{"login", "ana"}, {"senha", "senha-do-socio"}})
                    .contains("ok"));
    const json historico = d.chamar("suporte_historico");
    ASSERT_TRUE(historico.contains("ok")) << historico.dump();
    ASSERT_EQ(historico["ok"].size(), 1u);
    EXPECT_EQ(historico["ok"][0]["atendente"], "Bia da Telmaris");
    EXPECT_EQ(historico["ok"][0]["status"], "encerrado");
    EXPECT_EQ(historico["ok"][0]["controle"], true);

    const std::string encerrado = d.chamar_texto("suporte_encerrar");
    EXPECT_TRUE(encerrado.ends_with(
        R"(,"ok":{"fase":"livre","id":null,"atendente":null,"controle":false,"controlavel":false,"segundos":0,"teclaEmergencia":false}})"))
        << encerrado;
    EXPECT_TRUE(d.chamar("suporte_entrada",
                         json{{"mensagem", R"({"t":"mouse","a":"mover","x":0.5,"y":0.5})"}})["ok"]
                    .is_null());
    EXPECT_TRUE(d.chamar("suporte_entrada", json{{"mensagem", "{"}})["ok"].is_null());
    EXPECT_TRUE(d.chamar("suporte_entrada")["erro"].is_string());
    EXPECT_TRUE(d.chamar("suporte_entrada", json{{"mensagem", 1}})["erro"].is_string());
    EXPECT_TRUE(d.chamar("suporte_atencao")["ok"].is_null());
    EXPECT_EQ(d.esperar_fim(), 0);

    std::vector<std::string> acoes;
    for (const auto& p : servidor.pedidos())
        if (p.caminho == testes::kCaminhoSuporte) acoes.push_back(json::parse(p.corpo)["acao"]);
    EXPECT_EQ(acoes, std::vector<std::string>{"historico"});
}

}  // namespace
}  // namespace quorvel::app
