/*
 * Checks the quoting of a command line for a desktop entry, then the life of the login entry that
 * carries such a line. The entry test points the configuration folder at a temporary one before it
 * builds the object, switches the entry on, reads the file back as text and switches it off.
 */
#include "so/inicio_sessao.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "so/programa.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::so {
namespace {

TEST(InicioComSessao, LinhaExecCitaCadaArgumento) {
    EXPECT_EQ(linha_exec({"/opt/quorvel/quorvel", "--bandeja"}),
              R"("/opt/quorvel/quorvel" "--bandeja")");
    EXPECT_EQ(linha_exec({"/home/ana/Meus Programas/quorvel"}),
              R"("/home/ana/Meus Programas/quorvel")");
    // In the file: \\" for a quote, \\\\ for a backslash, \\$ and \\` , %% for a percent sign.
    EXPECT_EQ(linha_exec({R"(/a"b)"}), R"("/a\\"b")");
    // Two layers of escaping apply: quoting turns one backslash into two, and the desktop entry
    // string doubles each of those, giving four.
    EXPECT_EQ(linha_exec({R"(/a\b)"}), R"("/a\\\\b")");
    EXPECT_EQ(linha_exec({"/a$HOME`x`"}), R"("/a\\$HOME\\`x\\`")");
    EXPECT_EQ(linha_exec({"/100%"}), R"("/100%%")");
}

// Points XDG_CONFIG_HOME at a temporary folder for one test.
struct ConfigTemporaria {
    testes::PastaTemporaria pasta;
    // Must stay below pasta: members are built in declaration order, and this initializer already
    // reads the folder's path.
    testes::VariavelTemporaria xdg{"XDG_CONFIG_HOME", pasta.caminho().c_str()};
};

TEST(InicioComSessao, LigarEscreveAEntradaEDesligarARemove) {
    ConfigTemporaria config;
    InicioComSessao inicio("org.telmaris.quorvel", "Quorvel", {"--bandeja"});
    auto arquivo = config.pasta / "autostart" / "org.telmaris.quorvel.desktop";
    EXPECT_EQ(inicio.arquivo(), arquivo);
    EXPECT_FALSE(inicio.ligado());
    EXPECT_TRUE(inicio.desligar().ok()) << "an absent entry is fine";

    ASSERT_TRUE(inicio.ligar().ok());
    EXPECT_TRUE(inicio.ligado());
    std::ifstream f(arquivo);
    std::stringstream s;
    s << f.rdbuf();
    std::string conteudo = s.str();
    EXPECT_TRUE(conteudo.starts_with("[Desktop Entry]\n")) << conteudo;
    EXPECT_NE(conteudo.find("\nType=Application\n"), std::string::npos) << conteudo;
    EXPECT_NE(conteudo.find("\nName=Quorvel\n"), std::string::npos) << conteudo;
    // The constructor got just the argument, so the program's own path must come first. The
    // newlines at both ends make the search match a whole line.
    std::string exec =
        "\nExec=" + linha_exec({caminho_do_programa()->string(), "--bandeja"}) + "\n";
    EXPECT_NE(conteudo.find(exec), std::string::npos) << conteudo;

    ASSERT_TRUE(inicio.ligar().ok()) << "writing it again replaces it";
    ASSERT_TRUE(inicio.desligar().ok());
    EXPECT_FALSE(inicio.ligado());
    EXPECT_FALSE(std::filesystem::exists(arquivo));
}

}  // namespace
}  // namespace quorvel::so
