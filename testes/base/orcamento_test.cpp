#include "base/orcamento.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quorvel::base {
namespace {

TEST(Orcamento, ReservasPassamDoLimiteEProdutorEsperaAteAFolga) {
    Orcamento orcamento(100);
    auto a = orcamento.reservar(60);
    auto b = orcamento.reservar(60);  // never refused, even past the limit
    EXPECT_EQ(orcamento.em_uso(), 120u);
    EXPECT_TRUE(orcamento.acima_do_limite());

    std::atomic<bool> passou{false};
    std::thread produtor([&] {
        orcamento.esperar_folga();
        passou = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(passou);
    {
        Orcamento::Reserva movida = std::move(b);
        b.liberar();  // moved from: gives nothing back
        EXPECT_EQ(orcamento.em_uso(), 120u);
    }  // the moved reservation goes: 60 in use, within the limit
    produtor.join();
    EXPECT_TRUE(passou);
    a.liberar();
    a.liberar();
    EXPECT_EQ(orcamento.em_uso(), 0u);
    EXPECT_FALSE(orcamento.acima_do_limite());
    orcamento.esperar_folga();  // returns at once
}

}  // namespace
}  // namespace quorvel::base
