// The program's real window at a laptop's screen (1366x768 with a window manager's title bar),
// in demonstration mode, driven by a script in its page (quorvel-janela-roteiro): dialogs keep
// their actions in view, screens open at their top, the exit button's hint doesn't outlive it,
// the next person starts at the dashboard, and empty date and month fields read as empty.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/programas_teste.hpp"

namespace quorvel::app {
namespace {

using testes::rodar;
using testes::tem_programa;

std::vector<std::string> linhas_com(const std::string& texto, const std::string& comeco) {
    std::vector<std::string> achadas;
    std::istringstream entrada(texto);
    for (std::string linha; std::getline(entrada, linha);)
        if (linha.starts_with(comeco)) achadas.push_back(linha);
    return achadas;
}

TEST(JanelaLaptop, DialogosDatasESaidaNaJanelaDoPrograma) {
    if (!tem_programa("Xvfb") || !tem_programa("openbox") || !tem_programa("xprop"))
        GTEST_SKIP() << "sem Xvfb, openbox ou xprop";
    testes::PastaTemporaria pasta;
    const auto programa = testes::pasta_da_compilacao() / "quorvel-janela-roteiro";
    std::filesystem::create_directories(pasta / "fotos");
    // A window manager first (the title bar takes its share of the 768 lines), then the program.
    std::ofstream(pasta / "roteiro.sh")
        << "openbox --sm-disable >/dev/null 2>&1 &\n"
        << "wm=$!\n"
        << "for i in $(seq 1 100); do\n"
        << "  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break\n"
        << "  sleep 0.1\n"
        << "done\n"
        << "QV_ROTEIRO='" QV_ROTEIROS "/tela_de_laptop.js' QV_FOTOS='" << (pasta / "fotos").string()
        << "' '" << programa.string() << "' --demo 2>'" << (pasta / "erros").string() << "'\n"
        << "codigo=$?\n"
        << "kill $wm; wait $wm 2>/dev/null\n"
        << "exit $codigo\n";
    auto [saida, codigo] =
        rodar("HOME='" + pasta.caminho().string() + "' LC_ALL=C.UTF-8 timeout 240 sh '" +
              QV_TELA_VIRTUAL "' sh '" + (pasta / "roteiro.sh").string() + "'");
    std::ifstream erros(pasta / "erros");
    std::stringstream texto_erros;
    texto_erros << erros.rdbuf();
    ASSERT_EQ(codigo, 0) << saida << texto_erros.str();
    EXPECT_EQ(linhas_com(saida, "falha"), std::vector<std::string>{}) << saida;
    ASSERT_EQ(linhas_com(saida, "fim").size(), 1u) << saida << texto_erros.str();
    // The page below the title bar, as on a laptop.
    const auto janela = linhas_com(saida, "janela ");
    ASSERT_EQ(janela.size(), 1u) << saida;
    int largura = 0, altura = 0;
    ASSERT_EQ(std::sscanf(janela[0].c_str(), "janela %dx%d", &largura, &altura), 2) << janela[0];
    // The window manager's frame takes a line or two at the sides too.
    EXPECT_GE(largura, 1360);
    EXPECT_LE(largura, 1366);
    EXPECT_LT(altura, 768);
    EXPECT_EQ(linhas_com(saida, "ok ").size(), 10u) << saida;
}

}  // namespace
}  // namespace quorvel::app
