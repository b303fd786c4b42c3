// Named steps at which a test can have the process killed: quorvel-driver names one step from its
// environment at start, and a test names one in a process it forked; reaching that step then kills
// the process with SIGKILL, as a power cut or a killed task would at that moment. The program never
// names a step, so every call is a no-op there.
//
// morrer_no_passo is called once, before any thread exists; passo_de_teste from any thread.
#pragma once

#include <string>
#include <string_view>

namespace quorvel::so {

// Names the step at which the process dies (empty: none).
void morrer_no_passo(std::string nome);

// Kills the process when `nome` is the named step.
void passo_de_teste(std::string_view nome);

}  // namespace quorvel::so
