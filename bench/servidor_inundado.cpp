// The office server's memory under unpaired clients: 64 TLS connections from 127.0.0.2, each with
// a certificate of its own, post to /v1/sinc/enviar and /v1/parear/inicio announcing 16 MiB bodies
// and send the body one byte short. Reported: this process's resident size (VmRSS) before the
// flood and its peak (VmHWM) after it, and their difference, in MiB. The attackers run in this
// process too; their one body buffer (16 MiB) is shared. Run by hand:
//   build/bench/bench_servidor_inundado
#include <benchmark/benchmark.h>

#include <array>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/apoio_bench.hpp"
#include "rede/identidade.hpp"
#include "rede/rotas.hpp"
#include "rede/servidor.hpp"
#include "so/execucao.hpp"
#include "so/parada.hpp"
#include "testes/apoio/banco_temporario.hpp"

namespace {

using namespace quorvel;
using bench::status_mib;
namespace asio = boost::asio;
using namespace std::chrono_literals;

constexpr std::size_t kCorpo = 16 * 1024 * 1024;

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
    testes::BancoTemporario banco;
    so::Execucao execucao{2, 8};
    so::EmissorParada parada;
    auto escuta = rede::abrir_escuta(execucao, "0.0.0.0", 0);
    if (!escuta) throw std::runtime_error("porta");
    const std::uint16_t porta = escuta->porta();
    auto contexto = std::make_shared<rede::ContextoServidor>();
    contexto->banco = banco.compartilhado();
    const auto identidade = *rede::gerar_identidade("SERVIDOR");
    rede::tarefa_servidor(
        execucao, std::move(*escuta), identidade,
        rede::EstadoRoteador{contexto, std::make_shared<rede::EstadoServidor>(
                                           "Servidor", rede::impressao_de(identidade.cert_der))},
        parada.receptor(), rede::rotas_do_servidor());
    const std::string corpo(kCorpo - 1, 'x');
    for (auto _ : state) {
        const double antes = status_mib("VmRSS");
        std::vector<std::thread> atacantes;
        for (int i = 0; i < 64; ++i)
            atacantes.emplace_back(atacar, porta, i % 2 ? "/v1/sinc/enviar" : "/v1/parear/inicio",
                                   std::cref(corpo));
        for (auto& a : atacantes)
            a.join();
        const double pico = status_mib("VmHWM");
        state.counters["rss_antes_MiB"] = antes;
        state.counters["pico_MiB"] = pico;
        state.counters["acrescimo_MiB"] = pico - antes;
    }
    parada.parar();
}

}  // namespace

BENCHMARK(BM_ServidorInundado)->Iterations(1)->Unit(benchmark::kMillisecond);
