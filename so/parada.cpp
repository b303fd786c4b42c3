/*
 * Carries a stop from one sender to its receivers through a shared channel, whose mutex guards
 * both flags and the list of bells. Stopping or closing sets a flag, then rings the bells;
 * receivers read the flags under the same lock. `esperar_primeiro` hangs one bell on both the stop
 * and `acordar`, then alternates between looking and sleeping.
 */
#include "so/parada.hpp"

#include <mutex>
#include <utility>

namespace quorvel::so {

namespace detalhe {

struct CanalParada {
    std::mutex mutex;
    bool valor = false;
    bool fechado = false;
    Ouvintes ouvintes;
};

}  // namespace detalhe

EmissorParada::EmissorParada() : canal_(std::make_shared<detalhe::CanalParada>()) {}

EmissorParada::~EmissorParada() {
    fechar();
}

EmissorParada::EmissorParada(EmissorParada&& outro) noexcept
    : canal_(std::exchange(outro.canal_, nullptr)) {}

EmissorParada& EmissorParada::operator=(EmissorParada&& outro) noexcept {
    if (this != &outro) {
        fechar();
        canal_ = std::exchange(outro.canal_, nullptr);
    }
    return *this;
}

ReceptorParada EmissorParada::receptor() const {
    return ReceptorParada(canal_);
}

void EmissorParada::parar() {
    if (!canal_) return;
    std::lock_guard<std::mutex> l(canal_->mutex);
    canal_->valor = true;
    canal_->ouvintes.tocar_todas();
}

void EmissorParada::fechar() {
    if (!canal_) return;
    {
        // The lock ends with this block, before `reset` may free the channel: destroying a mutex
        // still held is undefined.
        std::lock_guard<std::mutex> l(canal_->mutex);
        canal_->fechado = true;
        canal_->ouvintes.tocar_todas();
    }
    canal_.reset();
}

ReceptorParada::ReceptorParada(std::shared_ptr<detalhe::CanalParada> canal)
    : canal_(std::move(canal)) {}

bool ReceptorParada::deve_parar() const {
    // A moved-from receiver, or one taken from a moved-from sender, has no channel and counts as
    // stopped.
    if (!canal_) return true;
    std::lock_guard<std::mutex> l(canal_->mutex);
    return canal_->valor || canal_->fechado;
}

void ReceptorParada::inscrever(Campainha* campainha) const {
    if (!canal_) return;
    std::lock_guard<std::mutex> l(canal_->mutex);
    canal_->ouvintes.inscrever(campainha);
}

void ReceptorParada::desinscrever(Campainha* campainha) const {
    if (!canal_) return;
    std::lock_guard<std::mutex> l(canal_->mutex);
    canal_->ouvintes.desinscrever(campainha);
}

Despertar esperar_primeiro(const ReceptorParada& parada, Sinal& acordar,
                           std::chrono::steady_clock::duration prazo) {
    // Fixed once, so a ring that leads to nothing doesn't extend the wait: of 15 s, one at 10 s
    // leaves 5 s.
    const auto limite = std::chrono::steady_clock::now() + prazo;
    Campainha campainha;
    parada.inscrever(&campainha);
    acordar.inscrever(&campainha);
    // Declared after the bell, so each return takes the bell off both lists before it is
    // destroyed.
    struct Saida {
        const ReceptorParada& parada;
        Sinal& acordar;
        Campainha* campainha;
        ~Saida() {
            parada.desinscrever(campainha);
            acordar.desinscrever(campainha);
        }
    } saida{parada, acordar, &campainha};

    for (;;) {
        // Rearmed before looking, so a firing after the look rings the bell for the wait below.
        campainha.rearmar();
        if (parada.deve_parar()) return Despertar::parada;
        if (acordar.tentar()) return Despertar::acordar;
        if (!campainha.esperar_ate(limite)) return Despertar::prazo;
    }
}

}  // namespace quorvel::so
