// The program itself (build/quorvel) with its real GTK window, under a virtual screen (Xvfb).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/programas_teste.hpp"

namespace quorvel::app {
namespace {

using testes::rodar;
using testes::tem_programa;

TEST(JanelaReal, AbreAJanelaPrincipalEOIconeDaBandeja) {
    if (!tem_programa("Xvfb") || !tem_programa("xdotool") || !tem_programa("xprop"))
        GTEST_SKIP() << "sem Xvfb, xdotool ou xprop";
    testes::PastaTemporaria pasta;
    auto programa = testes::pasta_da_compilacao() / "quorvel";
    // Starts the program, waits for its window, and reports the windows it made.
    std::ofstream(pasta / "roteiro.sh")
        << "'" << programa.string() << "' --demo 2>'" << (pasta / "erros").string() << "' &\n"
        << "pid=$!\n"
        << "for i in $(seq 1 100); do\n"
        << "  w=$(xdotool search --onlyvisible --name '^Quorvel$' 2>/dev/null | head -1)\n"
        << "  [ -n \"$w\" ] && break\n"
        << "  sleep 0.2\n"
        << "done\n"
        << "echo \"janela=$w\"\n"
        << "[ -n \"$w\" ] && xdotool getwindowgeometry \"$w\"\n"
        << "for id in $(xdotool search --class '^principal$' 2>/dev/null); do\n"
        << "  xprop -id \"$id\" _XEMBED_INFO | grep -q '= ' && echo bandeja=$id\n"
        << "done\n"
        << "kill -0 $pid && echo vivo\n"
        << "kill $pid; wait $pid; exit 0\n";
    auto [saida, codigo] =
        rodar("HOME='" + pasta.caminho().string() + "' timeout 90 sh '" QV_TELA_VIRTUAL "' sh '" +
              (pasta / "roteiro.sh").string() + "' 2>&1");
    // The script ends with exit 0 whatever the program did, so this covers the virtual screen and
    // the timeout; the program's survival is judged by "vivo".
    EXPECT_EQ(codigo, 0) << saida;
    // An empty window id prints "janela=" and a line break. The next check is needed too, since
    // output without that line would pass this one.
    EXPECT_EQ(saida.find("janela=\n"), std::string::npos) << "no visible main window\n" << saida;
    EXPECT_NE(saida.find("janela="), std::string::npos) << saida;
    EXPECT_NE(saida.find("Geometry: 1366x768"), std::string::npos) << saida;
    // A window of class principal counts when xprop prints a value for _XEMBED_INFO, the property
    // of windows embedded in a tray; a missing property prints no "= ".
    EXPECT_NE(saida.find("bandeja="), std::string::npos) << "no tray icon\n" << saida;
    EXPECT_NE(saida.find("vivo"), std::string::npos) << "the program ended by itself\n" << saida;
}

TEST(JanelaReal, SemTelaNaoConsegueIniciar) {
    testes::PastaTemporaria pasta;
    auto programa = testes::pasta_da_compilacao() / "quorvel";
    // Both variables are removed because GTK can open a window through either X11 or Wayland.
    auto [saida, codigo] = rodar("env -u DISPLAY -u WAYLAND_DISPLAY KX_QV_PASTA_DADOS='" +
                                 (pasta / "d").string() + "' '" + programa.string() + "' 2>&1");
    EXPECT_EQ(codigo, 1) << saida;
    // Errors are merged into the output, so the message must come before anything else printed.
    EXPECT_TRUE(saida.starts_with("O Quorvel não conseguiu iniciar: ")) << saida;
    // The folder doesn't exist beforehand, so finding it would mean data was set up before the
    // window failed.
    EXPECT_FALSE(std::filesystem::exists(pasta / "d")) << "nothing is set up without a window";
}

}  // namespace
}  // namespace quorvel::app
