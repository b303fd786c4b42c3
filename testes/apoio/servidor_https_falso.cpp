/*
 * Runs an HTTP/1.1 and WebSocket server on the loopback address for tests, in plain text or over
 * TLS with certificates made on the spot. One thread runs the I/O context, where a coroutine
 * accepts connections and starts a session for each; a session reads a request, records it, picks
 * a reply and writes it by hand, so that wrong lengths and endless bodies can be sent. Tests
 * script the replies and read the requests from their own threads, through containers guarded by
 * one mutex. The last function wraps the server as a standalone program.
 */
#include "testes/apoio/servidor_https_falso.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/liberador.hpp"
#include "testes/apoio/servico_falso.hpp"

namespace quorvel::testes {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace {

// ---- certificates ----

using base::Liberador;
using ChavePtr = std::unique_ptr<EVP_PKEY, Liberador<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Liberador<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Liberador<BIO, BIO_free_all>>;

void exigir(bool ok, const char* oque) {
    if (!ok) throw std::runtime_error(std::string("certificado de teste: ") + oque);
}

ChavePtr nova_chave() {
    ChavePtr k(EVP_EC_gen("P-256"));
    exigir(k != nullptr, "chave");
    return k;
}

void acrescentar_extensao(X509* cert, X509* emissor, int nid, const char* valor) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context names both certificates because the key identifiers are computed from them:
    // "hash" digests the subject's public key, "keyid:always" copies the issuer's identifier.
    X509V3_set_ctx(&ctx, emissor, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor);
    exigir(ext != nullptr, "extensão");
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
}

// A certificate for `titular`'s key named `nome`; self-signed when emissor is null.
X509Ptr novo_certificado(EVP_PKEY* titular, const char* nome, X509* emissor,
                         EVP_PKEY* chave_emissor, bool autoridade) {
    X509Ptr c(X509_new());
    exigir(c != nullptr, "X509_new");
    // Versions count from zero: 2 means X.509 v3, the one that allows extensions.
    X509_set_version(c.get(), 2);
    std::unique_ptr<BIGNUM, Liberador<BIGNUM, BN_free>> serie(BN_new());
    exigir(serie && BN_rand(serie.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "série");
    exigir(BN_to_ASN1_INTEGER(serie.get(), X509_get_serialNumber(c.get())) != nullptr, "série");
    // Starting an hour back keeps the certificate valid for a client whose clock runs a little
    // behind; it ends 30 days from now.
    X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), 30L * 24 * 3600);
    X509_set_pubkey(c.get(), titular);
    X509_NAME* assunto = X509_get_subject_name(c.get());
    X509_NAME_add_entry_by_txt(assunto, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(nome), -1, -1, 0);
    // Without an issuer the certificate stands as its own, so its subject name must already be set
    // when it is copied into the issuer field.
    X509* quem_assina = emissor ? emissor : c.get();
    X509_set_issuer_name(c.get(), X509_get_subject_name(quem_assina));
    // The subject identifier goes in first: in a self-signed certificate the authority identifier
    // on the next line is read from it.
    acrescentar_extensao(c.get(), quem_assina, NID_subject_key_identifier, "hash");
    acrescentar_extensao(c.get(), quem_assina, NID_authority_key_identifier, "keyid:always");
    if (autoridade) {
        acrescentar_extensao(c.get(), quem_assina, NID_basic_constraints, "critical,CA:TRUE");
        acrescentar_extensao(c.get(), quem_assina, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        acrescentar_extensao(c.get(), quem_assina, NID_basic_constraints, "critical,CA:FALSE");
        acrescentar_extensao(c.get(), quem_assina, NID_key_usage, "critical,digitalSignature");
        acrescentar_extensao(c.get(), quem_assina, NID_ext_key_usage, "serverAuth");
        acrescentar_extensao(c.get(), quem_assina, NID_subject_alt_name,
                             "IP:127.0.0.1,DNS:localhost");
    }
    // Signing comes last because the signature covers everything set above. The call returns the
    // signature's size, so a value above zero is success.
    exigir(X509_sign(c.get(), chave_emissor ? chave_emissor : titular, EVP_sha256()) > 0,
           "assinatura");
    return c;
}

std::string texto_do_bio(BIO* bio) {
    char* dados = nullptr;
    // The pointer refers to memory the BIO owns, so the text is copied out before the caller's BIO
    // is freed.
    const long n = BIO_get_mem_data(bio, &dados);
    return std::string(dados, static_cast<std::size_t>(n));
}

std::string pem_do_certificado(X509* c) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    exigir(bio && PEM_write_bio_X509(bio.get(), c) == 1, "PEM");
    return texto_do_bio(bio.get());
}

