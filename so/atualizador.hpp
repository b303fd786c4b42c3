// The operating-system side of self-update: the processor's name for the update target, and
// putting a new version of the program folder in place.
//
// A package is a gzip-compressed tar of the whole program folder, its contents at the archive's
// root. Installing it writes it to a private temporary file (removed afterwards), unpacks it with
// `tar` (started by argument vector, never through a shell) into a new folder beside the program
// folder, then swaps the two by rename: the program folder becomes "<folder>.anterior" (replacing
// an older one of that name) and the new folder takes its name. On a failure before the swap only
// the new folder is removed; a failure between the two renames puts the old folder back. Nothing is
// elevated: a program folder the user can't write is a failure with the system's reason.
//
// AtualizadorPrograma is an interface so that the commands can be tested with a recording
// stand-in; the real one keeps no state and is safe from several threads (two installations of
// the same folder at once are the caller's to prevent). Blocking (files, a child process).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/resultado.hpp"

namespace quorvel::so {

// The processor's machine name as the kernel reports it ("x86_64", "aarch64"); none when it
// can't be read.
std::optional<std::string> nome_da_maquina();

class AtualizadorPrograma {
  public:
    virtual ~AtualizadorPrograma() = default;
    // Unpacks the package `pacote` beside `pasta_programa` and swaps it in; a Portuguese
    // sentence with the reason when the folder is left as it was.
    virtual Resultado<void> instalar(std::span<const std::uint8_t> pacote,
                                     const std::filesystem::path& pasta_programa) = 0;
};

// The real one: tar and rename.
AtualizadorPrograma& atualizador_do_sistema();

// Where the program folder is kept after a swap.
std::filesystem::path pasta_anterior(const std::filesystem::path& pasta_programa);

}  // namespace quorvel::so
