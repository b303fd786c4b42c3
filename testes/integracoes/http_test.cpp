/*
 * Runs executar_http against local fake servers and checks both the result it returns and the
 * requests the server recorded. The usual path is to register a reply for a path, build options
 * that trust the fake's test authority, make the call, then compare the reply or its FalhaHttp
 * value. A reply must be registered before the call that asks for it, and registering the same
 * path again replaces the earlier one. Fixture tests share one way of building calls; the others
 * create their own servers because trust, client certificates, connection reuse or raw sockets are
 * what they vary.
 */
#include "integracoes/http.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testes/apoio/servidor_https_falso.hpp"

namespace quorvel::integracoes {
namespace {

using testes::AutoridadeTeste;
using testes::RespostaFalsa;
using testes::ServidorHttpsFalso;
using E = RespostaFalsa::Enquadramento;

// GoogleTest builds a new fixture for each test, so servidor starts with no replies and no
// recorded requests. The tests that expect exactly one request, or none, depend on that.
class Http : public ::testing::Test {
  protected:
    ServidorHttpsFalso servidor;

    // Options that let a call to servidor succeed: ca_extra makes its certificate verify, and the
    // five seconds bound a call that would otherwise hang. The default cap of 1000 bytes is the
    // number the body tests count against, so changing it changes what they expect.
    OpcoesHttp opcoes(std::size_t limite = 1000) const {
        OpcoesHttp o;
        o.limite_corpo = limite;
        o.ca_extra = servidor.caminho_ca();
        o.tempo_total = std::chrono::seconds(5);
        return o;
    }
    // Joins the path to the server's own address and leaves the method at its default, which the
    // first test sees arrive as GET.
    Resultado<RespostaHttp, FalhaHttp> get(const std::string& caminho, const OpcoesHttp& o) {
        PedidoHttp p;
        p.url = servidor.endereco() + caminho;
        return executar_http(p, o);
    }
    Resultado<RespostaHttp, FalhaHttp> get(const std::string& caminho) {
        return get(caminho, opcoes());
    }
};

TEST_F(Http, UmaRespostaComumTrazStatusCabecalhosECorpoEOPedidoLevaOAgente) {
    auto r = RespostaFalsa::json(201, R"({"a":1})");
    // The spaces around the value must be gone when it is read back, and the lookup below uses
    // lower case, so it can't depend on the case in which the server sent the name.
    r.cabecalhos.emplace_back("X-Teste", "  valor ");
    servidor.responder("/x", r);
    // The reply was registered under /x alone: the fake matches without the query string, yet
    // records the whole target, which is how the test sees that the query was sent.
    auto resposta = get("/x?y=1");
    ASSERT_TRUE(resposta.ok());
    EXPECT_EQ(resposta->status, 201);
    EXPECT_EQ(resposta->corpo, R"({"a":1})");
    EXPECT_FALSE(resposta->corpo_excessivo);
    EXPECT_EQ(resposta->cabecalho("x-teste"), "valor");
    EXPECT_EQ(resposta->cabecalho("content-type"), "application/json; charset=utf-8");

    const auto pedidos = servidor.pedidos();
    // An ASSERT, because the lines below index the first request and must not run on an empty
    // list.
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].metodo, "GET");
    EXPECT_EQ(pedidos[0].alvo, "/x?y=1");
    EXPECT_EQ(pedidos[0].cabecalho("user-agent"), "Quorvel/1.0.0");
    EXPECT_TRUE(pedidos[0].corpo.empty());
}

TEST_F(Http, QualquerStatusEUmaResposta) {
    // The body isn't valid JSON despite its content type, so it must come through as plain bytes,
    // without being parsed.
    servidor.responder("/erro", RespostaFalsa::json(500, "falhou"));
    auto resposta = get("/erro");
    ASSERT_TRUE(resposta.ok());
    EXPECT_EQ(resposta->status, 500);
    EXPECT_EQ(resposta->corpo, "falhou");
}

TEST_F(Http, PostLevaCorpoECabecalhos) {
    servidor.responder("/p", RespostaFalsa::json(200, "ok"));
    PedidoHttp p;
    p.metodo = "POST";
    p.url = servidor.endereco() + "/p";
    p.cabecalhos = {{"Content-Type", "application/json"}};
    p.corpo = R"({"b":2})";
    auto resposta = executar_http(p, opcoes());
    ASSERT_TRUE(resposta.ok());
    const auto pedidos = servidor.pedidos();
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].metodo, "POST");
    EXPECT_EQ(pedidos[0].corpo, R"({"b":2})");
    EXPECT_EQ(pedidos[0].cabecalho("content-type"), "application/json");
}

