#include "dominio/regras_texto.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::dominio {
namespace {

TEST(RegrasTexto, LimparTexto) {
    struct Caso {
        std::string entrada, esperado;
    };
    const std::vector<Caso> casos = {
        {"", ""},
        {"duas\t\n  palavras", "duas palavras"},
        {"pala\u0007vra", "palavra"},
        {"a\u00A0b", "a b"},
        {"\u3000 início e fim \u2029", "início e fim"},
        {"a \u0007 b", "a  b"},                  // a lone control leaves both spaces behind
        {"\u0001\u001F\u007F\u0080\u009F", ""},  // C0, DEL and C1 controls go
        {" \u0085\u0007 ", ""},                  // NEL is white space, BEL a control
        {"x\u00A0\u0080y", "x y"},
        {"\u00A1\u00E7\u0100", "\u00A1\u00E7\u0100"},  // just above the C1 block stays
        {"emoji \U0001F44D ok", "emoji \U0001F44D ok"},
        {"\u200Bzero", "\u200Bzero"},  // not white space, not a control
    };
    for (const auto& c : casos)
        EXPECT_EQ(limpar_texto(c.entrada), c.esperado) << c.entrada;
}

TEST(RegrasTexto, LimparTextoComLinhas) {
    struct Caso {
        std::string entrada, esperado;
    };
    const std::vector<Caso> casos = {
        {"", ""},
        {"linha 1\r\nlinha 2\r\n", "linha 1\nlinha 2"},  // CR goes, the last break is trimmed
        {"  a\tb  ", "ab"},                              // tab inside removed, ends trimmed
        {"a\n\n\nb", "a\n\n\nb"},                        // blank lines stay
        {"a    b", "a    b"},                            // inner runs of spaces stay
        {"\u0007 a", " a"},                              // the control goes after the trim
        {"a\u0085b\u0080c\u001Fd\u000Be", "abcde"},      // C0 and C1 controls inside go
        {"\u3000\n texto \u00A0\n", "texto"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(limpar_texto_com_linhas(c.entrada), c.esperado) << c.entrada;
}

TEST(RegrasTexto, LimparTextoAteCortaSemRecusar) {
    EXPECT_EQ(limpar_texto_ate("  São   José\t dos Campos ", 8), "São José");
    EXPECT_EQ(limpar_texto_ate("Ana  Souza", 4), "Ana ");  // a space at the cut stays
    EXPECT_EQ(limpar_texto_ate(" \n ", 40), "");
    EXPECT_EQ(limpar_texto_ate("curto", 40), "curto");
}

TEST(RegrasTexto, TextoOpcional) {
    const std::string trezentos_acentuados = [] {
        std::string t;
        for (int i = 0; i < 300; ++i)
            t += "ç";
        return t;
    }();
    const auto r300 = texto_opcional(trezentos_acentuados);
    ASSERT_TRUE(r300.ok());
    EXPECT_EQ(*r300.valor(), trezentos_acentuados);

    const auto r301 = texto_opcional(trezentos_acentuados + "a");
    ASSERT_FALSE(r301.ok());
    EXPECT_EQ(r301.erro(), "Texto grande demais.");

    // 310 characters that clean up to exactly 300.
    const std::string com_sobra = "     " + trezentos_acentuados + "\t\u00A0   ";
    const auto limpo = texto_opcional(com_sobra);
    ASSERT_TRUE(limpo.ok());
    EXPECT_EQ(*limpo.valor(), trezentos_acentuados);

    // 300 emoji are 1200 bytes but 300 characters.
    std::string emoji;
    for (int i = 0; i < 300; ++i)
        emoji += "\U0001F44D";
    EXPECT_TRUE(texto_opcional(emoji).ok());

    for (const char* vazio : {"", "   ", "\t\n", "\u0007", " \u3000 "}) {
        const auto r = texto_opcional(vazio);
        ASSERT_TRUE(r.ok()) << vazio;
        EXPECT_FALSE(r.valor().has_value()) << vazio;
    }
    EXPECT_EQ(*texto_opcional("  Levar  o contrato\n").valor(), "Levar o contrato");
}

TEST(RegrasTexto, LimitarTexto) {
    struct Caso {
        std::string entrada;
        std::size_t n;
        std::string esperado;
    };
    std::string oitenta_acentuados;
    for (int i = 0; i < 80; ++i)
        oitenta_acentuados += "é";
    const std::vector<Caso> casos = {
        {"a\u0007b", 2, "ab"},
        {"a\u0007b", 0, ""},
        {oitenta_acentuados + "x", 80, oitenta_acentuados},  // characters, not bytes
        {"a\u00A0b\u0085c", 10, "a\u00A0bc"},                // no-break space kept, NEL dropped
        {"  dois  espaços\t", 20, "  dois  espaços"},        // nothing trimmed nor folded
        {"\U0001F44D\U0001F44Dz", 2, "\U0001F44D\U0001F44D"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(limitar_texto(c.entrada, c.n), c.esperado) << c.entrada;
}

TEST(TelefoneParaExibir, DigitosComDdd) {
    EXPECT_EQ(telefone_para_exibir("5511999990000"), "(11) 99999-0000");
    EXPECT_EQ(telefone_para_exibir("+55 (11) 3333-4444"), "(11) 3333-4444");
    EXPECT_EQ(telefone_para_exibir("1133334444"), "(11) 3333-4444");
    EXPECT_EQ(telefone_para_exibir("(21) 98888-7777"), "(21) 98888-7777");
    EXPECT_EQ(telefone_para_exibir("0800"), "0800");
    EXPECT_EQ(telefone_para_exibir(""), "");
}

}  // namespace
}  // namespace quorvel::dominio