std::string pem_da_chave(EVP_PKEY* k) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    exigir(
        bio && PEM_write_bio_PrivateKey(bio.get(), k, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "PEM");
    return texto_do_bio(bio.get());
}

std::string novo_arquivo_temporario() {
    std::string modelo =
        (std::filesystem::temp_directory_path() / "quorvel-ca-XXXXXX.pem").string();
    // mkstemps fills in the six X in place and creates the file, so the name is already taken when
    // it returns; 4 is the length of ".pem", the suffix it leaves alone.
    const int fd = mkstemps(modelo.data(), 4);
    exigir(fd >= 0, "arquivo temporário");
    close(fd);
    return modelo;
}

// ---- replies ----

std::string motivo(unsigned status) {
    const auto s = http::obsolete_reason(static_cast<http::status>(status));
    return s.empty() ? std::string("Status") : std::string(s);
}

std::string minusculas(std::string t) {
    // Only ASCII letters change, whatever the locale.
    for (char& c : t) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return t;
}

// ---- WebSocket connections ----

// Lives on the server's thread; enviar() posts there. The writer coroutine drains `fila` and
// waits on `sinal` (cancelled to wake it) when there is nothing to write.
class ConexaoWebSocketFalsa final : public ConexaoWebSocket,
                                    public std::enable_shared_from_this<ConexaoWebSocketFalsa> {
  public:
    explicit ConexaoWebSocketFalsa(asio::io_context& io) : io_(io), sinal_(io) {}

    void enviar(std::string texto) override {
        // The lambda holds a shared pointer, so the object lives until the posted work has run.
        // The queue and the flag are touched on the I/O thread alone and need no lock.
        asio::post(io_, [self = shared_from_this(), texto = std::move(texto)]() mutable {
            if (self->encerrada_) return;
            self->fila_.push_back(std::move(texto));
            // This ends a pending wait in escrever. If the writer is in the middle of a write
            // there is no wait to cancel, and its inner loop finds the message afterwards.
            self->sinal_.cancel();
        });
    }

    template <class Ws>
    asio::awaitable<void> ler(Ws& ws, const RotaWebSocket& rota) {
        beast::flat_buffer buffer;
        for (;;) {
            auto [ec, n] = co_await ws.async_read(buffer, asio::as_tuple(asio::use_awaitable));
            (void)n;
            if (ec) co_return;
            const std::string texto = beast::buffers_to_string(buffer.data());
            // Without this the next message would be appended to the current one.
            buffer.consume(buffer.size());
            // The callback runs on the I/O thread, so no other connection advances until it
            // returns.
            if (rota.ao_receber) rota.ao_receber(shared_from_this(), texto);
        }
    }

    template <class Ws>
    asio::awaitable<void> escrever(Ws& ws) {
        for (;;) {
            while (!fila_.empty()) {
                // The local string lives across the suspended write and keeps the buffer valid.
                const std::string texto = std::move(fila_.front());
                fila_.pop_front();
                ws.text(true);
                auto [ec, n] = co_await ws.async_write(asio::buffer(texto),
                                                       asio::as_tuple(asio::use_awaitable));
                (void)n;
                if (ec) co_return;
            }
            // With the farthest possible expiry the timer works as a plain signal: in practice a
            // wait ends only by being cancelled.
            sinal_.expires_at(std::chrono::steady_clock::time_point::max());
            auto [ec] = co_await sinal_.async_wait(asio::as_tuple(asio::use_awaitable));
            // A wake-up always comes with a message; without one the reader has ended.
            if (ec && fila_.empty()) co_return;
        }
    }

    // Called once both coroutines have ended. A test may still hold the object, and the flag makes
    // its later messages vanish instead of piling up.
    void encerrar() {
        encerrada_ = true;
        fila_.clear();
    }

  private:
    asio::io_context& io_;
    asio::steady_timer sinal_;
    std::deque<std::string> fila_;
    bool encerrada_ = false;
};

}  // namespace

