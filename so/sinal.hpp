// Sinal: a wake-up signal (auto-reset event) holding at most one stored permit.
// sinalizar() stores the permit (a second call before a wait adds nothing); a wait consumes it.
// Safe to use from several threads at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace quorvel::so {

class Sinal {
  public:
    void sinalizar();
    // Waits until signalled or until the time passes; true when woken by the signal.
    bool esperar_por(std::chrono::steady_clock::duration quanto);
    // Consumes a stored permit without waiting; true when there was one.
    bool tentar();

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool permissao_ = false;
};

}  // namespace quorvel::so
