// Remote support on the X11 desktop of a virtual screen (Xvfb): with the emergency key, the
// monitors and the input of the real desktop layer, the emergency key pressed during a running
// session (with the virtual display's own keymap, Debian's) ends it, closes the banner window,
// audits the reason and leaves it for the interface to tell.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/servicos/suporte.hpp"
#include "so/gtk/dispositivos_x11.hpp"
#include "testes/apoio/suporte_teste.hpp"

// After gtest and the program's headers: Xlib's macros (None, Bool) clash with their names.
#include "testes/apoio/teclado_x11.hpp"

namespace quorvel::app {
namespace {

using namespace std::chrono_literals;

class SuporteX11 : public testes::SuporteTeste {
  protected:
    SuporteX11() {
        aplicacao.app.dispositivos = so::gtk::dispositivos_x11();
        servidor.responder("/functions/v1/suporte-cliente", testes::RespostaFalsa::json(200, "{}"));
    }
};

TEST_F(SuporteX11, TeclaDeEmergenciaEncerraASessaoEFechaAFaixa) {
    unsetenv("WAYLAND_DISPLAY");
    Display* d = testes::abrir_tela_x11();
    ASSERT_NE(d, nullptr);

    {
        auto dados = t->estado_suporte->dados_sessao.travar().value();
        auto& s = dados->sessao_suporte;
        s.fase = FaseSuporte::em_andamento;
        s.atendente = "Bia";
        s.id = *dominio::ler_uuid("0190b2c4-1a2b-7c3d-8e4f-5a6b7c8d9e0f");
        s.iniciado_em = s.confirmado_em = t.relogio().agora_monotonico();
        s.monitor = aplicacao.app.dispositivos.monitores->listar().at(0).area;
        s.controle = true;
    }
    sincronizar_suporte(aplicacao.app);
    janelas();
    ASSERT_NE(aplicacao.shell.janela(kRotuloFaixaSuporte), nullptr);
    ASSERT_TRUE(
        situacao_suporte(*t->estado_suporte, t.relogio().agora_monotonico()).tecla_emergencia);

    testes::apertar_tecla_emergencia_x11(d);
    XCloseDisplay(d);

    for (int i = 0; i < 6000 && auditoria().empty(); ++i)
        std::this_thread::sleep_for(10ms);
    janelas();
    const auto situacao = situacao_suporte(*t->estado_suporte, t.relogio().agora_monotonico());
    EXPECT_EQ(situacao.fase, "livre");
    EXPECT_FALSE(situacao.tecla_emergencia);
    // The interface hears how it ended, to say so in its own sentence.
    EXPECT_EQ(situacao.encerrado_por, "tecla de emergência");
    EXPECT_EQ(serializar_situacao_suporte(situacao).dump(),
              R"({"fase":"livre","id":null,"atendente":null,"controle":false,"controlavel":false,)"
              R"("segundos":0,"teclaEmergencia":false,"encerradoPor":"tecla de emergência"})");
    EXPECT_EQ(aplicacao.shell.janela(kRotuloFaixaSuporte), nullptr);
    EXPECT_EQ(
        auditoria(),
        std::vector<std::string>{
            R"(suporte_encerrado {"atendimento":"0190b2c4-1a2b-7c3d-8e4f-5a6b7c8d9e0f","por":"tecla de emergência"})"});

    // A request accepted again forgets how the last one ended.
    {
        auto dados = t->estado_suporte->dados_sessao.travar().value();
        aceitar_sessao(*dados, {"Bia", *dominio::ler_uuid("0190b2c4-1a2b-7c3d-8e4f-5a6b7c8d9e10")},
                       t.relogio().agora_monotonico());
        dados->sessao_suporte = {};
    }
    EXPECT_EQ(situacao_suporte(*t->estado_suporte, t.relogio().agora_monotonico()).encerrado_por,
              std::nullopt);
}

}  // namespace
}  // namespace quorvel::app
