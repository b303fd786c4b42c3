#include "so/reinicio.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "so/ambiente.hpp"
#include "so/processos.hpp"

namespace quorvel::so {

namespace {

class SemReinicio : public Reinicio {
  public:
    void reiniciar() override {}
};

// The helper, between fork and exec: only async-signal-safe calls. Waits until every writer of
// the pipe is gone (the parent's copy closes when the parent ends), then becomes the program.
[[noreturn]] void ser_o_ajudante(int leitura, int escrita, const char* programa, char** argv,
                                 char** envp) {
    ::close(escrita);
    for (int sinal = 1; sinal < NSIG; ++sinal) {
        struct sigaction padrao {};
        padrao.sa_handler = SIG_DFL;
        ::sigaction(sinal, &padrao, nullptr);  // refused for SIGKILL and SIGSTOP: harmless
    }
    char byte;
    for (;;) {
        const ssize_t n = ::read(leitura, &byte, 1);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    ::close_range(3, ~0U, 0);
    sigset_t vazio;
    sigemptyset(&vazio);
    ::sigprocmask(SIG_SETMASK, &vazio, nullptr);
    ::execve(programa, argv, envp);
    ::_exit(127);
}

}  // namespace

Reinicio& sem_reinicio() {
    static SemReinicio nenhum;
    return nenhum;
}

ReinicioPeloShell::~ReinicioPeloShell() {
    {
        std::lock_guard trava(mutex_);
        destruindo_ = true;
    }
    acordar_.notify_all();
    if (atraso_.joinable()) atraso_.join();
}

void ReinicioPeloShell::reiniciar() {
    std::lock_guard trava(mutex_);
    if (pedido_.exchange(true) || destruindo_) return;
    atraso_ = std::thread([this] {
        std::unique_lock espera(mutex_);
        if (acordar_.wait_for(espera, kFolgaReinicio, [this] { return destruindo_; })) return;
        espera.unlock();
        shell_.sair(0);
    });
}

Resultado<void> iniciar_depois_do_fim(const std::filesystem::path& caminho,
                                      const std::vector<std::string>& argumentos) {
    if (argumentos.empty()) return falha(std::string("linha de comando vazia"));
    if (caminho.empty()) return falha(std::string("o programa não foi encontrado"));
    const std::string programa = caminho.string();
    std::vector<std::string> linha = argumentos;
    std::vector<std::string> ambiente = ambiente_para_filhos();
    auto argv = ponteiros(linha);
    auto envp = ponteiros(ambiente);

    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0) return falha(std::string(std::strerror(errno)));
    // No handler of this process may run in the helper before it resets them.
    sigset_t todos, antes;
    sigfillset(&todos);
    ::pthread_sigmask(SIG_SETMASK, &todos, &antes);
    const pid_t ajudante = ::fork();
    if (ajudante == 0) ser_o_ajudante(tubo[0], tubo[1], programa.c_str(), argv.data(), envp.data());
    const int erro = errno;
    ::pthread_sigmask(SIG_SETMASK, &antes, nullptr);
    ::close(tubo[0]);
    if (ajudante < 0) {
        ::close(tubo[1]);
        return falha(std::string(std::strerror(erro)));
    }
    // tubo[1] stays open, close-on-exec, until this process ends: that end is the helper's cue.
    return {};
}

}  // namespace quorvel::so
