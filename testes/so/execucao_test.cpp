/*
 * Runs tasks on the runtime's threads and checks that results and exceptions reach a waiting
 * caller, that failing tasks leave it working, and that repeated steps neither overlap nor hold up
 * a stop.
 */
#include "so/execucao.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

namespace quorvel::so {
namespace {

TEST(Execucao, EsperarDevolveOValorDaTarefaBloqueante) {
    Execucao execucao(1, 2);
    auto principal = std::this_thread::get_id();
    auto [valor, thread] =
        execucao.esperar([] { return std::pair(42, std::this_thread::get_id()); });
    EXPECT_EQ(valor, 42);
    EXPECT_NE(thread, principal);
    EXPECT_THROW(execucao.esperar([]() -> int { throw std::runtime_error("x"); }),
                 std::runtime_error);
}

TEST(Execucao, TarefaQueFalhaNaoDerrubaORuntime) {
    Execucao execucao(1, 1);
    execucao.bloqueante([] { throw std::runtime_error("falha da tarefa"); });
    // An int is no std::exception, so a handler for that type alone would let it through.
    execucao.no_laco([] { throw 7; });
    EXPECT_EQ(execucao.esperar([] { return 1; }), 1);
    std::promise<int> no_laco;
    execucao.no_laco([&] { no_laco.set_value(2); });
    EXPECT_EQ(no_laco.get_future().get(), 2);
}

TEST(Execucao, RepetirRodaOPassoDeNovoDepoisDeCadaIntervalo) {
    Execucao execucao(1, 2);
    std::atomic<int> vezes{0};
    std::atomic<int> simultaneos{0};
    std::atomic<bool> sobrepos{false};
    std::promise<void> tres;
    execucao.repetir(std::chrono::milliseconds(1), std::chrono::milliseconds(1), [&] {
        if (++simultaneos > 1) sobrepos = true;
        // The step outlasts the 1 ms interval, so a timer that didn't wait for it to end could
        // start a second one meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --simultaneos;
        // Equality, not >=: a fourth run would set the promise again, which throws.
        if (++vezes == 3) tres.set_value();
    });
    tres.get_future().wait();
    EXPECT_FALSE(sobrepos) << "a step never overlaps the previous one";
}

TEST(Execucao, PararAbandonaTimersPendentes) {
    Execucao execucao(1, 1);
    std::atomic<bool> rodou{false};
    // With the first run an hour away, a stop that waited for the timer would hang here.
    execucao.repetir(std::chrono::hours(1), std::chrono::hours(1), [&] { rodou = true; });
    execucao.parar();
    execucao.parar();  // a second stop does nothing
    EXPECT_FALSE(rodou);
}

}  // namespace
}  // namespace quorvel::so
