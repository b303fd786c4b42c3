/*
 * Asks the kernel which local address it would use to leave this computer, using one datagram
 * socket that a guard closes on every return. The order matters: bind leaves address and port
 * open, connect makes the kernel settle on a route, and only then does getsockname have a concrete
 * address to report.
 */
#include "so/endereco_local.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace quorvel::so {

namespace {

constexpr const char* kEnderecoDocumentacao = "192.0.2.1";
constexpr std::uint16_t kPortaDescarte = 9;

// Closes the socket on every way out.
class Soquete {
  public:
    Soquete() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~Soquete() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would hold the same descriptor number, and the second destructor would close it
    // again, perhaps after the system had given it to something else.
    Soquete(const Soquete&) = delete;
    Soquete& operator=(const Soquete&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

std::optional<std::string> ipv4_de_saida() {
    Soquete soquete;
    if (soquete.fd() < 0) return std::nullopt;

    sockaddr_in qualquer{};
    qualquer.sin_family = AF_INET;
    qualquer.sin_addr.s_addr = htonl(INADDR_ANY);
    qualquer.sin_port = 0;
    if (::bind(soquete.fd(), reinterpret_cast<const sockaddr*>(&qualquer), sizeof qualquer) != 0)
        return std::nullopt;

    sockaddr_in destino{};
    destino.sin_family = AF_INET;
    destino.sin_port = htons(kPortaDescarte);
    if (::inet_pton(AF_INET, kEnderecoDocumentacao, &destino.sin_addr) != 1) return std::nullopt;
    if (::connect(soquete.fd(), reinterpret_cast<const sockaddr*>(&destino), sizeof destino) != 0)
        return std::nullopt;

    sockaddr_in local{};
    socklen_t tamanho = sizeof local;
    // Replaces the unspecified address given to bind with the one the kernel chose during connect.
    if (::getsockname(soquete.fd(), reinterpret_cast<sockaddr*>(&local), &tamanho) != 0 ||
        local.sin_family != AF_INET)
        return std::nullopt;

    const std::uint32_t endereco = ntohl(local.sin_addr.s_addr);
    if (endereco == INADDR_ANY || (endereco >> 24) == 127) return std::nullopt;
    char texto[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &local.sin_addr, texto, sizeof texto)) return std::nullopt;
    return std::string(texto);
}

}  // namespace quorvel::so
