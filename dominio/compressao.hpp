// zstd compression of whole texts or byte strings in one frame (the vault's stored XML; later
// the backup archive's contents). Pure functions; safe from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorvel::dominio {

// One zstd frame of the bytes at that level, made in one call into a buffer of zstd's bound for
// the input; none when zstd fails.
std::optional<std::vector<std::uint8_t>> comprimir_zstd(std::span<const std::uint8_t> dados,
                                                        int nivel);

// The content of one zstd frame; none when it is not one sound frame (trailing bytes included)
// or its content would be larger than `maximo` bytes. Decompression stops at that size.
std::optional<std::vector<std::uint8_t>> descomprimir_zstd(std::span<const std::uint8_t> quadro,
                                                           std::size_t maximo);

}  // namespace quorvel::dominio
