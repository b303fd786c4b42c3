// The operating-system side of self-update: the processor's name for the update target, the
// private file a package is downloaded into, and putting a new version of the program folder in
// place.
//
// A package is a gzip-compressed tar of the whole program folder, its contents at the archive's
// root. Installing unpacks it (so/pacote_tar.hpp: regular files, folders and links only, inside
// the folder, without owners or set-id bits, within a size bound) into a new folder beside the
// program folder, refuses it when the program file is not at its root, then swaps the two: the
// new folder and the program folder trade places in one atomic exchange, the only step that
// changes the program folder, and the old version then takes the name "<folder>.anterior"
// (replacing an older one). A file system that can't exchange two folders refuses the update
// before anything is changed. A kill at any point leaves a whole program folder, old or new; at
// the next start limpar_restos_de_atualizacao removes what it left beside it (the half-made new
// folder, the downloaded package) and keeps an old version the kill caught before it was put
// aside. On a failure only the new folder is removed. Nothing is elevated: a program folder the
// user can't write is a failure with the system's reason.
//
// AtualizadorPrograma is an interface so that the commands can be tested with a recording
// stand-in; the real one keeps no state and is safe from several threads (two installations of
// the same folder at once are the caller's to prevent). Blocking (files).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"

namespace quorvel::so {

// The processor's machine name as the kernel reports it ("x86_64", "aarch64"); none when it
// can't be read.
std::optional<std::string> nome_da_maquina();

// A new private file (0600) of the temporary folder, "quorvel-pacote-XXXXXX", that a download is
// written into; removed when the object goes. While it exists it is locked, so that the start-up
// clean-up of another run of the program leaves it alone.
class ArquivoPacote {
  public:
    static Resultado<ArquivoPacote> criar();
    ~ArquivoPacote();
    ArquivoPacote(ArquivoPacote&& outro) noexcept;
    ArquivoPacote& operator=(ArquivoPacote&&) = delete;
    // Appends a piece; false when the disk refused it.
    bool escrever(std::string_view pedaco);
    const std::filesystem::path& caminho() const { return caminho_; }

  private:
    ArquivoPacote(int fd, std::filesystem::path caminho) : fd_(fd), caminho_(std::move(caminho)) {}
    int fd_ = -1;
    std::filesystem::path caminho_;
};

class AtualizadorPrograma {
  public:
    virtual ~AtualizadorPrograma() = default;
    // Unpacks the package file `pacote` beside `pasta_programa` and swaps it in, provided its
    // root holds the program file `nome_programa`; a Portuguese sentence with the reason when the
    // folder is left as it was.
    virtual Resultado<void> instalar(const std::filesystem::path& pacote,
                                     const std::filesystem::path& pasta_programa,
                                     std::string_view nome_programa) = 0;
};

// The real one. Its steps are named for the crash tests (so/passo_de_teste.hpp):
// "atualizacao-desempacotando", "-entrada" (after each entry unpacked), "-desempacotado",
// "-trocada", "-anterior-retirada" and "-guardada"; the exchange is the step "atualizacao-troca"
// that a test can make fail.
AtualizadorPrograma& atualizador_do_sistema();

// Where the program folder is kept after a swap.
std::filesystem::path pasta_anterior(const std::filesystem::path& pasta_programa);

// Tidies what an installation killed midway left behind, except what a running installation
// still holds: the downloaded packages in the temporary folder go; beside `pasta_programa`, the
// old version an exchange put aside becomes the kept old version, and new-version folders that
// never reached the program folder go. Never touches the program folder, and nothing beside it
// while it is missing.
void limpar_restos_de_atualizacao(const std::filesystem::path& pasta_programa);

}  // namespace quorvel::so