// The cap on the body, with and without a declared length, at and just past the limit.
TEST_F(Http, LimiteDoCorpo) {
    // One row of the table; interminavel marks a reply whose body goes on past tamanho, so its
    // size alone doesn't tell whether the cap is passed.
    struct Caso {
        const char* nome;
        std::size_t tamanho;
        E enquadramento;
        bool interminavel;
    };
    // Tamanho declares the body's length up front, while Fechamento ends the body by closing the
    // connection. Both are tried at 1000 bytes, which must pass, and at 1001, which must not.
    for (const Caso& c : {
             Caso{"declarado no limite", 1000, E::Tamanho, false},
             Caso{"sem tamanho no limite", 1000, E::Fechamento, false},
             Caso{"declarado além", 1001, E::Tamanho, false},
             Caso{"sem tamanho além", 1001, E::Fechamento, false},
             Caso{"sem tamanho muito além", 300'000, E::Fechamento, false},
             Caso{"sem fim", 100, E::Interminavel, true},
         }) {
        // Names the row in failure messages, since the same assertions run for each one.
        SCOPED_TRACE(c.nome);
        RespostaFalsa r;
        r.corpo = std::string(c.tamanho, 'a');
        r.enquadramento = c.enquadramento;
        servidor.responder("/c", r);
        auto resposta = get("/c");
        // A declared length past the cap is known from the head, so the call fails outright.
        // Without one the excess shows only while reading, so the call succeeds with the status
        // and a cut body. Thus 1001 bytes give an error when declared, and a reply marked
        // corpo_excessivo when not.
        if (c.enquadramento == E::Tamanho && c.tamanho > 1000) {
            ASSERT_FALSE(resposta.ok());
            EXPECT_EQ(resposta.erro(), FalhaHttp::TamanhoDeclaradoExcessivo);
            continue;
        }
        ASSERT_TRUE(resposta.ok());
        EXPECT_EQ(resposta->status, 200);
        // The endless reply has a tamanho of 100, under the cap, so it needs the flag to be
        // expected as excessive.
        const bool excessivo = c.interminavel || c.tamanho > 1000;
        EXPECT_EQ(resposta->corpo_excessivo, excessivo);
        if (excessivo) {
            EXPECT_EQ(resposta->corpo.size(), 1001u);  // one byte past the cap, no more
        } else {
            EXPECT_EQ(resposta->corpo, r.corpo);
        }
    }
}

// A header value or name with a line break (or NUL) would send more than one header: nothing is
// sent at all.
TEST_F(Http, CabecalhoComQuebraDeLinhaNaoSai) {
    servidor.responder("/x", RespostaFalsa::json(200, "ok"));
    // The NUL case passes the length 11 explicitly: the nine characters of "Bearer a1", the NUL
    // and the x. Built from the literal alone, the string would stop at the NUL and be an
    // ordinary, valid value.
    for (const auto& cabecalho : std::vector<std::pair<std::string, std::string>>{
             {"Authorization", "Bearer a1\r\nX-Injetado: sim"},
             {"Authorization", "Bearer a1\nX-Injetado: sim"},
             {"Authorization", std::string("Bearer a1\0x", 11)},
             {"X-Nome\r\nX-Injetado", "sim"},
             {"X-Nome: sim", "x"},
             {"", "x"},
         }) {
        PedidoHttp p;
        p.url = servidor.endereco() + "/x";
        // A valid header goes first, to show that one bad header stops the whole request instead
        // of being dropped from it.
        p.cabecalhos = {{"apikey", "k"}, cabecalho};
        auto r = executar_http(p, opcoes());
        ASSERT_FALSE(r.ok()) << cabecalho.first;
        EXPECT_EQ(r.erro(), FalhaHttp::PedidoInvalido);
    }
    // One check covers all the cases, as they share the server: a single request from any of them
    // would show up here.
    EXPECT_TRUE(servidor.pedidos().empty());
}

// A body handed on piece by piece as it arrives: never kept, still under the cap.
TEST_F(Http, CorpoEntregueAosPedacos) {
    const std::string grande(300'000, 'z');
    // Both framings are run because the cap acts at different moments: on the declared length, or
    // on the bytes as they are counted.
    for (auto e : {E::Tamanho, E::Fechamento}) {
        RespostaFalsa r = RespostaFalsa::json(200, grande);
        r.enquadramento = e;
        servidor.responder("/p", r);
        std::string recebido;
        auto o = opcoes(400'000);
        // Captures recebido by reference and returns true to ask for more. The string belongs to
        // the same loop turn as the calls that fill it, so the reference stays valid.
        o.destino_corpo = [&](std::string_view pedaco) {
            recebido += pedaco;
            return true;
        };
        auto resposta = get("/p", o);
        ASSERT_TRUE(resposta.ok());
        EXPECT_TRUE(resposta->corpo.empty());
        EXPECT_EQ(recebido, grande);

        // Past the cap: one byte more than the cap reaches the destination, then it stops.
        recebido.clear();
        auto pequeno = opcoes(1000);
        // The copied callback still refers to the same recebido, which is why the string is
        // cleared first: the 1001 bytes counted below must come from this transfer alone.
        pequeno.destino_corpo = o.destino_corpo;
        auto cortada = get("/p", pequeno);
        if (e == E::Tamanho) {
            ASSERT_FALSE(cortada.ok());
            EXPECT_EQ(cortada.erro(), FalhaHttp::TamanhoDeclaradoExcessivo);
        } else {
            ASSERT_TRUE(cortada.ok());
            EXPECT_TRUE(cortada->corpo_excessivo);
            EXPECT_EQ(recebido.size(), 1001u);
        }

        // A destination that refuses (a full disk) stops the transfer.
        auto recusa = opcoes(400'000);
        // Refusing a piece is reported as a failure, unlike reaching the cap, which still yields a
        // reply. A caller can therefore tell an incomplete file from one that was too big.
        recusa.destino_corpo = [](std::string_view) { return false; };
        auto parada = get("/p", recusa);
        ASSERT_FALSE(parada.ok());
        EXPECT_EQ(parada.erro(), FalhaHttp::CorpoInterrompido);
    }
}

// With corpo_de_erro_cortado, an error status keeps its status whatever the size of its body.
TEST_F(Http, CorpoDeErroCortadoGuardaOStatus) {
    for (auto e : {E::Tamanho, E::Fechamento}) {
        RespostaFalsa r = RespostaFalsa::json(503, std::string(5000, 'e'));
        r.enquadramento = e;
        servidor.responder("/e", r);
        // The body of 5000 bytes is past this cap of 1000. With the declared framing, the call
        // would end in TamanhoDeclaradoExcessivo and lose the 503 if the option below were left
        // off.
        auto o = opcoes(1000);
        o.corpo_de_erro_cortado = true;
        auto resposta = get("/e", o);
        ASSERT_TRUE(resposta.ok());
        EXPECT_EQ(resposta->status, 503);
        EXPECT_TRUE(resposta->corpo_excessivo);
        // Only an upper bound is checked, so how much of the cut body is kept may differ between
        // the two framings.
        EXPECT_LE(resposta->corpo.size(), 1001u);
    }
}

TEST_F(Http, TamanhoDeclaradoExcessivoERecusadoAntesDoCorpo) {
    // The length is declared but the body never comes: the refusal can't wait for it.
    RespostaFalsa r;
    r.tamanho_declarado = 300'000;
    // The pause is longer than the five seconds of opcoes(), so a client that waited for the body
    // would run out of time and report CorpoInterrompido instead.
    r.pausa_antes_de_fechar = std::chrono::seconds(10);
    servidor.responder("/grande", r);
    auto resposta = get("/grande");
    ASSERT_FALSE(resposta.ok());
    EXPECT_EQ(resposta.erro(), FalhaHttp::TamanhoDeclaradoExcessivo);
}

TEST_F(Http, TransferenciaCortadaNoMeioDoCorpo) {
    RespostaFalsa r;
    r.corpo = "metade";
    // Five bytes arrive out of 500 declared. The length is under the cap, so it is accepted, and
    // the failure can only come from the body ending 495 bytes early.
    r.tamanho_declarado = 500;
    servidor.responder("/cortada", r);
    auto resposta = get("/cortada");
    ASSERT_FALSE(resposta.ok());
    EXPECT_EQ(resposta.erro(), FalhaHttp::CorpoInterrompido);
}

TEST_F(Http, TempoEsgotadoAntesDaRespostaOuNoMeioDoCorpo) {
    auto o = opcoes();
    // Both servers below stall for three seconds, ten times this limit, so ordinary scheduling
    // delays don't decide the outcome.
    o.tempo_total = std::chrono::milliseconds(300);

    RespostaFalsa lenta;
    lenta.atraso = std::chrono::seconds(3);
    servidor.responder("/lenta", lenta);
    auto r1 = get("/lenta", o);
    ASSERT_FALSE(r1.ok());
    EXPECT_EQ(r1.erro(), FalhaHttp::SemResposta);

    // Here the head and six of the 100 declared bytes arrive before the stall. That is the
    // difference between the two failures: SemResposta when no reply had begun, CorpoInterrompido
    // once its body had.
    RespostaFalsa parada;
    parada.corpo = "inicio";
    parada.tamanho_declarado = 100;
    parada.pausa_antes_de_fechar = std::chrono::seconds(3);
    servidor.responder("/parada", parada);
    auto r2 = get("/parada", o);
    ASSERT_FALSE(r2.ok());
    EXPECT_EQ(r2.erro(), FalhaHttp::CorpoInterrompido);
}

TEST_F(Http, RedirecionamentoHttpsESeguidoEParaHttpSimplesERecusado) {
    servidor.responder("/destino", RespostaFalsa::json(200, "cheguei"));
    servidor.responder("/vai", RespostaFalsa::redirecionar(servidor.endereco() + "/destino"));
    auto seguido = get("/vai");
    ASSERT_TRUE(seguido.ok());
    EXPECT_EQ(seguido->status, 200);
    EXPECT_EQ(seguido->corpo, "cheguei");

    ServidorHttpsFalso simples(ServidorHttpsFalso::Protocolo::Http);
    simples.responder("/destino", RespostaFalsa::json(200, "inseguro"));
    // An HTTPS server that points to a plain HTTP one. The call fails rather than handing back the
    // redirect, and the empty list below shows that the plain server was never asked.
    servidor.responder("/fuga", RespostaFalsa::redirecionar(simples.endereco() + "/destino"));
    auto fuga = get("/fuga");
    ASSERT_FALSE(fuga.ok());
    EXPECT_EQ(fuga.erro(), FalhaHttp::SemResposta);
    EXPECT_TRUE(simples.pedidos().empty());
}

TEST_F(Http, EnderecoHttpSimplesERecusadoSemPedido) {
    ServidorHttpsFalso simples(ServidorHttpsFalso::Protocolo::Http);
    simples.responder("/x", RespostaFalsa::json(200, "inseguro"));
    PedidoHttp p;
    p.url = simples.endereco() + "/x";
    // opcoes() doesn't touch somente_https, so this call shows that the default refuses plain
    // HTTP. The second call sends the same request with only that option changed, which proves the
    // server itself was able to answer.
    auto r = executar_http(p, opcoes());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro(), FalhaHttp::SemResposta);
    EXPECT_TRUE(simples.pedidos().empty());

    auto o = opcoes();
    o.somente_https = false;  // for a service reached over plain HTTP
    auto permitido = executar_http(p, o);
    ASSERT_TRUE(permitido.ok());
    EXPECT_EQ(permitido->corpo, "inseguro");
}

TEST_F(Http, NoMaximoDezRedirecionamentosSeguidos) {
    // Builds a chain from /r0 to /r11 in which each path redirects to the next. The locations are
    // relative, so the client has to resolve them against the current address.
    for (int i = 0; i < 11; ++i) {
        servidor.responder("/r" + std::to_string(i),
                           RespostaFalsa::redirecionar("/r" + std::to_string(i + 1)));
    }
    servidor.responder("/r11", RespostaFalsa::json(200, "fim"));
    // Replaces the redirect at /r10 with a final reply, leaving /r0 to /r9 as exactly ten
    // redirects.
    servidor.responder("/r10", RespostaFalsa::json(200, "dez"));
    auto dez = get("/r0");  // ten redirects, then the reply
    ASSERT_TRUE(dez.ok());
    EXPECT_EQ(dez->corpo, "dez");

    // Puts the redirect back, so /r0 to /r10 make eleven. Going past the limit is a failure, and
    // the last redirect isn't returned as a reply.
    servidor.responder("/r10", RespostaFalsa::redirecionar("/r11"));
    auto onze = get("/r0");
    ASSERT_FALSE(onze.ok());
    EXPECT_EQ(onze.erro(), FalhaHttp::SemResposta);
}

TEST_F(Http, SemSeguirRedirecionamentosO3xxEAResposta) {
    servidor.responder("/vai", RespostaFalsa::redirecionar("/outro", 301));
    auto o = opcoes();
    // Zero means that redirects are not followed at all, which differs from running out of them:
    // the 301 comes back as a successful result with its location header.
    o.max_redirecionamentos = 0;
    auto r = get("/vai", o);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->status, 301);
    EXPECT_EQ(r->cabecalho("location"), "/outro");
}

TEST(HttpConfianca, CertificadoDeOutraAutoridadeERecusado) {
    AutoridadeTeste confiavel;
    AutoridadeTeste estranha;
    // The server's certificate comes from estranha, while the first call trusts only confiavel
    // besides the system's anchors.
    ServidorHttpsFalso servidor(estranha);
    servidor.responder("/x", RespostaFalsa::json(200, "ok"));
    PedidoHttp p;
    p.url = servidor.endereco() + "/x";

    OpcoesHttp o;
    o.ca_extra = confiavel.caminho_pem();
    auto recusado = executar_http(p, o);
    ASSERT_FALSE(recusado.ok());
    EXPECT_EQ(recusado.erro(), FalhaHttp::SemResposta);

    o.ca_extra.clear();  // the system's anchors alone don't know the test authority either
    auto sem_extra = executar_http(p, o);
    ASSERT_FALSE(sem_extra.ok());
    EXPECT_EQ(sem_extra.erro(), FalhaHttp::SemResposta);

    // The same request succeeds once the right authority is given, so trust alone caused the two
    // refusals. It also runs last, so no verified connection was open while they were tested.
    o.ca_extra = estranha.caminho_pem();
    auto aceito = executar_http(p, o);
    ASSERT_TRUE(aceito.ok());
    EXPECT_EQ(aceito->corpo, "ok");
}

TEST(HttpConfianca, ArquivoDeAncorasIlegivelImpedeOCliente) {
    PedidoHttp p;
    // Nothing needs to listen on this port. The anchors file can't be loaded, which must be
    // reported as ClienteIndisponivel; a failed connection attempt would give SemResposta.
    p.url = "https://127.0.0.1:1/x";
    OpcoesHttp o;
    o.ca_extra = "/caminho/que/nao/existe.pem";
    auto r = executar_http(p, o);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro(), FalhaHttp::ClienteIndisponivel);
}

// Calls that trust the same anchors reuse one open connection; one that trusts other anchors
// never rides it: without the test authority the server is refused even while a connection to
// it, verified with that authority, is open.
TEST(HttpReuso, ConexaoSoEntreChamadasDeMesmaConfianca) {
    ServidorHttpsFalso servidor;
    servidor.responder("/x", RespostaFalsa::json(200, "ok"));
    PedidoHttp p;
    p.url = servidor.endereco() + "/x";
    OpcoesHttp com_autoridade;
    com_autoridade.ca_extra = servidor.caminho_ca();
    for (int i = 0; i < 3; ++i) {
        auto r = executar_http(p, com_autoridade);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->corpo, "ok");
    }
    // Default options carry no test authority. If this call took over the open connection, it
    // would skip verification and wrongly succeed.
    auto sem_autoridade = executar_http(p, OpcoesHttp{});
    ASSERT_FALSE(sem_autoridade.ok());
    EXPECT_EQ(sem_autoridade.erro(), FalhaHttp::SemResposta);
    const auto pedidos = servidor.pedidos();
    // The refused call leaves no request behind, because it fails in the handshake. The three that
    // remain must all carry connection number 1, which is what proves the reuse.
    ASSERT_EQ(pedidos.size(), 3u);
    for (const auto& pedido : pedidos)
        EXPECT_EQ(pedido.conexao, 1u);
}

