// The vault's key: 32 random bytes in a file of this user's configuration folder
// (quorvel/cofre.chave, folder 0700, file 0600), never in the data folder, so that what the vault
// protects opens only for this user on this computer.
//
// The file is made once: written under a temporary name opened with O_EXCL and moved into place
// without replacing anything, so a reader never sees half a key and, when several threads or
// processes create it at once, all of them end up with the one that got there first. A key file
// that exists but cannot be read (not a regular file, wrong size, read error) is never
// replaced: the caller fails instead, and the secrets protected with it are not lost.
//
// Safe to call from several threads at once; keeps nothing in memory between calls.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace quorvel::cofre {

// A key in memory; wiped when destroyed.
struct ChaveCofre {
    std::array<std::uint8_t, 32> bytes{};
    ChaveCofre() = default;
    ChaveCofre(const ChaveCofre&) = default;
    ChaveCofre& operator=(const ChaveCofre&) = default;
    ~ChaveCofre();
};

// Where this user's key file is (or would be); nullopt when there is no configuration folder.
std::optional<std::filesystem::path> caminho_chave_cofre();

// The existing key; nullopt when there is none or it cannot be read. Never creates anything.
std::optional<ChaveCofre> ler_chave_cofre();

// The existing key, or a new one made now when there is none; nullopt when the folder or the
// file cannot be made, or an existing file cannot be read.
std::optional<ChaveCofre> obter_chave_cofre();

}  // namespace quorvel::cofre
