// Start with the user's session: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<id>.desktop) that starts this program with fixed arguments.
// The facility is registered once at process start; whoever decides that the program should
// start with the session switches the entry on and off.
//
// Each call reads the environment and the file system anew; calls may come from any thread, but
// two calls racing on the same entry leave whichever wrote last.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/resultado.hpp"

namespace quorvel::so {

class InicioComSessao {
  public:
    // `id`: the entry's file name without ".desktop"; `nome`: the name desktops show;
    // `argumentos`: what the program is started with, after its own path.
    InicioComSessao(std::string id, std::string nome, std::vector<std::string> argumentos);

    // Writes the entry with the running program's path (replacing an older entry at once).
    Resultado<void> ligar() const;
    // Removes the entry; an entry that does not exist is fine.
    Resultado<void> desligar() const;
    bool ligado() const;
    // Where the entry lives; none when the user's configuration folder can't be found.
    std::optional<std::filesystem::path> arquivo() const;
    const std::vector<std::string>& argumentos() const { return argumentos_; }

  private:
    std::string id_;
    std::string nome_;
    std::vector<std::string> argumentos_;
};

// The Exec value of a desktop entry that runs `argumentos` exactly: each argument quoted, the
// characters that the format reserves escaped.
std::string linha_exec(const std::vector<std::string>& argumentos);

}  // namespace quorvel::so
