// The office server and the station's client over real TLS on 127.0.0.1, one server per test on a
// port the system picks: pinning, client certificates, the protocol guard, the body limits,
// routing, the status table, connection permits and time-outs, and the stop.
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "rede/cliente.hpp"
#include "rede/servidor.hpp"
#include "rede/tls.hpp"
#include "testes/apoio/servidor_https_falso.hpp"

namespace quorvel::rede {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace std::chrono_literals;
using Tipo = ErroRede::Tipo;

// What a test waits at most for anything to happen on a hand-driven connection.
constexpr auto kSeguranca = 8s;

// A hand-driven client for what the station's client never does: stay silent, stop halfway,
// offer no certificate or only TLS 1.2, send raw requests. Not shared by threads.
struct OpcoesCru {
    // Read only inside the ClienteCru constructor. When null, no certificate is loaded, so the
    // client has none to offer.
    const IdentidadeRede* identidade = nullptr;
    bool so_tls12 = false;
    const char* origem = nullptr;  // the loopback address it connects from; any when none
};

// Every call starts one asynchronous operation on a private io_context and runs it to its end, so
// a test reads as plain sequential code. The order is conectar(), then handshake(), then writes
// and reads; a test may stop after any of them to leave the server waiting. The methods return
// Beast's error code, which is true on failure: ASSERT_FALSE(cru.conectar()) therefore means that
// it connected.
class ClienteCru {
  public:
    using Opcoes = OpcoesCru;

    // OpcoesCru sits outside the class because of this `= {}`: a nested struct with default member
    // initialisers can't be initialised that way in a default argument before the enclosing class
    // is complete.
    explicit ClienteCru(std::uint16_t porta, Opcoes opcoes = {}) : porta_(porta) {
        SSL_CTX* c = contexto_.native_handle();
        // Minimum and maximum get the same version, so the client offers exactly one and the
        // handshake can't settle on another.
        const int versao = opcoes.so_tls12 ? TLS1_2_VERSION : TLS1_3_VERSION;
        SSL_CTX_set_min_proto_version(c, versao);
        SSL_CTX_set_max_proto_version(c, versao);
        if (opcoes.identidade) {
            contexto_.use_certificate(asio::buffer(opcoes.identidade->cert_der),
                                      asio::ssl::context::asn1);
            contexto_.use_private_key(asio::buffer(opcoes.identidade->chave),
                                      asio::ssl::context::asn1);
        }
        // Built last, because an SSL object takes its settings from the context when it is
        // created: a version or certificate set on contexto_ after this would not reach it. This
        // is also why fluxo_ is an optional.
        fluxo_.emplace(beast::tcp_stream(io_), contexto_);
        origem_ = opcoes.origem;
    }

    beast::error_code conectar() {
        // Binding needs a socket that is already open; port 0 lets the system pick the local port.
        // async_connect then keeps this open socket, so the server sees origem_ as the peer's
        // address, and one machine can pose as several.
        if (origem_) {
            beast::error_code erro;
            camada().socket().open(asio::ip::tcp::v4(), erro);
            if (!erro) camada().socket().bind({asio::ip::make_address(origem_), 0}, erro);
            if (erro) return erro;
        }
        // A tcp_stream deadline stays in force until it is replaced, so each operation sets its
        // own; otherwise the time left over from an earlier step would cut a later one short. When
        // it passes, the operation ends with beast::error::timeout.
        camada().expires_after(kSeguranca);
        return correr([&](auto h) {
            camada().async_connect({asio::ip::make_address("127.0.0.1"), porta_}, h);
        });
    }
    beast::error_code handshake() {
        camada().expires_after(kSeguranca);
        return correr([&](auto h) { fluxo_->async_handshake(asio::ssl::stream_base::client, h); });
    }
    // `bytes` is only a view, which is enough because correr() doesn't return before the write has
    // ended. Success means the bytes were handed over for sending, not that the server accepted
    // them.
    beast::error_code escrever(std::string_view bytes) {
        camada().expires_after(kSeguranca);
        return correr([&](auto h) { asio::async_write(*fluxo_, asio::buffer(bytes), h); });
    }

