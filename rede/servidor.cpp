#include "rede/servidor.hpp"

#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "dados/rede.hpp"
#include "rede/antessala.hpp"
#include "rede/tls.hpp"
#include "rede/tls_detalhe.hpp"

namespace quorvel::rede {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using namespace asio::experimental::awaitable_operators;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Relogio = std::chrono::steady_clock;

constexpr std::string_view kTipoJson = "application/json";
constexpr std::string_view kTipoTexto = "text/plain; charset=utf-8";
constexpr std::string_view kErroNoServidor = "erro no servidor do escritório";
constexpr std::string_view kTextoGrandeDemais = "pedido grande demais";
constexpr std::string_view kTextoNaoJson = "o corpo do pedido não é JSON";
constexpr std::string_view kTextoOutraForma = "o corpo do pedido não é a mensagem esperada";
constexpr std::string_view kTextoTipoNaoJson = "o corpo do pedido precisa ser application/json";
// After a failed accept (out of descriptors, say) the loop waits this long before the next.
constexpr auto kPausaAposFalha = std::chrono::milliseconds(100);
// After a reply that ends the connection, what the station still sends (a body left unread) is
// dropped for at most this long, so that closing doesn't reset the connection before the station
// has read the reply.
constexpr auto kTempoDescarte = std::chrono::seconds(2);

using Fluxo = beast::ssl_stream<beast::tcp_stream>;

// Places for connections, bounded in all and for each peer address.
class Vagas {
  public:
    Vagas(std::size_t total, std::size_t por_endereco)
        : total_(total), por_endereco_(por_endereco) {}

    // Takes one for `endereco` when both bounds allow; false otherwise.
    bool tomar(const std::string& endereco) {
        std::lock_guard trava(mutex_);
        if (usadas_ >= total_) return false;
        auto& do_endereco = por_endereco_usadas_[endereco];
        if (do_endereco >= por_endereco_) {
            if (do_endereco == 0) por_endereco_usadas_.erase(endereco);
            return false;
        }
        ++do_endereco;
        ++usadas_;
        return true;
    }
    void devolver(const std::string& endereco) {
        std::lock_guard trava(mutex_);
        auto i = por_endereco_usadas_.find(endereco);
        if (i == por_endereco_usadas_.end()) return;
        if (--i->second == 0) por_endereco_usadas_.erase(i);
        --usadas_;
    }

  private:
    std::mutex mutex_;
    const std::size_t total_;
    const std::size_t por_endereco_;
    std::size_t usadas_ = 0;
    std::map<std::string, std::size_t> por_endereco_usadas_;
};

// One place taken from a Vagas, given back when dropped.
class Permissao {
  public:
    Permissao(std::shared_ptr<Vagas> vagas, std::string endereco)
        : vagas_(std::move(vagas)), endereco_(std::move(endereco)) {}
    Permissao(Permissao&& outra) noexcept
        : vagas_(std::move(outra.vagas_)), endereco_(std::move(outra.endereco_)) {}
    Permissao& operator=(Permissao&&) = delete;
    ~Permissao() { devolver(); }
    void devolver() {
        if (vagas_) vagas_->devolver(endereco_);
        vagas_.reset();
    }

