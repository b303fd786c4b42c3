/*
 * Tests a lock that hands out turns in arrival order. esperar_vez blocks and returns a guard whose
 * lifetime is the turn, and na_fila counts the holder as well as the waiters, which lets the first
 * test line its threads up one by one.
 */
#include "base/trava_fifo.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quorvel::base {
namespace {

// Waits until `n` callers hold or wait for the lock.
void aguardar_fila(TravaFifo& trava, std::uint64_t n) {
    while (trava.na_fila() < n)
        std::this_thread::yield();
}

TEST(TravaFifo, AtendeNaOrdemDeChegada) {
    TravaFifo trava;
    std::vector<int> ordem;
    std::vector<std::thread> fios;
    {
        auto primeira = trava.esperar_vez();
        // Each waiter is in the queue before the next one starts, so arrival order is known.
        for (int i = 0; i < 8; ++i) {
            fios.emplace_back([&, i] {
                auto vez = trava.esperar_vez();
                // The plain vector needs no lock of its own: it is touched only by whoever holds
                // the turn.
                ordem.push_back(i);
            });
            // The holder plus i + 1 waiters: 2 after thread 0 starts, 9 after thread 7.
            aguardar_fila(trava, static_cast<std::uint64_t>(i) + 2);
        }
        EXPECT_EQ(trava.na_fila(), 9u);
        EXPECT_TRUE(ordem.empty());
    }
    for (auto& f : fios)
        f.join();
    EXPECT_EQ(ordem, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(trava.na_fila(), 0u);
}

TEST(TravaFifo, ExclusaoMutua) {
    TravaFifo trava;
    std::atomic<int> dentro{0};
    std::atomic<bool> sobreposto{false};
    std::vector<std::thread> fios;
    for (int i = 0; i < 4; ++i)
        fios.emplace_back([&] {
            for (int j = 0; j < 1000; ++j) {
                auto vez = trava.esperar_vez();
                // A previous value other than 0 means another thread was inside at the same
                // moment.
                if (dentro.fetch_add(1) != 0) sobreposto = true;
                dentro.fetch_sub(1);
            }
        });
    for (auto& f : fios)
        f.join();
    EXPECT_FALSE(sobreposto);
}

}  // namespace
}  // namespace quorvel::base
