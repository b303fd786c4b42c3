/*
 * Keeps a list of occupants in order of arrival beside running totals and counts per address, all
 * under one mutex. entrar picks a kept place, a shared place or a refusal, and hands back a Lugar
 * holding only the room and an id; giving it back leads to sair, which looks the occupant up by
 * that id. Each occupant records the kind of place it got, so descontar lowers the same counts
 * that entrar raised, even if the address has been forgotten since.
 */
#include "rede/antessala.hpp"

#include <algorithm>
#include <utility>

namespace quorvel::rede {

namespace {

// One less for `endereco`, the entry going when it reaches zero.
void diminuir(std::map<std::string, std::size_t>& contagem, const std::string& endereco) {
    auto i = contagem.find(endereco);
    if (i == contagem.end()) return;
    if (--i->second == 0) contagem.erase(i);
}

std::size_t contar(const std::map<std::string, std::size_t>& contagem,
                   const std::string& endereco) {
    auto i = contagem.find(endereco);
    return i == contagem.end() ? 0 : i->second;
}

}  // namespace

void Antessala::Lugar::devolver() {
    // The destructor calls this too, so the handle is cleared after the place is given back: a
    // second call, or one on a moved-from Lugar, does nothing.
    if (antessala_) antessala_->sair(id_);
    antessala_.reset();
}

bool Antessala::Lugar::reservado() const {
    return antessala_ && antessala_->reservado(id_);
}

std::shared_ptr<Antessala> Antessala::criar(Limites limites) {
    // std::make_shared could not reach the private constructor. The object must be owned by a
    // shared_ptr because entrar calls shared_from_this.
    return std::shared_ptr<Antessala>(new Antessala(limites));
}

std::optional<Antessala::Lugar> Antessala::entrar(const std::string& endereco,
                                                  std::function<void()> derrubar) {
    std::function<void()> derrubar_antigo;
    std::uint64_t id = 0;
    {
        std::lock_guard trava(mutex_);
        bool reservado = conhecidos_.contains(endereco) && reservados_ < limites_.estacoes &&
                         contar(reservados_por_endereco_, endereco) < limites_.por_estacao;
        if (!reservado) {
            // The test for zero shared places has to come first: the eviction below uses the
            // iterator it finds unchecked, which holds only because a full, non-zero limit means
            // at least one shared occupant is in the list.
            if (limites_.comuns == 0 ||
                contar(comuns_por_endereco_, endereco) >= limites_.por_endereco)
                return std::nullopt;
            if (comuns_ >= limites_.comuns) {
                // Every shared place is taken: the one waiting longest makes room.
                auto antigo = std::find_if(ocupantes_.begin(), ocupantes_.end(),
                                           [](const Ocupante& o) { return !o.reservado; });
                derrubar_antigo = std::move(antigo->derrubar);
                descontar(*antigo);
                ocupantes_.erase(antigo);
            }
        }
        id = proximo_id_++;
        ocupantes_.push_back(Ocupante{id, endereco, reservado, std::move(derrubar)});
        if (reservado) {
            ++reservados_;
            ++reservados_por_endereco_[endereco];
        } else {
            ++comuns_;
            ++comuns_por_endereco_[endereco];
        }
    }
    // The mutex is free by now, so the function may give back its own Lugar; its id has left the
    // list, and sair then returns without lowering any count twice.
    if (derrubar_antigo) derrubar_antigo();
    return Lugar(shared_from_this(), id);
}

void Antessala::conhecer(const std::string& endereco) {
    std::lock_guard trava(mutex_);
    // A repeated address keeps its age. With a limit of 2, learning A, B, A, C leaves B and C: the
    // second A changes nothing, and C pushes A out.
    if (limites_.enderecos_conhecidos == 0 || !conhecidos_.insert(endereco).second) return;
    ordem_conhecidos_.push_back(endereco);
    if (ordem_conhecidos_.size() > limites_.enderecos_conhecidos) {
        conhecidos_.erase(ordem_conhecidos_.front());
        ordem_conhecidos_.pop_front();
    }
}

bool Antessala::conhecido(const std::string& endereco) const {
    std::lock_guard trava(mutex_);
    return conhecidos_.contains(endereco);
}

std::size_t Antessala::ocupados() const {
    std::lock_guard trava(mutex_);
    return ocupantes_.size();
}

void Antessala::sair(std::uint64_t id) {
    std::function<void()> largado;  // destroyed outside the lock
    std::lock_guard trava(mutex_);
    auto i = std::find_if(ocupantes_.begin(), ocupantes_.end(),
                          [id](const Ocupante& o) { return o.id == id; });
    if (i == ocupantes_.end()) return;
    largado = std::move(i->derrubar);
    descontar(*i);
    ocupantes_.erase(i);
}

bool Antessala::reservado(std::uint64_t id) const {
    std::lock_guard trava(mutex_);
    auto i = std::find_if(ocupantes_.begin(), ocupantes_.end(),
                          [id](const Ocupante& o) { return o.id == id; });
    return i != ocupantes_.end() && i->reservado;
}

void Antessala::descontar(const Ocupante& ocupante) {
    if (ocupante.reservado) {
        --reservados_;
        diminuir(reservados_por_endereco_, ocupante.endereco);
    } else {
        --comuns_;
        diminuir(comuns_por_endereco_, ocupante.endereco);
    }
}

}  // namespace quorvel::rede
