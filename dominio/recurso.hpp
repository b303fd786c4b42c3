// The release gate: the features that this release ships switched off call recurso_em_breve right
// after their permission check and return its refusal unchanged. One process-wide switch, off
// unless opened on purpose (the test driver opens it so the machinery behind the gate can be
// exercised); the program itself never opens it. Safe from several threads at once.
#pragma once

#include <string_view>

#include "base/resultado.hpp"

namespace quorvel::dominio {

inline constexpr std::string_view kTextoRecursoEmBreve =
    "Este recurso chega numa próxima atualização do Quorvel.";

// Success when the gate is open; otherwise the refusal above.
Resultado<void> recurso_em_breve();

// Opens (true) or closes (false) the gate for the whole process.
void liberar_recursos(bool liberar);

bool recursos_liberados();

}  // namespace quorvel::dominio
