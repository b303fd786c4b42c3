// Remote support from outside: quorvel-driver over a data folder whose account session was stored
// before the start, talking to the fake platform's support function. The history comes back
// cleaned; ending without a session answers the free state without calling the platform; the
// attendant's input and the attention call answer null; a missing message is an argument error;
// a request is polled, accepted, offered and polled into its running phase, and ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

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
    auto suporte = std::make_shared<testes::SuporteFalso>();
    servidor.responder_com([suporte](const testes::PedidoRecebido& p) {
        return suporte->responder(p).value_or(testes::RespostaFalsa::json(404, ""));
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
        R"(,"ok":{"fase":"livre","id":null,"atendente":null,"controle":false,"controlavel":false,"segundos":0,"teclaEmergencia":false,"encerradoPor":null}})"))
        << encerrado;
    EXPECT_TRUE(d.chamar("suporte_entrada",
                         json{{"mensagem", R"({"t":"mouse","a":"mover","x":0.5,"y":0.5})"}})["ok"]
                    .is_null());
    EXPECT_TRUE(d.chamar("suporte_entrada", json{{"mensagem", "{"}})["ok"].is_null());
    EXPECT_TRUE(d.chamar("suporte_entrada")["erro"].is_string());
    EXPECT_TRUE(d.chamar("suporte_entrada", json{{"mensagem", 1}})["erro"].is_string());
    EXPECT_TRUE(d.chamar("suporte_atencao")["ok"].is_null());

    // One attendant's request, from the poll to the end. The driver has no desktop: the shared
    // screen is never a known monitor, so control is refused.
    const json pendente = d.chamar("suporte_pendente");
    ASSERT_EQ(pendente["ok"]["pedido"]["id"], testes::kIdPedidoSuporte) << pendente.dump();
    EXPECT_EQ(pendente["ok"]["pedido"]["atendente"], "Bia da Telmaris");
    EXPECT_TRUE(pendente["ok"]["aviso"]["url"].get<std::string>().starts_with("wss://127.0.0.1:"));
    const json id{{"id", testes::kIdPedidoSuporte}};
    EXPECT_EQ(d.chamar("suporte_aceitar", id)["ok"]["iceServers"].size(), 1u);
    EXPECT_EQ(d.chamar("suporte_aceitar", id)["erro"],
              "Já existe um atendimento de suporte aberto neste computador.");
    EXPECT_EQ(d.chamar("suporte_situacao")["ok"]["fase"], "aceito");
    EXPECT_EQ(d.chamar("suporte_estado")["ok"]["status"], "aceito");
    EXPECT_EQ(d.chamar("suporte_captura", json{{"captura",
                                                {{"superficie", "monitor"},
                                                 {"rotulo", "screen:0:0"},
                                                 {"largura", 1920},
                                                 {"altura", 1080}}}})["ok"]["controlavel"],
              false);
    const std::string sdp =
        "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0\r\n";
    EXPECT_TRUE(d.chamar("suporte_oferta", json{{"sdp", sdp}})["ok"].is_null());
    const json estado = d.chamar("suporte_estado");
    EXPECT_EQ(estado["ok"]["status"], "em_andamento");
    EXPECT_EQ(estado["ok"]["resposta"], testes::kSdpRespostaSuporte);
    EXPECT_EQ(d.chamar("suporte_situacao")["ok"]["fase"], "em_andamento");
    EXPECT_EQ(d.chamar("suporte_controle", json{{"concedido", true}})["erro"],
              "Para o atendente usar o mouse e o teclado, compartilhe a tela inteira (não uma "
              "janela).");
    EXPECT_EQ(d.chamar("suporte_retirar_controle")["ok"]["controle"], false);
    EXPECT_EQ(d.chamar("suporte_encerrar")["ok"]["fase"], "livre");
    EXPECT_EQ(d.chamar("suporte_estado")["ok"]["status"], "encerrado");
    EXPECT_TRUE(d.chamar("suporte_pendente")["ok"]["pedido"].is_null());
    EXPECT_EQ(d.esperar_fim(), 0);

    std::vector<std::string> acoes;
    for (const auto& p : servidor.pedidos())
        if (p.caminho == testes::kCaminhoSuporte) acoes.push_back(json::parse(p.corpo)["acao"]);
    EXPECT_EQ(acoes,
              (std::vector<std::string>{"historico", "pendente", "aceitar", "estado", "oferta",
                                        "estado", "controle", "encerrar", "pendente"}));
}

}  // namespace
}  // namespace quorvel::app