// ---- AutoridadeTeste ----

struct AutoridadeTeste::Impl {
    ChavePtr chave;
    X509Ptr certificado;
    std::string pem;
    std::string caminho;
};

AutoridadeTeste::AutoridadeTeste(std::string caminho) : impl_(std::make_unique<Impl>()) {
    impl_->chave = nova_chave();
    impl_->certificado = novo_certificado(impl_->chave.get(), "Autoridade de teste do Quorvel",
                                          nullptr, nullptr, true);
    impl_->pem = pem_do_certificado(impl_->certificado.get());
    // An empty path asks for a new temporary file; a given one is overwritten, and removed by the
    // destructor just the same.
    impl_->caminho = caminho.empty() ? novo_arquivo_temporario() : std::move(caminho);
    std::ofstream arquivo(impl_->caminho, std::ios::binary | std::ios::trunc);
    arquivo << impl_->pem;
    // The flush brings a failed write to light here, before a client tries to load the file.
    exigir(static_cast<bool>(arquivo.flush()), "gravar o PEM");
}

AutoridadeTeste::~AutoridadeTeste() {
    std::error_code ec;
    // The overload with an error code does not throw on a failed removal, which matters in a
    // destructor.
    std::filesystem::remove(impl_->caminho, ec);
}

const std::string& AutoridadeTeste::certificado_pem() const {
    return impl_->pem;
}
const std::string& AutoridadeTeste::caminho_pem() const {
    return impl_->caminho;
}

AutoridadeTeste::Identidade AutoridadeTeste::emitir_servidor() const {
    ChavePtr chave = nova_chave();
    // The authority signs the server's certificate directly, with no intermediate, so the PEM
    // carries that certificate alone.
    X509Ptr cert = novo_certificado(chave.get(), "127.0.0.1", impl_->certificado.get(),
                                    impl_->chave.get(), false);
    return {pem_do_certificado(cert.get()), pem_da_chave(chave.get())};
}

// ---- RespostaFalsa, PedidoRecebido ----

RespostaFalsa RespostaFalsa::json(std::uint16_t status, std::string corpo) {
    RespostaFalsa r;
    r.status = status;
    r.cabecalhos = {{"Content-Type", "application/json; charset=utf-8"}};
    r.corpo = std::move(corpo);
    return r;
}

RespostaFalsa RespostaFalsa::redirecionar(std::string destino, std::uint16_t status) {
    RespostaFalsa r;
    r.status = status;
    r.cabecalhos = {{"Location", std::move(destino)}};
    return r;
}

std::optional<std::string> PedidoRecebido::cabecalho(const std::string& nome) const {
    for (const auto& [n, v] : cabecalhos) {
        // atender stores the names in lower case, so "content-type" finds the header and
        // "Content-Type" does not. When a header is repeated, the first value is returned.
        if (n == nome) return v;
    }
    return std::nullopt;
}

// ---- the server ----

struct ServidorHttpsFalso::Impl {
    // Declared before the I/O objects, so that these outlive the coroutines that use them.
    mutable std::mutex mutex;
    std::map<std::string, RespostaFalsa> roteiro;
    std::function<RespostaFalsa(const PedidoRecebido&)> padrao;
    std::map<std::string, RotaWebSocket> rotas_websocket;
    std::vector<PedidoRecebido> pedidos;

    // Set only when the server makes its own authority, and autoridade then points to it.
    // Otherwise autoridade is null for plain HTTP or points to the caller's object, which
    // caminho_ca reads again and so must still exist then.
    std::unique_ptr<AutoridadeTeste> autoridade_propria;
    const AutoridadeTeste* autoridade = nullptr;
    // Empty for plain HTTP; sessao and endereco tell the protocol by it.
    std::optional<asio::ssl::context> tls;

