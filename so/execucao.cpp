/*
 * Runs tasks on two sets of threads: a few that drive the io_context, and a pool for work that
 * blocks. Each posted task passes through proteger, so an exception ends that task and not the
 * thread. Repeating work moves between the two, with the timer waiting on the loop and the step
 * running in the pool. parar ends both sets once, and the destructor relies on it.
 */
#include "so/execucao.hpp"

#include <pthread.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::so {

namespace {

// The boundary of every task: nothing it throws escapes into the runtime's threads.
void proteger(const std::function<void()>& tarefa) {
    try {
        tarefa();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel: tarefa interrompida por erro: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "quorvel: tarefa interrompida por erro desconhecido\n");
    }
}

}  // namespace

struct Execucao::Impl {
    boost::asio::io_context io;
    // Counts as outstanding work, without which io.run() would return, and its thread end, as soon
    // as the loop had nothing queued.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guarda{
        io.get_executor()};
    boost::asio::thread_pool pool;
    std::vector<std::thread> threads;
    std::mutex parada;
    bool parado = false;

    explicit Impl(unsigned bloqueantes) : pool(bloqueantes) {}
};

Execucao::Execucao(unsigned threads_laco, unsigned threads_bloqueantes)
    : impl_(std::make_unique<Impl>(threads_bloqueantes ? threads_bloqueantes : 1)) {
    // A count of zero is raised to one here, as for the pool above, since with no threads nothing
    // posted would ever run.
    for (unsigned i = 0; i < (threads_laco ? threads_laco : 1); ++i)
        impl_->threads.emplace_back([this] {
            pthread_setname_np(pthread_self(), "quorvel-laco");
            impl_->io.run();
        });
}

Execucao::~Execucao() {
    parar();
}

void Execucao::no_laco(std::function<void()> tarefa) {
    boost::asio::post(impl_->io, [t = std::move(tarefa)] { proteger(t); });
}

void Execucao::bloqueante(std::function<void()> tarefa) {
    boost::asio::post(impl_->pool, [t = std::move(tarefa)] { proteger(t); });
}

namespace {

// One repeating job, kept alive only by the handlers that hold `eu`; shared_from_this requires it
// to be created through make_shared. The timer is armed again only after the step has ended, so
// two runs of the same job never overlap, and a step of 3 s with an interval of 10 s starts about
// every 13 s.
struct Repeticao : std::enable_shared_from_this<Repeticao> {
    Repeticao(boost::asio::io_context& laco, boost::asio::thread_pool& bloqueantes,
              std::chrono::steady_clock::duration cada, std::function<void()> tarefa)
        : io(laco), pool(bloqueantes), timer(laco), intervalo(cada), passo(std::move(tarefa)) {}

    void armar(std::chrono::steady_clock::duration espera) {
        timer.expires_after(espera);
        timer.async_wait([eu = shared_from_this()](const boost::system::error_code& erro) {
            // A cancelled wait ends the chain: nothing is posted, and the job goes away with its
            // last handler.
            if (erro) return;
            boost::asio::post(eu->pool, [eu] {
                proteger(eu->passo);
                // Goes back to the loop to arm the timer, so the timer is touched only from there
                // and never by a pool thread.
                boost::asio::post(eu->io, [eu] { eu->armar(eu->intervalo); });
            });
        });
    }

    boost::asio::io_context& io;
    boost::asio::thread_pool& pool;
    boost::asio::steady_timer timer;
    std::chrono::steady_clock::duration intervalo;
    std::function<void()> passo;
};

}  // namespace

void Execucao::repetir(std::chrono::steady_clock::duration primeira,
                       std::chrono::steady_clock::duration intervalo, std::function<void()> passo) {
    auto r = std::make_shared<Repeticao>(impl_->io, impl_->pool, intervalo, std::move(passo));
    boost::asio::post(impl_->io, [r, primeira] { r->armar(primeira); });
}

void Execucao::em_thread_propria(const std::string& nome, std::function<void()> laco) {
    std::thread t([nome, laco = std::move(laco)] {
        // Linux accepts at most 15 bytes plus the terminator in a thread name and refuses a longer
        // one outright, hence the cut.
        pthread_setname_np(pthread_self(), nome.substr(0, 15).c_str());
        proteger(laco);
    });
    t.detach();
}

boost::asio::io_context& Execucao::laco() {
    return impl_->io;
}

void Execucao::parar() {
    // Held until the joins are done, so a second caller returns only once everything has stopped.
    // Call it from outside the runtime's own threads, because a thread can't join itself.
    std::lock_guard<std::mutex> l(impl_->parada);
    if (impl_->parado) return;
    impl_->parado = true;
    impl_->guarda.reset();
    // Makes each run() return without taking further handlers; releasing the guard alone would let
    // the loop go on until its queue was empty.
    impl_->io.stop();
    for (auto& t : impl_->threads)
        if (t.joinable()) t.join();
    // Drops the tasks still queued in the pool; join then waits for those already running.
    impl_->pool.stop();
    impl_->pool.join();
}

}  // namespace quorvel::so
