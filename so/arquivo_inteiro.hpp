// Whole-file reads and writes for small files (keys, settings, manifests): a bounded read of a
// regular file, and writes that never leave a half-written file behind. Large files (backup
// archives, database images) are written and read the same way a piece at a time, through
// ArquivoEmGravacao and ArquivoEmLeitura. A write goes to a
// temporary file beside the target (mode 0600, created with O_EXCL), is flushed with fsync and
// then renamed into place; the folder is flushed after the rename. gravar_arquivo_inteiro
// replaces what was there (a reader sees the old content or the new one); criar_arquivo_inteiro
// never replaces (renameat2 RENAME_NOREPLACE, see so/arquivos.hpp) and fails with file_exists
// when the target is already there, so concurrent creators agree on the first one's file.
//
// Errors are the system's error codes: no_such_file_or_directory when the file is missing,
// file_too_large or invalid_argument when it is too large or not a regular file. The functions
// keep no state and are safe from several threads at once; an ArquivoEmGravacao or
// ArquivoEmLeitura has one owner at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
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

// A file written a piece at a time under a temporary name and put in place only by concluir():
// a reader never sees it half-written, and a run that stops early leaves at most the temporary
// file. Dropped before concluir(), the temporary file is removed.
class ArquivoEmGravacao {
  public:
    // Writes towards `destino` through a new temporary file beside it (mode 0600, O_EXCL, a
    // name that begins with a dot and doesn't end like `destino`).
    static Resultado<ArquivoEmGravacao, std::error_code> criar(
        const std::filesystem::path& destino);
    // The same through a temporary file of a fixed name, emptied when it exists (one writer of
    // that name at a time is the caller's affair).
    static Resultado<ArquivoEmGravacao, std::error_code> criar(
        const std::filesystem::path& destino, const std::filesystem::path& temporario);

    ArquivoEmGravacao(ArquivoEmGravacao&& outro) noexcept;
    ArquivoEmGravacao& operator=(ArquivoEmGravacao&&) = delete;
    ~ArquivoEmGravacao();

    // Appends the bytes (all of them, or an error).
    Resultado<void, std::error_code> escrever(std::span<const std::uint8_t> bytes);
    // fsync, close, rename over `destino` (replacing a file of that name), fsync of the folder.
    // On failure the temporary file is removed and `destino` is untouched.
    Resultado<void, std::error_code> concluir();

  private:
    ArquivoEmGravacao(int fd, std::filesystem::path destino, std::filesystem::path temporario);
    int fd_;
    std::filesystem::path destino_;
    std::filesystem::path temporario_;
};

// A regular file read in order, a piece at a time. Opened without following a FIFO's wait.
class ArquivoEmLeitura {
  public:
    // Fails with invalid_argument when the name is not a regular file.
    static Resultado<ArquivoEmLeitura, std::error_code> abrir(const std::filesystem::path& caminho);

    ArquivoEmLeitura(ArquivoEmLeitura&& outro) noexcept;
    ArquivoEmLeitura& operator=(ArquivoEmLeitura&&) = delete;
    ~ArquivoEmLeitura();

    // Reads up to destino.size() bytes; 0 only at the end of the file.
    Resultado<std::size_t, std::error_code> ler(std::span<std::uint8_t> destino);
    // The size the file had when it was opened.
    std::uint64_t tamanho() const { return tamanho_; }

  private:
    ArquivoEmLeitura(int fd, std::uint64_t tamanho) : fd_(fd), tamanho_(tamanho) {}
    int fd_;
    std::uint64_t tamanho_;
};

// One regular file of a folder, as the folder's listing gives it.
struct ArquivoDaPasta {
    std::string nome;  // the name's bytes, not checked as UTF-8
    std::uint64_t tamanho;
};

// The regular files of a folder (links are not followed), in the listing's order; none when the
// folder can't be listed.
std::optional<std::vector<ArquivoDaPasta>> listar_arquivos(const std::filesystem::path& pasta);

// Flushes the folder's entries (new names, renames, removals) to disk; failures are ignored.
void sincronizar_pasta(const std::filesystem::path& pasta);

// Removes the file; false when it couldn't (also when there was none).
bool remover_arquivo(const std::filesystem::path& caminho);

// True when both names lead to the same file (same device and inode).
bool mesmo_arquivo(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace quorvel::so