    std::uint64_t conexoes = 0;  // on the server's thread only

    asio::io_context io;
    tcp::acceptor aceitador{io};
    std::uint16_t porta = 0;
    std::thread linha;

    void iniciar(const AutoridadeTeste* a, std::uint16_t porta_pedida = 0) {
        autoridade = a;
        if (autoridade) {
            tls.emplace(asio::ssl::context::tls_server);
            const auto id = autoridade->emitir_servidor();
            tls->use_certificate_chain(asio::buffer(id.certificado_pem));
            tls->use_private_key(asio::buffer(id.chave_pem), asio::ssl::context::pem);
        }
        const tcp::endpoint local(asio::ip::make_address("127.0.0.1"), porta_pedida);
        aceitador.open(local.protocol());
        // Lets a fixed port be bound again while connections of an earlier run linger in
        // TIME_WAIT.
        aceitador.set_option(tcp::acceptor::reuse_address(true));
        aceitador.bind(local);
        aceitador.listen();
        // Port 0 lets the system pick a free one, so the real number is read back after the bind.
        porta = aceitador.local_endpoint().port();
        // The socket is already listening, so a client can connect as soon as the constructor
        // returns: the system queues the connection until this coroutine runs.
        asio::co_spawn(io, aceitar(), asio::detached);
        // The thread starts last, after the port and the TLS context are set. The pending accept
        // keeps run from returning for lack of work.
        linha = std::thread([this] { io.run(); });
    }

    asio::awaitable<void> aceitar() {
        for (;;) {
            auto [ec, socket] =
                co_await aceitador.async_accept(asio::as_tuple(asio::use_awaitable));
            if (ec) co_return;
            // Replies go out as they are written, never held back for the client's ACK.
            beast::error_code ignorado;
            socket.set_option(tcp::no_delay(true), ignorado);
            // The session is detached, so a slow client does not hold up the next accept. The
            // number starts at 1 and lets a test see whether two requests shared a connection.
            asio::co_spawn(io, sessao(std::move(socket), ++conexoes), asio::detached);
        }
    }

    asio::awaitable<void> sessao(tcp::socket socket, std::uint64_t conexao) {
        try {
            if (tls) {
                asio::ssl::stream<tcp::socket> fluxo(std::move(socket), *tls);
                co_await fluxo.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
                std::string certificado_cliente;
                // The call returns a counted reference that has to be freed, or null when the
                // client presented no certificate, which leaves the text empty.
                if (X509* c = SSL_get1_peer_certificate(fluxo.native_handle())) {
                    certificado_cliente = pem_do_certificado(c);
                    X509_free(c);
                }
                // False means that the client left, a WebSocket ended or an endless body was cut
                // off; no close_notify is sent then.
                const bool fechar_com_aviso = co_await atender(fluxo, certificado_cliente, conexao);
                if (fechar_com_aviso) {
                    // close_notify, without waiting long for the client's.
                    asio::steady_timer limite(io, std::chrono::milliseconds(200));
                    // Whichever finishes first cancels the other, so a client that never answers
                    // holds the session for about 200 ms.
                    co_await (fluxo.async_shutdown(asio::as_tuple(asio::use_awaitable)) ||
                              limite.async_wait(asio::as_tuple(asio::use_awaitable)));
                }
                beast::error_code ignorado;
                fluxo.next_layer().shutdown(tcp::socket::shutdown_both, ignorado);
                fluxo.next_layer().close(ignorado);
            } else {
                // The result is not needed here: without TLS there is no close_notify, and both
                // endings close the socket alike.
                co_await atender(socket, {}, conexao);
                beast::error_code ignorado;
                socket.shutdown(tcp::socket::shutdown_both, ignorado);
                socket.close(ignorado);
            }
        } catch (const std::exception&) {
            // The client went away or spoke nonsense: the connection simply ends.
        }
    }

