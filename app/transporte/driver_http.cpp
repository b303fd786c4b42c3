#include "app/transporte/driver_http.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <atomic>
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

#include "app/comandos/despacho.hpp"
#include "app/estado/aplicacao.hpp"
#include "app/transporte/interface_embutida.hpp"
#include "app/transporte/mensagem_comando.hpp"
#include "app/transporte/ponte_web.hpp"
#include "dominio/base64.hpp"
#include "dominio/hash.hpp"

namespace quorvel::app {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr std::size_t kLimiteDoCorpo = kLimiteMensagemComando;
constexpr std::uint32_t kLimiteDosCabecalhos = 16 * 1024;
// A connection that sends no request (or no complete headers) for this long is closed.
constexpr auto kTempoOcioso = std::chrono::seconds(30);
constexpr auto kTempoDoCorpo = std::chrono::seconds(120);
constexpr auto kTempoDeEscrita = std::chrono::seconds(60);
// Connections open at once; one more is closed as soon as it is accepted.
constexpr int kMaximoDeConexoes = 64;
// After a failed accept (out of descriptors, say) the server waits this long before the next.
constexpr auto kPausaAposFalha = std::chrono::milliseconds(100);
// How often a body held back for the budget of waiting requests looks again.
constexpr auto kPausaPorFolga = std::chrono::milliseconds(20);

constexpr std::string_view kNomeDoCookie = "quorvel_token";
constexpr std::string_view kCaminhoDeEntrada = "/entrar/";

constexpr std::string_view kTextoSemToken =
    "A chamada não trouxe o token de acesso deste servidor.";
constexpr std::string_view kTextoOutraOrigem = "Chamadas de outra origem são recusadas.";
constexpr std::string_view kTextoOutroHost = "Este servidor só atende pelo seu próprio endereço.";
constexpr std::string_view kTextoMetodo = "Método não aceito neste endereço.";
constexpr std::string_view kTextoGrandeDemais = "A chamada é grande demais.";
constexpr std::string_view kTextoEntradaUsada =
    "Este endereço de entrada já foi usado ou não é deste servidor.";

std::string token_aleatorio() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium não pôde ser iniciada");
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return dominio::hex(bytes);
}

// The bridge the page gets in place of the window's message handler. It carries no secret: the
// browser sends the HttpOnly cookie set through the entry address with every call. With the
// release gate open (browser tests only) it also sets the page flag that turns the interface's
// release switches on; the program's windows never set it.
std::string script_da_ponte(bool liberar_recursos) {
    return std::string(
               "(() => {"
               "const postMessage = async (mensagem) => {"
               "const resposta = await fetch('/comando', {method: 'POST', cache: 'no-store',"
               " credentials: 'same-origin', headers: {'Content-Type': 'application/json'},"
               " body: JSON.stringify(mensagem)});"
               "if (!resposta.ok) throw new Error("
               "'O programa recusou a chamada (HTTP ' + resposta.status + ').');"
               "return resposta.text();"
               "};"
               "window.webkit = {messageHandlers: {quorvel: {postMessage}}};"
               "window.__quorvel_janela = 'main';") +
           (liberar_recursos ? "window.__quorvel_recursos_liberados = true;" : "") + "})();";
}

