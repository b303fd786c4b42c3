// The stop signal of a background task, and the wait of such a task for the first of three
// things: the stop, a wake-up, or its timer.
//
// The stop signal is a watched boolean with one sender and any number of receivers. It starts
// false; EmissorParada::parar() makes it true for every receiver, and dropping the sender closes
// it. A task holding a receiver ends when it finds the value true or the signal closed
// (deve_parar()), so whoever starts the task keeps the sender and stops the task with parar() or
// by letting the sender go; a newer start that replaces the sender stops the older task too.
//
//   EmissorParada parar;
//   executar_em_outra_thread([receptor = parar.receptor(), acordar] {
//       for (;;) {
//           if (esperar_primeiro(receptor, *acordar, 15s) == Despertar::parada) return;
//           um_passo();
//       }
//   });
//   ...
//   parar.parar();  // the task ends at its next wait
//
// A signal's sender and its receivers may be used on different threads at once (each object by
// one owner at a time, as any value); esperar_primeiro may run on several threads at once.
#pragma once

#include <chrono>
#include <memory>

#include "so/campainha.hpp"
#include "so/sinal.hpp"

namespace quorvel::so {

class ReceptorParada;

namespace detalhe {
struct CanalParada;
}

// The one sender of a new stop signal (value false). Move-only; dropping it closes the signal.
class EmissorParada {
  public:
    EmissorParada();
    ~EmissorParada();
    EmissorParada(EmissorParada&& outro) noexcept;
    EmissorParada& operator=(EmissorParada&& outro) noexcept;
    EmissorParada(const EmissorParada&) = delete;
    EmissorParada& operator=(const EmissorParada&) = delete;

    // A new receiver of this signal.
    ReceptorParada receptor() const;
    // Makes the value true and wakes every receiver that waits.
    void parar();

  private:
    void fechar();
    std::shared_ptr<detalhe::CanalParada> canal_;
};

// A receiver of a stop signal. Copies are further receivers of the same signal.
class ReceptorParada {
  public:
    // True once the value is true or the sender is gone.
    bool deve_parar() const;

    // The bell is rung when the value turns true and when the signal closes, until it is taken
    // off; it must outlive its inscription.
    void inscrever(Campainha* campainha) const;
    void desinscrever(Campainha* campainha) const;

  private:
    friend class EmissorParada;
    explicit ReceptorParada(std::shared_ptr<detalhe::CanalParada> canal);
    std::shared_ptr<detalhe::CanalParada> canal_;
};

// What ended a wait.
enum class Despertar { parada, acordar, prazo };

// Waits until the receiver must stop, `acordar` gives (or holds) a wake-up, or `prazo` has passed,
// and says which came first. A stop found together with a wake-up wins and leaves the wake-up
// stored for whoever waits on `acordar` next; a wake-up that ends the wait is consumed.
Despertar esperar_primeiro(const ReceptorParada& parada, Sinal& acordar,
                           std::chrono::steady_clock::duration prazo);

}  // namespace quorvel::so
