// Unicode text in UTF-8: validation, the White_Space property, trimming, folding runs of white
// space, counting and cutting by characters (Unicode scalar values) and full case mapping. This is
// the only module of the program that talks to ICU; everything else goes through it.
//
// Contract: every function takes and returns UTF-8 and never fails. Input that is not valid UTF-8
// is tolerated: each ill-formed byte sequence (its maximal subpart) counts as one character that is
// not white space and passes through unchanged, except in `caracteres`, which reads it as U+FFFD.
// Case mapping uses the root locale, never the computer's. Pure functions; safe from several
// threads at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::dominio {

bool utf8_valido(std::string_view texto);

// The Unicode White_Space property (U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool e_espaco_branco(char32_t c);

// A letter or digit in the Unicode sense: the Alphabetic property or a numeric general category
// (Nd, Nl, No).
bool e_alfanumerico(char32_t c);

// An upper-case letter in the Unicode sense (the Uppercase property).
bool e_maiuscula(char32_t c);

// Which accented letters letra_sem_acento folds; each set holds the one before it.
enum class Acentos {
    portugues,  // those of Portuguese spelling: à á â ã ç é ê í ó ô õ ú
    latinos,    // those and ä è ì î ò ù û ü
    latin1,  // those and ë ï ö: every Latin-1 letter over a, c, e, i, o, u (not å æ ñ ý ÿ)
};

// The base letter of an accented letter of the chosen set, in either case (Ã -> A, ç -> c); any
// other character unchanged.
char32_t letra_sem_acento(char32_t c, Acentos acentos);

// The characters of the text as code points; ill-formed sequences become U+FFFD.
std::u32string caracteres(std::string_view texto);
std::string para_utf8(std::u32string_view caracteres);

// The text without white space at either end.
std::string aparar(std::string_view texto);

// Splits at every run of white space and joins the non-empty pieces with one U+0020: the ends
// are trimmed and every inner run (tabs and line breaks included) becomes one space. Other
// control characters stay.
std::string juntar_espacos(std::string_view texto);

// Equal once the ASCII letters A to Z are folded to lower case (other bytes compared as they are).
bool iguais_sem_caixa_ascii(std::string_view a, std::string_view b);

std::size_t contar_caracteres(std::string_view texto);

// The text cut after its first `n` characters (all of it when it is shorter).
std::string primeiros_caracteres(std::string_view texto, std::size_t n);

// Full Unicode case mapping (one character may become several, as ß -> SS).
std::string maiusculas(std::string_view texto);
std::string minusculas(std::string_view texto);

}  // namespace quorvel::dominio