// A client certificate goes only on the connection of the call that gave it: a later call
// without one is refused by a server that requires one, and each call with one gets a
// connection of its own.
TEST(HttpReuso, CertificadoDoClienteNaoPassaParaOutraChamada) {
    AutoridadeTeste autoridade;
    ServidorHttpsFalso servidor(autoridade);
    // Must be set before the first call, so that the server asks for a certificate in each
    // handshake below.
    servidor.exigir_certificado_cliente();
    servidor.responder("/x", RespostaFalsa::json(200, "ok"));
    const auto identidade = autoridade.emitir_servidor();
    PedidoHttp p;
    p.url = servidor.endereco() + "/x";
    OpcoesHttp sem;
    sem.ca_extra = autoridade.caminho_pem();
    // Copied from sem, so the two sets of options differ only in the client certificate and its
    // key.
    OpcoesHttp com = sem;
    com.certificado_cliente_pem = identidade.certificado_pem;
    com.chave_cliente_pem = identidade.chave_pem;
    // Each call without a certificate comes right after one with it, the moment when a leftover
    // connection or handle would let it through.
    for (const bool certificado : {true, false, true, false}) {
        auto r = executar_http(p, certificado ? com : sem);
        EXPECT_EQ(r.ok(), certificado);
        // The failed EXPECT above doesn't stop the test, so the error is read only when there is
        // one.
        if (!certificado && !r.ok()) {
            EXPECT_EQ(r.erro(), FalhaHttp::SemResposta);
        }
    }
    const auto pedidos = servidor.pedidos();
    ASSERT_EQ(pedidos.size(), 2u);
    EXPECT_NE(pedidos[0].conexao, pedidos[1].conexao);
    for (const auto& pedido : pedidos)
        EXPECT_FALSE(pedido.certificado_cliente_pem.empty());
}

