#include "dominio/texto.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::dominio {
namespace {

TEST(Texto, Utf8Valido) {
    struct Caso {
        std::string texto;
        bool valido;
    };
    const std::vector<Caso> casos = {
        {"", true},
        {"ação", true},
        {"\xF0\x9F\x91\x8D", true},   // U+1F44D
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xC3", false},              // cut short
        {"\xC0\x80", false},          // overlong NUL
        {"\xE0\x80\xAF", false},      // overlong '/'
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\x80", false},              // stray continuation byte
        {"abc\xFF", false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(utf8_valido(c.texto), c.valido) << c.texto;
}

TEST(Texto, EspacoBrancoSegueAPropriedadeUnicode) {
    for (char32_t c :
         {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
          U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
        EXPECT_TRUE(e_espaco_branco(c)) << static_cast<unsigned>(c);
    }
    // Zero-width space, byte-order mark, Mongolian vowel separator, a control and a letter.
    for (char32_t c : {U'\u200B', U'\uFEFF', U'\u180E', U'\u0007', U'a', char32_t{0x110000}}) {
        EXPECT_FALSE(e_espaco_branco(c)) << static_cast<unsigned>(c);
    }
}

TEST(Texto, Alfanumerico) {
    for (char32_t c : {U'a', U'Z', U'7', U'Ç', U'ã', U'中', U'\u0663' /* Arabic-Indic 3 */,
                       U'\u216B' /* Roman XII */, U'\u00BD' /* one half */}) {
        EXPECT_TRUE(e_alfanumerico(c)) << static_cast<unsigned>(c);
    }
    for (char32_t c : {U' ', U'-', U'_', U'.', U'\u00A0', U'\U0001F44D', char32_t{0x110000}}) {
        EXPECT_FALSE(e_alfanumerico(c)) << static_cast<unsigned>(c);
    }
}

TEST(Texto, CaracteresEIdaEVolta) {
    EXPECT_EQ(caracteres("aç\U0001F44D"), U"aç\U0001F44D");
    EXPECT_EQ(para_utf8(U"aç\U0001F44D"), "aç\U0001F44D");
    // Each ill-formed sequence becomes one U+FFFD: the truncated 3-byte one is a single unit.
    EXPECT_EQ(caracteres("a\xE2\x82z\xFF"), U"a\uFFFDz\uFFFD");
    // A surrogate or a value above U+10FFFF can't be written.
    EXPECT_EQ(para_utf8(std::u32string{char32_t{0xD800}, U'x', char32_t{0x110000}}),
              "\uFFFDx\uFFFD");
}

TEST(Texto, Aparar) {
    struct Caso {
        std::string entrada, esperado;
    };
    const std::vector<Caso> casos = {
        {"", ""},
        {"   ", ""},
        {"  a b  ", "a b"},
        {"\u00A0\u3000nome\u2028\u0085", "nome"},
        {"\t\r\na\u00A0\u00A0b\n", "a\u00A0\u00A0b"},  // inner white space stays
        {"\u200Bx\u200B", "\u200Bx\u200B"},            // zero-width space is not white space
        {" \xFF ", "\xFF"},                            // ill-formed bytes are kept
    };
    for (const auto& c : casos)
        EXPECT_EQ(aparar(c.entrada), c.esperado) << c.entrada;
}

TEST(Texto, JuntarEspacos) {
    struct Caso {
        std::string entrada, esperado;
    };
    const std::vector<Caso> casos = {
        {"", ""},
        {" \t\n ", ""},
        {"  a\t\n  b\u00A0\u00A0c  ", "a b c"},
        {"Razão\u3000\u3000Social", "Razão Social"},
        {"a\u0007b", "a\u0007b"},  // other control characters stay
        {"x", "x"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(juntar_espacos(c.entrada), c.esperado) << c.entrada;
}

TEST(Texto, ContarCaracteres) {
    struct Caso {
        std::string texto;
        std::size_t quantos;
    };
    const std::vector<Caso> casos = {
        {"", 0},
        {"abc", 3},
        {"ação", 4},
        {"e\u0301", 2},                                     // decomposed é: two scalar values
        {"\U0001F44D\U0001F3FD", 2},                        // emoji with skin tone
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 5},  // family: ZWJ sequence
        {"a\xE2\x82z", 3},                                  // truncated sequence counts as one
    };
    for (const auto& c : casos)
        EXPECT_EQ(contar_caracteres(c.texto), c.quantos) << c.texto;
}

TEST(Texto, PrimeirosCaracteresNuncaCortaUmCaractere) {
    EXPECT_EQ(primeiros_caracteres("açaí", 3), "aça");
    EXPECT_EQ(primeiros_caracteres("açaí", 4), "açaí");
    EXPECT_EQ(primeiros_caracteres("açaí", 100), "açaí");
    EXPECT_EQ(primeiros_caracteres("\U0001F44D\U0001F44D", 1), "\U0001F44D");
    EXPECT_EQ(primeiros_caracteres("abc", 0), "");
    EXPECT_EQ(primeiros_caracteres("", 5), "");
}

TEST(Texto, MapeamentoDeCaixaCompleto) {
    struct Caso {
        std::string entrada, maiusc, minusc;
    };
    const std::vector<Caso> casos = {
        {"", "", ""},
        {"Ação é Ótima", "AÇÃO É ÓTIMA", "ação é ótima"},
        {"straße", "STRASSE", "straße"},                       // one character becomes two
        {"\u0149", "\u02BCN", "\u0149"},                       // ŉ -> ʼN
        {"İ", "İ", "i\u0307"},                                 // full lower mapping, not Turkish
        {"ΣΟΦΟΣ", "ΣΟΦΟΣ", "\u03C3\u03BF\u03C6\u03BF\u03C2"},  // final sigma only at the end
        {"i", "I", "i"},                                       // never the Turkish dotless forms
        {"12ab-cd", "12AB-CD", "12ab-cd"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(maiusculas(c.entrada), c.maiusc) << c.entrada;
        EXPECT_EQ(minusculas(c.entrada), c.minusc) << c.entrada;
    }
    // Ill-formed bytes pass through unchanged.
    EXPECT_EQ(maiusculas("a\xFF"
                         "b"),
              "A\xFF"
              "B");
}

TEST(Texto, LetraSemAcentoPorConjunto) {
    // U+00C0..U+00FF, one character each: the base letter, or '.' where the letter stays as is.
    const struct {
        Acentos acentos;
        std::string_view esperado;
    } casos[] = {
        {Acentos::portugues,
         "AAAA...C.EE..I.....OOO....U....."
         "aaaa...c.ee..i.....ooo....u....."},
        {Acentos::latinos,
         "AAAAA..CEEE.III...OOOO...UUUU..."
         "aaaaa..ceee.iii...oooo...uuuu..."},
        {Acentos::latin1,
         "AAAAA..CEEEEIIII..OOOOO..UUUU..."
         "aaaaa..ceeeeiiii..ooooo..uuuu..."},
    };
    for (const auto& caso : casos) {
        for (char32_t c = 0xC0; c <= 0xFF; ++c) {
            const char esperado = caso.esperado[c - 0xC0];
            EXPECT_EQ(letra_sem_acento(c, caso.acentos), esperado == '.' ? c : char32_t(esperado))
                << "U+" << std::hex << static_cast<std::uint32_t>(c) << " conjunto "
                << static_cast<int>(caso.acentos);
        }
        // Outside Latin-1 nothing is folded.
        for (char32_t c : {U'a', U'Z', U'\u00BF', U'\u0100', U'\u0101', U'\u1EA0', U'\U0001F44D'})
            EXPECT_EQ(letra_sem_acento(c, caso.acentos), c);
    }
}

}  // namespace
}  // namespace quorvel::dominio
