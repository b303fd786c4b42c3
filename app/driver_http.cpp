/*
 * Serves the embedded interface and its command bridge over HTTP on 127.0.0.1. One object listens
 * and runs an I/O context on its own thread; each accepted connection becomes a session that reads
 * one request, answers it and then reads the next or shuts down. Page requests are answered on
 * that thread, with the bridge script and its hash added. Command calls pass the host, method,
 * origin and token checks, go to the window system's thread, and their envelope is posted back
 * before the session writes it. Sessions use no locks, so their work has to stay on the server's
 * thread.
 */
#include "app/driver_http.hpp"

#include <sodium.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/aplicacao.hpp"
#include "app/interface_embutida.hpp"
#include "app/ponte_web.hpp"
#include "dominio/hash.hpp"

namespace quorvel::app {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// 67,108,864 bytes for one request body. The parser stops at a larger one and lido() answers 413.
constexpr std::size_t kLimiteDoCorpo = 64 * 1024 * 1024;
// Runs from the start of a read to the end of the request, so it also bounds how long a kept
// connection may sit idle between requests.
constexpr auto kTempoDeLeitura = std::chrono::seconds(120);
constexpr auto kTempoDeEscrita = std::chrono::seconds(60);

constexpr std::string_view kTextoSemToken =
    "A chamada não trouxe o token de acesso deste servidor.";
constexpr std::string_view kTextoOutraOrigem = "Chamadas de outra origem são recusadas.";
constexpr std::string_view kTextoOutroHost = "Este servidor só atende pelo seu próprio endereço.";
constexpr std::string_view kTextoMetodo = "Método não aceito neste endereço.";

// Gives 32 random bytes as hex text, which can stand inside the bridge script's string literal
// without escaping. sodium_init() returns 1 when the library is already initialised, so just a
// negative result is a failure.
std::string token_aleatorio() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium não pôde ser iniciada");
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return dominio::hex(bytes);
}

std::string base64(std::span<const std::uint8_t> bytes) {
    // The encoded length counts a terminating NUL: a 32-byte hash needs 45 characters here and
    // leaves 44 after the resize below. The original variant, with padding, is the form policy
    // hash sources use.
    std::string texto(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL),
                      '\0');
    sodium_bin2base64(texto.data(), texto.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // Drops the NUL, which would otherwise end up inside the policy header.
    texto.resize(std::char_traits<char>::length(texto.c_str()));
    return texto;
}

// The bridge the page gets in place of the window's message handler.
std::string script_da_ponte(std::string_view token) {
    // The token is pasted in unescaped, so it must hold no quote or backslash. A refused call
    // rejects the page's promise; an accepted one resolves to the envelope as text, not as a
    // parsed object.
    return "(() => {"
           "const token = \"" +
           std::string(token) +
           "\";"
           "const postMessage = async (mensagem) => {"
           "const resposta = await fetch('/comando', {method: 'POST', cache: 'no-store',"
           " headers: {'Content-Type': 'application/json', Authorization: 'Bearer ' + token},"
           " body: JSON.stringify(mensagem)});"
           "if (!resposta.ok) throw new Error("
           "'O programa recusou a chamada (HTTP ' + resposta.status + ').');"
           "return resposta.text();"
           "};"
           "window.webkit = {messageHandlers: {quorvel: {postMessage}}};"
           "window.__quorvel_janela = 'main';"
           "})();";
}

// `politica` with `fonte` added to its script-src directive.
std::string com_fonte_de_script(std::string_view politica, std::string_view fonte) {
    // Walks the directives between semicolons. With "default-src 'self'; script-src 'self'" the
    // first ends at 18, the second spans 19 to 37, and the source goes in at 37. A policy without
    // script-src comes back unchanged.
    std::string resultado(politica);
    for (std::size_t inicio = 0; inicio <= resultado.size();) {
        auto fim = resultado.find(';', inicio);
        if (fim == std::string::npos) fim = resultado.size();
        auto diretiva = std::string_view(resultado).substr(inicio, fim - inicio);
        // A directive that is empty or all spaces finds npos; clamping it to the size makes the
        // name empty instead of letting substr throw.
        auto espacos = std::min(diretiva.find_first_not_of(' '), diretiva.size());
        auto nome = diretiva.substr(espacos);
        // The trailing space in the prefix keeps longer names such as script-src-elem from
        // matching.
        if (nome == "script-src" || nome.starts_with("script-src ")) {
            // The insertion may move the text that the views above point into, so the loop has to
            // end here without using them again.
            resultado.insert(fim, " " + std::string(fonte));
            break;
        }
        inicio = fim + 1;
    }
    return resultado;
}