// Callers on several threads share the kept handles: every call is answered with its own reply,
// over no more connections than calls run at once.
TEST(HttpReuso, ChamadasAoMesmoTempo) {
    ServidorHttpsFalso servidor;
    // The reply echoes the requested path, so a reply delivered to the wrong caller is noticed.
    servidor.responder_com(
        [](const testes::PedidoRecebido& pedido) { return RespostaFalsa::json(200, pedido.alvo); });
    OpcoesHttp o;
    o.ca_extra = servidor.caminho_ca();
    // Eight threads add to this count, so it has to be atomic. They count successes instead of
    // asserting, and the main thread judges the total after joining them.
    std::atomic<int> certas{0};
    std::vector<std::thread> linhas;
    for (int t = 0; t < 8; ++t)
        linhas.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                PedidoHttp p;
                p.url = servidor.endereco() + "/" + std::to_string(t) + "-" + std::to_string(i);
                auto r = executar_http(p, o);
                if (r.ok() && r->corpo == "/" + std::to_string(t) + "-" + std::to_string(i))
                    ++certas;
            }
        });
    for (auto& l : linhas)
        l.join();
    // Eight threads with twenty calls each make 160.
    EXPECT_EQ(certas, 160);
    std::set<std::uint64_t> conexoes;
    for (const auto& pedido : servidor.pedidos())
        conexoes.insert(pedido.conexao);
    // At most eight calls run at once, so eight connections are enough; without reuse there would
    // be up to 160.
    EXPECT_LE(conexoes.size(), 8u);
}

