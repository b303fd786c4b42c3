// Clean-up of free text typed by users: white space folded to single spaces and control
// characters removed (limpar_texto), and the optional short text of the service desk
// (texto_opcional). Pure functions; safe from several threads at once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"

namespace quorvel::dominio {

// The most characters (Unicode scalar values) an optional short text may keep.
inline constexpr std::size_t limite_texto_opcional = 300;

// Folds every run of Unicode white space into one space (trimming the ends), then removes every
// character below U+0020 and from U+007F to U+009F. A control character that stood alone between
// two spaces therefore leaves two spaces behind.
std::string limpar_texto(std::string_view texto);

// limpar_texto of the text: none when empty, refused with "Texto grande demais." above 300
// characters, else the cleaned text.
Resultado<std::optional<std::string>> texto_opcional(std::string_view texto);

}  // namespace quorvel::dominio