// The page with `script` at the end of its head: it runs before the page's module scripts,
// which wait for the whole document.
std::string com_script(std::string pagina, std::string_view script) {
    // Nothing may be put between the tags and the script: the browser hashes the exact text
    // between them and compares it with the policy's hash.
    std::string etiqueta = "<script>" + std::string(script) + "</script>";
    auto fim = pagina.find("</head>");
    // A page without a closing head tag gets the script at its very start.
    pagina.insert(fim == std::string::npos ? 0 : fim, etiqueta);
    return pagina;
}

// Copies nothing: the view is valid just as long as the request field it came from.
std::string_view texto(beast::string_view valor) {
    return {valor.data(), valor.size()};
}

// The path of a request target, without query or fragment.
std::string_view caminho_do_alvo(beast::string_view alvo) {
    // "/comando?x=1" gives "/comando"; with neither mark present, npos keeps the whole target.
    return texto(alvo).substr(0, texto(alvo).find_first_of("?#"));
}

class Servidor;

// One connection, handling one request at a time: the next read starts when the reply has been
// written. Pending handlers hold a shared pointer to the session, and it is destroyed when the
// last of them is gone.
class Sessao : public std::enable_shared_from_this<Sessao> {
  public:
    Sessao(tcp::socket socket, Servidor& servidor)
        : fluxo_(std::move(socket)), servidor_(servidor) {}

    void ler();

  private:
    void lido(beast::error_code erro);
    void tratar(http::request<http::string_body> pedido);
    void responder(http::status status, std::string tipo, std::string corpo,
                   std::vector<std::pair<std::string, std::string>> cabecalhos = {});
    void responder_erro(http::status status, std::string_view frase);

    beast::tcp_stream fluxo_;
    Servidor& servidor_;
    // Kept across requests, since a read may also bring in the first bytes of the following one.
    beast::flat_buffer buffer_;
    // A parser handles a single message, so ler() builds a new one for each request.
    std::optional<http::request_parser<http::string_body>> leitor_;
    // Version and keep-alive choice of the latest parsed request, used by the reply. The initial
    // 11 means HTTP/1.1 and serves when the first request fails before being parsed.
    unsigned versao_ = 11;
    bool manter_ = false;
};

// Owns the listening socket, the I/O context and the thread that runs it. iniciar() fills the
// texts, the token and the bridge before that thread starts; afterwards they are just read, so
// sessions use them without a lock.
class Servidor : public ServidorInterface {
  public:
    explicit Servidor(Aplicacao& app) : app_(app), aceitador_(contexto_) {}

    ~Servidor() override {
        contexto_.stop();
        // When iniciar() failed there is no thread, and joining a thread that was never started
        // would throw.
        if (linha_.joinable()) linha_.join();
    }

    Resultado<void> iniciar(std::uint16_t porta) {
        beast::error_code erro;
        tcp::endpoint local(net::ip::make_address_v4("127.0.0.1"), porta);
        aceitador_.open(local.protocol(), erro);
        // Each step runs if the one before succeeded, so `erro` keeps the first failure for the
        // message.
        if (!erro) aceitador_.set_option(net::socket_base::reuse_address(true), erro);
        if (!erro) aceitador_.bind(local, erro);
        if (!erro) aceitador_.listen(net::socket_base::max_listen_connections, erro);
        if (erro)
            return falha("Não foi possível atender em 127.0.0.1:" + std::to_string(porta) + ": " +
                         erro.message());
        // With port 0 the system has picked one by now. The real number is needed because the Host
        // and Origin checks compare whole texts that include it.
        porta_ = aceitador_.local_endpoint().port();
        host_ = "127.0.0.1:" + std::to_string(porta_);
        origem_ = "http://" + host_;
        endereco_ = origem_ + "/";
        token_ = token_aleatorio();
        script_ = script_da_ponte(token_);
        // Taken over the same string that com_script() inserts; a change to one without the other
        // makes the browser refuse the script.
        hash_script_ = "'sha256-" + base64(dominio::sha256(dominio::bytes_de(script_))) + "'";
        ponte_ = std::make_shared<PonteWeb>(app_, origem_);
        // The first accept must be pending before the thread starts, because run() returns at once
        // when it has no work.
        aceitar();
        linha_ = std::thread([this] { contexto_.run(); });
        return {};
    }

