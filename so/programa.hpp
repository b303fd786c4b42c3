// Where the running program is, and running a piece of start-up work on a thread with a stack of
// a chosen size. Both are safe from several threads.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

#include "base/resultado.hpp"

namespace quorvel::so {

// The path of the running program file (/proc/self/exe); none when it can't be read.
std::optional<std::filesystem::path> caminho_do_programa();

// Runs `trabalho` on a new thread with a stack of `pilha` bytes and waits for it to end.
// An error text when the thread can't be created; an exception thrown by `trabalho` is carried
// over to the caller.
Resultado<void> executar_com_pilha(std::size_t pilha, const std::function<void()>& trabalho);

}  // namespace quorvel::so