    RespostaFalsa escolher(const PedidoRecebido& pedido) {
        std::function<RespostaFalsa(const PedidoRecebido&)> f;
        {
            std::lock_guard<std::mutex> l(mutex);
            // Recorded before the reply is chosen, so the request is already on the list when the
            // client gets its answer.
            pedidos.push_back(pedido);
            auto it = roteiro.find(pedido.caminho);
            if (it != roteiro.end()) return it->second;
            // The function is copied and called after the lock is released, so it may itself call
            // responder or pedidos, which take this same non-recursive mutex.
            f = padrao;
        }
        if (f) return f(pedido);
        RespostaFalsa nada;
        nada.status = 404;
        return nada;
    }

    // The route that takes over an upgrade request for this path, recorded as a request; none
    // when the path has no WebSocket route.
    std::optional<RotaWebSocket> rota_websocket(const PedidoRecebido& pedido) {
        std::lock_guard<std::mutex> l(mutex);
        auto it = rotas_websocket.find(pedido.caminho);
        if (it == rotas_websocket.end()) return std::nullopt;
        // Recorded only when a route exists; otherwise atender goes on to escolher, which records
        // the request, and it would be listed twice.
        pedidos.push_back(pedido);
        return it->second;
    }

    template <class Fluxo>
    asio::awaitable<void> servir_websocket(Fluxo& fluxo, http::request<http::string_body> pedido,
                                           RotaWebSocket rota) {
        // The WebSocket layer only borrows the stream; sessao still owns and closes it.
        websocket::stream<Fluxo&> ws(fluxo);
        // atender has already read the upgrade request, so the handshake is answered from it
        // instead of being read from the connection.
        auto [ec] = co_await ws.async_accept(pedido, asio::as_tuple(asio::use_awaitable));
        if (ec) co_return;
        auto conexao = std::make_shared<ConexaoWebSocketFalsa>(io);
        // Reading ends when the client closes or goes; the writer is then cancelled.
        co_await (conexao->ler(ws, rota) || conexao->escrever(ws));
        // Comes before ao_fechar, so that whatever the callback sends is dropped and not queued
        // for a writer that has ended.
        conexao->encerrar();
        if (rota.ao_fechar) rota.ao_fechar(conexao);
    }

