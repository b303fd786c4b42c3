/*
 * Tests a lock that owns its value and becomes poisoned when a holder fails. After that travar and
 * ler give an empty result until retomar puts in a new value or curar, on a guard from
 * travar_sempre, clears the mark.
 */
#include "base/trava.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace quorvel::base {
namespace {

TEST(Trava, UmaExcecaoDentroDaGuardaInutilizaATrava) {
    Trava<int> t(1);
    // In **g the first star unwraps the result and the second reaches the value. The throw then
    // destroys the guard during unwinding.
    EXPECT_THROW(
        {
            auto g = t.travar();
            **g = 2;
            throw std::runtime_error("falha no meio");
        },
        std::runtime_error);
    EXPECT_TRUE(t.envenenada());
    EXPECT_FALSE(t.travar().has_value());
    EXPECT_FALSE(t.ler().has_value());
}

TEST(Trava, GuardaCriadaDuranteUmaExcecaoNaoEnvenenaSemFalhaPropria) {
    Trava<int> t(1);
    struct Limpeza {
        Trava<int>& t;
        ~Limpeza() { **t.travar() = 5; }  // runs while an exception unwinds, but succeeds
    };
    try {
        // l is destroyed while the runtime_error unwinds, and the lock must not take that older
        // exception for a failure of the guard made there.
        Limpeza l{t};
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(t.envenenada());
    EXPECT_EQ(t.ler(), 5);
}

TEST(Trava, RetomarDevolveUmaTravaUtilizavel) {
    Trava<int> t(1);
    t.envenenar();
    t.retomar(0);
    EXPECT_EQ(t.ler(), 0);
}

TEST(Trava, TravarSempreDaOValorEVoltaAServirSoAoCurar) {
    Trava<int> t(7);
    bool envenenada = true;
    *t.travar_sempre(envenenada) = 8;
    EXPECT_FALSE(envenenada);
    t.envenenar();
    {
        auto g = t.travar_sempre(envenenada);
        EXPECT_TRUE(envenenada);
        EXPECT_EQ(*g, 8);  // the value a failed holder left is still there to repair
    }
    // Releasing the guard without curar leaves the lock poisoned.
    EXPECT_TRUE(t.envenenada());
    {
        auto g = t.travar_sempre(envenenada);
        *g = 0;
        g.curar();
    }
    EXPECT_EQ(t.ler(), 0);
}

TEST(Trava, EscritasConcorrentesNaoSePerdem) {
    Trava<long> t(0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // Each += reads and writes under one guard, so 8 threads times 10000 must give exactly
            // 80000.
            for (int j = 0; j < 10000; ++j)
                **t.travar() += 1;
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(t.ler(), 80000);
}

}  // namespace
}  // namespace quorvel::base
