// Trava<T>: a value behind its own mutex, with the "unusable" (poisoned) flag of the
// application state's parts.
//
// A guard obtained from travar() gives exclusive access to the value. If the guard is left
// while an exception unwinds through the holder, the lock becomes poisoned: every later
// travar() answers std::nullopt and the caller falls back to the part's fixed sentence or most
// restrictive value. Only the remote-support session lock is ever reset (retomar(), or
// travar_sempre() and curar() to repair the value in place).
// Safe to use from several threads at once.
#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvel::base {

template <class T>
class Trava {
  public:
    class Guarda {
      public:
        Guarda(Guarda&& outra) noexcept
            : trava_(std::exchange(outra.trava_, nullptr)),
              excecoes_(outra.excecoes_),
              lock_(std::move(outra.lock_)) {}
        Guarda(const Guarda&) = delete;
        Guarda& operator=(const Guarda&) = delete;
        Guarda& operator=(Guarda&&) = delete;
        ~Guarda() {
            if (trava_ && std::uncaught_exceptions() > excecoes_) trava_->envenenada_ = true;
        }
        T& operator*() { return trava_->valor_; }
        T* operator->() { return &trava_->valor_; }
        // Makes an unusable lock usable again (after the holder repaired the value).
        void curar() { trava_->envenenada_ = false; }

      private:
        friend class Trava;
        explicit Guarda(Trava& t)
            : trava_(&t), excecoes_(std::uncaught_exceptions()), lock_(t.mutex_) {}
        Trava* trava_;
        int excecoes_;
        std::unique_lock<std::mutex> lock_;
    };

    Trava() = default;
    explicit Trava(T valor) : valor_(std::move(valor)) {}

    // Exclusive access, or nullopt when an earlier holder failed while holding the lock.
    std::optional<Guarda> travar() {
        Guarda g(*this);
        if (envenenada_) return std::nullopt;
        return std::optional<Guarda>(std::move(g));
    }

    // Exclusive access whatever an earlier holder left; `envenenada` tells whether the lock was
    // unusable (it stays so until the guard's curar()).
    Guarda travar_sempre(bool& envenenada) {
        Guarda g(*this);
        envenenada = envenenada_;
        return g;
    }

    // Copy of the value, or nullopt when poisoned.
    std::optional<T> ler() {
        auto g = travar();
        if (!g) return std::nullopt;
        return **g;
    }

    // Takes an unusable lock over: the value is replaced and the lock is usable again.
    void retomar(T valor) {
        std::lock_guard<std::mutex> l(mutex_);
        valor_ = std::move(valor);
        envenenada_ = false;
    }

    // Marks the lock unusable, as a failing holder would (used by tests).
    void envenenar() {
        std::lock_guard<std::mutex> l(mutex_);
        envenenada_ = true;
    }

    bool envenenada() {
        std::lock_guard<std::mutex> l(mutex_);
        return envenenada_;
    }

  private:
    std::mutex mutex_;
    T valor_{};
    bool envenenada_ = false;
};

}  // namespace quorvel::base
