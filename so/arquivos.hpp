// What kind of entry a path names, and the file operations of a restore (its staging and the
// start-up's swap), behind an interface so that tests can make any of them fail (wrap
// ArquivosDoSistema and refuse chosen paths).
//
// Renames here never replace an existing file: renameat2 with RENAME_NOREPLACE, or, where the
// file system refuses that flag, link + unlink. The system's implementation keeps no state and is
// safe from several threads at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

#include "base/resultado.hpp"

namespace quorvel::so {

// Whether `caminho` names a folder (following links); false also when it can't be told.
bool e_pasta(const std::filesystem::path& caminho);
// Whether `caminho` names a regular file (following links); false also when it can't be told.
bool e_arquivo(const std::filesystem::path& caminho);

class Arquivos {
  public:
    virtual ~Arquivos() = default;
    // True when any entry of that name exists (a file, a folder, even a dangling link), and
    // when it can't be told (anything but "no such entry").
    virtual bool existe(const std::filesystem::path& caminho) = 0;
    // Renames `de` to `para`; fails (file_exists) when `para` exists, without touching either.
    virtual Resultado<void, std::error_code> renomear(const std::filesystem::path& de,
                                                      const std::filesystem::path& para) = 0;
    // Writes a new file whole and flushed to disk (so::criar_arquivo_inteiro): file_exists, and
    // nothing changed, when the name is taken.
    virtual Resultado<void, std::error_code> criar(const std::filesystem::path& caminho,
                                                   std::span<const std::uint8_t> conteudo) = 0;
};

class ArquivosDoSistema : public Arquivos {
  public:
    bool existe(const std::filesystem::path& caminho) override;
    Resultado<void, std::error_code> renomear(const std::filesystem::path& de,
                                              const std::filesystem::path& para) override;
    Resultado<void, std::error_code> criar(const std::filesystem::path& caminho,
                                           std::span<const std::uint8_t> conteudo) override;
};

Arquivos& arquivos_do_sistema();

// Swaps two existing names in one step (renameat2 RENAME_EXCHANGE): each then names the other's
// file. Fails, changing nothing, where the file system can't (and when either is missing).
Resultado<void, std::error_code> trocar_arquivos(const std::filesystem::path& a,
                                                 const std::filesystem::path& b);

}  // namespace quorvel::so
