// The office network's pure rules: this computer's role on the network and the text it is stored
// and sent as, and the display form of a certificate fingerprint (the 64 lower-case hexadecimal
// characters of a SHA-256), which people compare by eye.
//
// Pure functions; safe from several threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::dominio {

// This computer's role: working alone, the office server, or a station of one.
enum class PapelRede : std::uint8_t { sozinho = 0, servidor = 1, caixa = 2 };

// "sozinho", "servidor" or "caixa".
std::string_view texto_do_papel(PapelRede papel);
// The role whose text is exactly `texto` (case counts, nothing trimmed); none for any other.
std::optional<PapelRede> papel_do_texto(std::string_view texto);

// The first 16 characters in groups of four, upper-cased, joined by "-": a fingerprint starting
// a1b2c3d4e5f60718 reads A1B2-C3D4-E5F6-0718. A shorter input gives what it has ("abcdef" gives
// "ABCD-EF"); an empty one gives an empty text. Only ASCII letters change case.
std::string impressao_curta(std::string_view impressao);

}  // namespace quorvel::dominio
