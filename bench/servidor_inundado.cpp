// The office server under a hostile peer on the local network. All of it runs in this process:
// the server (its runtime: 2 event-loop threads, 8 blocking ones), the attackers and a paired
// station (127.0.0.1, a runtime of its own: 1 + 1 threads).
//   - BM_ServidorInundado: 64 TLS connections from 127.0.0.2, each with a certificate of its own,
//     post to /v1/sinc/enviar and /v1/parear/inicio announcing 16 MiB bodies and send the body one
//     byte short. Reported: the resident size before the flood and the peak after it, in MiB
//     (the attackers' one body buffer, 16 MiB, is shared).
//   - BM_EstacaoSobInundacao/0: 1,000 TCP connections from 40 addresses (127.0.0.2 … 127.0.0.41)
//     that never send a byte; /1: 400 connections from the same 40 addresses that trickle a TLS
//     ClientHello one byte a second. Every connection the server closes is opened again after
//     100 ms. Meanwhile the station makes 10 synchronisation requests (/v1/sinc/receber), one a
//     second, so the flood outlives the server's 10 s handshake deadline. Reported: requests
//     served, peak resident size (VmHWM) and the most threads seen in the process, with their
//     values before the flood.
// Run by hand:
//   build/bench/bench_servidor_inundado
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/apoio_bench.hpp"
#include "dados/rede.hpp"
#include "rede/cliente.hpp"
#include "rede/identidade.hpp"
#include "rede/rotas.hpp"
#include "rede/servidor.hpp"
#include "rede/tls.hpp"
#include "so/execucao.hpp"
#include "so/parada.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/inundacao.hpp"

namespace {

using namespace quorvel;
using bench::status_mib;
namespace asio = boost::asio;
using namespace std::chrono_literals;

constexpr std::size_t kCorpo = 16 * 1024 * 1024;

// One office server on a port of its own, with one paired station last seen at 127.0.0.1.
struct ServidorComEstacao {
    testes::BancoTemporario banco;
    so::Execucao execucao{2, 8};
    so::EmissorParada parada;
    std::uint16_t porta = 0;
    const rede::IdentidadeRede identidade = *rede::gerar_identidade("SERVIDOR");
    const rede::IdentidadeRede estacao = *rede::gerar_identidade("CAIXA 1");

