// Hands an address to the desktop's opener (xdg-open), which opens it with the user's default
// program (browser, mail client).
//
// The opener is started with an argument vector, never through a shell, with the environment of
// ambiente_para_filhos(), its standard input, output and error on /dev/null and default signal
// handling (the process facility of so/processos.hpp).
// It is not waited for: a background thread reaps it when it ends. Safe from several threads.
#pragma once

#include <string>

#include "base/resultado.hpp"

namespace quorvel::so {

// Success once the opener has been started; an error text when it could not be (not installed,
// no resources). An address beginning with '-' is refused, so it can't pass for an option.
Resultado<void> abrir_no_sistema(const std::string& endereco);

}  // namespace quorvel::so
