// TravaPorChave<K>: one mutex per key, made when the first holder of a key comes and dropped
// when its last holder goes, so that work on one key (one user's sign-in attempts) runs one at a
// time while work on different keys never waits for each other.
//
//   base::TravaPorChave<std::int64_t> entradas;
//   {
//       auto guarda = entradas.travar(id_do_usuario);
//       ... read, check and update that user's state ...
//   }
//
// A guard holds its key's mutex until it is destroyed. The map's own mutex is held only to find
// or drop an entry, never while a key's mutex is awaited. Not reentrant: a thread that holds a
// key must not ask for the same key again. Safe to use from several threads at once.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace quorvel::base {

template <class K>
class TravaPorChave {
    struct Entrada {
        std::mutex mutex;
        std::size_t interessados = 0;  // guards held or awaited for the key
    };

  public:
    class Guarda {
      public:
        Guarda(Guarda&& outra) noexcept
            : dono_(std::exchange(outra.dono_, nullptr)),
              entrada_(std::move(outra.entrada_)),
              chave_(std::move(outra.chave_)) {}
        Guarda(const Guarda&) = delete;
        Guarda& operator=(const Guarda&) = delete;
        Guarda& operator=(Guarda&&) = delete;
        ~Guarda() {
            if (!dono_) return;
            entrada_->mutex.unlock();
            dono_->largar(chave_);
        }

      private:
        friend class TravaPorChave;
        Guarda(TravaPorChave* dono, std::shared_ptr<Entrada> entrada, K chave)
            : dono_(dono), entrada_(std::move(entrada)), chave_(std::move(chave)) {}
        TravaPorChave* dono_;
        std::shared_ptr<Entrada> entrada_;
        K chave_;
    };

    // Waits until no other guard holds `chave`, then holds it.
    Guarda travar(K chave) {
        std::shared_ptr<Entrada> entrada;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto& lugar = entradas_[chave];
            if (!lugar) lugar = std::make_shared<Entrada>();
            ++lugar->interessados;
            entrada = lugar;
        }
        entrada->mutex.lock();
        return Guarda(this, std::move(entrada), std::move(chave));
    }

    // Keys with a guard held or awaited (for tests).
    std::size_t chaves_em_uso() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return entradas_.size();
    }

  private:
    void largar(const K& chave) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto i = entradas_.find(chave);
        if (i != entradas_.end() && --i->second->interessados == 0) entradas_.erase(i);
    }

    mutable std::mutex mutex_;
    std::map<K, std::shared_ptr<Entrada>> entradas_;
};

}  // namespace quorvel::base
