// The office server: the listening socket, the accept loop and one task per connection, serving
// the network's routes over TLS 1.3 and HTTP/1.1 on the runtime's event loop (so/execucao.hpp).
//
// Connections are admitted in two steps, each taking a place without waiting. The accept loop
// takes a handshake place (rede/antessala.hpp): the addresses paired stations came from have
// places that no other address can take, and the shared places are bounded for each address,
// the connection that has waited longest giving way to a newcomer when all are taken, so that
// idle or slow handshakes from any number of addresses can't stop the office's stations (a
// connection that gets no place is closed at once). A waiting handshake holds no thread, and no
// TLS state until the peer's first bytes arrive. After the handshake the connection takes a
// place of its own kind, then gives its handshake place back: a paired
// station's (its certificate's fingerprint is a live station of the office database, looked up on
// the blocking pool; its address is then remembered as a station's), or one of the fewer places
// of other peers (pairing), bounded in all and per address, the connection closed at once when
// none is free. A peer that is no paired station may send bodies of at most corpo_nao_reconhecido
// bytes: a larger announced body is refused with 413 before it is read (unless the peer has become
// a paired station on this connection). Without a database (test servers) every peer counts as a
// paired station. A route only for paired stations answers any other peer 401 (not paired)
// before its body is read. It ends when
// the stop signal turns true or closes: the port closes, connections already accepted run on until
// they end by themselves. A connection completes its handshake within the handshake time counted
// from its accept (a client certificate is required; rede/tls.hpp), then serves requests one after
// the other: the next request must start within the head time after the handshake or the previous
// reply, and its head and body must then arrive within the request time of its first byte. Every
// request passes, in order, the protocol guard (426 before the body is read), the body limit (413),
// the route table (404 for an unknown path, 405 for a known path with another method; both empty),
// the content type of a route that wants JSON (415) and reaches its handler with the connection's
// Par. Every way out of a connection returns its permit. Nothing is logged or reported.
//
// Handlers run on the runtime's blocking pool, one request at a time per connection, so they may
// use the database; an exception a handler throws becomes 500 "erro no servidor do escritório".
// Everything here may be called from any thread; the runtime must outlive the server's tasks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "rede/identidade.hpp"
#include "rede/mensagens.hpp"
#include "rede/protocolo.hpp"
#include "rede/servidor_estado.hpp"
#include "rede/tls.hpp"
#include "so/execucao.hpp"
#include "so/parada.hpp"

namespace quorvel::rede {

// The time-outs and bounds of the server's connections.
struct LimitesServidor {
    std::size_t conexoes = 64;  // paired stations' connections served at once
    // Connections still in their TLS handshake (rede/antessala.hpp): the shared places, in all
    // and from one peer address (the one waiting longest gives way to a newcomer when all are
    // taken), and the places kept for the addresses paired stations came from.
    std::size_t antes_do_tls = 64;
    std::size_t antes_do_tls_por_endereco = 8;
    std::size_t antes_do_tls_estacoes = 64;
    std::size_t antes_do_tls_por_estacao = 8;
    // Connections of peers whose certificate is no paired station's (a station pairing, or
    // anyone else): in all, from one address, and the largest body such a peer may send.
    std::size_t nao_reconhecidas = 16;
    std::size_t nao_reconhecidas_por_endereco = 4;
    std::size_t corpo_nao_reconhecido = 64 * 1024;
    std::chrono::milliseconds handshake{std::chrono::seconds(10)};
    // From the end of the handshake or of the previous reply to the next request's first byte and
    // its complete head: an idle connection lasts this long.
    std::chrono::milliseconds cabecalho{std::chrono::seconds(15)};
    // The whole request, head and body, from its first byte.
    std::chrono::milliseconds pedido{std::chrono::seconds(30)};
    // Writing one reply.
    std::chrono::milliseconds resposta{std::chrono::seconds(30)};
    std::size_t corpo_maximo = 16 * 1024 * 1024;
};

// The station on the other end of a connection, attached to every request served on it.
struct Par {
    std::string impressao;  // of the client certificate
    std::string ip;         // the peer's address, without the port
    bool operator==(const Par&) const = default;
};

// A reply of a route handler.
struct RespostaRede {
    std::uint16_t status = 200;
    std::string tipo;  // content-type; none when empty
    std::string corpo;
};

// 200, application/json, the given text unchanged.
RespostaRede resposta_json(std::string corpo);
// The error's status with its JSON body {"erro":"..."}.
RespostaRede resposta_erro(const RespostaErro& erro);
// The refusal of a body that is not the route's message: 400 when it is not JSON, 422 when it is
// JSON of another shape; plain text.
RespostaRede resposta_ilegivel(MensagemIlegivel motivo);

// What every handler of one server is given besides the request.
struct EstadoRoteador {
    std::shared_ptr<ContextoServidor> contexto;
    std::shared_ptr<EstadoServidor> servidor;
};

using ManipuladorRota =
    std::function<RespostaRede(const EstadoRoteador& estado, const Par& par, std::string corpo)>;

struct Rota {
    MetodoRede metodo;
    std::string caminho;  // matched exactly
    ManipuladorRota manipulador;
    // The body must come as application/json: 415 (plain text) otherwise, before the handler.
    bool exige_json = false;
    // Only for paired stations: any other peer is answered 401 (not paired) before its body is
    // read.
    bool so_estacao = false;
};

// A listening socket, not yet served. Move-only; dropping it closes the port.
class EscutaServidor {
  public:
    struct Impl;
    explicit EscutaServidor(std::unique_ptr<Impl> impl);
    ~EscutaServidor();
    EscutaServidor(EscutaServidor&&) noexcept;
    EscutaServidor& operator=(EscutaServidor&&) noexcept;
    // The port it listens on (the one the system picked when 0 was asked).
    std::uint16_t porta() const;
    Impl& impl() { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

// Listens on `ip` (IPv4 text: "0.0.0.0" for every interface) and `porta` (0: any free one).
// PortaEmUso when the port can't be taken.
Resultado<EscutaServidor, ErroRede> abrir_escuta(so::Execucao& execucao, std::string_view ip,
                                                 std::uint16_t porta);

// Starts serving `escuta` with `rotas` and returns at once; nobody waits for the server. It ends
// when `parada` turns true or closes. When the identity can't make a TLS configuration it ends at
// once, closing the port, without telling anyone.
void tarefa_servidor(so::Execucao& execucao, EscutaServidor escuta,
                     const IdentidadeRede& identidade, EstadoRoteador estado,
                     so::ReceptorParada parada, std::vector<Rota> rotas,
                     LimitesServidor limites = {});
// The same with a TLS configuration built beforehand (config_servidor_tls), so that a caller
// learns of an unusable identity before it changes anything.
void tarefa_servidor(so::Execucao& execucao, EscutaServidor escuta,
                     std::shared_ptr<const ConfigTls> tls, EstadoRoteador estado,
                     so::ReceptorParada parada, std::vector<Rota> rotas,
                     LimitesServidor limites = {});

}  // namespace quorvel::rede
