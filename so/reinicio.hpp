// Restarting the program: the running instance ends through its normal exit and a new one starts
// with the same command line. One call asks for it, "restart now" (Reinicio::reiniciar); the
// process start does the rest once the event loop has ended: it closes the office database (so
// its write-ahead log is checkpointed) and, where the program restarts itself, hands the command
// line to iniciar_depois_do_fim, whose helper starts the new instance only after this process has
// ended, so the two never hold the database, the office server's port or the tray at once.
//
// ReinicioPeloShell may be asked from any thread; iniciar_depois_do_fim is called once, by the
// thread that ends the process, right before it ends.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "base/resultado.hpp"
#include "so/janela.hpp"

namespace quorvel::so {

class Reinicio {
  public:
    virtual ~Reinicio() = default;
    // Restart now: returns at once; the running instance ends soon after.
    virtual void reiniciar() = 0;
};

// A restart that does nothing, for application handles that never restart (tests, benchmarks).
Reinicio& sem_reinicio();

// The restart of a process whose life is the shell's event loop: reiniciar() ends the loop (code
// 0) and records the request; the process start reads it after the loop. With `relancar` false
// (the command driver) the process only ends, cleanly.
class ReinicioPeloShell : public Reinicio {
  public:
    ReinicioPeloShell(Shell& shell, bool relancar) : shell_(shell), relancar_(relancar) {}
    void reiniciar() override;
    // Whether a restart was asked.
    bool pedido() const { return pedido_.load(); }
    // Whether a new instance is to be started after this one.
    bool relancar() const { return relancar_; }

  private:
    Shell& shell_;
    const bool relancar_;
    std::atomic<bool> pedido_{false};
};

// Starts `argumentos` (the program first: a path, or a bare name that stands for this very
// program file) with ambiente_para_filhos(), once this process has ended: a helper process,
// started now, waits for the end of this one and then becomes the program, with this process's
// standard streams and folder and no other open file. An error text when the helper can't be
// started (nothing is started then).
Resultado<void> iniciar_depois_do_fim(const std::vector<std::string>& argumentos);

}  // namespace quorvel::so