    // Serves requests on one connection; true when it ends by the server closing it.
    template <class Fluxo>
    asio::awaitable<bool> atender(Fluxo& fluxo, std::string certificado_cliente,
                                  std::uint64_t conexao) {
        // Lives across the loop because one read may also bring the start of the next request,
        // which the next turn takes from here.
        beast::flat_buffer buffer;
        for (;;) {
            http::request<http::string_body> pedido_http;
            auto [ec, n] = co_await http::async_read(fluxo, buffer, pedido_http,
                                                     asio::as_tuple(asio::use_awaitable));
            (void)n;
            // A client that closes between two requests also ends up here, with end_of_stream.
            if (ec) co_return false;

            PedidoRecebido pedido;
            pedido.metodo = std::string(pedido_http.method_string());
            pedido.alvo = std::string(pedido_http.target());
            // For "/a?x=1" find gives 2 and the path is "/a"; without a "?" it gives npos and
            // substr keeps the whole target.
            pedido.caminho = pedido.alvo.substr(0, pedido.alvo.find('?'));
            for (const auto& campo : pedido_http) {
                pedido.cabecalhos.emplace_back(minusculas(std::string(campo.name_string())),
                                               std::string(campo.value()));
            }
            // Only the body is moved out; the headers stay for is_upgrade, the handshake and
            // keep_alive below.
            pedido.corpo = std::move(pedido_http.body());
            pedido.certificado_cliente_pem = certificado_cliente;
            pedido.conexao = conexao;
            if (websocket::is_upgrade(pedido_http)) {
                // An upgrade request for a path without a route falls through and is answered as
                // ordinary HTTP.
                if (auto rota = rota_websocket(pedido)) {
                    co_await servir_websocket(fluxo, std::move(pedido_http), std::move(*rota));
                    co_return false;
                }
            }
            const RespostaFalsa r = escolher(pedido);

            // The delay suspends this session alone; the thread goes on serving the others.
            if (r.atraso.count() > 0) {
                asio::steady_timer t(io, r.atraso);
                co_await t.async_wait(asio::use_awaitable);
            }

            std::string cabeca =
                "HTTP/1.1 " + std::to_string(r.status) + " " + motivo(r.status) + "\r\n";
            for (const auto& [nome, valor] : r.cabecalhos)
                cabeca += nome + ": " + valor + "\r\n";
            using E = RespostaFalsa::Enquadramento;
            // When the length is absent or untrue, closing is what marks the end. A 5-byte body
            // declared as 10 makes this true: the head says 10, 5 bytes go out, and the client
            // sees a reply cut short.
            const bool fecha = r.enquadramento != E::Tamanho ||
                               (r.tamanho_declarado && *r.tamanho_declarado != r.corpo.size()) ||
                               !pedido_http.keep_alive();
            // A HEAD reply carries the length too, although its body is left out below.
            if (r.enquadramento == E::Tamanho) {
                cabeca += "Content-Length: " +
                          std::to_string(r.tamanho_declarado.value_or(r.corpo.size())) + "\r\n";
            }
            if (fecha) cabeca += "Connection: close\r\n";
            cabeca += "\r\n";

            // The head and the body in one write (one TLS record, one segment when small).
            if (r.enquadramento != E::Interminavel && pedido.metodo != "HEAD") cabeca += r.corpo;
            co_await asio::async_write(fluxo, asio::buffer(cabeca), asio::use_awaitable);
            if (r.enquadramento == E::Interminavel) {
                // The body repeated into chunks of at least 64 KiB, so that the flood is fast.
                const std::string unidade = r.corpo.empty() ? std::string("x") : r.corpo;
                std::string pedaco;
                // An empty unit would never fill the chunk, hence the "x" above. A 3-byte body is
                // repeated 21846 times, giving 65538 bytes.
                while (pedaco.size() < 65536)
                    pedaco += unidade;
                // Left only when a write fails, as it does once the client has gone; while the
                // client reads slowly, the write just waits.
                for (;;) {
                    auto [erro, m] = co_await asio::async_write(
                        fluxo, asio::buffer(pedaco), asio::as_tuple(asio::use_awaitable));
                    (void)m;
                    if (erro) co_return false;
                }
            }
            if (fecha) {
                // The client has been sent the whole reply but does not yet see the connection
                // end.
                if (r.pausa_antes_de_fechar.count() > 0) {
                    asio::steady_timer t(io, r.pausa_antes_de_fechar);
                    co_await t.async_wait(asio::use_awaitable);
                }
                co_return true;
            }
        }
    }

    ~Impl() {
        // stop makes run return without waiting for the sessions; the join then waits for a
        // callback still in progress. Suspended coroutines are destroyed with io. The thread is
        // not joinable when iniciar threw before starting it.
        io.stop();
        if (linha.joinable()) linha.join();
    }
};

ServidorHttpsFalso::ServidorHttpsFalso() : ServidorHttpsFalso(Protocolo::Https) {}

ServidorHttpsFalso::ServidorHttpsFalso(Protocolo protocolo) : ServidorHttpsFalso(protocolo, 0) {}

ServidorHttpsFalso::ServidorHttpsFalso(Protocolo protocolo, std::uint16_t porta)
    : impl_(std::make_unique<Impl>()) {
    if (protocolo == Protocolo::Https) {
        impl_->autoridade_propria = std::make_unique<AutoridadeTeste>();
        impl_->iniciar(impl_->autoridade_propria.get(), porta);
    } else {
        impl_->iniciar(nullptr, porta);
    }
}

ServidorHttpsFalso::ServidorHttpsFalso(const AutoridadeTeste& autoridade, std::uint16_t porta)
    : impl_(std::make_unique<Impl>()) {
    impl_->iniciar(&autoridade, porta);
}

// Defined here because unique_ptr needs the complete Impl to destroy it.
ServidorHttpsFalso::~ServidorHttpsFalso() = default;

