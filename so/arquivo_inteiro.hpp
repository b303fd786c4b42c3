// Whole-file reads and writes for small files (keys, settings, manifests): a bounded read of a
// regular file, and writes that never leave a half-written file behind. A write goes to a
// temporary file beside the target (mode 0600, created with O_EXCL), is flushed with fsync and
// then renamed into place; the folder is flushed after the rename. gravar_arquivo_inteiro
// replaces what was there (a reader sees the old content or the new one); criar_arquivo_inteiro
// never replaces (renameat2 RENAME_NOREPLACE, see so/arquivos.hpp) and fails with file_exists
// when the target is already there, so concurrent creators agree on the first one's file.
//
// Errors are the system's error codes: no_such_file_or_directory when the file is missing,
// file_too_large or invalid_argument when it is too large or not a regular file. The functions
// keep no state and are safe from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include "base/resultado.hpp"

namespace quorvel::so {

// The whole content of a regular file of at most `maximo` bytes. Opened without following a
// FIFO's wait; a file whose size changes while it is read is refused (io_error).
Resultado<std::vector<std::uint8_t>, std::error_code> ler_arquivo_inteiro(
    const std::filesystem::path& caminho, std::size_t maximo);

// Writes the file whole, replacing any file of that name (temporary file, fsync, rename).
Resultado<void, std::error_code> gravar_arquivo_inteiro(const std::filesystem::path& caminho,
                                                        std::span<const std::uint8_t> conteudo);

// Writes a new file whole; file_exists, and nothing changed, when the name is taken.
Resultado<void, std::error_code> criar_arquivo_inteiro(const std::filesystem::path& caminho,
                                                       std::span<const std::uint8_t> conteudo);

}  // namespace quorvel::so
