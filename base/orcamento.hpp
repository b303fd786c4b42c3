// Orcamento: a budget of bytes that several threads hold at once. What keeps bytes reserves them
// and frees them when it lets them go (a Reserva frees its bytes when it goes, if nothing freed
// them before); a producer waits while the bytes held pass the limit before it makes more.
// Reserving never waits and never fails, so one holder may take the budget past its limit: the
// limit only holds producers back, it never drops anything.
//
// Safe to use from several threads at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>

namespace quorvel::base {

class Orcamento {
  public:
    class Reserva {
      public:
        Reserva() = default;
        Reserva(Reserva&& outra) noexcept
            : orcamento_(std::exchange(outra.orcamento_, nullptr)), bytes_(outra.bytes_) {}
        Reserva& operator=(Reserva&& outra) noexcept {
            if (this != &outra) {
                liberar();
                orcamento_ = std::exchange(outra.orcamento_, nullptr);
                bytes_ = outra.bytes_;
            }
            return *this;
        }
        Reserva(const Reserva&) = delete;
        Reserva& operator=(const Reserva&) = delete;
        ~Reserva() { liberar(); }

        // Gives the bytes back now; later calls do nothing.
        void liberar() {
            if (auto* orcamento = std::exchange(orcamento_, nullptr)) orcamento->devolver(bytes_);
        }

      private:
        friend class Orcamento;
        Reserva(Orcamento& orcamento, std::size_t bytes) : orcamento_(&orcamento), bytes_(bytes) {}
        Orcamento* orcamento_ = nullptr;
        std::size_t bytes_ = 0;
    };

    explicit Orcamento(std::size_t limite) : limite_(limite) {}
    Orcamento(const Orcamento&) = delete;
    Orcamento& operator=(const Orcamento&) = delete;

    Reserva reservar(std::size_t bytes) {
        std::lock_guard lock(mutex_);
        em_uso_ += bytes;
        return Reserva(*this, bytes);
    }

    std::size_t em_uso() const {
        std::lock_guard lock(mutex_);
        return em_uso_;
    }

    // Whether the bytes held pass the limit.
    bool acima_do_limite() const {
        std::lock_guard lock(mutex_);
        return em_uso_ > limite_;
    }

    // Returns once the bytes held are within the limit.
    void esperar_folga() {
        std::unique_lock lock(mutex_);
        folga_.wait(lock, [this] { return em_uso_ <= limite_; });
    }

  private:
    void devolver(std::size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            em_uso_ -= bytes;
            if (em_uso_ > limite_) return;
        }
        folga_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable folga_;
    const std::size_t limite_;
    std::size_t em_uso_ = 0;
};

}  // namespace quorvel::base
