/*
 * Replaces the shared calculator situation and ends the recorded child process, touching the
 * record only under its lock.
 */
#include "app/estado_calculadora.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

namespace quorvel::app {

void definir_situacao_calculadora(base::Trava<RegistroCalculadora>& registro,
                                  EstadoCalculadora situacao) {
    if (auto guarda = registro.travar()) (*guarda)->situacao = std::move(situacao);
}

void iniciar_calculadora(std::filesystem::path, std::shared_ptr<base::Trava<RegistroCalculadora>>) {}

void parar_calculadora(base::Trava<RegistroCalculadora>& registro) {
    std::optional<pid_t> processo;
    // Moving the id out under the lock lets only one caller kill and reap the process; the wait
    // runs unlocked.
    if (auto guarda = registro.travar())
        processo = std::exchange((*guarda)->processo, std::nullopt);
    if (!processo) return;
    kill(*processo, SIGKILL);
    int situacao = 0;
    while (waitpid(*processo, &situacao, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace quorvel::app
