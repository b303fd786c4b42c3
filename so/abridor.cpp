#include "so/abridor.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "so/ambiente.hpp"

namespace quorvel::so {

namespace {

std::vector<char*> ponteiros(std::vector<std::string>& textos) {
    std::vector<char*> p;
    p.reserve(textos.size() + 1);
    for (auto& t : textos)
        p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

// Releases the spawn structures however the start ends.
struct Preparo {
    posix_spawn_file_actions_t acoes;
    posix_spawnattr_t atributos;
    Preparo() {
        posix_spawn_file_actions_init(&acoes);
        posix_spawnattr_init(&atributos);
    }
    ~Preparo() {
        posix_spawn_file_actions_destroy(&acoes);
        posix_spawnattr_destroy(&atributos);
    }
};

}  // namespace

Resultado<void> abrir_no_sistema(const std::string& endereco) {
    if (endereco.empty() || endereco.front() == '-') return falha("Endereço inválido.");

    std::vector<std::string> argumentos{"xdg-open", endereco};
    std::vector<std::string> ambiente = ambiente_para_filhos();
    auto argv = ponteiros(argumentos);
    auto envp = ponteiros(ambiente);

    Preparo preparo;
    posix_spawn_file_actions_addopen(&preparo.acoes, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&preparo.acoes, 1, "/dev/null", O_WRONLY, 0);
    // The child starts with no blocked signal and the default action for every signal this
    // process may ignore (a program does not expect SIGPIPE ignored).
    sigset_t vazio, padrao;
    sigemptyset(&vazio);
    sigfillset(&padrao);
    posix_spawnattr_setsigmask(&preparo.atributos, &vazio);
    posix_spawnattr_setsigdefault(&preparo.atributos, &padrao);
    posix_spawnattr_setflags(&preparo.atributos, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t filho = 0;
    int erro = posix_spawnp(&filho, "xdg-open", &preparo.acoes, &preparo.atributos, argv.data(),
                            envp.data());
    if (erro != 0)
        return falha(std::string("Não foi possível iniciar o xdg-open: ") + std::strerror(erro));

    std::thread([filho] {
        int situacao = 0;
        while (waitpid(filho, &situacao, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

}  // namespace quorvel::so
