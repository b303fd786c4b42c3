/*
 * Remembers the executable's path at start-up, runs work on a thread with a chosen stack size, and
 * makes the process ignore SIGPIPE. executar_com_pilha passes rodar a Trabalho from its own stack,
 * which holds because it joins the thread before returning; an exception comes back in that same
 * record.
 */
#include "so/programa.hpp"

#include <pthread.h>
#include <signal.h>

#include <cstring>
#include <exception>
#include <string>

namespace quorvel::so {

namespace {

std::optional<std::filesystem::path> ler_caminho_do_programa() {
    std::error_code erro;
    auto caminho = std::filesystem::read_symlink("/proc/self/exe", erro);
    if (erro || caminho.empty()) return std::nullopt;
    return caminho;
}

// Read while the process starts, before main: an update that later swaps the program folder
// makes /proc/self/exe name the old copy, but this path still names the program folder's file.
const std::optional<std::filesystem::path> kCaminhoDoPrograma = ler_caminho_do_programa();

}  // namespace

std::optional<std::filesystem::path> caminho_do_programa() {
    return kCaminhoDoPrograma;
}

namespace {

struct Trabalho {
    const std::function<void()>* funcao;
    std::exception_ptr excecao;
};

void* rodar(void* argumento) {
    auto* t = static_cast<Trabalho*>(argumento);
    // An exception that left a thread's start function would end the whole process, so it is
    // stored for the caller.
    try {
        (*t->funcao)();
    } catch (...) {
        t->excecao = std::current_exception();
    }
    return nullptr;
}

}  // namespace

Resultado<void> executar_com_pilha(std::size_t pilha, const std::function<void()>& trabalho) {
    pthread_attr_t atributos;
    if (int erro = pthread_attr_init(&atributos); erro != 0)
        return falha(std::string("pthread_attr_init: ") + std::strerror(erro));
    Trabalho t{&trabalho, nullptr};
    pthread_t thread;
    // A size the system refuses, such as one below its minimum, skips the creation, and its error
    // is reported below.
    int erro = pthread_attr_setstacksize(&atributos, pilha);
    if (erro == 0) erro = pthread_create(&thread, &atributos, rodar, &t);
    pthread_attr_destroy(&atributos);
    if (erro != 0)
        return falha("Não foi possível criar a thread de " + std::to_string(pilha) +
                     " bytes de pilha: " + std::strerror(erro));
    pthread_join(thread, nullptr);
    // The join above guarantees that the thread has finished writing excecao.
    if (t.excecao) std::rethrow_exception(t.excecao);
    return {};
}

void ignorar_escrita_sem_leitor() {
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace quorvel::so
