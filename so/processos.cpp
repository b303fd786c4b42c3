/*
 * Starts child programs with posix_spawn, tracks whether each one has been reaped, and finds a
 * free loopback port. Both ways of starting meet in iniciar_com_saida, which builds argv and envp,
 * redirects the standard streams and returns a Processo with colhido_ false. That flag steers the
 * rest: terminou() and esperar() set it once there is nothing left to wait for, and encerrar(),
 * run by the destructor and by move assignment, acts only while it is false. executar_programa
 * puts a pipe on the child's output and drains it before waiting.
 */
#include "so/processos.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "so/ambiente.hpp"

namespace quorvel::so {

std::vector<char*> ponteiros(std::vector<std::string>& textos) {
    std::vector<char*> p;
    p.reserve(textos.size() + 1);
    for (auto& t : textos)
        p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

namespace {

// An entry without '=' counts as a name in full, because substr accepts npos as a length.
std::string_view nome_da_variavel(std::string_view entrada) {
    return entrada.substr(0, entrada.find('='));
}

// The children's environment with `variaveis` in place of entries of the same names.
std::vector<std::string> ambiente_com(const std::vector<std::string>& variaveis) {
    std::vector<std::string> ambiente;
    for (auto& entrada : ambiente_para_filhos()) {
        bool trocada = false;
        // Whole names are compared: a new "LANG=C" drops an inherited "LANG=pt_BR" but leaves
        // "LANGUAGE=pt" in place.
        for (const auto& nova : variaveis)
            trocada = trocada || nome_da_variavel(nova) == nome_da_variavel(entrada);
        if (!trocada) ambiente.push_back(std::move(entrada));
    }
    ambiente.insert(ambiente.end(), variaveis.begin(), variaveis.end());
    return ambiente;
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

Resultado<Processo> Processo::iniciar(const std::filesystem::path& programa,
                                      const std::vector<std::string>& argumentos,
                                      const std::vector<std::string>& variaveis,
                                      const std::filesystem::path& pasta) {
    return iniciar_com_saida(programa, argumentos, variaveis, pasta, -1);
}

Resultado<Processo> Processo::iniciar_com_saida(const std::filesystem::path& programa,
                                                const std::vector<std::string>& argumentos,
                                                const std::vector<std::string>& variaveis,
                                                const std::filesystem::path& pasta, int saida) {
    std::vector<std::string> linha{programa.string()};
    linha.insert(linha.end(), argumentos.begin(), argumentos.end());
    std::vector<std::string> ambiente = ambiente_com(variaveis);
    // These arrays point into linha and ambiente, so both must be complete here and stay unchanged
    // until the spawn call returns.
    auto argv = ponteiros(linha);
    auto envp = ponteiros(ambiente);

    Preparo preparo;
    posix_spawn_file_actions_addopen(&preparo.acoes, 0, "/dev/null", O_RDONLY, 0);
    // The duplicate on descriptor 1 does not inherit close-on-exec, so it survives the exec even
    // when `saida` itself is closed by it.
    if (saida >= 0)
        posix_spawn_file_actions_adddup2(&preparo.acoes, saida, 1);
    else
        posix_spawn_file_actions_addopen(&preparo.acoes, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&preparo.acoes, 2, "/dev/null", O_WRONLY, 0);
    // The actions run before the exec, so a relative program path containing a slash is resolved
    // from `pasta`.
    if (!pasta.empty()) posix_spawn_file_actions_addchdir_np(&preparo.acoes, pasta.c_str());
    // No blocked signal and the default action for every signal this process may ignore.
    sigset_t vazio, padrao;
    sigemptyset(&vazio);
    sigfillset(&padrao);
    posix_spawnattr_setsigmask(&preparo.atributos, &vazio);
    posix_spawnattr_setsigdefault(&preparo.atributos, &padrao);
    posix_spawnattr_setflags(&preparo.atributos, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t filho = 0;
    const bool procurar = linha.front().find('/') == std::string::npos;
    int erro =
        (procurar ? posix_spawnp : posix_spawn)(&filho, linha.front().c_str(), &preparo.acoes,
                                                &preparo.atributos, argv.data(), envp.data());
    // posix_spawn returns the error number itself; errno is not the place to read it.
    if (erro != 0) return falha(std::string(std::strerror(erro)));
    Processo processo(filho);
    // The constructor leaves colhido_ true. Without this line the child would be neither killed
    // nor waited for.
    processo.colhido_ = false;
    return processo;
}

Processo::Processo(Processo&& outro) noexcept
    : pid_(std::exchange(outro.pid_, -1)), colhido_(std::exchange(outro.colhido_, true)) {}

Processo& Processo::operator=(Processo&& outro) noexcept {
    if (this != &outro) {
        // The child held so far is killed and reaped before its pid is overwritten. The
        // self-assignment test keeps an object from killing its own child.
        encerrar();
        pid_ = std::exchange(outro.pid_, -1);
        colhido_ = std::exchange(outro.colhido_, true);
    }
    return *this;
}

Processo::~Processo() {
    encerrar();
}

std::optional<bool> Processo::terminou() {
    // A reaped process keeps its pid and answers true; a moved-from object has pid -1 and answers
    // none.
    if (colhido_) return pid_ < 0 ? std::nullopt : std::optional<bool>(true);
    int situacao = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &situacao, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return std::nullopt;
    // With WNOHANG, 0 means the child exists but has not changed state yet.
    if (r == 0) return false;
    colhido_ = true;
    return true;
}

std::optional<int> Processo::esperar() {
    if (colhido_) return std::nullopt;
    int situacao = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &situacao, 0);
    } while (r < 0 && errno == EINTR);
    // Set even when waitpid fails, so encerrar() can't later signal a pid the system may have
    // given to another process.
    colhido_ = true;
    // A child that calls exit(3) yields 3; one killed by SIGKILL yields none.
    if (r == pid_ && WIFEXITED(situacao)) return WEXITSTATUS(situacao);
    return std::nullopt;
}

Resultado<SaidaPrograma> executar_programa(const std::filesystem::path& programa,
                                           const std::vector<std::string>& argumentos,
                                           std::size_t limite) {
    int tubo[2];
    if (pipe2(tubo, O_CLOEXEC) != 0) return falha(std::string(std::strerror(errno)));
    auto processo = Processo::iniciar_com_saida(programa, argumentos, {}, {}, tubo[1]);
    // The parent's write end must be closed before the loop, or read would never report end of
    // file.
    close(tubo[1]);
    if (!processo) {
        close(tubo[0]);
        return processo.falha();
    }
    SaidaPrograma resultado;
    char bloco[4096];
    for (;;) {
        const ssize_t lidos = read(tubo[0], bloco, sizeof bloco);
        if (lidos < 0 && errno == EINTR) continue;
        if (lidos <= 0) break;
        // With limite 5000 and two full blocks, the first adds 4096 bytes and the second 904.
        // Later blocks add 0 but are still read, so the child doesn't block on a full pipe.
        const auto cabe =
            std::min<std::size_t>(static_cast<std::size_t>(lidos), limite - resultado.saida.size());
        resultado.saida.append(bloco, cabe);
    }
    close(tubo[0]);
    // End of file only means the output was closed; the child may still be running, so its end is
    // awaited separately.
    resultado.codigo = processo->esperar().value_or(-1);
    return resultado;
}

void Processo::encerrar() {
    if (colhido_) return;
    kill(pid_, SIGKILL);  // an ended process not yet reaped still takes the signal harmlessly
    esperar();
}

std::optional<std::uint16_t> porta_local_livre() {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return std::nullopt;
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose at bind; getsockname then overwrites endereco with the chosen
    // port, in network byte order.
    endereco.sin_port = 0;
    socklen_t tamanho = sizeof endereco;
    std::optional<std::uint16_t> porta;
    if (bind(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&endereco), &tamanho) == 0)
        porta = ntohs(endereco.sin_port);
    close(s);
    return porta;
}

}  // namespace quorvel::so
