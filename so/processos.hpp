// Programs this process starts (the reference calculator, the desktop's opener): started with an
// argument vector, never through a shell, with the environment of ambiente_para_filhos() plus
// the variables the caller adds, standard input and output on /dev/null and default signal
// handling; asked whether they have ended; terminated and waited for.
//
// A Processo owns its child: it is reaped exactly once (by terminou() when it has ended, or by
// encerrar()). Dropping a Processo that was not reaped terminates and reaps it, so no child is
// left behind. One Processo belongs to one thread at a time; porta_local_livre() is safe from
// several threads.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/resultado.hpp"

namespace quorvel::so {

// What a program that ran to its end wrote and how it ended.
struct SaidaPrograma {
    int codigo = -1;    // its exit code; -1 when a signal ended it
    std::string saida;  // its standard output, at most the limit asked for
};

class Processo {
  public:
    // Starts `programa` (a path; a bare name is looked up in PATH) with `argumentos` (argv[1..])
    // and the children's environment with `variaveis` ("NOME=valor") replacing or adding
    // entries, in the folder `pasta` (this process's own when empty). The failure text is the
    // system's reason.
    static Resultado<Processo> iniciar(const std::filesystem::path& programa,
                                       const std::vector<std::string>& argumentos,
                                       const std::vector<std::string>& variaveis = {},
                                       const std::filesystem::path& pasta = {});

    Processo(Processo&& outro) noexcept;
    Processo& operator=(Processo&& outro) noexcept;
    Processo(const Processo&) = delete;
    Processo& operator=(const Processo&) = delete;
    ~Processo();

    pid_t id() const { return pid_; }

    // true once the process has ended, false while it runs; none when its status can't be
    // queried.
    std::optional<bool> terminou();

    // Waits without a time limit until the process has ended (and reaps it). Its exit code when
    // it exited by itself and this call reaped it; none when a signal ended it or it was reaped
    // before.
    std::optional<int> esperar();

    // Terminates the process (SIGKILL; one that already ended counts as done) and waits without
    // a time limit until it has ended. Failures are ignored; calling it again does nothing.
    void encerrar();

  private:
    friend Resultado<SaidaPrograma> executar_programa(const std::filesystem::path&,
                                                      const std::vector<std::string>&, std::size_t);
    // As iniciar, with the standard output on `saida` when it is an open descriptor.
    static Resultado<Processo> iniciar_com_saida(const std::filesystem::path& programa,
                                                 const std::vector<std::string>& argumentos,
                                                 const std::vector<std::string>& variaveis,
                                                 const std::filesystem::path& pasta, int saida);
    explicit Processo(pid_t pid) : pid_(pid) {}
    pid_t pid_ = -1;
    bool colhido_ = true;  // reaped (or never started): nothing more to wait for
};

// Runs `programa` (a bare name is looked up in PATH) with `argumentos` as Processo::iniciar
// does, but with its standard output collected (up to `limite` bytes; the rest is read and
// dropped), and waits without a time limit for it to end. The failure text is the system's
// reason when it can't be started.
Resultado<SaidaPrograma> executar_programa(const std::filesystem::path& programa,
                                           const std::vector<std::string>& argumentos,
                                           std::size_t limite = 64 * 1024);

// A TCP port on 127.0.0.1 that is free right now (the system picks it); none when no socket can
// be bound. Another program may take it before it is used.
std::optional<std::uint16_t> porta_local_livre();

// The C form of an argument or environment vector, ended by a null, for exec: pointers into
// `textos`, valid while it is neither changed nor destroyed.
std::vector<char*> ponteiros(std::vector<std::string>& textos);

}  // namespace quorvel::so