// The fakes write a reply's head and body in one piece, so a client's first read gets it all
// (written in two, the body waited for the client's delayed acknowledgement).
TEST(ServidorFalso, RespostaNumaSoEscrita) {
    ServidorHttpsFalso servidor(ServidorHttpsFalso::Protocolo::Http);
    servidor.responder("/x", RespostaFalsa::json(200, std::string(1000, 'b')));
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_port = htons(servidor.porta());
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
    // Three requests go over the same socket, so the reply must also come in one piece on a
    // connection that is already in use.
    for (int i = 0; i < 3; ++i) {
        const std::string pedido = "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ASSERT_EQ(::send(fd, pedido.data(), pedido.size(), 0), static_cast<ssize_t>(pedido.size()));
        // Large enough for the head and the 1000-byte body together. recv is called just once per
        // request, so a body written separately could be missing from the end of what was read.
        char lido[4096];
        const ssize_t n = ::recv(fd, lido, sizeof lido, 0);
        ASSERT_GT(n, 0);
        EXPECT_TRUE(
            std::string_view(lido, static_cast<std::size_t>(n)).ends_with(std::string(1000, 'b')))
            << "pedido " << i;
    }
    ::close(fd);
}

TEST(HttpConexao, PortaFechadaESemResposta) {
    int porta;
    {
        // The server exists only to obtain a port number. Leaving the block destroys it and closes
        // the port before the call is made.
        ServidorHttpsFalso s;
        porta = s.porta();
    }
    PedidoHttp p;
    p.url = "https://127.0.0.1:" + std::to_string(porta) + "/x";
    // Default options are enough, since no connection opens and so no certificate is ever checked.
    auto r = executar_http(p, OpcoesHttp{});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro(), FalhaHttp::SemResposta);
}

}  // namespace
}  // namespace quorvel::integracoes