    const std::string& endereco() const override { return endereco_; }
    const std::string& token() const override { return token_; }

    const std::string& host() const { return host_; }
    const std::string& origem() const { return origem_; }

    bool token_confere(std::string_view autorizacao) const {
        constexpr std::string_view prefixo = "Bearer ";
        // The scheme is matched with this exact case and one space. An absent header arrives as
        // empty text and fails here.
        if (!autorizacao.starts_with(prefixo)) return false;
        auto dado = dominio::bytes_de(autorizacao.substr(prefixo.size()));
        return dominio::iguais_tempo_constante(dado, dominio::bytes_de(token_));
    }

    // The page or file for `caminho`, as the window gets it, plus the bridge on pages.
    Resultado<RespostaDaInterface> arquivo(std::string_view caminho) const {
        auto resposta = responder_da_interface(caminho, app_.contexto.politica_seguranca);
        if (!resposta) return resposta;
        // A non-empty policy marks a page; other files pass through untouched. Script and hash go
        // together, as the built-in policy does not allow inline scripts by itself.
        if (!resposta->politica.empty()) {
            resposta->corpo = com_script(std::move(resposta->corpo), script_);
            resposta->politica = com_fonte_de_script(resposta->politica, hash_script_);
        }
        return resposta;
    }

    // Hands a call to the window system's thread; `responder` gets the envelope back on the
    // server's thread.
    void chamar(std::string corpo, std::function<void(std::string)> responder) {
        // The posted closure runs on another thread, so it takes its own share of the bridge and
        // its own copy of the origin.
        auto ponte = ponte_;
        std::string origem = origem_;
        net::io_context* contexto = &contexto_;
        app_.shell.postar([ponte, origem, contexto, corpo = std::move(corpo),
                           responder = std::move(responder)]() mutable {
            // The call is presented as coming from window "main" at the server's own origin,
            // whether or not the request had an Origin header.
            ponte->receber(so::MensagemPagina{
                "main", origem, std::move(corpo),
                [contexto, responder](so::RespostaPagina resposta) {
                    // The envelope may arrive on another thread; posting it brings the session
                    // back to the one thread that may touch it.
                    net::post(*contexto, [responder, texto = std::move(resposta.conteudo)] {
                        responder(texto);
                    });
                }});
        });
    }

  private:
    void aceitar() {
        aceitador_.async_accept([this](beast::error_code erro, tcp::socket socket) {
            // The session's pending read becomes its owner once this temporary pointer is gone. A
            // failed accept is skipped and the next one is still armed.
            if (!erro) std::make_shared<Sessao>(std::move(socket), *this)->ler();
            if (aceitador_.is_open()) aceitar();
        });
    }

    Aplicacao& app_;
    // Declared before the acceptor, which is built from it and must be destroyed first. The 1
    // tells Asio that a single thread will run it.
    net::io_context contexto_{1};
    tcp::acceptor aceitador_;
    std::thread linha_;
    std::uint16_t porta_ = 0;
    std::string host_, origem_, endereco_, token_, script_, hash_script_;
    std::shared_ptr<PonteWeb> ponte_;
};

void Sessao::ler() {
    leitor_.emplace();
    leitor_->body_limit(kLimiteDoCorpo);
    fluxo_.expires_after(kTempoDeLeitura);
    // shared_from_this() needs the session to be held by a shared pointer already, so reading
    // cannot start in the constructor.
    http::async_read(
        fluxo_, buffer_, *leitor_,
        [eu = shared_from_this()](beast::error_code erro, std::size_t) { eu->lido(erro); });
}

void Sessao::lido(beast::error_code erro) {
    if (erro == http::error::body_limit) {
        // The rest of the oversized body is still unread and would be taken for the next request,
        // so the connection cannot be kept.
        manter_ = false;
        return responder_erro(http::status::payload_too_large, "A chamada é grande demais.");
    }
    // A closed connection, an expired time limit or a malformed request ends the session without a
    // reply.
    if (erro) {
        fluxo_.socket().shutdown(tcp::socket::shutdown_both, erro);
        return;
    }
    // A command may take long: no time limit until its reply is written.
    fluxo_.expires_never();
    tratar(leitor_->release());
}

