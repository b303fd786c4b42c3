/*
 * Checks the startup decisions taken from raw text: cleaning a computer name, recognising
 * demonstration mode, matching environment variables by prefix and choosing the data folder. The
 * first three get their values as arguments, so their tests run from tables or literals without
 * touching the environment. The folder tests do depend on XDG_DATA_HOME and HOME, set through
 * VariavelTemporaria objects that must be alive when escolher_pasta_dados is called.
 */
#include "app/inicio/entrada.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

struct CasoEstacao {
    const char* computername;  // nullptr: variable missing
    std::string esperado;
};

TEST(NomeEstacao, GuardaLetrasDigitosEHifen) {
    // The table keeps a pointer into this string, so it has to outlive casos.
    const std::string sessenta(60, 'A');
    // Accented letters, spaces and punctuation are dropped one by one: "PC-Escritório_01" loses ó
    // and _ and gives "PC-Escritrio01". Invalid UTF-8 rejects the whole name instead, so the PC1
    // after the bad bytes isn't kept.
    const CasoEstacao casos[] = {
        {"PC-Escritório_01", "PC-Escritrio01"},
        {"ÁÉÍÓÚçã", "ESTACAO"},
        {sessenta.c_str(), std::string(40, 'A')},
        {nullptr, "ESTACAO"},
        {"", "ESTACAO"},
        {"  sala 2 . recepção ", "sala2recepo"},
        {"\xff\xfePC1", "ESTACAO"},  // not valid UTF-8
        {"----", "----"},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(nome_estacao(caso.computername), caso.esperado)
            << (caso.computername ? caso.computername : "(ausente)");
}

TEST(NomeEstacao, ContaQuarentaCaracteresGuardadosNaoLidos) {
    // 39 kept, then dropped characters, then the 40th: the drops don't count.
    std::string nome = std::string(39, 'b') + "___" + "cde";
    // A limit counted on the input would stop at the first underscore and give 39 letters; here c
    // is the 40th, and d and e are cut.
    EXPECT_EQ(nome_estacao(nome.c_str()), std::string(39, 'b') + "c");
}

struct CasoDemo {
    std::vector<std::string> argumentos;
    const char* kx_qv_demo;
    bool esperado;
};

TEST(ModoDemonstracao, ArgumentoOuVariavelExata) {
    // Either source is enough, so --demo wins even over a variable of "0". Both are compared
    // whole: other case, padding or "01" doesn't count.
    const CasoDemo casos[] = {
        {{"/bin/quorvel", "--demo"}, nullptr, true},
        {{"/bin/quorvel", "--bandeja", "--demo"}, "0", true},
        {{"/bin/quorvel"}, "1", true},
        {{"/bin/quorvel"}, "true", false},
        {{"/bin/quorvel"}, "01", false},
        {{"/bin/quorvel"}, " 1", false},
        {{"/bin/quorvel"}, "1 ", false},
        {{"/bin/quorvel"}, "", false},
        {{"/bin/quorvel"}, nullptr, false},
        {{"/bin/quorvel", "--DEMO"}, nullptr, false},
        {{"/bin/quorvel", "--demo "}, nullptr, false},
        {{"--demo"}, nullptr, true},  // the program's own path is compared as well
    };
    for (const auto& caso : casos) {
        std::string descricao;
        for (const auto& a : caso.argumentos)
            descricao += a + " ";
        EXPECT_EQ(modo_demonstracao(caso.argumentos, caso.kx_qv_demo), caso.esperado)
            << descricao << "KX_QV_DEMO=" << (caso.kx_qv_demo ? caso.kx_qv_demo : "(ausente)");
    }
}

TEST(VariavelWebview2, PrefixoSemDiferencaDeCaixa) {
    EXPECT_TRUE(e_variavel_webview2("WEBVIEW2_USER_DATA_FOLDER"));
    EXPECT_TRUE(e_variavel_webview2("webview2_additional_browser_arguments"));
    EXPECT_TRUE(e_variavel_webview2("WebView2_x"));
    EXPECT_TRUE(e_variavel_webview2("WEBVIEW2_"));
    EXPECT_FALSE(e_variavel_webview2("WEBVIEW2"));
    EXPECT_FALSE(e_variavel_webview2("WEBVIEW2X"));
    EXPECT_FALSE(e_variavel_webview2("MY_WEBVIEW2_X"));
    EXPECT_FALSE(e_variavel_webview2("WEBVIEW"));
    EXPECT_FALSE(e_variavel_webview2("WEBVIEW2_\xff"));  // not valid UTF-8: skipped
}

using testes::VariavelTemporaria;

TEST(PastaDados, VariavelDoProgramaVenceQuandoNaoVazia) {
    VariavelTemporaria xdg("XDG_DATA_HOME", "/xdg/dados");
    // The program's own variable is used as it stands, even when relative, while the XDG folder
    // gets the identifier appended.
    EXPECT_EQ(*escolher_pasta_dados("relativa/pasta", "org.telmaris.quorvel"), "relativa/pasta");
    EXPECT_EQ(*escolher_pasta_dados("", "org.telmaris.quorvel"), "/xdg/dados/org.telmaris.quorvel");
    EXPECT_EQ(*escolher_pasta_dados(nullptr, "org.telmaris.quorvel"),
              "/xdg/dados/org.telmaris.quorvel");
}

TEST(PastaDados, XdgRelativoOuAusenteUsaOPadraoDoUsuario) {
    VariavelTemporaria home("HOME", "/home/fulano");
    // The cast is needed because a bare nullptr has its own type and the list's element type
    // couldn't be deduced.
    for (const char* xdg_valor : {static_cast<const char*>(nullptr), "relativo/dados", ""}) {
        VariavelTemporaria xdg("XDG_DATA_HOME", xdg_valor);
        EXPECT_EQ(*escolher_pasta_dados(nullptr, "org.telmaris.quorvel"),
                  "/home/fulano/.local/share/org.telmaris.quorvel");
    }
}

}  // namespace
}  // namespace quorvel::app