    // Reads (through TLS, or the bare TCP stream) until the server closes or the safety time
    // passes: what came, and how it ended.
    std::pair<std::string, beast::error_code> ler_ate_fechar(bool tls = true) {
        std::string lido;
        beast::error_code fim;
        std::array<char, 4096> b;
        // Set once for the whole loop, not per read: a server that sends a byte now and then can't
        // keep this call going past kSeguranca.
        camada().expires_after(kSeguranca);
        // Each completed read starts the next through this std::function, which the handler holds
        // by reference. That is sound because io_.run() returns only when no read is pending,
        // while ler, b, lido and fim are all still alive.
        std::function<void()> ler = [&] {
            auto h = [&](beast::error_code e, std::size_t n) {
                // Appended before the error is looked at, so bytes that arrive together with the
                // end are kept. Only an error stops the loop, so `fim` is always set on return;
                // tests tell a close by the server from their own deadline by comparing it with
                // beast::error::timeout.
                lido.append(b.data(), n);
                if (e) {
                    fim = e;
                    return;
                }
                ler();
            };
            // A connection that never made its handshake has no TLS session to read through, so
            // the caller passes false and watches the socket itself.
            if (tls)
                fluxo_->async_read_some(asio::buffer(b), h);
            else
                camada().async_read_some(asio::buffer(b), h);
        };
        ler();
        io_.restart();
        io_.run();
        return {lido, fim};
    }

    // Look at `erro` before `status`: a failed write gives status 0, but after a failed read the
    // status is whatever the message object holds, and a new Beast response starts out as 200.
    struct Resposta {
        unsigned status = 0;
        std::string tipo;
        std::string corpo;
        beast::error_code erro;
    };
    // Sends `pedido` as it is and reads one reply.
    Resposta trocar(std::string_view pedido) {
        if (auto e = escrever(pedido)) return {0, {}, {}, e};
        http::response<http::string_body> r;
        camada().expires_after(kSeguranca);
        // A read may take in more than one reply's bytes. The surplus stays in the member buffer_
        // and begins the next reply, so a local buffer here would break a second trocar() on the
        // same connection.
        auto e = correr([&](auto h) { http::async_read(*fluxo_, buffer_, r, h); });
        return {r.result_int(), std::string(r[http::field::content_type]), r.body(), e};
    }

  private:
    // The deadline lives in the TCP layer under the TLS stream, so setting it there also bounds
    // handshakes and encrypted reads and writes.
    beast::tcp_stream& camada() { return beast::get_lowest_layer(*fluxo_); }
    template <class Iniciar>
    beast::error_code correr(Iniciar iniciar) {
        beast::error_code fim;
        // The handler ignores anything after the error code, such as a byte count, so one helper
        // serves connect, handshake, write and read.
        iniciar([&fim](beast::error_code e, auto&&...) { fim = e; });
        // run() leaves the context stopped once it is out of work. Without the restart the next
        // run() would return at once and `fim` would still be empty, which callers would take for
        // success.
        io_.restart();
        io_.run();
        return fim;
    }

    std::uint16_t porta_;
    const char* origem_ = nullptr;
    // Declared before fluxo_, and so destroyed after it: the stream's socket belongs to this
    // context and must go first.
    asio::io_context io_;
    asio::ssl::context contexto_{asio::ssl::context::tls_client};
    std::optional<beast::ssl_stream<beast::tcp_stream>> fluxo_;
    beast::flat_buffer buffer_;
};

// A request head as a station writes it, with the given protocol header lines.
std::string pedido_cru(std::string_view metodo, std::string_view alvo,
                       std::string_view cabecalhos = "x-kx-protocolo: 1\r\n",
                       std::string_view corpo = "") {
    // Each line in `cabecalhos` brings its own \r\n, and an empty string gives a request with no
    // protocol header at all. The length is always written, even for a GET: with no body the head
    // ends in "content-length: 0" and a blank line.
    return std::string(metodo) + " " + std::string(alvo) +
           " HTTP/1.1\r\nhost: " + std::string(NOME_SERVIDOR_LOCAL) + "\r\n" +
           std::string(cabecalhos) + "content-length: " + std::to_string(corpo.size()) +
           "\r\n\r\n" + std::string(corpo);
}

// Each test gets a fresh fixture, with its own identities, counter and port. iniciar() starts a
// server with the test's routes, and pedir() sends it one request through the station's real
// client; tests that need finer control point a ClienteCru at `porta` instead. Handlers made by
// rota() hold `this`, so they may only run while the fixture exists.
class RedeTls : public ::testing::Test {
  protected:
    // Every route answers this; it counts the handlers that ran.
    Rota rota(MetodoRede metodo, std::string caminho,
              std::function<RespostaRede(const Par&, std::string)> f) {
        return {metodo, std::move(caminho),
                [this, f = std::move(f)](const EstadoRoteador&, const Par& par, std::string corpo) {
                    // Counted before `f` runs, so a handler that blocks or fails still shows up.
                    // Tests use the count to prove that a refusal came before any handler.
                    ++atendidos;
                    return f(par, std::move(corpo));
                }};
    }
    Rota eco() {
        return rota(MetodoRede::post, "/eco",
                    [](const Par&, std::string corpo) { return resposta_json(std::move(corpo)); });
    }