  private:
    std::shared_ptr<Vagas> vagas_;
    std::string endereco_;
};

// A place when one is free, without waiting.
std::optional<Permissao> tomar(const std::shared_ptr<Vagas>& vagas, const std::string& endereco) {
    if (!vagas->tomar(endereco)) return std::nullopt;
    return Permissao(vagas, endereco);
}

// Whether a certificate's fingerprint is a paired station's; blocks on the database.
using Reconhecer = std::function<bool(const std::string& impressao)>;

// What every connection of one server shares, read-only.
struct Compartilhado {
    so::Execucao& execucao;
    std::shared_ptr<const ConfigTls> tls;
    EstadoRoteador estado;
    std::vector<Rota> rotas;
    LimitesServidor limites;
    Reconhecer reconhecer;
    // Connections still in their handshake; paired stations; every other peer (pairing).
    std::shared_ptr<Antessala> antessala;
    std::shared_ptr<Vagas> estacoes;
    std::shared_ptr<Vagas> nao_reconhecidas;
};

// Recognition through the office database; without one (servers of tests) every peer counts as a
// paired station.
Reconhecer reconhecer_pelo_banco(const EstadoRoteador& estado) {
    if (!estado.contexto || !estado.contexto->banco) return [](const std::string&) { return true; };
    return [banco = estado.contexto->banco](const std::string& impressao) {
        auto achada = dados::buscar_estacao_ativa(*banco, impressao);
        return achada && achada->has_value();
    };
}

RespostaRede resposta_texto(std::uint16_t status, std::string_view texto) {
    return {status, std::string(kTipoTexto), std::string(texto)};
}

http::verb verbo(MetodoRede metodo) {
    return metodo == MetodoRede::get ? http::verb::get : http::verb::post;
}

// Whether a content-type header names application/json (parameters after ";" aside).
bool tipo_json(std::string_view tipo) {
    tipo = tipo.substr(0, tipo.find(';'));
    while (!tipo.empty() && (tipo.back() == ' ' || tipo.back() == '\t'))
        tipo.remove_suffix(1);
    while (!tipo.empty() && (tipo.front() == ' ' || tipo.front() == '\t'))
        tipo.remove_prefix(1);
    return beast::iequals(tipo, "application/json");
}

// The route's reply, or 404/405 with an empty body.
const Rota* encontrar(const std::vector<Rota>& rotas, std::string_view caminho, http::verb metodo,
                      RespostaRede& recusa) {
    bool caminho_conhecido = false;
    for (const Rota& rota : rotas) {
        if (rota.caminho != caminho) continue;
        if (verbo(rota.metodo) == metodo) return &rota;
        caminho_conhecido = true;
    }
    recusa = {static_cast<std::uint16_t>(caminho_conhecido ? 405 : 404), {}, {}};
    return nullptr;
}

// Runs the handler on the blocking pool and resumes on the connection's executor with its reply.
// (Every value a co_await expression uses is a named local: temporaries inside co_await
// expressions are not safe with this compiler.)
asio::awaitable<RespostaRede> no_pool(so::Execucao& execucao,
                                      std::function<RespostaRede()> tarefa) {
    auto iniciar = [&execucao, &tarefa](auto concluir) {
        auto feito = std::make_shared<decltype(concluir)>(std::move(concluir));
        execucao.bloqueante([feito, tarefa = std::move(tarefa)] {
            RespostaRede resposta;
            try {
                resposta = tarefa();
            } catch (...) {
                resposta = resposta_erro({500, std::string(kErroNoServidor)});
            }
            auto executor = asio::get_associated_executor(*feito);
            asio::post(executor, [feito, resposta = std::move(resposta)]() mutable {
                std::move (*feito)(std::move(resposta));
            });
        });
    };
    RespostaRede resposta =
        co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(RespostaRede)>(
            iniciar, asio::use_awaitable);
    co_return resposta;
}

// Whether the peer is a paired station, decided on the blocking pool; false when the lookup fails.
asio::awaitable<bool> reconhecida(const Compartilhado& c, const std::string& impressao) {
    std::function<RespostaRede()> tarefa = [&c, impressao] {
        return RespostaRede{
            static_cast<std::uint16_t>(c.reconhecer(impressao) ? 200 : 401), {}, {}};
    };
    RespostaRede resposta = co_await no_pool(c.execucao, std::move(tarefa));
    co_return resposta.status == 200;
}

// The fingerprint of the certificate the client presented; empty when there is none.
std::string impressao_do_cliente(Fluxo& fluxo) {
    X509* cert = SSL_get0_peer_certificate(fluxo.native_handle());
    return cert ? detalhe::impressao_do_x509(cert) : std::string();
}

// Closes the sending side and drops what the station still sends, for a short while.
asio::awaitable<void> encerrar(Fluxo& fluxo) {
    auto& camada = beast::get_lowest_layer(fluxo);
    beast::error_code erro;
    camada.socket().shutdown(tcp::socket::shutdown_send, erro);
    if (erro) co_return;
    camada.expires_after(kTempoDescarte);
    std::array<char, 4096> descarte;
    for (;;) {
        auto [falhou, n] = co_await camada.async_read_some(asio::buffer(descarte),
                                                           asio::as_tuple(asio::use_awaitable));
        (void)n;
        if (falhou) co_return;
    }
}

// One request on the connection: read, answered, and whether the connection may serve another.
// None when the connection must end without a reply (time-out, read error, the station gone).
// `reconhecido`: whether the peer is a paired station (it may become one on this connection).
asio::awaitable<std::optional<bool>> atender(Fluxo& fluxo, beast::flat_buffer& buffer,
                                             const Par& par, bool& reconhecido,
                                             const Compartilhado& c) {
    auto& camada = beast::get_lowest_layer(fluxo);
    const auto espera = Relogio::now();
    const auto limite_cabecalho = espera + c.limites.cabecalho;
    if (buffer.size() == 0) {
        camada.expires_at(limite_cabecalho);
        auto [erro, n] = co_await fluxo.async_read_some(buffer.prepare(4096),
                                                        asio::as_tuple(asio::use_awaitable));
        if (erro) co_return std::nullopt;
        buffer.commit(n);
    }
    const auto limite_pedido = Relogio::now() + c.limites.pedido;

    http::request_parser<http::string_body> leitor;
    leitor.body_limit(boost::none);  // the announced size is judged after the guard
    camada.expires_at(std::min(limite_cabecalho, limite_pedido));
    auto [erro_cabeca, lido_cabeca] = co_await http::async_read_header(
        fluxo, buffer, leitor, asio::as_tuple(asio::use_awaitable));
    if (erro_cabeca) co_return std::nullopt;

    const auto& cabeca = leitor.get();
    bool manter = cabeca.keep_alive();
    bool corpo_lido = false;
    RespostaRede resposta;
    const auto protocolo = cabeca.find(kCabecalhoProtocolo);
    const auto tamanho = leitor.content_length();
    if (!protocolo_aceito(protocolo == cabeca.end()
                              ? std::nullopt
                              : std::optional<std::string_view>(protocolo->value()))) {
        resposta = resposta_erro(erro_versao_diferente());
    } else if (tamanho && *tamanho > c.limites.corpo_maximo) {
        resposta = resposta_texto(413, kTextoGrandeDemais);
    } else {
        const std::string_view alvo(cabeca.target().data(), cabeca.target().size());
        const Rota* rota = encontrar(c.rotas, alvo, cabeca.method(), resposta);
        const bool grande = tamanho && *tamanho > c.limites.corpo_nao_reconhecido;
        // A peer may have become a paired station on this connection (pairing).
        if (!reconhecido && ((rota && rota->so_estacao) || grande)) {
            reconhecido = co_await reconhecida(c, par.impressao);
            if (reconhecido) c.antessala->conhecer(par.ip);
        }
        if (rota && rota->so_estacao && !reconhecido) {
            // A station route answers a peer that is no paired station before its body is read.
            resposta = resposta_erro({401, ErroRede(ErroRede::Tipo::NaoPareada).texto()});
        } else if (!reconhecido && grande) {
            resposta = resposta_texto(413, kTextoGrandeDemais);
        } else {
            leitor.body_limit(reconhecido ? c.limites.corpo_maximo
                                          : c.limites.corpo_nao_reconhecido);
            camada.expires_at(limite_pedido);
            beast::error_code erro;
            if (!leitor.is_done()) {
                auto [lido, n] = co_await http::async_read(fluxo, buffer, leitor,
                                                           asio::as_tuple(asio::use_awaitable));
                erro = lido;
            }
            if (erro == http::error::body_limit) {
                resposta = resposta_texto(413, kTextoGrandeDemais);
            } else if (erro) {
                co_return std::nullopt;
            } else {
                corpo_lido = true;
                camada.expires_never();
                if (rota && rota->exige_json && !tipo_json(cabeca[http::field::content_type])) {
                    resposta = resposta_texto(415, kTextoTipoNaoJson);
                } else if (rota) {
                    std::function<RespostaRede()> tarefa =
                        [rota, &c, &par, corpo = std::move(leitor.get().body())]() mutable {
                            return rota->manipulador(c.estado, par, std::move(corpo));
                        };
                    resposta = co_await no_pool(c.execucao, std::move(tarefa));
                }
            }
        }
    }
    if (!corpo_lido) manter = false;

    http::response<http::string_body> saida{static_cast<http::status>(resposta.status),
                                            cabeca.version()};
    if (!resposta.tipo.empty()) saida.set(http::field::content_type, resposta.tipo);
    saida.body() = std::move(resposta.corpo);
    saida.keep_alive(manter);
    saida.prepare_payload();
    camada.expires_after(c.limites.resposta);
    auto [erro_escrita, escritos] =
        co_await http::async_write(fluxo, saida, asio::as_tuple(asio::use_awaitable));
    if (erro_escrita) co_return std::nullopt;
    co_return manter;
}

// How the waiting room reaches a connection still in its handshake to drop it for a newcomer.
// Touched only on the connection's strand: the drop sets the flag and closes the socket or the
// stream, whichever the connection is waiting on, which ends the wait; the connection forgets
// both when its handshake is over.
struct Alcance {
    bool derrubado = false;
    tcp::socket* socket = nullptr;
    beast::tcp_stream* camada = nullptr;
    void derrubar() {
        derrubado = true;
        beast::error_code ignorado;
        if (socket) socket->close(ignorado);
        if (camada) camada->close();
    }
};

// Waits until the peer has sent something, at most until `prazo`: false when the time ran out or
// the socket failed or was closed.
asio::awaitable<bool> primeiros_bytes(tcp::socket& socket, Relogio::time_point prazo) {
    asio::steady_timer relogio(socket.get_executor());
    relogio.expires_at(prazo);
    auto bytes = socket.async_wait(tcp::socket::wait_read, asio::as_tuple(asio::use_awaitable));
    auto fim = relogio.async_wait(asio::as_tuple(asio::use_awaitable));
    auto corrida = std::move(bytes) || std::move(fim);
    auto primeiro = co_await std::move(corrida);
    co_return primeiro.index() == 0 && !std::get<0>(std::get<0>(primeiro));
}

asio::awaitable<void> servir(tcp::socket socket, Antessala::Lugar lugar,
                             std::shared_ptr<Alcance> alcance,
                             std::shared_ptr<const Compartilhado> c) {
    const auto prazo_handshake = Relogio::now() + c->limites.handshake;
    beast::error_code erro;
    const auto remoto = socket.remote_endpoint(erro);
    if (erro || alcance->derrubado) co_return;
    const std::string ip = remoto.address().to_string();
    // The TLS state (tens of KiB) is built only once the peer has sent something: a connection
    // that stays silent costs its socket alone.
    alcance->socket = &socket;
    const bool falou = co_await primeiros_bytes(socket, prazo_handshake);
    alcance->socket = nullptr;
    if (!falou || alcance->derrubado) co_return;
    Fluxo fluxo(beast::tcp_stream(std::move(socket)), c->tls->impl().contexto);
    auto& camada = beast::get_lowest_layer(fluxo);
    alcance->camada = &camada;

    camada.expires_at(prazo_handshake);
    auto [falhou] = co_await fluxo.async_handshake(asio::ssl::stream_base::server,
                                                   asio::as_tuple(asio::use_awaitable));
    alcance->camada = nullptr;
    const Par par{falhou ? std::string() : impressao_do_cliente(fluxo), ip};
    if (!falhou && !par.impressao.empty()) {
        // Paired stations have places of their own: other peers can't take them. The handshake
        // place is kept until then, so the connection always holds one place or the other.
        camada.expires_never();
        bool reconhecido = co_await reconhecida(*c, par.impressao);
        if (reconhecido) c->antessala->conhecer(ip);
        auto permissao = reconhecido ? tomar(c->estacoes, ip) : tomar(c->nao_reconhecidas, ip);
        lugar.devolver();
        if (permissao) {
            beast::flat_buffer buffer;
            for (;;) {
                const auto seguir = co_await atender(fluxo, buffer, par, reconhecido, *c);
                if (!seguir) break;
                if (!*seguir) {
                    co_await encerrar(fluxo);
                    break;
                }
            }
            // The permit goes back before this side closes (a time-out has closed the socket).
            permissao->devolver();
        }
    }
    camada.close();
}

// The accept loop's share: the listener and the bell its stop signal rings.
struct Aceite {
    explicit Aceite(tcp::acceptor a, so::ReceptorParada p)
        : aceitador(std::move(a)), parada(std::move(p)) {}
    ~Aceite() {
        if (campainha) parada.desinscrever(campainha.get());
    }
    tcp::acceptor aceitador;
    so::ReceptorParada parada;
    std::unique_ptr<so::Campainha> campainha;
};

asio::awaitable<void> aceitar(std::shared_ptr<Aceite> a, std::shared_ptr<const Compartilhado> c) {
    asio::steady_timer pausa(a->aceitador.get_executor());
    for (;;) {
        if (a->parada.deve_parar()) break;
        auto [erro, socket] = co_await a->aceitador.async_accept(
            asio::make_strand(c->execucao.laco()), asio::as_tuple(asio::use_awaitable));
        if (a->parada.deve_parar()) break;
        if (erro) {
            if (!a->aceitador.is_open()) break;
            pausa.expires_after(kPausaAposFalha);
            co_await pausa.async_wait(asio::as_tuple(asio::use_awaitable));
            continue;
        }
        beast::error_code sem_endereco;
        const auto remoto = socket.remote_endpoint(sem_endereco);
        auto executor = socket.get_executor();
        auto alcance = std::make_shared<Alcance>();
        auto derrubar = [executor, fraco = std::weak_ptr<Alcance>(alcance)] {
            asio::post(executor, [fraco] {
                if (auto forte = fraco.lock()) forte->derrubar();
            });
        };
        auto lugar = sem_endereco
                         ? std::nullopt
                         : c->antessala->entrar(remoto.address().to_string(), std::move(derrubar));
        if (!lugar) {
            beast::error_code ignorado;
            socket.close(ignorado);
            continue;
        }
        asio::co_spawn(executor,
                       servir(std::move(socket), std::move(*lugar), std::move(alcance), c),
                       asio::detached);
    }
    beast::error_code ignorado;
    a->aceitador.close(ignorado);
}

}  // namespace

