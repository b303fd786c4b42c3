// TravaFifo: a mutual-exclusion lock that serves its waiters in the order they arrived (a ticket
// lock), for work where a later caller must not overtake an earlier one: backup runs, the
// exchanges with the maker's platform. A caller takes a ticket and waits until it is served;
// letting go serves the next ticket.
//
//   base::TravaFifo trava;
//   { auto vez = trava.esperar_vez(); /* alone here, in arrival order */ }
//
// Not reentrant. Safe to use from several threads at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

namespace quorvel::base {

class TravaFifo {
  public:
    // Holds the lock until it goes away.
    class Vez {
      public:
        Vez(Vez&& outra) noexcept : trava_(std::exchange(outra.trava_, nullptr)) {}
        Vez(const Vez&) = delete;
        Vez& operator=(const Vez&) = delete;
        Vez& operator=(Vez&&) = delete;
        ~Vez() {
            if (trava_) trava_->liberar();
        }

      private:
        friend class TravaFifo;
        explicit Vez(TravaFifo& trava) : trava_(&trava) {}
        TravaFifo* trava_;
    };

    TravaFifo() = default;
    TravaFifo(const TravaFifo&) = delete;
    TravaFifo& operator=(const TravaFifo&) = delete;

    // Waits for this caller's turn, after every caller that arrived before it.
    Vez esperar_vez() {
        std::unique_lock lock(mutex_);
        const std::uint64_t senha = proxima_senha_++;
        vez_.wait(lock, [&] { return atendendo_ == senha; });
        return Vez(*this);
    }

    // Callers holding or waiting for the lock.
    std::uint64_t na_fila() {
        std::lock_guard lock(mutex_);
        return proxima_senha_ - atendendo_;
    }

  private:
    void liberar() {
        {
            std::lock_guard lock(mutex_);
            ++atendendo_;
        }
        vez_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable vez_;
    std::uint64_t proxima_senha_ = 0;
    std::uint64_t atendendo_ = 0;
};

}  // namespace quorvel::base
