/*
 * Runs quorvel-driver as a child process with three pipes and trades one-line JSON requests and
 * replies with it. Reading goes through ler_disponivel, which drains standard output and error
 * together into two buffers; the waiting methods loop on it until their buffer holds what they
 * want, the stream ends or a deadline passes. A descriptor of -1 means that stream is closed, and
 * codigo_ is set once the child has been reaped.
 */
#include "testes/apoio/driver.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

extern char** environ;

namespace quorvel::testes {

std::filesystem::path pasta_da_compilacao() {
    const char* pasta = std::getenv("QV_BUILD");
    // An empty QV_BUILD counts as unset.
    if (pasta && *pasta) return pasta;
    // Run by hand (a benchmark, say): the build folder is the one above this program's own.
    std::error_code erro;
    // With the program at /b/testes/prog, the two parent steps give /b, accepted only if
    // quorvel-driver is there.
    auto programa = std::filesystem::read_symlink("/proc/self/exe", erro);
    if (!erro) {
        auto acima = programa.parent_path().parent_path();
        if (std::filesystem::exists(acima / "quorvel-driver", erro)) return acima;
    }
    throw std::runtime_error("QV_BUILD não definido (rode pelo ctest)");
}

// Variables named in `mudar` are first left out of the copy and then appended when they have a
// value, so a changed variable never appears twice.
std::vector<std::string> ambiente_com(
    const std::map<std::string, std::optional<std::string>>& mudar) {
    std::vector<std::string> ambiente;
    for (char** e = environ; e && *e; ++e) {
        std::string entrada(*e);
        std::string nome = entrada.substr(0, entrada.find('='));
        if (!mudar.count(nome)) ambiente.push_back(entrada);
    }
    for (const auto& [nome, valor] : mudar)
        if (valor) ambiente.push_back(nome + "=" + *valor);
    return ambiente;
}

namespace {

// The pointers lead into the strings of `textos`, which must stay alive and unchanged while the
// array is in use. The closing null pointer is how argv and envp mark their end.
std::vector<char*> ponteiros(std::vector<std::string>& textos) {
    std::vector<char*> p;
    for (auto& t : textos)
        p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

Driver::Driver(std::vector<std::string> argumentos,
               std::optional<std::vector<std::string>> ambiente) {
    std::string programa = (pasta_da_compilacao() / "quorvel-driver").string();
    argumentos.insert(argumentos.begin(), programa);
    std::vector<std::string> env = ambiente ? *ambiente : ambiente_com({});
    auto argv = ponteiros(argumentos);
    auto envp = ponteiros(env);

    int in[2], out[2], err[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child. If the child inherited the write
    // end of its own input, it would never see that input end. The copies made by dup2 on 0, 1 and
    // 2 don't carry the flag and stay open.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe falhou");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, in[0], 0);
    posix_spawn_file_actions_adddup2(&acoes, out[1], 1);
    posix_spawn_file_actions_adddup2(&acoes, err[1], 2);
    int r = posix_spawn(&pid_, programa.c_str(), &acoes, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acoes);
    // The parent drops the child's ends; while it held a write end of out or err, reading them
    // would never reach the end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (r != 0) throw std::runtime_error("não foi possível iniciar " + programa);
    entrada_ = in[1];
    saida_ = out[0];
    erro_ = err[0];
    // Process-wide: writing to a driver that has ended then fails with EPIPE, which enviar turns
    // into an exception, instead of killing the test program.
    signal(SIGPIPE, SIG_IGN);
}

Driver::~Driver() {
    // A child that esperar_fim hasn't reaped is killed and waited for, so no process or zombie
    // outlives the object.
    if (!codigo_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {entrada_, saida_, erro_})
        if (fd >= 0) close(fd);
}

std::size_t Driver::pico_de_memoria() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string linha;
    while (std::getline(status, linha))
        if (linha.starts_with("VmHWM:")) return std::stoull(linha.substr(6)) * 1024;
    // The kernel gives the figure in kB, so "VmHWM: 2048 kB" returns 2097152. Without such a line
    // the result is 0.
    return 0;
}

void Driver::enviar(const std::string& linha) {
    std::string dados = linha + "\n";
    const char* p = dados.data();
    std::size_t falta = dados.size();
    // A pipe may take only part of the data, so the rest is sent in further writes; one
    // interrupted by a signal is repeated.
    while (falta > 0) {
        ssize_t n = write(entrada_, p, falta);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("o driver não aceita mais entrada");
        p += n;
        falta -= static_cast<std::size_t>(n);
    }
}

void Driver::enviar(const nlohmann::json& id, const std::string& comando,
                    const nlohmann::json& args) {
    nlohmann::json pedido{{"id", id}, {"comando", comando}};
    if (!args.is_null()) pedido["args"] = args;
    // dump() without indentation escapes newlines inside strings, so a request always fills
    // exactly one line.
    enviar(pedido.dump());
}

// Reads what is available on standard output and error, waiting at most `espera`; a stream
// that reached its end is closed.
void Driver::ler_disponivel(std::chrono::milliseconds espera) {
    std::vector<pollfd> fds;
    for (int fd : {saida_, erro_})
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    if (fds.empty() || poll(fds.data(), fds.size(), static_cast<int>(espera.count())) <= 0) return;
    char bloco[65536];
    for (const pollfd& p : fds) {
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t lidos = read(p.fd, bloco, sizeof bloco);
        // References, so that closing the stream below also marks the member itself as -1.
        int& fd = p.fd == saida_ ? saida_ : erro_;
        std::string& buffer = p.fd == saida_ ? buffer_saida_ : buffer_erro_;
        if (lidos > 0) {
            // End of stream or a real error closes the descriptor; an interrupted read leaves it
            // open for the next call.
            buffer.append(bloco, static_cast<std::size_t>(lidos));
        } else if (lidos == 0 || errno != EINTR) {
            close(fd);
            fd = -1;
        }
    }
}

nlohmann::json Driver::receber(std::chrono::milliseconds espera) {
    return nlohmann::json::parse(receber_linha(espera));
}

std::string Driver::chamar_texto(const std::string& comando, const nlohmann::json& args) {
    enviar(proximo_id_++, comando, args);
    return receber_linha();
}

// Looks in the buffer before the stream state, so lines that arrived before the driver ended are
// still handed out. Text after the newline stays for the next call.
std::string Driver::receber_linha(std::chrono::milliseconds espera) {
    auto limite = std::chrono::steady_clock::now() + espera;
    for (;;) {
        auto fim = buffer_saida_.find('\n');
        if (fim != std::string::npos) {
            std::string linha = buffer_saida_.substr(0, fim);
            buffer_saida_.erase(0, fim + 1);
            return linha;
        }
        if (saida_ < 0)
            throw std::runtime_error("o driver terminou sem responder; stderr: " + buffer_erro_);
        auto agora = std::chrono::steady_clock::now();
        if (agora >= limite) throw std::runtime_error("o driver não respondeu a tempo");
        ler_disponivel(std::chrono::duration_cast<std::chrono::milliseconds>(limite - agora));
    }
}

// The reply must carry the id just sent; an unread reply to an earlier enviar would come first and
// throw here.
nlohmann::json Driver::chamar(const std::string& comando, const nlohmann::json& args) {
    int id = proximo_id_++;
    enviar(id, comando, args);
    auto resposta = receber();
    if (resposta.value("id", nlohmann::json()) != id)
        throw std::runtime_error("resposta de outro pedido: " + resposta.dump());
    return resposta;
}

void Driver::fechar_entrada() {
    if (entrada_ >= 0) close(entrada_);
    entrada_ = -1;
}

// Both streams are drained to their end before waitpid, as a child blocked on a full pipe would
// never exit. A repeated call returns the stored code.
int Driver::esperar_fim(std::chrono::milliseconds espera) {
    if (codigo_) return *codigo_;
    fechar_entrada();
    auto limite = std::chrono::steady_clock::now() + espera;
    while (saida_ >= 0 || erro_ >= 0) {
        if (std::chrono::steady_clock::now() >= limite)
            throw std::runtime_error("o driver não terminou a tempo");
        ler_disponivel(std::chrono::milliseconds(100));
    }
    int situacao = 0;
    while (waitpid(pid_, &situacao, 0) < 0 && errno == EINTR) {
    }
    // Exit code 3 gives 3; death by SIGKILL gives -9.
    codigo_ = WIFEXITED(situacao) ? WEXITSTATUS(situacao) : -WTERMSIG(situacao);
    return *codigo_;
}

const std::string& Driver::erros() {
    return buffer_erro_;
}

bool Driver::esperar_erro(std::string_view trecho, std::chrono::milliseconds espera) {
    const auto limite = std::chrono::steady_clock::now() + espera;
    // The text is sought before the end of the stream is checked, so a match in the last output
    // still counts.
    while (buffer_erro_.find(trecho) == std::string::npos) {
        const auto agora = std::chrono::steady_clock::now();
        if (erro_ < 0 || agora >= limite) return false;
        ler_disponivel(std::chrono::duration_cast<std::chrono::milliseconds>(limite - agora));
    }
    return true;
}

// Takes only complete lines: from "a\nb\nc" it returns "a" and "b" and leaves "c" in the buffer.
std::vector<std::string> Driver::linhas_restantes() {
    std::vector<std::string> linhas;
    std::size_t inicio = 0, fim;
    while ((fim = buffer_saida_.find('\n', inicio)) != std::string::npos) {
        linhas.push_back(buffer_saida_.substr(inicio, fim - inicio));
        inicio = fim + 1;
    }
    buffer_saida_.erase(0, inicio);
    return linhas;
}

void instalar_escritorio(Driver& driver) {
    for (const auto& [comando, argumentos] :
         {std::pair<std::string, nlohmann::json>{"configurar_nome_loja", {{"nome", "Escritório"}}},
          {"instalacao_criar_dono",
           {{"nome", "Ana Souza"},
            {"login", "ana"},
            {"senha", "senha-do-socio"},
            {"eula", "1.2"}}}}) {
        auto r = driver.chamar(comando, argumentos);
        if (!r.contains("ok")) throw std::runtime_error(comando + ": " + r.dump());
    }
}

}  // namespace quorvel::testes