    void iniciar(std::vector<Rota> rotas, LimitesServidor limites = {}) {
        auto escuta = abrir_escuta(execucao, "127.0.0.1", 0);
        // A fatal assertion leaves only iniciar(), not the test that called it: after a failure
        // here the test goes on with no new server.
        ASSERT_TRUE(escuta);
        // Read before `escuta` is moved into the server's task below.
        porta = escuta->porta();
        EstadoRoteador estado{
            std::make_shared<ContextoServidor>(),
            std::make_shared<EstadoServidor>("Escritório", impressao_de(servidor.cert_der))};
        // The server listens to whichever `parada` exists now. Replacing that member later and
        // calling iniciar() again gives a second server with its own stop and port.
        tarefa_servidor(execucao, std::move(*escuta), servidor, std::move(estado),
                        parada.receptor(), std::move(rotas), limites);
    }

    std::string endereco() const { return "127.0.0.1:" + std::to_string(porta); }

    RespostaServidor pedir(std::string rota_pedida, std::string corpo = "{}",
                           PrazosCliente prazos = {}, std::uint32_t versao = VERSAO_PROTOCOLO,
                           MetodoRede metodo = MetodoRede::post) {
        // No fingerprint is pinned, so this client takes any server;
        // PinoAceitaSoAImpressaoEsperada builds its own configurations instead of calling pedir().
        // `versao` can be set to something the server refuses.
        auto tls = config_cliente_tls(estacao, std::nullopt);
        EXPECT_TRUE(tls);
        return enviar_pedido_e_esperar(execucao,
                                       PedidoRede{std::move(corpo), metodo, endereco(), tls->config,
                                                  std::move(rota_pedida), versao},
                                       prazos);
    }

