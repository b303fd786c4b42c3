// Version-7 UUIDs (RFC 9562): 48 bits of Unix time in milliseconds, the version, 74 random bits
// and the variant. Within one process the values only grow: a UUID made in the same millisecond
// as the previous one (or while the clock is behind it) takes the previous one's time and its
// random part plus one, so two calls never give the same value.
//
// The random bits come from the operating system (getrandom). Safe from several threads at once
// (the last value is kept under a lock).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/relogio.hpp"

namespace quorvel::dominio {

using Uuid = std::array<std::uint8_t, 16>;

// A new version-7 UUID with the time of `relogio`'s UTC clock.
Uuid novo_uuid_v7(const base::Relogio& relogio);

// The usual text form: 36 lower-case characters, 8-4-4-4-12 hexadecimal digits.
std::string texto_uuid(const Uuid& uuid);

// A UUID in any usual text form: 8-4-4-4-12 with hyphens, 32 plain digits, either of them in
// braces, or the hyphenated form after "urn:uuid:"; hexadecimal digits in either case. None for
// anything else.
std::optional<Uuid> ler_uuid(std::string_view texto);

}  // namespace quorvel::dominio