void Sessao::tratar(http::request<http::string_body> pedido) {
    versao_ = pedido.version();
    manter_ = pedido.keep_alive();
    // Applies to files and commands alike; a missing Host reads as empty text and is refused.
    if (texto(pedido[http::field::host]) != servidor_.host())
        return responder_erro(http::status::forbidden, kTextoOutroHost);

    auto caminho = caminho_do_alvo(pedido.target());
    if (caminho == "/comando") {
        if (pedido.method() != http::verb::post)
            return responder_erro(http::status::method_not_allowed, kTextoMetodo);
        // A missing Origin is accepted, and the token check below still applies.
        if (auto origem = pedido.find(http::field::origin);
            origem != pedido.end() && texto(origem->value()) != servidor_.origem())
            return responder_erro(http::status::forbidden, kTextoOutraOrigem);
        if (!servidor_.token_confere(texto(pedido[http::field::authorization])))
            return responder_erro(http::status::unauthorized, kTextoSemToken);
        // No read is started while the command runs; the callback's shared pointer alone keeps the
        // session alive until the envelope arrives.
        servidor_.chamar(std::move(pedido.body()), [eu = shared_from_this()](std::string envelope) {
            eu->responder(http::status::ok, "application/json; charset=utf-8", std::move(envelope));
        });
        return;
    }

    if (pedido.method() != http::verb::get)
        return responder_erro(http::status::method_not_allowed, kTextoMetodo);
    auto arquivo = servidor_.arquivo(caminho);
    if (!arquivo) return responder_erro(http::status::internal_server_error, arquivo.erro());
    std::vector<std::pair<std::string, std::string>> cabecalhos;
    if (!arquivo->politica.empty()) {
        cabecalhos.emplace_back("Content-Security-Policy", arquivo->politica);
        // The page carries the token: never kept by the browser.
        cabecalhos.emplace_back("Cache-Control", "no-store");
    }
    responder(http::status::ok, std::string(arquivo->tipo), std::move(arquivo->corpo),
              std::move(cabecalhos));
}

void Sessao::responder_erro(http::status status, std::string_view frase) {
    std::vector<std::pair<std::string, std::string>> cabecalhos;
    // HTTP requires a 401 reply to name the authentication scheme it expects.
    if (status == http::status::unauthorized) cabecalhos.emplace_back("WWW-Authenticate", "Bearer");
    responder(status, "application/json; charset=utf-8", envelope_erro(frase),
              std::move(cabecalhos));
}

void Sessao::responder(http::status status, std::string tipo, std::string corpo,
                       std::vector<std::pair<std::string, std::string>> cabecalhos) {
    // async_write keeps a reference to the message, so the completion handler holds it until the
    // write has ended.
    auto resposta = std::make_shared<http::response<http::string_body>>(status, versao_);
    resposta->set(http::field::content_type, tipo);
    resposta->set("X-Content-Type-Options", "nosniff");
    for (auto& [campo, valor] : cabecalhos)
        resposta->set(campo, valor);
    resposta->body() = std::move(corpo);
    // Sets Content-Length from the body, so it has to follow the body assignment.
    resposta->prepare_payload();
    resposta->keep_alive(manter_);
    // Replaces the unlimited wait set while the command ran.
    fluxo_.expires_after(kTempoDeEscrita);
    http::async_write(fluxo_, *resposta,
                      [eu = shared_from_this(), resposta](beast::error_code erro, std::size_t) {
                          if (erro || !eu->manter_) {
                              eu->fluxo_.socket().shutdown(tcp::socket::shutdown_both, erro);
                              return;
                          }
                          // Starts the next request on the same connection, with the time limit
                          // counted afresh.
                          eu->ler();
                      });
}

}  // namespace

Resultado<std::unique_ptr<ServidorInterface>> iniciar_servidor_interface(Aplicacao& app,
                                                                         std::uint16_t porta) {
    // Kept on the heap because the accept handler and the sessions hold its address; moving the
    // pointer leaves that in place. On failure it is destroyed here, before any thread was
    // started.
    auto servidor = std::make_unique<Servidor>(app);
    if (auto iniciado = servidor->iniciar(porta); !iniciado) return iniciado.falha();
    return std::unique_ptr<ServidorInterface>(std::move(servidor));
}

}  // namespace quorvel::app
