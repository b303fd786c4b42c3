// The asynchronous runtime: an event loop (Boost.Asio io_context) on a few threads for what must
// never stall (timers, watchers, sockets), and a separate pool of threads for blocking work
// (database calls, transfers, files, the bodies of asynchronous commands). Nothing that blocks
// may run on the event loop's threads.
//
// Every operation may be called from any thread. A task that throws is ended at its boundary:
// the exception is caught and a line is written to standard error; the runtime goes on.
// Destroying the runtime stops both and joins their threads; tasks still queued are dropped.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

namespace boost::asio {
class io_context;
}

namespace quorvel::so {

class Execucao {
  public:
    explicit Execucao(unsigned threads_laco = 2, unsigned threads_bloqueantes = 8);
    ~Execucao();
    Execucao(const Execucao&) = delete;
    Execucao& operator=(const Execucao&) = delete;

    // Runs a short task on the event loop.
    void no_laco(std::function<void()> tarefa);
    // Runs a task on the blocking pool.
    void bloqueante(std::function<void()> tarefa);

    // Runs `tarefa` on the blocking pool and waits for its value (an exception it throws is
    // thrown here). Never call it from a thread of the pool itself.
    template <class F>
    std::invoke_result_t<F> esperar(F tarefa) {
        using T = std::invoke_result_t<F>;
        auto promessa = std::make_shared<std::promise<T>>();
        auto futuro = promessa->get_future();
        bloqueante([promessa, tarefa = std::move(tarefa)]() mutable {
            try {
                if constexpr (std::is_void_v<T>) {
                    tarefa();
                    promessa->set_value();
                } else {
                    promessa->set_value(tarefa());
                }
            } catch (...) {
                promessa->set_exception(std::current_exception());
            }
        });
        return futuro.get();
    }

    // Waits `primeira`, runs `passo` on the blocking pool, then, each time it has ended, waits
    // `intervalo` and runs it again, for the life of the runtime.
    void repetir(std::chrono::steady_clock::duration primeira,
                 std::chrono::steady_clock::duration intervalo, std::function<void()> passo);

    // Runs `laco` on a thread of its own (named `nome`), for work that waits on a wake-up signal
    // for the life of the process. The thread is detached: it ends with the process.
    void em_thread_propria(const std::string& nome, std::function<void()> laco);

    // The event loop itself, for sockets and timers of the subsystems that need them.
    boost::asio::io_context& laco();

    // Stops the event loop and the pool and joins their threads (running tasks end first).
    void parar();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel::so
