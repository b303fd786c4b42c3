// Sinal: a wake-up signal (auto-reset event) holding at most one stored permit.
// sinalizar() stores the permit (a second call before a wait adds nothing); a wait consumes it.
// A waiter that watches other signals too inscribes its bell (so/campainha.hpp), which every
// sinalizar() rings. Safe to use from several threads at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "so/campainha.hpp"

namespace quorvel::so {

class Sinal {
  public:
    void sinalizar();
    // Waits until signalled or until the time passes; true when woken by the signal.
    bool esperar_por(std::chrono::steady_clock::duration quanto);
    // Consumes a stored permit without waiting; true when there was one.
    bool tentar();

    // The bell is rung by every sinalizar() until it is taken off; it must outlive its inscription.
    void inscrever(Campainha* campainha);
    void desinscrever(Campainha* campainha);

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool permissao_ = false;
    Ouvintes ouvintes_;
};

}  // namespace quorvel::so