    so::Execucao execucao{2, 4};
    const IdentidadeRede servidor = *gerar_identidade("SERVIDOR");
    const IdentidadeRede estacao = *gerar_identidade("CAIXA 1");
    so::EmissorParada parada;
    // Stays 0 until iniciar() has opened the listener, so endereco() is of use only after that.
    std::uint16_t porta = 0;
    std::atomic<int> atendidos{0};
};

TEST_F(RedeTls, PinoAceitaSoAImpressaoEsperada) {
    iniciar({eco()});
    const std::string impressao = impressao_de(servidor.cert_der);
    std::string maiusculas = impressao;
    // Changes only the letters a to f and leaves digits alone: 'c' is 2 past 'a', so it becomes
    // 'C'. The result is the same fingerprint in another spelling, which must be refused.
    for (char& c : maiusculas)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    const struct {
        std::optional<std::string> esperado;
        bool aceito;
    } casos[] = {
        {std::nullopt, true},                     // pairing: any server, its fingerprint kept
        {impressao, true},                        // the pinned server
        {maiusculas, false},                      // compared byte for byte
        {impressao_de(estacao.cert_der), false},  // another certificate
        {std::string(), false},
    };
    for (const auto& c : casos) {
        // A new configuration per case, since `vista` remembers what its connection saw and a
        // shared one would carry the previous case's fingerprint.
        auto tls = config_cliente_tls(estacao, c.esperado);
        ASSERT_TRUE(tls);
        // The outer optional is filled and the inner one empty: no certificate seen yet.
        // std::in_place is needed, because a bare std::nullopt would make the outer one empty and
        // compare unequal.
        EXPECT_EQ(tls->vista->ler(),
                  std::optional<std::optional<std::string>>(std::in_place, std::nullopt));
        auto r = enviar_pedido_e_esperar(
            execucao, PedidoRede{"{}", MetodoRede::post, endereco(), tls->config, "/eco"});
        const std::string rotulo = c.esperado.value_or("(nenhuma)");
        if (c.aceito) {
            ASSERT_TRUE(r) << rotulo << ": " << r.erro().texto();
            EXPECT_EQ(*r, "{}");
        } else {
            ASSERT_FALSE(r) << rotulo;
            EXPECT_EQ(r.erro(), ErroRede(Tipo::ServidorTrocado)) << rotulo;
        }
        // Whatever the outcome, the fingerprint the server presented.
        EXPECT_EQ(tls->vista->ler(), std::optional<std::optional<std::string>>(impressao))
            << rotulo;
    }
    // Of the five cases only the unpinned one and the exact match reach the handler; a refused
    // server never gets the request that far.
    EXPECT_EQ(atendidos, 2);
}

TEST_F(RedeTls, ParDaConexaoChegaACadaPedido) {
    iniciar({rota(MetodoRede::post, "/quem", [](const Par& par, std::string) {
        return resposta_json(par.impressao + " " + par.ip);
    })});
    // The fingerprint is the station's, taken from the client certificate, not the server's.
    const std::string esperado = impressao_de(estacao.cert_der) + " 127.0.0.1";
    EXPECT_EQ(*pedir("/quem"), esperado);

    // Two requests in a row on one connection carry the same Par.
    ClienteCru cru(porta, {&estacao});
    ASSERT_FALSE(cru.conectar());
    ASSERT_FALSE(cru.handshake());
    for (int i = 0; i < 2; ++i) {
        auto r = cru.trocar(pedido_cru("POST", "/quem"));
        ASSERT_FALSE(r.erro) << r.erro.message();
        EXPECT_EQ(r.status, 200u);
        EXPECT_EQ(r.tipo, "application/json");
        EXPECT_EQ(r.corpo, esperado);
    }
}

TEST_F(RedeTls, StatusDaRespostaViramErrosDaRede) {
    // Each "é" is two bytes in UTF-8, so `longo` has 300 characters in 600 bytes and `duzentos`
    // 200 characters in 400. The last case thus shows that the message is cut by characters: a cut
    // at 200 bytes would leave only 100 of them.
    std::string longo;
    std::string duzentos;
    for (int i = 0; i < 300; ++i) {
        longo += "é";
        if (i < 200) duzentos += "é";
    }
    // Each case fills either `corpo`, for success, or `erro`. The rows fix the edges: 299 still
    // succeeds and 300 is refused; 401 means NaoPareada whatever the body; and a refusal keeps its
    // message only if the body has the expected form, so plain text or the extra "detalhe" field
    // gives an empty one.
    const struct {
        RespostaRede resposta;
        std::optional<std::string> corpo;
        std::optional<ErroRede> erro;
    } casos[] = {
        {resposta_json(R"({"a":1})"), R"({"a":1})", std::nullopt},
        {{204, {}, {}}, "", std::nullopt},
        {{299, "application/json", "x"}, "x", std::nullopt},
        {{300, "application/json", corpo_erro("mudou")}, std::nullopt, ErroRede::recusado("mudou")},
        {resposta_erro({401, "qualquer coisa"}), std::nullopt, ErroRede(Tipo::NaoPareada)},
        {{401, "text/plain", "x"}, std::nullopt, ErroRede(Tipo::NaoPareada)},
        {resposta_erro({426, "x"}), std::nullopt, ErroRede(Tipo::VersaoDiferente)},
        {resposta_erro(erro_codigo_recusado()), std::nullopt, ErroRede(Tipo::CodigoRecusado)},
        {resposta_erro({429, "muitos pareamentos ao mesmo tempo; tente de novo em um minuto"}),
         std::nullopt,
         ErroRede::recusado("muitos pareamentos ao mesmo tempo; tente de novo em um minuto")},
        {{500, "text/plain", "não é json"}, std::nullopt, ErroRede::recusado("")},
        {{500, "application/json", R"({"erro":"x","detalhe":1})"},
         std::nullopt,
         ErroRede::recusado("")},
        {resposta_ilegivel(MensagemIlegivel::NaoJson), std::nullopt, ErroRede::recusado("")},
        {resposta_erro({409, longo}), std::nullopt, ErroRede::recusado(duzentos)},
    };
    std::vector<Rota> rotas;
    // One route per case, so a single server covers the table: case 3 answers at "/caso/3". The
    // reply is copied into its handler.
    for (std::size_t i = 0; i < std::size(casos); ++i)
        rotas.push_back(rota(MetodoRede::post, "/caso/" + std::to_string(i),
                             [r = casos[i].resposta](const Par&, std::string) { return r; }));
    iniciar(std::move(rotas));
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        auto r = pedir("/caso/" + std::to_string(i));
        if (casos[i].corpo) {
            ASSERT_TRUE(r) << i << ": " << r.erro().texto();
            EXPECT_EQ(*r, *casos[i].corpo) << i;
        } else {
            ASSERT_FALSE(r) << i;
            EXPECT_EQ(r.erro(), *casos[i].erro) << i << ": " << r.erro().texto();
        }
    }
}

