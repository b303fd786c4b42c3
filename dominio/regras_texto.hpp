// Clean-up of free text typed by users: white space folded to single spaces and control
// characters removed (limpar_texto), the same clean-up keeping the lines of a longer text
// (limpar_texto_com_linhas), the optional short text of the service desk (texto_opcional), the
// cut of texts that come from outside (file names, messages of other services) to a number of
// characters with their control characters dropped (limitar_texto), a phone number as the
// screens show it (telefone_para_exibir) and the one-line summary of a text from another program
// (resumir_texto). Pure functions; safe from several threads at once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"

namespace quorvel::dominio {

// The most characters (Unicode scalar values) an optional short text may keep.
inline constexpr std::size_t kLimiteTextoOpcional = 300;

// Folds every run of Unicode white space into one space (trimming the ends), then removes every
// character below U+0020 and from U+007F to U+009F. A control character that stood alone between
// two spaces therefore leaves two spaces behind.
std::string limpar_texto(std::string_view texto);

// Keeps the text's lines: trims Unicode white space at both ends, then removes every control
// character but the line feed (U+0000..U+0009, U+000B..U+001F, U+007F..U+009F), so carriage
// returns and tabs go while inner runs of spaces and blank lines stay. Not trimmed again.
std::string limpar_texto_com_linhas(std::string_view texto);

// The text without its control characters (U+0000..U+001F, U+007F..U+009F), cut after its
// first `n` remaining characters (Unicode scalar values). Nothing else changes: white space is
// neither trimmed nor folded.
std::string limitar_texto(std::string_view texto, std::size_t n);

// A text received from another program made into one short line: every run of white space folded
// into one space (ends trimmed), then cut after its first `n` characters; none gives "". No
// other character is removed.
std::string resumir_texto(const std::optional<std::string>& texto, std::size_t n);

// limpar_texto of the text, cut after its first `n` characters (shortened, never refused).
std::string limpar_texto_ate(std::string_view texto, std::size_t n);

// limpar_texto of the text: none when empty, refused with "Texto grande demais." above 300
// characters, else the cleaned text.
Resultado<std::optional<std::string>> texto_opcional(std::string_view texto);

// A Brazilian phone number as "(DD) NNNN-NNNN" or "(DD) NNNNN-NNNN": its digits, without a
// leading 55 when there are 12 or 13; any other number of digits gives the text unchanged.
std::string telefone_para_exibir(std::string_view numero);

}  // namespace quorvel::dominio
