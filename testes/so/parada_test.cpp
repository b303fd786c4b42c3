/*
 * Checks the stop signal and the wait that combines it with a wake-up and a deadline. A sender
 * hands out receivers, which see the stop once the sender asks for it, is destroyed or is
 * replaced. The first tests read that state from one thread; the later ones block other threads in
 * esperar_primeiro and check which event released them.
 */
#include "so/parada.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace quorvel::so {
namespace {

using namespace std::chrono_literals;

// Long enough that a test never reaches it unless it means to.
constexpr auto kNuncaChega = 60s;

TEST(Parada, ComecaFalsaEValeParaTodosOsReceptores) {
    EmissorParada emissor;
    const ReceptorParada a = emissor.receptor();
    const ReceptorParada b = a;  // a copy is another receiver
    EXPECT_FALSE(a.deve_parar());
    emissor.parar();
    EXPECT_TRUE(a.deve_parar());
    EXPECT_TRUE(b.deve_parar());
}

TEST(Parada, EmissorLargadoOuSubstituidoFechaOSinal) {
    std::optional<EmissorParada> emissor(std::in_place);
    const ReceptorParada receptor = emissor->receptor();
    emissor.reset();
    EXPECT_TRUE(receptor.deve_parar());

    EmissorParada antigo;
    const ReceptorParada do_antigo = antigo.receptor();
    EmissorParada novo;
    const ReceptorParada do_novo = novo.receptor();
    // Assignment closes the signal antigo held before and takes over the one from novo, so do_novo
    // now follows antigo and must stay open.
    antigo = std::move(novo);  // a newer start replaces the sender
    EXPECT_TRUE(do_antigo.deve_parar());
    EXPECT_FALSE(do_novo.deve_parar());
}

TEST(Parada, EsperaTerminaNoPrimeiroDosTres) {
    EmissorParada emissor;
    Sinal acordar;
    // Nothing is signalled yet, so just the 1 ms deadline can end this wait.
    EXPECT_EQ(esperar_primeiro(emissor.receptor(), acordar, 1ms), Despertar::prazo);

    acordar.sinalizar();
    EXPECT_EQ(esperar_primeiro(emissor.receptor(), acordar, kNuncaChega), Despertar::acordar);
    EXPECT_FALSE(acordar.tentar()) << "the wake-up that ended the wait is consumed";

    // Stop and wake-up ready together: the stop wins and the wake-up stays for the next waiter.
    acordar.sinalizar();
    emissor.parar();
    EXPECT_EQ(esperar_primeiro(emissor.receptor(), acordar, kNuncaChega), Despertar::parada);
    EXPECT_TRUE(acordar.tentar());
}

TEST(Parada, QuemEsperaAcordaComAParadaOuOSinal) {
    struct Caso {
        const char* nome;
        // A plain function pointer is enough because the lambdas capture nothing; each case gets
        // the sender and the signal as parameters.
        void (*disparar)(std::optional<EmissorParada>&, Sinal&);
        Despertar esperado;
    };
    const Caso casos[] = {
        {"parar", [](std::optional<EmissorParada>& e, Sinal&) { e->parar(); }, Despertar::parada},
        {"largar o emissor", [](std::optional<EmissorParada>& e, Sinal&) { e.reset(); },
         Despertar::parada},
        {"acordar", [](std::optional<EmissorParada>&, Sinal& s) { s.sinalizar(); },
         Despertar::acordar},
    };
    for (const auto& caso : casos) {
        std::optional<EmissorParada> emissor(std::in_place);
        Sinal acordar;
        std::promise<void> esperando;
        auto pronto = esperando.get_future();
        // The receiver is copied into the lambda on this thread, before the task starts, so the
        // case that resets the optional never races with a read of it. The future is declared last
        // and destroyed first, and its destructor waits for the task, so the signal and promise
        // outlive their use.
        auto fim = std::async(std::launch::async, [&, receptor = emissor->receptor()] {
            esperando.set_value();
            return esperar_primeiro(receptor, acordar, kNuncaChega);
        });
        pronto.wait();
        // The expected result is the same if the waiter is late, because the stop and the wake-up
        // both persist until looked at.
        std::this_thread::sleep_for(10ms);  // most often the waiter is blocked by now
        caso.disparar(emissor, acordar);
        ASSERT_EQ(fim.wait_for(30s), std::future_status::ready) << caso.nome;
        EXPECT_EQ(fim.get(), caso.esperado) << caso.nome;
    }
}

TEST(Parada, UmaParadaAcordaVariosQueEsperam) {
    EmissorParada emissor;
    // Sized up front: the tasks keep references to the elements, which a growing vector would
    // move.
    std::vector<Sinal> sinais(3);
    std::vector<std::future<Despertar>> fins;
    for (auto& sinal : sinais)
        fins.push_back(std::async(std::launch::async, [&sinal, receptor = emissor.receptor()] {
            return esperar_primeiro(receptor, sinal, kNuncaChega);
        }));
    // Some tasks may not be waiting yet; they still return, since the stop is a lasting state and
    // not a pulse.
    emissor.parar();
    for (auto& fim : fins) {
        ASSERT_EQ(fim.wait_for(30s), std::future_status::ready);
        EXPECT_EQ(fim.get(), Despertar::parada);
    }
}

}  // namespace
}  // namespace quorvel::so