TEST_F(RedeTls, GuardaDeProtocoloRespondeAntesDoManipulador) {
    iniciar({eco()});
    // The station's own client with another version.
    auto outra = pedir("/eco", "{}", {}, 2);
    ASSERT_FALSE(outra);
    EXPECT_EQ(outra.erro(), ErroRede(Tipo::VersaoDiferente));
    EXPECT_EQ(atendidos, 0);

    // The guard's body is expected to carry the same text that the client shows for
    // VersaoDiferente.
    const std::string recusa = corpo_erro(ErroRede(Tipo::VersaoDiferente).texto());
    // The value is compared as a number, not as text: "+1" and "0001" both count as 1, while "1.0"
    // and an empty value are refused. Header names ignore case, as HTTP requires.
    const struct {
        std::string cabecalhos;
        unsigned status;
    } casos[] = {
        {"", 426},
        {"x-kx-protocolo: 2\r\n", 426},
        {"x-kx-protocolo: 1.0\r\n", 426},
        {"x-kx-protocolo: \r\n", 426},
        {"x-kx-protocolo: +1\r\n", 200},
        {"X-KX-Protocolo: 0001\r\n", 200},
        {"x-kx-protocolo: 1\r\nx-kx-protocolo: 2\r\n", 200},  // the first value counts
        {"x-kx-protocolo: 2\r\nx-kx-protocolo: 1\r\n", 426},
    };
    for (const auto& c : casos) {
        ClienteCru cru(porta, {&estacao});
        ASSERT_FALSE(cru.conectar());
        ASSERT_FALSE(cru.handshake());
        // The accepted cases raise the counter too, so a refusal is checked against its value just
        // before the request, not against zero.
        const int antes = atendidos;
        auto r = cru.trocar(pedido_cru("POST", "/eco", c.cabecalhos, R"({"x":1})"));
        ASSERT_FALSE(r.erro) << c.cabecalhos << r.erro.message();
        EXPECT_EQ(r.status, c.status) << c.cabecalhos;
        if (c.status == 426) {
            EXPECT_EQ(r.corpo, recusa);
            EXPECT_EQ(r.tipo, "application/json");
            EXPECT_EQ(atendidos, antes) << c.cabecalhos;
        } else {
            EXPECT_EQ(r.corpo, R"({"x":1})");
        }
    }
}

TEST_F(RedeTls, CaminhoDesconhecidoEMetodoErrado) {
    iniciar({eco(), rota(MetodoRede::get, "/v1/ola",
                         [](const Par&, std::string) { return resposta_json("{}"); })});
    // A known path with the wrong method gives 405 and an unknown path 404, both with an empty
    // body. The GET for "/nada" differs from the POST only in method and in lacking the protocol
    // header, and that lack decides the answer before the path is looked at.
    const struct {
        std::string pedido;
        unsigned status;
    } casos[] = {
        {pedido_cru("GET", "/eco"), 405},
        {pedido_cru("POST", "/v1/ola"), 405},
        {pedido_cru("POST", "/nada"), 404},
        {pedido_cru("POST", "/eco?x=1"), 404},  // the whole target is matched
        {pedido_cru("GET", "/nada", ""), 426},  // the guard first
        {pedido_cru("GET", "/v1/ola"), 200},
    };
    for (const auto& c : casos) {
        ClienteCru cru(porta, {&estacao});
        ASSERT_FALSE(cru.conectar());
        ASSERT_FALSE(cru.handshake());
        auto r = cru.trocar(c.pedido);
        ASSERT_FALSE(r.erro) << c.pedido;
        EXPECT_EQ(r.status, c.status) << c.pedido;
        if (c.status == 404 || c.status == 405) {
            EXPECT_EQ(r.corpo, "") << c.pedido;
        }
    }
    EXPECT_EQ(atendidos, 1);
}

TEST_F(RedeTls, CorpoDoPedidoAte16MiB) {
    iniciar({rota(MetodoRede::post, "/tamanho", [](const Par&, std::string corpo) {
        return resposta_json(std::to_string(corpo.size()));
    })});
    // 16 * 1024 * 1024 is 16777216 bytes. The limit is inclusive: exactly that many get through,
    // and one more is refused before the handler.
    constexpr std::size_t kLimite = 16 * 1024 * 1024;
    auto cabe = pedir("/tamanho", std::string(kLimite, 'x'));
    ASSERT_TRUE(cabe) << cabe.erro().texto();
    EXPECT_EQ(*cabe, std::to_string(kLimite));
    auto passa = pedir("/tamanho", std::string(kLimite + 1, 'x'));
    ASSERT_FALSE(passa);
    EXPECT_EQ(passa.erro(), ErroRede::recusado(""));  // 413 in plain text
    EXPECT_EQ(atendidos, 1);

    // Announced too large: refused from the head alone, with 413.
    ClienteCru cru(porta, {&estacao});
    ASSERT_FALSE(cru.conectar());
    ASSERT_FALSE(cru.handshake());
    // Only the head is sent and no body follows, so a server that waited for the announced bytes
    // before answering would give no 413 here.
    auto r = cru.trocar("POST /tamanho HTTP/1.1\r\nx-kx-protocolo: 1\r\ncontent-length: " +
                        std::to_string(kLimite + 1) + "\r\n\r\n");
    EXPECT_EQ(r.status, 413u);
    EXPECT_EQ(atendidos, 1);
}

