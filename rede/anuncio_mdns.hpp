// The office server's announcement on the local network (mDNS), as the network state holds it:
// the full name of the announced service instance and a handle to the publishing service. Its
// only operation is its release: letting an AnuncioMdns go asks the publishing service to withdraw
// the name, without waiting for the answer and ignoring any failure, then lets the handle go.
//
// An AnuncioMdns has one owner at a time (move-only). A publishing service may be called from
// several threads at once.
#pragma once

#include <memory>
#include <string>

namespace quorvel::rede {

// The handle to the mDNS publishing service.
class PublicadorMdns {
  public:
    virtual ~PublicadorMdns() = default;
    // Asks the service to withdraw the instance; returns without waiting for its answer.
    virtual void retirar(const std::string& nome_completo) = 0;
};

class AnuncioMdns {
  public:
    AnuncioMdns(std::string nome_completo, std::shared_ptr<PublicadorMdns> publicador);
    ~AnuncioMdns();
    AnuncioMdns(AnuncioMdns&& outro) noexcept;
    AnuncioMdns& operator=(AnuncioMdns&& outro) noexcept;
    AnuncioMdns(const AnuncioMdns&) = delete;
    AnuncioMdns& operator=(const AnuncioMdns&) = delete;

    const std::string& nome_completo() const { return nome_completo_; }

  private:
    // Withdraws the announcement and lets the handle go (retirar_anuncio); nothing when moved from.
    void retirar_anuncio() noexcept;
    std::string nome_completo_;
    std::shared_ptr<PublicadorMdns> publicador_;
};

}  // namespace quorvel::rede
