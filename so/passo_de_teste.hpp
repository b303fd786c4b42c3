// Named steps at which a test can have the process killed, or an operation fail as a file system
// that can't perform it would: quorvel-driver names one step to die at from its environment at
// start, and a test names steps in a process it forked; reaching the step to die at kills the
// process with SIGKILL, as a power cut or a killed task would at that moment, and an operation at
// a step named to fail gets the chosen system error instead of being run. The program never names
// a step, so every call is a no-op there.
//
// morrer_no_passo and falhar_no_passo are called once, before any thread exists; passo_de_teste
// and erro_de_teste from any thread.
#pragma once

#include <string>
#include <string_view>

namespace quorvel::so {

// Names the step at which the process dies (empty: none).
void morrer_no_passo(std::string nome);

// Kills the process when `nome` is the named step.
void passo_de_teste(std::string_view nome);

// Names the step whose operation fails with the system error `erro` (empty name: none).
void falhar_no_passo(std::string nome, int erro);

// The system error chosen for the step `nome`, or 0 when the operation is to run.
int erro_de_teste(std::string_view nome);

}  // namespace quorvel::so