// `politica` with `fonte` added to its script-src directive.
std::string com_fonte_de_script(std::string_view politica, std::string_view fonte) {
    std::string resultado(politica);
    for (std::size_t inicio = 0; inicio <= resultado.size();) {
        auto fim = resultado.find(';', inicio);
        if (fim == std::string::npos) fim = resultado.size();
        auto diretiva = std::string_view(resultado).substr(inicio, fim - inicio);
        auto espacos = std::min(diretiva.find_first_not_of(' '), diretiva.size());
        auto nome = diretiva.substr(espacos);
        if (nome == "script-src" || nome.starts_with("script-src ")) {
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
    std::string etiqueta = "<script>" + std::string(script) + "</script>";
    auto fim = pagina.find("</head>");
    pagina.insert(fim == std::string::npos ? 0 : fim, etiqueta);
    return pagina;
}

std::string_view texto(beast::string_view valor) {
    return {valor.data(), valor.size()};
}

// The path of a request target, without query or fragment.
std::string_view caminho_do_alvo(beast::string_view alvo) {
    return texto(alvo).substr(0, texto(alvo).find_first_of("?#"));
}

// The value of the cookie `nome` in a Cookie header; empty when it has none.
std::string_view valor_do_cookie(std::string_view cabecalho, std::string_view nome) {
    while (!cabecalho.empty()) {
        auto fim = cabecalho.find(';');
        auto par = cabecalho.substr(0, fim);
        cabecalho = fim == std::string_view::npos ? std::string_view() : cabecalho.substr(fim + 1);
        par.remove_prefix(std::min(par.find_first_not_of(' '), par.size()));
        if (par.starts_with(nome) && par.size() > nome.size() && par[nome.size()] == '=')
            return par.substr(nome.size() + 1);
    }
    return {};
}

class Servidor;

class Sessao : public std::enable_shared_from_this<Sessao> {
  public:
    Sessao(tcp::socket socket, Servidor& servidor);
    ~Sessao();

    void ler();

  private:
    void cabecalhos_lidos(beast::error_code erro);
    void ler_corpo();
    void corpo_lido(beast::error_code erro);
    void tratar_get(const http::request<http::string_body>& pedido, std::string_view caminho);
    void responder(http::status status, std::string tipo, std::string corpo,
                   std::vector<std::pair<std::string, std::string>> cabecalhos = {});
    void responder_erro(http::status status, std::string_view frase);
    void encerrar();
    void descartar();

    beast::tcp_stream fluxo_;
    net::steady_timer espera_;  // for room in the budget of waiting requests
    Servidor& servidor_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> leitor_;
    unsigned versao_ = 11;
    bool manter_ = false;
    std::array<char, 4096> descarte_{};
};

class Servidor : public ServidorInterface {
  public:
    explicit Servidor(Aplicacao& app) : app_(app), aceitador_(contexto_), pausa_(contexto_) {}

    ~Servidor() override {
        contexto_.stop();
        if (linha_.joinable()) linha_.join();
    }

    Resultado<void> iniciar(std::uint16_t porta) {
        beast::error_code erro;
        tcp::endpoint local(net::ip::make_address_v4("127.0.0.1"), porta);
        aceitador_.open(local.protocol(), erro);
        if (!erro) aceitador_.set_option(net::socket_base::reuse_address(true), erro);
        if (!erro) aceitador_.bind(local, erro);
        if (!erro) aceitador_.listen(net::socket_base::max_listen_connections, erro);
        if (erro)
            return falha("Não foi possível atender em 127.0.0.1:" + std::to_string(porta) + ": " +
                         erro.message());
        porta_ = aceitador_.local_endpoint().port();
        host_ = "127.0.0.1:" + std::to_string(porta_);
        origem_ = "http://" + host_;
        endereco_ = origem_ + "/";
        token_ = token_aleatorio();
        codigo_de_entrada_ = token_aleatorio();
        entrada_ = origem_ + std::string(kCaminhoDeEntrada) + codigo_de_entrada_;
        script_ = script_da_ponte(app_.servicos.liberar_recursos);
        hash_script_ =
            "'sha256-" + dominio::base64(dominio::sha256(dominio::bytes_de(script_))) + "'";
        ponte_ = std::make_shared<PonteWeb>(app_, origem_);
        aceitar();
        linha_ = std::thread([this] { contexto_.run(); });
        return {};
    }

    const std::string& endereco() const override { return endereco_; }
    const std::string& token() const override { return token_; }
    const std::string& entrada() const override { return entrada_; }

    const std::string& host() const { return host_; }
    const std::string& origem() const { return origem_; }

    // Whether the request carries the token: "Authorization: Bearer <token>" or the cookie.
    bool autorizado(const http::request_header<>& pedido) const {
        constexpr std::string_view prefixo = "Bearer ";
        auto autorizacao = texto(pedido[http::field::authorization]);
        if (autorizacao.starts_with(prefixo) && confere(autorizacao.substr(prefixo.size()), token_))
            return true;
        for (auto campo = pedido.find(http::field::cookie);
             campo != pedido.end() && campo->name() == http::field::cookie; ++campo) {
            if (confere(valor_do_cookie(texto(campo->value()), kNomeDoCookie), token_)) return true;
        }
        return false;
    }

    // The entry code, given once: true for the first request that brings it, false after.
    bool usar_entrada(std::string_view codigo) {
        if (entrada_usada_ || !confere(codigo, codigo_de_entrada_)) return false;
        entrada_usada_ = true;
        return true;
    }

    // The Set-Cookie value that hands the token to the browser.
    std::string cookie() const {
        return std::string(kNomeDoCookie) + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
    }

    // Counts a connection in; false when the cap is reached (the connection is then refused).
    bool entrar_conexao() {
        if (conexoes_.fetch_add(1) < kMaximoDeConexoes) return true;
        conexoes_.fetch_sub(1);
        return false;
    }
    void sair_conexao() { conexoes_.fetch_sub(1); }

    // The page or file for `caminho`, as the window gets it, plus the bridge on pages.
    Resultado<RespostaDaInterface> arquivo(std::string_view caminho) const {
        auto resposta = responder_da_interface(caminho, app_.contexto.politica_seguranca);
        if (!resposta) return resposta;
        if (!resposta->politica.empty()) {
            resposta->corpo = com_script(std::move(resposta->corpo), script_);
            resposta->politica = com_fonte_de_script(resposta->politica, hash_script_);
        }
        return resposta;
    }

    // Hands a call to the window system's thread; `responder` gets the envelope back on the
    // server's thread.
    void chamar(std::string corpo, std::function<void(std::string)> responder) {
        auto ponte = ponte_;
        std::string origem = origem_;
        net::io_context* contexto = &contexto_;
        app_.shell.postar([ponte, origem, contexto, corpo = std::move(corpo),
                           responder = std::move(responder)]() mutable {
            ponte->receber(so::MensagemPagina{
                "main", origem, std::move(corpo),
                [contexto, responder](so::RespostaPagina resposta) {
                    net::post(*contexto, [responder, texto = std::move(resposta.conteudo)] {
                        responder(texto);
                    });
                }});
        });
    }

  private:
    static bool confere(std::string_view dado, const std::string& segredo) {
        return dado.size() == segredo.size() &&
               dominio::iguais_tempo_constante(dominio::bytes_de(dado), dominio::bytes_de(segredo));
    }

    void aceitar() {
        aceitador_.async_accept([this](beast::error_code erro, tcp::socket socket) {
            if (!aceitador_.is_open()) return;
            if (erro) {
                // Out of descriptors, say: wait a little instead of spinning on the failure.
                pausa_.expires_after(kPausaAposFalha);
                pausa_.async_wait([this](beast::error_code) { aceitar(); });
                return;
            }
            if (entrar_conexao()) {
                std::make_shared<Sessao>(std::move(socket), *this)->ler();
            } else {
                beast::error_code ignorado;
                socket.close(ignorado);  // over the cap
            }
            aceitar();
        });
    }

    Aplicacao& app_;
    std::atomic<int> conexoes_{0};  // before the context, whose end ends the sessions
    net::io_context contexto_{1};
    tcp::acceptor aceitador_;
    net::steady_timer pausa_;
    std::thread linha_;
    std::uint16_t porta_ = 0;
    std::string host_, origem_, endereco_, token_, codigo_de_entrada_, entrada_, script_,
        hash_script_;
    bool entrada_usada_ = false;  // on the server's thread only
    std::shared_ptr<PonteWeb> ponte_;
};

Sessao::Sessao(tcp::socket socket, Servidor& servidor)
    : fluxo_(std::move(socket)), espera_(fluxo_.get_executor()), servidor_(servidor) {}

Sessao::~Sessao() {
    servidor_.sair_conexao();
}

void Sessao::ler() {
    leitor_.emplace();
    leitor_->header_limit(kLimiteDosCabecalhos);
    // The announced size is judged after the other header checks, below.
    leitor_->body_limit(boost::none);
    fluxo_.expires_after(kTempoOcioso);
    http::async_read_header(fluxo_, buffer_, *leitor_,
                            [eu = shared_from_this()](beast::error_code erro, std::size_t) {
                                eu->cabecalhos_lidos(erro);
                            });
}

// Every check that the headers allow is made before a byte of the body is read; a refused
// request closes the connection after its reply, its body unread.
void Sessao::cabecalhos_lidos(beast::error_code erro) {
    if (erro) {
        fluxo_.socket().shutdown(tcp::socket::shutdown_both, erro);
        return;
    }
    const auto& pedido = leitor_->get();
    versao_ = pedido.version();
    manter_ = pedido.keep_alive() && leitor_->is_done();
    if (texto(pedido[http::field::host]) != servidor_.host()) {
        manter_ = false;
        return responder_erro(http::status::forbidden, kTextoOutroHost);
    }
    auto caminho = caminho_do_alvo(pedido.target());
    if (caminho != "/comando") {
        if (pedido.method() != http::verb::get) {
            manter_ = false;
            return responder_erro(http::status::method_not_allowed, kTextoMetodo);
        }
        return tratar_get(pedido, caminho);
    }
    manter_ = false;
    if (pedido.method() != http::verb::post)
        return responder_erro(http::status::method_not_allowed, kTextoMetodo);
    if (auto origem = pedido.find(http::field::origin);
        origem != pedido.end() && texto(origem->value()) != servidor_.origem())
        return responder_erro(http::status::forbidden, kTextoOutraOrigem);
    if (!servidor_.autorizado(pedido))
        return responder_erro(http::status::unauthorized, kTextoSemToken);
    if (auto tamanho = leitor_->content_length(); tamanho && *tamanho > kLimiteDoCorpo)
        return responder_erro(http::status::payload_too_large, kTextoGrandeDemais);
    leitor_->body_limit(kLimiteDoCorpo);
    manter_ = pedido.keep_alive();
    ler_corpo();
}

// The body is read once the requests waiting for a worker are within their budget; until then
// the connection waits, without a time limit, and nothing more is read from it.
void Sessao::ler_corpo() {
    if (espera_de_comandos().acima_do_limite()) {
        fluxo_.expires_never();
        espera_.expires_after(kPausaPorFolga);
        espera_.async_wait([eu = shared_from_this()](beast::error_code erro) {
            if (!erro) eu->ler_corpo();
        });
        return;
    }
    fluxo_.expires_after(kTempoDoCorpo);
    http::async_read(
        fluxo_, buffer_, *leitor_,
        [eu = shared_from_this()](beast::error_code lido, std::size_t) { eu->corpo_lido(lido); });
}

void Sessao::corpo_lido(beast::error_code erro) {
    if (erro == http::error::body_limit) {
        manter_ = false;
        return responder_erro(http::status::payload_too_large, kTextoGrandeDemais);
    }
    if (erro) {
        fluxo_.socket().shutdown(tcp::socket::shutdown_both, erro);
        return;
    }
    // A command may take long: no time limit until its reply is written.
    fluxo_.expires_never();
    servidor_.chamar(leitor_->release().body(), [eu = shared_from_this()](std::string envelope) {
        eu->responder(http::status::ok, "application/json; charset=utf-8", std::move(envelope));
    });
}

void Sessao::tratar_get(const http::request<http::string_body>& pedido, std::string_view caminho) {
    if (caminho.starts_with(kCaminhoDeEntrada)) {
        if (!servidor_.usar_entrada(caminho.substr(kCaminhoDeEntrada.size())))
            return responder_erro(http::status::forbidden, kTextoEntradaUsada);
        // The token goes to the browser once, as a cookie its pages' scripts can't read.
        return responder(
            http::status::see_other, "text/plain; charset=utf-8", {},
            {{"Location", "/"}, {"Set-Cookie", servidor_.cookie()}, {"Cache-Control", "no-store"}});
    }
    if (!servidor_.autorizado(pedido))
        return responder_erro(http::status::unauthorized, kTextoSemToken);
    auto arquivo = servidor_.arquivo(caminho);
    if (!arquivo) return responder_erro(http::status::internal_server_error, arquivo.erro());
    std::vector<std::pair<std::string, std::string>> cabecalhos;
    if (!arquivo->politica.empty())
        cabecalhos.emplace_back("Content-Security-Policy", arquivo->politica);
    cabecalhos.emplace_back("Cache-Control", "no-store");
    responder(http::status::ok, std::string(arquivo->tipo), std::move(arquivo->corpo),
              std::move(cabecalhos));
}

// Ends the connection after a reply: the sending side is closed, and what the client still sends
// (the body of a refused call) is read into a small buffer and dropped for a few seconds, so that
// closing with unread data doesn't reset the connection before the client has read the reply.
void Sessao::encerrar() {
    beast::error_code erro;
    fluxo_.socket().shutdown(tcp::socket::shutdown_send, erro);
    if (erro) return;
    fluxo_.expires_after(std::chrono::seconds(2));
    descartar();
}

void Sessao::descartar() {
    fluxo_.async_read_some(net::buffer(descarte_),
                           [eu = shared_from_this()](beast::error_code erro, std::size_t) {
                               if (!erro) eu->descartar();
                           });
}

void Sessao::responder_erro(http::status status, std::string_view frase) {
    std::vector<std::pair<std::string, std::string>> cabecalhos;
    if (status == http::status::unauthorized) cabecalhos.emplace_back("WWW-Authenticate", "Bearer");
    responder(status, "application/json; charset=utf-8", envelope_erro(frase),
              std::move(cabecalhos));
}

void Sessao::responder(http::status status, std::string tipo, std::string corpo,
                       std::vector<std::pair<std::string, std::string>> cabecalhos) {
    auto resposta = std::make_shared<http::response<http::string_body>>(status, versao_);
    resposta->set(http::field::content_type, tipo);
    resposta->set("X-Content-Type-Options", "nosniff");
    for (auto& [campo, valor] : cabecalhos)
        resposta->set(campo, valor);
    resposta->body() = std::move(corpo);
    resposta->prepare_payload();
    resposta->keep_alive(manter_);
    fluxo_.expires_after(kTempoDeEscrita);
    http::async_write(fluxo_, *resposta,
                      [eu = shared_from_this(), resposta](beast::error_code erro, std::size_t) {
                          if (erro) {
                              eu->fluxo_.socket().shutdown(tcp::socket::shutdown_both, erro);
                              return;
                          }
                          if (!eu->manter_) return eu->encerrar();
                          eu->ler();
                      });
}

}  // namespace

Resultado<std::unique_ptr<ServidorInterface>> iniciar_servidor_interface(Aplicacao& app,
                                                                         std::uint16_t porta) {
    auto servidor = std::make_unique<Servidor>(app);
    if (auto iniciado = servidor->iniciar(porta); !iniciado) return iniciado.falha();
    return std::unique_ptr<ServidorInterface>(std::move(servidor));
}

}  // namespace quorvel::app
