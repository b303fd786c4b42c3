// The office server's announcement on the local network (mDNS): what is announced (the service
// instance, its port and TXT record, made by anuncio_do_servidor), the publishing service that
// announces it, and the announcement as the network state holds it: the full name of the announced
// instance and a handle to the publishing service. Its only operation is its release: letting an
// AnuncioMdns go asks the publishing service to withdraw the name, without waiting for the answer
// and ignoring any failure, then lets the handle go.
//
// The instance is announced under the publishing service's own host name, which it resolves to
// this computer's current addresses; the computer's name travels in the TXT entry "pc".
//
// An AnuncioMdns has one owner at a time (move-only). A publishing service may be called from
// several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::rede {

// The service type stations browse for.
inline constexpr std::string_view kTipoServicoMdns = "_quorvel._tcp";

// One service instance to announce.
struct DadosAnuncio {
    std::string instancia;  // the instance's name, without the type and domain
    std::uint16_t porta = 0;
    std::vector<std::pair<std::string, std::string>> txt;  // key and value, in this order
    bool operator==(const DadosAnuncio&) const = default;
};

// The office server's instance: "Quorvel " and the computer's name cut to 40 characters, on
// `porta`, with the TXT entries "loja" (the office name cut to 60 characters), "pc" (the cut
// computer name) and "v" (the protocol version). The cuts also drop control characters.
DadosAnuncio anuncio_do_servidor(std::string_view computador, std::string_view nome_escritorio,
                                 std::uint16_t porta);

// The handle to the mDNS publishing service.
class PublicadorMdns {
  public:
    virtual ~PublicadorMdns() = default;
    // Announces the instance; its full name ("<instance>._quorvel._tcp.local."), or none when the
    // service can't be reached or refuses it. Does not wait for the network's answer to probing.
    virtual std::optional<std::string> publicar(const DadosAnuncio& anuncio) = 0;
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
