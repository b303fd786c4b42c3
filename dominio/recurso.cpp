/*
 * Holds one atomic flag for the whole process, closed at start; each call reads it afresh, so a
 * change counts from the next call.
 */
#include "dominio/recurso.hpp"

#include <atomic>
#include <string>

namespace quorvel::dominio {

namespace {
std::atomic<bool> liberados{false};
}  // namespace

Resultado<void> recurso_em_breve() {
    if (liberados.load()) return {};
    return falha(std::string(kTextoRecursoEmBreve));
}

void liberar_recursos(bool liberar) {
    liberados.store(liberar);
}

bool recursos_liberados() {
    return liberados.load();
}

}  // namespace quorvel::dominio
