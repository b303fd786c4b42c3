// Where the running program is, running a piece of start-up work on a thread with a stack of
// a chosen size, and the process-wide reaction to a reader that went away. Safe from several
// threads.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

#include "base/resultado.hpp"

namespace quorvel::so {

// The full path of the program file as it was when the process started (/proc/self/exe read
// then), whatever happened to its folder since; none when it couldn't be read.
std::optional<std::filesystem::path> caminho_do_programa();

// Runs `trabalho` on a new thread with a stack of `pilha` bytes and waits for it to end.
// An error text when the thread can't be created; an exception thrown by `trabalho` is carried
// over to the caller.
Resultado<void> executar_com_pilha(std::size_t pilha, const std::function<void()>& trabalho);

// Makes a write to a pipe or socket whose reader is gone fail with an error instead of ending
// the process (SIGPIPE ignored). Call it at start, before any thread; programs started later
// get the default back (so/abridor resets it for what it starts).
void ignorar_escrita_sem_leitor();

}  // namespace quorvel::so