TEST_F(RedeTls, CorpoDaRespostaAteOLimiteDaEstacao) {
    // The request body is the size wanted for the reply: "1001" brings back 1001 bytes. The limit
    // under test is the client's own, set through corpo_maximo, and 1000 itself still fits.
    iniciar({rota(MetodoRede::post, "/ok",
                  [](const Par&, std::string corpo) {
                      return resposta_json(std::string(std::stoul(corpo), 'x'));
                  }),
             rota(MetodoRede::post, "/401", [](const Par&, std::string corpo) {
                 return RespostaRede{401, "application/json", std::string(std::stoul(corpo), 'x')};
             })});
    PrazosCliente prazos;
    prazos.corpo_maximo = 1000;
    const struct {
        const char* rota;
        const char* tamanho;
        std::optional<ErroRede> erro;
    } casos[] = {
        {"/ok", "1000", std::nullopt},
        {"/ok", "1001", ErroRede(Tipo::RespostaInvalida)},
        {"/401", "1000", ErroRede(Tipo::NaoPareada)},
        {"/401", "1001", ErroRede(Tipo::RespostaInvalida)},  // whatever the status
    };
    for (const auto& c : casos) {
        auto r = pedir(c.rota, c.tamanho, prazos);
        if (!c.erro) {
            ASSERT_TRUE(r) << c.tamanho;
            EXPECT_EQ(r->size(), 1000u);
        } else {
            ASSERT_FALSE(r) << c.rota << c.tamanho;
            EXPECT_EQ(r.erro(), *c.erro) << c.rota << c.tamanho;
        }
    }
}

TEST_F(RedeTls, SemCertificadoDoClienteOuSoTls12NaoChegaAoRoteador) {
    iniciar({eco()});
    {
        ClienteCru sem_certificado(porta);
        ASSERT_FALSE(sem_certificado.conectar());
        // TLS 1.3 lets the client finish first; the server's refusal comes right after.
        if (!sem_certificado.handshake()) {
            // The result is ignored on purpose: the server may already have closed, and then the
            // write fails, which is as good an outcome here. What counts is that nothing comes
            // back and that the end isn't our own timeout.
            sem_certificado.escrever(pedido_cru("POST", "/eco"));
            auto [lido, fim] = sem_certificado.ler_ate_fechar();
            EXPECT_NE(fim, beast::error::timeout);
            EXPECT_EQ(lido, "");
        }
    }
    {
        // It does carry a valid certificate, so the TLS version alone makes the handshake fail.
        // EXPECT_TRUE below therefore expects an error.
        ClienteCru tls12(porta, {&estacao, true});
        ASSERT_FALSE(tls12.conectar());
        EXPECT_TRUE(tls12.handshake());
    }
    EXPECT_EQ(atendidos, 0);
    // The server goes on serving.
    EXPECT_TRUE(pedir("/eco"));
}

TEST_F(RedeTls, PrazoVencidoFechaAConexaoEDevolveAPermissao) {
    LimitesServidor limites;
    limites.conexoes = 1;
    // One handshake place, which a newcomer from the same address can't take over.
    limites.antes_do_tls = 1;
    limites.antes_do_tls_por_endereco = 1;
    // All three are well under the 8 s of kSeguranca, so a close that comes before the client's
    // timeout must be the server's doing. They still leave time to send the request that has to be
    // turned away while the place is held.
    limites.handshake = 2s;
    limites.cabecalho = 2s;
    limites.pedido = 2s;
    enum class Ate { tcp, handshake, metade_do_corpo, metade_da_cabeca };
    const struct {
        const char* nome;
        Ate ate;
    } casos[] = {
        {"conexão TCP muda", Ate::tcp},
        {"handshake sem pedido", Ate::handshake},
        {"corpo que para", Ate::metade_do_corpo},
        {"cabeçalho que para", Ate::metade_da_cabeca},
    };
    for (const auto& c : casos) {
        // A server of its own (the previous one stops), so that its one permit is free.
        parada = so::EmissorParada();
        iniciar({eco()}, limites);
        ClienteCru ruim(porta, {&estacao});
        ASSERT_FALSE(ruim.conectar()) << c.nome;
        if (c.ate != Ate::tcp) {
            ASSERT_FALSE(ruim.handshake()) << c.nome;
        }
        if (c.ate == Ate::metade_do_corpo) {
            // Announces 100 bytes and sends 4, so the server is left waiting for the other 96.
            ASSERT_FALSE(ruim.escrever(
                "POST /eco HTTP/1.1\r\nx-kx-protocolo: 1\r\ncontent-length: 100\r\n\r\n{\"a\""));
        }
        if (c.ate == Ate::metade_da_cabeca) {
            ASSERT_FALSE(ruim.escrever("POST /eco HTTP/1.1\r\nx-kx-proto"));
        }

        // Its permit is the only one: another station is turned away at once.
        auto recusada = pedir("/eco");
        ASSERT_FALSE(recusada) << c.nome;
        EXPECT_EQ(recusada.erro(), ErroRede(Tipo::SemResposta)) << c.nome;

        // The server closes it without a word, and the permit is free again (the station may
        // see the close a moment before the connection's task has given the permit back).
        auto [lido, fim] = ruim.ler_ate_fechar(c.ate != Ate::tcp);
        EXPECT_NE(fim, beast::error::timeout) << c.nome;
        EXPECT_EQ(lido, "") << c.nome;
        bool servida = false;
        // Tries again every 20 ms for up to 8 s and stops at the first success. Attempts turned
        // away never reach the handler, so each case adds exactly one to `atendidos`, which makes
        // the final count four.
        for (const auto limite = std::chrono::steady_clock::now() + kSeguranca;
             !servida && std::chrono::steady_clock::now() < limite;) {
            servida = pedir("/eco").ok();
            if (!servida) std::this_thread::sleep_for(20ms);
        }
        EXPECT_TRUE(servida) << c.nome;
    }
    EXPECT_EQ(atendidos, static_cast<int>(std::size(casos)));
}

