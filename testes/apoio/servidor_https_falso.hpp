// A fake HTTP/HTTPS server for the tests of every outside integration. It listens on
// 127.0.0.1 on a port the system picks, answers each request with the reply scripted for its
// path (or 404), and records every request it read. For HTTPS it presents a certificate for
// 127.0.0.1 and localhost signed by a test authority made when the test starts; the authority's
// certificate is written to a temporary PEM file, which the client under test receives as its
// extra trust anchors, so certificate verification stays on.
//
// It can also require a client certificate and record the one each connection presented, and
// hand the connections that upgrade to a WebSocket on a given path to that path's functions.
//
// Besides ordinary replies it can misbehave the way real servers do: a body without a declared
// length (ended by closing the connection) that is long or never ends, a declared length larger
// than what is sent followed by a close (a cut transfer), a delay before replying, and any
// redirect (to plain http:// included) through the Location header.
//
// The server runs on a thread of its own from construction to destruction. Scripting and
// reading the recorded requests are safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::testes {

using CabecalhosFalsos = std::vector<std::pair<std::string, std::string>>;

// A certificate authority for one test run, with its PEM written to a temporary file that is
// removed when the object goes.
class AutoridadeTeste {
  public:
    // `caminho`: where to write the PEM; empty for a new temporary file.
    explicit AutoridadeTeste(std::string caminho = {});
    ~AutoridadeTeste();
    AutoridadeTeste(const AutoridadeTeste&) = delete;
    AutoridadeTeste& operator=(const AutoridadeTeste&) = delete;

    const std::string& certificado_pem() const;
    const std::string& caminho_pem() const;

    struct Identidade {
        std::string certificado_pem;
        std::string chave_pem;
    };
    // A new server certificate for 127.0.0.1 and localhost, signed by this authority.
    Identidade emitir_servidor() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct RespostaFalsa {
    enum class Enquadramento {
        Tamanho,       // Content-Length (the body's, or tamanho_declarado), connection kept
        Fechamento,    // no length: the body, then the connection is closed
        Interminavel,  // no length: the body (or filler) sent over and over until the client goes
    };

    std::uint16_t status = 200;
    CabecalhosFalsos cabecalhos;
    std::string corpo;
    Enquadramento enquadramento = Enquadramento::Tamanho;
    // With Tamanho: the length declared in place of the body's; when it differs, the connection
    // is closed after the body (a cut transfer when it is larger).
    std::optional<std::uint64_t> tamanho_declarado;
    // Wait before the status line is sent.
    std::chrono::milliseconds atraso{0};
    // Wait after the body before a closing connection is closed.
    std::chrono::milliseconds pausa_antes_de_fechar{0};

    static RespostaFalsa json(std::uint16_t status, std::string corpo);
    static RespostaFalsa redirecionar(std::string destino, std::uint16_t status = 302);
};

struct PedidoRecebido {
    std::string metodo;
    std::string alvo;             // as sent: path and query
    std::string caminho;          // the path alone
    CabecalhosFalsos cabecalhos;  // names in lower case
    std::string corpo;
    // PEM of the certificate the client presented on this connection (HTTPS); empty for none.
    std::string certificado_cliente_pem;
    // The connection that carried it: 1 for the server's first, 2 for the next, and so on.
    std::uint64_t conexao = 0;

    std::optional<std::string> cabecalho(const std::string& nome_minusculo) const;
};

// A WebSocket connection that the server took over; text messages only.
class ConexaoWebSocket {
  public:
    virtual ~ConexaoWebSocket() = default;
    // Queues a text message; safe from any thread. Nothing happens once the connection ended.
    virtual void enviar(std::string texto) = 0;
};

// What a WebSocket path does with its connections; the functions run on the server's thread.
struct RotaWebSocket {
    std::function<void(const std::shared_ptr<ConexaoWebSocket>&, const std::string&)> ao_receber;
    std::function<void(const std::shared_ptr<ConexaoWebSocket>&)> ao_fechar;
};

class ServidorHttpsFalso {
  public:
    enum class Protocolo { Https, Http };

    // HTTPS with a new authority of its own.
    ServidorHttpsFalso();
    explicit ServidorHttpsFalso(Protocolo protocolo);
    // Listening on the given port of 127.0.0.1 (0: one the system picks); throws when taken.
    ServidorHttpsFalso(Protocolo protocolo, std::uint16_t porta);
    // HTTPS with a certificate from the given authority (which must outlive the server), on the
    // given port of 127.0.0.1 (0: one the system picks; throws when taken).
    explicit ServidorHttpsFalso(const AutoridadeTeste& autoridade, std::uint16_t porta = 0);
    ~ServidorHttpsFalso();
    ServidorHttpsFalso(const ServidorHttpsFalso&) = delete;
    ServidorHttpsFalso& operator=(const ServidorHttpsFalso&) = delete;

    // "https://127.0.0.1:PORT" (or http://), without a trailing slash.
    std::string endereco() const;
    std::uint16_t porta() const;
    // The PEM file of the authority that signed the server's certificate (empty for HTTP).
    std::string caminho_ca() const;

    // From now on every HTTPS connection must present a client certificate (a handshake without
    // one fails); any certificate is taken and recorded with the connection's requests. Call it
    // before the requests it is meant for.
    void exigir_certificado_cliente();

    // The reply for requests whose path is exactly `caminho` (the query is ignored).
    void responder(std::string caminho, RespostaFalsa resposta);
    // The reply for paths without their own script; 404 with an empty body when unset.
    void responder_com(std::function<RespostaFalsa(const PedidoRecebido&)> responder);

    // Upgrade requests for exactly `caminho` become WebSocket connections served by `rota` (the
    // upgrade is recorded as a request); other requests for it get the scripted replies.
    void servir_websocket(std::string caminho, RotaWebSocket rota);

    std::vector<PedidoRecebido> pedidos() const;
    void esquecer_pedidos();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The main() of a standalone fake HTTPS service: reads `[--ca ARQUIVO]` (the test authority's
// file) and `[--porta PORTA]` (a fixed port, for a program with the address compiled in), serves
// the routes `roteirizar` sets, prints {"endereco": …, "ca": …} and serves until the end the
// protocol of servico_falso.hpp says. Returns the process's exit status (2: bad usage).
int executar_servico_https(int argc, char** argv,
                           const std::function<void(ServidorHttpsFalso&)>& roteirizar);

}  // namespace quorvel::testes