std::string ServidorHttpsFalso::endereco() const {
    return std::string(impl_->tls ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(impl_->porta);
}

std::uint16_t ServidorHttpsFalso::porta() const {
    return impl_->porta;
}

std::string ServidorHttpsFalso::caminho_ca() const {
    return impl_->autoridade ? impl_->autoridade->caminho_pem() : std::string();
}

void ServidorHttpsFalso::exigir_certificado_cliente() {
    std::lock_guard<std::mutex> l(impl_->mutex);
    if (!impl_->tls) return;
    // A client that presents no certificate fails the handshake. Sessions take the setting when
    // they begin, so call this before the client connects.
    impl_->tls->set_verify_mode(asio::ssl::verify_peer | asio::ssl::verify_fail_if_no_peer_cert);
    // Accepts whatever certificate arrives, even a self-signed or expired one; the test judges it
    // from the PEM in the recorded request.
    impl_->tls->set_verify_callback([](bool, asio::ssl::verify_context&) { return true; });
}

void ServidorHttpsFalso::responder(std::string caminho, RespostaFalsa resposta) {
    std::lock_guard<std::mutex> l(impl_->mutex);
    // A second reply for a path replaces the first; one already being sent is unaffected, as
    // escolher returned a copy.
    impl_->roteiro.insert_or_assign(std::move(caminho), std::move(resposta));
}

void ServidorHttpsFalso::responder_com(
    std::function<RespostaFalsa(const PedidoRecebido&)> responder) {
    std::lock_guard<std::mutex> l(impl_->mutex);
    impl_->padrao = std::move(responder);
}

void ServidorHttpsFalso::servir_websocket(std::string caminho, RotaWebSocket rota) {
    std::lock_guard<std::mutex> l(impl_->mutex);
    // Connections already open keep the copy of the route they started with.
    impl_->rotas_websocket.insert_or_assign(std::move(caminho), std::move(rota));
}

std::vector<PedidoRecebido> ServidorHttpsFalso::pedidos() const {
    std::lock_guard<std::mutex> l(impl_->mutex);
    // Returns a copy, since the server's thread may add to the list at any moment.
    return impl_->pedidos;
}

void ServidorHttpsFalso::esquecer_pedidos() {
    std::lock_guard<std::mutex> l(impl_->mutex);
    impl_->pedidos.clear();
}

int executar_servico_https(int argc, char** argv,
                           const std::function<void(ServidorHttpsFalso&)>& roteirizar) {
    std::string caminho_ca;
    long porta = 0;
    bool uso_correto = true;
    for (int i = 1; i < argc && uso_correto; ++i) {
        // An option given last, without its value, fails the second test and ends in the final
        // branch like an unknown one.
        if (std::strcmp(argv[i], "--ca") == 0 && i + 1 < argc) {
            caminho_ca = argv[++i];
        } else if (std::strcmp(argv[i], "--porta") == 0 && i + 1 < argc) {
            char* fim = nullptr;
            porta = std::strtol(argv[++i], &fim, 10);
            // "80x" stops at the x and is refused, as is 0; leaving the option out is the way to
            // get a free port.
            uso_correto = *fim == '\0' && porta > 0 && porta <= 65535;
        } else {
            uso_correto = false;
        }
    }
    if (!uso_correto) {
        std::fprintf(stderr, "uso: %s [--ca ARQUIVO] [--porta PORTA]\n", argv[0]);
        return 2;
    }

    const int fd_sinais = bloquear_sinais_de_fim();  // before any thread
    AutoridadeTeste autoridade(caminho_ca);
    ServidorHttpsFalso servidor(autoridade, static_cast<std::uint16_t>(porta));
    // The server already accepts connections, but its address is printed only afterwards, so a
    // parent that waits for the line finds the replies in place.
    roteirizar(servidor);

    std::printf("{\"endereco\":\"%s\",\"ca\":\"%s\"}\n", servidor.endereco().c_str(),
                autoridade.caminho_pem().c_str());
    // Output to a pipe is held in a buffer; without the flush the parent would wait for a line
    // that has not left.
    std::fflush(stdout);

    esperar_fim(fd_sinais);
    // Locals go in reverse order: the server stops first, then the authority removes its PEM file.
    return 0;
}

}  // namespace quorvel::testes