TEST_F(RedeTls, HandshakeParadoCedeOLugarAQuemChega) {
    // Deadlines far beyond the safety time: only a newcomer can make the server close these.
    LimitesServidor limites;
    limites.antes_do_tls = 2;
    limites.antes_do_tls_por_endereco = 1;
    limites.handshake = 120s;
    iniciar({eco()}, limites);
    // Different loopback addresses, because with one place per address two connections from the
    // same one couldn't fill both shared places. Neither client starts a handshake, and `primeiro`
    // connects first so that it is the oldest.
    ClienteCru primeiro(porta, {.origem = "127.0.0.2"});
    ClienteCru segundo(porta, {.origem = "127.0.0.3"});
    ASSERT_FALSE(primeiro.conectar());
    ASSERT_FALSE(segundo.conectar());
    // Both shared places are held: the station still gets in, in the place of the oldest.
    auto servida = pedir("/eco");
    EXPECT_TRUE(servida) << servida.erro().texto();
    auto [lido, fim] = primeiro.ler_ate_fechar(false);
    EXPECT_EQ(lido, "");
    EXPECT_NE(fim, beast::error::timeout) << "the oldest waiting handshake was dropped";

    // One address can't hold more than its share: a second idle connection from 127.0.0.3 is
    // closed at once.
    ClienteCru outro(porta, {.origem = "127.0.0.3"});
    ASSERT_FALSE(outro.conectar());
    auto [lido_outro, fim_outro] = outro.ler_ate_fechar(false);
    EXPECT_NE(fim_outro, beast::error::timeout);
    EXPECT_EQ(atendidos, 1);
}