struct EscutaServidor::Impl {
    explicit Impl(tcp::acceptor a) : aceitador(std::move(a)) {}
    tcp::acceptor aceitador;
};

EscutaServidor::EscutaServidor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EscutaServidor::~EscutaServidor() = default;
EscutaServidor::EscutaServidor(EscutaServidor&&) noexcept = default;
EscutaServidor& EscutaServidor::operator=(EscutaServidor&&) noexcept = default;

std::uint16_t EscutaServidor::porta() const {
    beast::error_code erro;
    const auto local = impl_->aceitador.local_endpoint(erro);
    return erro ? 0 : local.port();
}

RespostaRede resposta_json(std::string corpo) {
    return {200, std::string(kTipoJson), std::move(corpo)};
}

RespostaRede resposta_erro(const RespostaErro& erro) {
    return {erro.status, std::string(kTipoJson), corpo_erro(erro.mensagem)};
}

RespostaRede resposta_ilegivel(MensagemIlegivel motivo) {
    return motivo == MensagemIlegivel::NaoJson ? resposta_texto(400, kTextoNaoJson)
                                               : resposta_texto(422, kTextoOutraForma);
}

Resultado<EscutaServidor, ErroRede> abrir_escuta(so::Execucao& execucao, std::string_view ip,
                                                 std::uint16_t porta) {
    beast::error_code erro;
    const auto endereco = asio::ip::make_address_v4(std::string(ip), erro);
    tcp::acceptor aceitador(asio::make_strand(execucao.laco()));
    const tcp::endpoint local(endereco, porta);
    if (!erro) aceitador.open(local.protocol(), erro);
    if (!erro) aceitador.set_option(asio::socket_base::reuse_address(true), erro);
    if (!erro) aceitador.bind(local, erro);
    if (!erro) aceitador.listen(asio::socket_base::max_listen_connections, erro);
    if (erro) return falha_de(ErroRede(ErroRede::Tipo::PortaEmUso));
    return EscutaServidor(std::make_unique<EscutaServidor::Impl>(std::move(aceitador)));
}

