// A TCP port for a test to start a server on later. Ports the system hands out for binds to port
// 0 come from its ephemeral range (32768 and up by default), so a port picked that way and freed
// could be taken by another test before the server binds it. These ports come from below that
// range, from a random start per process, and are checked free when picked.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <random>

namespace quorvel::testes {

inline std::uint16_t porta_para_servidor() {
    constexpr int kInicio = 20000;
    constexpr int kFaixa = 12000;
    static std::atomic<int> proxima{static_cast<int>(std::random_device{}() % kFaixa)};
    for (int tentativa = 0; tentativa < kFaixa; ++tentativa) {
        const auto porta = static_cast<std::uint16_t>(kInicio + proxima.fetch_add(1) % kFaixa);
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0) return 0;
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_ANY);
        endereco.sin_port = htons(porta);
        const bool livre = bind(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) == 0;
        close(s);
        if (livre) return porta;
    }
    return 0;
}

}  // namespace quorvel::testes
