/*
 * Checks how typed search text is trimmed, cut and escaped for a LIKE pattern, so that "%", "_"
 * and the backslash match themselves. escapar_caractere does the general replacement of one
 * character by two, also used here to double quotes.
 */
#include "dominio/busca.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::dominio {
namespace {

TEST(Busca, EscaparLike) {
    struct Caso {
        std::string entrada, esperado;
    };
    const std::vector<Caso> casos = {
        {"50%", "50\\%"},       {"a_b", "a\\_b"},
        {"\\", "\\\\"},         {"\\%", "\\\\\\%"},  // the backslash is doubled, the % escaped once
        {"%_\\", "\\%\\_\\\\"}, {"sem curingas", "sem curingas"},
        {"ação", "ação"},       {"", ""},
    };
    for (const auto& c : casos)
        EXPECT_EQ(escapar_like(c.entrada), c.esperado) << c.entrada;
    // The outer "%" are wildcards and the escaped one in the middle is literal.
    EXPECT_EQ(padrao_contem("50%"), "%50\\%%");
    EXPECT_EQ(padrao_contem(""), "%%");
    // The explicit length keeps the zero byte in the string; such a text gives no pattern at all.
    EXPECT_EQ(padrao_contem(std::string("a\0b", 3)), std::nullopt);
}

TEST(Busca, EscaparCaractere) {
    struct Caso {
        std::string entrada;
        char alvo;
        const char* substituto;
        std::string esperado;
    };
    const std::vector<Caso> casos = {
        {"sem o caractere", '%', "\\%", "sem o caractere"},
        {"%%%", '%', "\\%", "\\%\\%\\%"},
        {"", '\'', "''", ""},
        {"d'Ávila 'x'", '\'', "''", "d''Ávila ''x''"},
        {"\\", '\\', "\\\\", "\\\\"},
        {"a_b_", '_', "\\_", "a\\_b\\_"},
    };
    for (const auto& c : casos) {
        // Two characters and a closing zero, so a replacement in the table has to be two
        // characters long.
        char substituto[3] = {c.substituto[0], c.substituto[1], 0};
        EXPECT_EQ(escapar_caractere(c.entrada, c.alvo, substituto), c.esperado) << c.entrada;
    }
}

TEST(Busca, TextoDeBusca) {
    // The ends lose Unicode spaces too, but the double spaces inside stay.
    EXPECT_EQ(texto_de_busca("  \u00A0padaria  do  João\u3000"), "padaria  do  João");
    EXPECT_EQ(texto_de_busca(" \t "), "");
    std::string longo;
    for (int i = 0; i < 100; ++i)
        longo += "é";
    const std::string cortado = texto_de_busca("  " + longo);
    EXPECT_EQ(cortado.size(), 160u);  // 80 characters of two bytes each
    EXPECT_EQ(cortado, longo.substr(0, 160));
    // Trimmed first, then cut: leading white space does not use up characters.
    EXPECT_EQ(texto_de_busca(std::string(50, ' ') + std::string(80, 'x') + "y"),
              std::string(80, 'x'));
}

}  // namespace
}  // namespace quorvel::dominio
