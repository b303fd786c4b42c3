/*
 * Keeps the permit and the bells under one mutex, so a permit stored before a wait begins is found
 * by that wait's first check.
 */
#include "so/sinal.hpp"

namespace quorvel::so {

void Sinal::sinalizar() {
    {
        std::lock_guard<std::mutex> l(mutex_);
        permissao_ = true;
        ouvintes_.tocar_todas();
    }
    cv_.notify_one();
}

bool Sinal::esperar_por(std::chrono::steady_clock::duration quanto) {
    std::unique_lock<std::mutex> l(mutex_);
    // The predicate absorbs spurious wake-ups; on a timeout no permit was stored, so there is
    // nothing to reset.
    if (!cv_.wait_for(l, quanto, [this] { return permissao_; })) return false;
    permissao_ = false;
    return true;
}

bool Sinal::tentar() {
    std::lock_guard<std::mutex> l(mutex_);
    return std::exchange(permissao_, false);
}

void Sinal::inscrever(Campainha* campainha) {
    std::lock_guard<std::mutex> l(mutex_);
    ouvintes_.inscrever(campainha);
}

void Sinal::desinscrever(Campainha* campainha) {
    std::lock_guard<std::mutex> l(mutex_);
    ouvintes_.desinscrever(campainha);
}

}  // namespace quorvel::so
