// A hostile peer on the local network flooding a server on 127.0.0.1 from many loopback
// addresses (127.0.0.2 onwards, never anything outside 127.0.0.0/8): TCP connections that never
// send a byte, or that trickle a TLS 1.3 ClientHello one byte per `gota`. Every connection the
// server closes (or refuses) is opened again after `pausa`, so the flood holds its count until it
// is dropped, or until it has run `duracao_maxima` or opened `conexoes_maximas` connections.
// Connections are non-blocking, so dropping the flood never waits on the server.
//
// One thread of its own; the counters may be read from any thread. The process needs about
// `enderecos * por_endereco` free file descriptors (see elevar_limite_de_arquivos).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace quorvel::testes {

// Raises this process's open-file limit to `desejado` (or the hard limit when lower).
void elevar_limite_de_arquivos(std::size_t desejado = 8192);

class Inundacao {
  public:
    enum class Modo { muda, gotejando };
    struct Opcoes {
        std::uint16_t porta = 0;
        Modo modo = Modo::muda;
        std::size_t enderecos = 1;  // 127.0.0.2, 127.0.0.3, …
        std::size_t por_endereco = 1000;
        std::chrono::milliseconds gota{1000};
        std::chrono::milliseconds pausa{100};
        std::chrono::seconds duracao_maxima{120};
        std::size_t conexoes_maximas = 2'000'000;
    };

    explicit Inundacao(Opcoes opcoes);
    ~Inundacao();
    Inundacao(const Inundacao&) = delete;
    Inundacao& operator=(const Inundacao&) = delete;

    // Connections open now (connected or connecting).
    std::size_t abertas() const { return abertas_; }
    // Connections opened so far, and of them the ones the server has closed.
    std::size_t feitas() const { return feitas_; }
    std::size_t fechadas_pelo_servidor() const { return fechadas_; }
    // Whether every place of the flood has held a connection (waits at most `limite`, a safety
    // net).
    bool esperar_completa(std::chrono::seconds limite = std::chrono::seconds(30)) const;

  private:
    void manter();

    const Opcoes opcoes_;
    std::atomic<bool> parar_{false};
    std::atomic<bool> completa_{false};
    std::atomic<std::size_t> abertas_{0};
    std::atomic<std::size_t> feitas_{0};
    std::atomic<std::size_t> fechadas_{0};
    std::thread fio_;
};

}  // namespace quorvel::testes
