/*
 * Keeps a fake service alive between its start and its stop: the signals are blocked and turned
 * into a descriptor, and a poll loop then waits on that descriptor together with standard input.
 */
#include "testes/apoio/servico_falso.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::testes {

int bloquear_sinais_de_fim() {
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGTERM);
    sigaddset(&sinais, SIGINT);
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return signalfd(-1, &sinais, SFD_CLOEXEC);
}

void esperar_fim(int fd_sinais) {
    struct stat entrada {};
    const bool vigiar_entrada =
        fstat(STDIN_FILENO, &entrada) == 0 &&
        (S_ISFIFO(entrada.st_mode) || S_ISSOCK(entrada.st_mode) || isatty(STDIN_FILENO));
    // poll skips an entry whose descriptor is negative, so an unwatched input leaves only the
    // signals to wait for.
    pollfd esperas[2] = {{vigiar_entrada ? STDIN_FILENO : -1, POLLIN, 0}, {fd_sinais, POLLIN, 0}};
    for (;;) {
        if (poll(esperas, 2, -1) < 0) continue;
        if (esperas[1].revents) return;
        if (esperas[0].revents) {
            char lixo[256];
            if (read(STDIN_FILENO, lixo, sizeof lixo) <= 0) return;
        }
    }
}

}  // namespace quorvel::testes
