// The capture run filing a full batch: one reply of the distribution service with 50 documents
// (30 full NF-e of 8 items addressed to the client, 20 summaries of other notes; each gzip and
// Base64 as the service sends them), served by the fake HTTPS service that requires the client's
// certificate, into a fresh office per run. Beside it, the exchange alone (envelope, TLS with the
// client certificate, reply read and its documents unpacked) with nothing filed. Both report
// documents per second. Run by hand:
//   build/bench/bench_captura
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "app/comandos/captura.hpp"
#include "dominio/base64.hpp"
#include "integracoes/certificado_a1.hpp"
#include "integracoes/distribuicao.hpp"
#include "testes/apoio/captura_teste.hpp"
#include "testes/apoio/distribuicao_teste.hpp"
#include "testes/apoio/notas_teste.hpp"

namespace {

using namespace quorvel;

constexpr int kNotas = 30;
constexpr int kResumos = 20;
constexpr int kDocumentos = kNotas + kResumos;
constexpr int kItens = 8;

// The batch for the client `cnpj`: notes and summaries interleaved, NSU 1 to 50.
std::string lote(const std::string& cnpj) {
    std::string documentos;
    int nota = 0;
    int resumo = 0;
    for (int nsu = 1; nsu <= kDocumentos; ++nsu) {
        if (nsu % 5 < 3 && nota < kNotas) {
            testes::NfeTeste n;
            n.destinatario = cnpj;
            n.com_protocolo = true;
            n.numero = static_cast<std::uint64_t>(++nota);
            n.itens.clear();
            for (int i = 1; i <= kItens; ++i) {
                testes::ItemNfeTeste item;
                item.n_item = std::to_string(i);
                item.descricao = "Parafuso sextavado de aço inox " + std::to_string(i) + " mm";
                item.prod_extra = "<NCM>73181500</NCM><CFOP>5102</CFOP>";
                n.itens.push_back(item);
            }
            documentos += testes::doc_zip(testes::xml_nfe(n), nsu, "procNFe_v4.00.xsd");
        } else {
            const auto chave = testes::chave_nfe_teste("11222333000181", 55, 1, 1000 + ++resumo);
            documentos += testes::doc_zip(testes::resumo_nfe(chave), nsu);
        }
    }
    return testes::lote_distribuicao(138, kDocumentos, kDocumentos, documentos);
}

void BM_CapturarLote(benchmark::State& state) {
    app::ResultadoCaptura r;
    for (auto _ : state) {
        state.PauseTiming();
        auto c = std::make_unique<testes::CapturaComServico>();
        c->responder({lote(c->cnpj)});
        state.ResumeTiming();
        auto feita = c->executar();
        if (!feita) throw std::runtime_error(feita.erro());
        r = *feita;
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
    }
    if (r.notas_importadas != kNotas || r.resumos != kResumos)
        throw std::runtime_error(app::serializar_resultado_captura(r).dump());
    state.SetItemsProcessed(state.iterations() * kDocumentos);
}
BENCHMARK(BM_CapturarLote)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CapturarSoConsulta(benchmark::State& state) {
    testes::CapturaComServico c;
    const auto resposta = lote(c.cnpj);
    c.responder({resposta});
    const auto pfx = dominio::ler_base64_estrito(testes::CapturaComServico::arquivo(c.cnpj));
    const auto certificado = integracoes::ler_certificado_a1(*pfx, "senha");
    if (!certificado) throw std::runtime_error("certificado");
    const auto cliente = integracoes::cliente_distribuicao(certificado->pem, c.servicos);
    if (!cliente) throw std::runtime_error(cliente.erro());
    for (auto _ : state) {
        auto envelope = integracoes::montar_envelope(c.cnpj, "35", 0, true);
        auto texto = integracoes::consultar_distribuicao(*cliente, *envelope);
        if (!texto) throw std::runtime_error(texto.erro());
        auto lida = integracoes::ler_resposta(*texto);
        if (!lida || lida->documentos.size() != kDocumentos) throw std::runtime_error("resposta");
    }
    state.SetItemsProcessed(state.iterations() * kDocumentos);
    state.counters["bytes_resposta"] = static_cast<double>(resposta.size());
}
BENCHMARK(BM_CapturarSoConsulta)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
