// A stand-in for the mDNS publishing service: records what it is asked to announce and withdraw,
// answers every announcement with its full name, or refuses all of them (`recusar`), and throws
// on withdrawal when asked to (`falhar_ao_retirar`). Safe from several threads at once.
#pragma once

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rede/anuncio_mdns.hpp"

namespace quorvel::testes {

class PublicadorFalso : public rede::PublicadorMdns {
  public:
    explicit PublicadorFalso(bool recusar = false, bool falhar_ao_retirar = false)
        : recusar_(recusar), falhar_ao_retirar_(falhar_ao_retirar) {}

    std::optional<std::string> publicar(const rede::DadosAnuncio& anuncio) override {
        std::lock_guard trava(mutex_);
        publicados_.push_back(anuncio);
        if (recusar_) return std::nullopt;
        return anuncio.instancia + "._quorvel._tcp.local.";
    }
    void retirar(const std::string& nome_completo) override {
        {
            std::lock_guard trava(mutex_);
            retirados_.push_back(nome_completo);
        }
        if (falhar_ao_retirar_) throw std::runtime_error("serviço fora do ar");
    }
    std::vector<rede::DadosAnuncio> publicados() const {
        std::lock_guard trava(mutex_);
        return publicados_;
    }
    std::vector<std::string> retirados() const {
        std::lock_guard trava(mutex_);
        return retirados_;
    }

  private:
    mutable std::mutex mutex_;
    bool recusar_;
    bool falhar_ao_retirar_;
    std::vector<rede::DadosAnuncio> publicados_;
    std::vector<std::string> retirados_;
};

}  // namespace quorvel::testes
