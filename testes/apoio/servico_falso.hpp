// The start and stop protocol of the standalone fake services that tests driving the program
// from outside start (quorvel-consulta-falsa, quorvel-distribuicao-falsa): the program prints
// one JSON line saying where it serves, then serves until it receives SIGTERM or SIGINT or, when
// its standard input is a pipe, a socket or a terminal, until that input is closed (so a parent
// that dies takes it along). Call bloquear_sinais_de_fim on the main thread before any thread
// starts, then esperar_fim on it once the line is printed.
#pragma once

namespace quorvel::testes {

// Blocks SIGTERM and SIGINT (every thread started later inherits the mask), ignores SIGPIPE, and
// returns a descriptor that reads the two signals.
int bloquear_sinais_de_fim();

// Returns when a signal arrives on `fd_sinais` or the watched standard input is closed. Standard
// input from /dev/null or a file is not watched: it would read as closed at once.
void esperar_fim(int fd_sinais);

}  // namespace quorvel::testes
