// Digests and hexadecimal text: SHA-256 (audit chain, seals), SHA-384 (migration checksums),
// HMAC-SHA256, and lower-case hex. Pure functions; safe from several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::dominio {

using Bytes = std::vector<std::uint8_t>;

std::span<const std::uint8_t> bytes_de(std::string_view texto);

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> dados);
std::array<std::uint8_t, 48> sha384(std::span<const std::uint8_t> dados);
std::array<std::uint8_t, 32> hmac_sha256(std::span<const std::uint8_t> chave,
                                         std::span<const std::uint8_t> dados);

// Incremental SHA-256, for digests fed in pieces.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void atualizar(std::span<const std::uint8_t> dados);
    void atualizar(std::string_view texto) { atualizar(bytes_de(texto)); }
    std::array<std::uint8_t, 32> finalizar();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Lower-case hexadecimal, high nibble first.
std::string hex(std::span<const std::uint8_t> dados);
// Reads hexadecimal of either case; nullopt on an odd length or a non-hex character.
std::optional<Bytes> de_hex(std::string_view texto);

// Compares two byte strings in time that does not depend on where they differ.
bool iguais_tempo_constante(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace quorvel::dominio