TEST_F(RedeTls, ParadaFechaAPortaMasTerminaOPedidoEmCurso) {
    std::promise<void> entrou;
    std::promise<void> soltar;
    // A shared_future, because the handler is kept in a std::function, which needs a copyable
    // callable, and a plain future can only be moved.
    auto solto = soltar.get_future().share();
    iniciar({rota(MetodoRede::post, "/lento", [&, solto](const Par&, std::string) {
        entrou.set_value();
        solto.wait();
        return resposta_json("{}");
    })});
    // pedir() blocks until the reply comes, so it needs a thread of its own while this one stops
    // the server.
    auto em_curso = std::async(std::launch::async, [this] { return pedir("/lento"); });
    // Waits until the handler is running. Stopping earlier could catch the request before it was
    // in progress, and the test would prove nothing.
    entrou.get_future().wait();
    parada.parar();

    bool porta_fechada = false;
    for (const auto limite = std::chrono::steady_clock::now() + kSeguranca;
         std::chrono::steady_clock::now() < limite;) {
        // A new client per try; a failed connect is the sign that the port has closed. It is
        // polled because the listener may close a little after parar() returns.
        ClienteCru sonda(porta);
        if (sonda.conectar()) {
            porta_fechada = true;
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    // Not an ASSERT: leaving the test here would destroy em_curso, whose destructor waits for
    // pedir() while the handler is still held by `soltar`.
    EXPECT_TRUE(porta_fechada);
    soltar.set_value();
    auto r = em_curso.get();
    EXPECT_TRUE(r) << r.erro().texto();
}

TEST_F(RedeTls, ServidorQueNaoRespondeOuEnderecoInvalido) {
    iniciar({rota(MetodoRede::post, "/devagar", [](const Par&, std::string) {
        std::this_thread::sleep_for(1s);
        return resposta_json("{}");
    })});
    // A port that listens but never serves (its handshake never comes), and one that is closed.
    auto mudo = abrir_escuta(execucao, "127.0.0.1", 0);
    ASSERT_TRUE(mudo);
    std::uint16_t fechada = 0;
    {
        // Takes a port from the system and gives it back at the end of the block, which yields a
        // number where nothing should be listening.
        auto escuta = abrir_escuta(execucao, "127.0.0.1", 0);
        ASSERT_TRUE(escuta);
        fechada = escuta->porta();
    }
    PrazosCliente curtos;
    curtos.handshake = 200ms;
    curtos.cabecalho = 200ms;
    // Failures to reach or hear the server, even from an address without a port or with an
    // unclosed bracket, give SemResposta; only a malformed route gives EnderecoInvalido.
    // "/devagar" sleeps 1 s against a 200 ms wait for the head, and names under .invalid are
    // reserved never to resolve.
    const struct {
        std::string endereco;
        std::string rota;
        Tipo erro;
    } casos[] = {
        {endereco(), "/devagar", Tipo::SemResposta},
        {"127.0.0.1:" + std::to_string(mudo->porta()), "/eco", Tipo::SemResposta},
        {"127.0.0.1:" + std::to_string(fechada), "/eco", Tipo::SemResposta},
        {"nao-existe.invalid:47800", "/eco", Tipo::SemResposta},
        {"127.0.0.1", "/eco", Tipo::SemResposta},
        {"[::1:47800", "/eco", Tipo::SemResposta},
        {endereco(), "sem-barra", Tipo::EnderecoInvalido},
        {endereco(), "/com espaço", Tipo::EnderecoInvalido},
    };
    auto tls = config_cliente_tls(estacao, std::nullopt);
    ASSERT_TRUE(tls);
    for (const auto& c : casos) {
        auto r = enviar_pedido_e_esperar(
            execucao, PedidoRede{"{}", MetodoRede::post, c.endereco, tls->config, c.rota}, curtos);
        ASSERT_FALSE(r) << c.endereco << c.rota;
        EXPECT_EQ(r.erro(), ErroRede(c.erro)) << c.endereco << c.rota;
    }
}

TEST(ClienteRede, CorpoQueParaOuVemCortadoEInvalido) {
    so::Execucao execucao(1, 2);
    auto estacao = gerar_identidade("CAIXA");
    ASSERT_TRUE(estacao);
    auto tls = config_cliente_tls(*estacao, std::nullopt);
    ASSERT_TRUE(tls);
    testes::ServidorHttpsFalso falso;
    // Both replies announce 100 bytes and send 4. "/para" then holds the connection for 3 s, ten
    // times the client's 300 ms for the body, so the deadline ends it; "/cortada" sets no such
    // pause and ends early. Its 401 must not come out as NaoPareada, since the body never arrived
    // whole.
    testes::RespostaFalsa para = testes::RespostaFalsa::json(200, "{\"a\"");
    para.tamanho_declarado = 100;
    para.pausa_antes_de_fechar = 3s;
    falso.responder("/para", para);
    testes::RespostaFalsa cortada = testes::RespostaFalsa::json(401, "{\"a\"");
    cortada.tamanho_declarado = 100;
    falso.responder("/cortada", cortada);
    PrazosCliente prazos;
    prazos.corpo = 300ms;
    const std::string endereco = "127.0.0.1:" + std::to_string(falso.porta());
    for (const char* rota : {"/para", "/cortada"}) {
        auto r = enviar_pedido_e_esperar(
            execucao, PedidoRede{"{}", MetodoRede::post, endereco, tls->config, rota}, prazos);
        ASSERT_FALSE(r) << rota;
        EXPECT_EQ(r.erro(), ErroRede(Tipo::RespostaInvalida)) << rota;
    }
    // What the request carried.
    const auto pedidos = falso.pedidos();
    // The loop asks for "/para" first, so entry 0 is that request. Its host header is the fixed
    // server name, not the address that was dialled.
    ASSERT_FALSE(pedidos.empty());
    EXPECT_EQ(pedidos[0].metodo, "POST");
    EXPECT_EQ(pedidos[0].alvo, "/para");
    EXPECT_EQ(pedidos[0].cabecalho("host"), std::string(NOME_SERVIDOR_LOCAL));
    EXPECT_EQ(pedidos[0].cabecalho("x-kx-protocolo"), "1");
    EXPECT_EQ(pedidos[0].cabecalho("content-type"), "application/json");
    EXPECT_EQ(pedidos[0].corpo, "{}");
}

}  // namespace
}  // namespace quorvel::rede
