// Search texts for the listings: the text a user typed, trimmed and cut to 80 characters, and its
// LIKE patterns with the backslash as escape character (the statements say ESCAPE '\'). Pure
// functions; safe from several threads at once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::dominio {

// The most characters (Unicode scalar values) of a search text that are searched.
inline constexpr std::size_t kLimiteBusca = 80;

// The search text: Unicode white space removed from both ends, then its first 80 characters.
// Empty means no search.
std::string texto_de_busca(std::string_view busca);

// A copy of the text with every occurrence of the ASCII character `alvo` replaced by the two
// bytes of `substituto`; every other byte is copied unchanged.
std::string escapar_caractere(std::string_view texto, char alvo, const char (&substituto)[3]);

// Every backslash doubled, then every '%' and every '_' preceded by a backslash, so that LIKE
// matches them literally (escapar_caractere three times, in that order).
std::string escapar_like(std::string_view texto);

// "%" + escapar_like(texto) + "%": matches values that contain the text. None when the text
// holds a NUL: SQLite's LIKE reads a pattern only up to its first NUL (so such a pattern would
// match far too much) and no stored text holds one, so the search matches nothing; bound as NULL,
// LIKE then yields NULL and no row passes.
std::optional<std::string> padrao_contem(std::string_view texto);

}  // namespace quorvel::dominio
