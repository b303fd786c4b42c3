// Base64 with the standard alphabet and "=" padding (RFC 4648), over libsodium: the encoder of
// PEM blocks and of the driver's page hashes, and the strict reader of what comes from outside
// (an A1 file sent by the interface, a document of the NF-e distribution service). The reader
// ignores nothing: any character outside the alphabet (white space included), missing or extra
// padding and non-zero unused bits are refused, so every byte string has exactly one accepted
// spelling. Pure functions; safe from several threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dominio/hash.hpp"

namespace quorvel::dominio {

std::string base64(std::span<const std::uint8_t> dados);

// The bytes of a canonical, padded Base64 text; none when it is not one. The empty text gives no
// bytes.
std::optional<Bytes> ler_base64_estrito(std::string_view texto);

}  // namespace quorvel::dominio