void tarefa_servidor(so::Execucao& execucao, EscutaServidor escuta,
                     const IdentidadeRede& identidade, EstadoRoteador estado,
                     so::ReceptorParada parada, std::vector<Rota> rotas, LimitesServidor limites) {
    auto tls = config_servidor_tls(identidade);
    if (!tls) return;  // the listener closes with `escuta`
    tarefa_servidor(execucao, std::move(escuta), std::move(*tls), std::move(estado),
                    std::move(parada), std::move(rotas), limites);
}

void tarefa_servidor(so::Execucao& execucao, EscutaServidor escuta,
                     std::shared_ptr<const ConfigTls> tls, EstadoRoteador estado,
                     so::ReceptorParada parada, std::vector<Rota> rotas, LimitesServidor limites) {
    Reconhecer reconhecer = reconhecer_pelo_banco(estado);
    auto c = std::make_shared<const Compartilhado>(Compartilhado{
        execucao, std::move(tls), std::move(estado), std::move(rotas), limites,
        std::move(reconhecer),
        Antessala::criar({.comuns = limites.antes_do_tls,
                          .por_endereco = limites.antes_do_tls_por_endereco,
                          .estacoes = limites.antes_do_tls_estacoes,
                          .por_estacao = limites.antes_do_tls_por_estacao}),
        std::make_shared<Vagas>(limites.conexoes, limites.conexoes),
        std::make_shared<Vagas>(limites.nao_reconhecidas, limites.nao_reconhecidas_por_endereco)});
    // The addresses the office's stations came from keep their handshake places from the start.
    if (c->estado.contexto && c->estado.contexto->banco) {
        execucao.bloqueante([antessala = c->antessala, banco = c->estado.contexto->banco] {
            auto estacoes = dados::listar_estacoes(*banco);
            if (!estacoes) return;
            for (const auto& estacao : *estacoes)
                if (!estacao.removida_em && estacao.ultimo_ip)
                    antessala->conhecer(*estacao.ultimo_ip);
        });
    }
    auto a = std::make_shared<Aceite>(std::move(escuta.impl().aceitador), std::move(parada));
    // The stop closes the listener on its own executor, which ends a waiting accept.
    a->campainha = std::make_unique<so::Campainha>([fraco = std::weak_ptr<Aceite>(a)] {
        if (auto forte = fraco.lock()) {
            auto executor = forte->aceitador.get_executor();
            asio::post(executor, [forte = std::move(forte)] {
                beast::error_code ignorado;
                forte->aceitador.close(ignorado);
            });
        }
    });
    a->parada.inscrever(a->campainha.get());
    auto executor = a->aceitador.get_executor();
    asio::co_spawn(executor, aceitar(std::move(a), std::move(c)), asio::detached);
}

}  // namespace quorvel::rede
