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
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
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

// How long the loop goes on after a restart was asked: the reply of the command that asked for
// it still reaches its page.
inline constexpr std::chrono::milliseconds kFolgaReinicio{1000};

// The restart of a process whose life is the shell's event loop: reiniciar() records the request
// and ends the loop (code 0) kFolgaReinicio later; the process start reads it after the loop.
// With `relancar` false (the command driver) the process only ends, cleanly. Asking again
// changes nothing. Destroy it before the shell (the pending end is then dropped).
class ReinicioPeloShell : public Reinicio {
  public:
    ReinicioPeloShell(Shell& shell, bool relancar) : shell_(shell), relancar_(relancar) {}
    ~ReinicioPeloShell() override;
    ReinicioPeloShell(const ReinicioPeloShell&) = delete;
    ReinicioPeloShell& operator=(const ReinicioPeloShell&) = delete;
    void reiniciar() override;
    // Whether a restart was asked.
    bool pedido() const { return pedido_.load(); }
    // Whether a new instance is to be started after this one.
    bool relancar() const { return relancar_; }

  private:
    Shell& shell_;
    const bool relancar_;
    std::atomic<bool> pedido_{false};
    // The wait of kFolgaReinicio before the loop ends; cut short by the destructor.
    std::mutex mutex_;
    std::condition_variable acordar_;
    bool destruindo_ = false;
    std::thread atraso_;
};

// Starts the program file `programa` (a full path: the program relaunches itself by
// caminho_do_programa(), never by a name looked up again) with the command line `argumentos`
// (its first element is the program's name as it was started) and ambiente_para_filhos(), once
// this process has ended: a helper process, started now, waits for the end of this one and then
// becomes the program, with this process's standard streams and folder and no other open file.
// An error text when the helper can't be started (nothing is started then).
Resultado<void> iniciar_depois_do_fim(const std::filesystem::path& programa,
                                      const std::vector<std::string>& argumentos);

}  // namespace quorvel::so