    ServidorComEstacao() {
        bench::ok(dados::inserir_estacao(banco.banco(), "estacao-1", "CAIXA 1",
                                         rede::impressao_de(estacao.cert_der), "127.0.0.1"));
        auto escuta = rede::abrir_escuta(execucao, "0.0.0.0", 0);
        if (!escuta) throw std::runtime_error("porta");
        porta = escuta->porta();
        auto contexto = std::make_shared<rede::ContextoServidor>();
        contexto->banco = banco.compartilhado();
        rede::tarefa_servidor(
            execucao, std::move(*escuta), identidade,
            rede::EstadoRoteador{contexto,
                                 std::make_shared<rede::EstadoServidor>(
                                     "Servidor", rede::impressao_de(identidade.cert_der))},
            parada.receptor(), rede::rotas_do_servidor());
    }
    ~ServidorComEstacao() { parada.parar(); }
};

// One unpaired client: connect, announce the body, send it one byte short within 5 s.
void atacar(std::uint16_t porta, const std::string& rota, const std::string& corpo) {
    asio::io_context io;
    asio::ssl::context contexto{asio::ssl::context::tls_client};
    const auto identidade = *rede::gerar_identidade("ATACANTE");
    contexto.use_certificate(asio::buffer(identidade.cert_der), asio::ssl::context::asn1);
    contexto.use_private_key(asio::buffer(identidade.chave), asio::ssl::context::asn1);
    asio::ssl::stream<asio::ip::tcp::socket> fluxo(io, contexto);
    boost::system::error_code erro;
    auto& socket = fluxo.lowest_layer();
    socket.open(asio::ip::tcp::v4(), erro);
    if (!erro) socket.bind({asio::ip::make_address("127.0.0.2"), 0}, erro);
    if (!erro) socket.connect({asio::ip::make_address("127.0.0.1"), porta}, erro);
    if (!erro) fluxo.handshake(asio::ssl::stream_base::client, erro);
    if (erro) return;
    const std::string cabeca = "POST " + rota +
                               " HTTP/1.1\r\nhost: quorvel\r\nx-kx-protocolo: 1\r\ncontent-type: "
                               "application/json\r\ncontent-length: " +
                               std::to_string(kCorpo) + "\r\n\r\n";
    bool fim = false;
    const std::array<asio::const_buffer, 2> partes{asio::buffer(cabeca), asio::buffer(corpo)};
    asio::async_write(fluxo, partes, [&](boost::system::error_code, std::size_t) { fim = true; });
    io.run_for(5s);
    (void)fim;
}

void BM_ServidorInundado(benchmark::State& state) {
    ServidorComEstacao servidor;
    const std::string corpo(kCorpo - 1, 'x');
    for (auto _ : state) {
        const double antes = status_mib("VmRSS");
        std::vector<std::thread> atacantes;
        for (int i = 0; i < 64; ++i)
            atacantes.emplace_back(atacar, servidor.porta,
                                   i % 2 ? "/v1/sinc/enviar" : "/v1/parear/inicio",
                                   std::cref(corpo));
        for (auto& a : atacantes)
            a.join();
        const double pico = status_mib("VmHWM");
        state.counters["rss_antes_MiB"] = antes;
        state.counters["pico_MiB"] = pico;
        state.counters["acrescimo_MiB"] = pico - antes;
    }
}

// This process's threads now.
int threads_agora() {
    std::ifstream status("/proc/self/status");
    std::string linha;
    while (std::getline(status, linha))
        if (linha.rfind("Threads:", 0) == 0) return std::stoi(linha.substr(8));
    throw std::runtime_error("Threads ausente");
}

void BM_EstacaoSobInundacao(benchmark::State& state) {
    testes::elevar_limite_de_arquivos();
    ServidorComEstacao servidor;
    so::Execucao cliente{1, 1};
    auto tls = rede::config_cliente_tls(servidor.estacao,
                                        rede::impressao_de(servidor.identidade.cert_der));
    if (!tls) throw std::runtime_error("tls");
    const bool gotejando = state.range(0) == 1;
    for (auto _ : state) {
        bench::zerar_pico();
        const double rss_antes = status_mib("VmRSS");
        const int threads_antes = threads_agora();
        std::atomic<bool> medindo{true};
        std::atomic<int> threads_pico{threads_antes};
        std::thread amostras([&] {
            while (medindo) {
                threads_pico = std::max(threads_pico.load(), threads_agora());
                std::this_thread::sleep_for(100ms);
            }
        });
        int servidos = 0;
        std::size_t feitas = 0;
        {
            using Modo = testes::Inundacao::Modo;
            testes::Inundacao inundacao(
                {.porta = servidor.porta,
                 .modo = gotejando ? Modo::gotejando : Modo::muda,
                 .enderecos = 40,
                 .por_endereco = gotejando ? std::size_t{10} : std::size_t{25}});
            if (!inundacao.esperar_completa()) throw std::runtime_error("inundação incompleta");
            for (int i = 0; i < 10; ++i) {
                auto resposta = rede::enviar_pedido_e_esperar(
                    cliente, rede::PedidoRede{R"({"versao":0})", rede::MetodoRede::post,
                                              "127.0.0.1:" + std::to_string(servidor.porta),
                                              tls->config, "/v1/sinc/receber"});
                if (resposta) ++servidos;
                std::this_thread::sleep_for(1s);
            }
            feitas = inundacao.feitas();
        }
        medindo = false;
        amostras.join();
        state.counters["sincronizacoes_servidas_de_10"] = servidos;
        state.counters["conexoes_do_atacante"] = static_cast<double>(feitas);
        state.counters["rss_antes_MiB"] = rss_antes;
        state.counters["pico_MiB"] = status_mib("VmHWM");
        state.counters["threads_antes"] = threads_antes;
        // Two of them are this benchmark's own (the flood, the sampler).
        state.counters["threads_pico"] = threads_pico.load();
    }
}

}  // namespace

BENCHMARK(BM_ServidorInundado)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EstacaoSobInundacao)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"gotejando"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
