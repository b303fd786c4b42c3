// The driver's memory over repeated client imports: peak resident size (VmHWM) after the first
// import of 5,000 rows and after the twelfth, and their ratio; beside them, what is resident
// after each of the two, anonymous memory (the heap) and file pages (the mapped database) apart.
// Run by hand:
//   build/bench/bench_memoria
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "bench/apoio_bench.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/documentos_teste.hpp"
#include "testes/apoio/driver.hpp"

namespace {

using namespace quorvel;
using bench::status_mib;
using nlohmann::json;

constexpr int kLinhas = 5000;
// The ratio at the end reads pico_12_MiB by its literal name, so this count and that name have to
// change together.
constexpr int kImportacoes = 12;

std::string planilha(int lote) {
    std::string texto = "CNPJ;Razão social;Regime;Cidade;UF\n";
    for (int i = 0; i < kLinhas; ++i) {
        // Numbers run on across batches: batch 2, row 3 gives 10003, and the twelve batches cover
        // 0 to 59999 with no repeat, so a later import does not resend an earlier one's rows.
        const int n = lote * kLinhas + i;
        texto += testes::cnpj_de_teste(static_cast<std::uint64_t>(n)) + ";Empresa " +
                 std::to_string(n) + " Comércio e Serviços Ltda;Simples Nacional;Campinas;SP\n";
    }
    return texto;
}

// Throws with the whole reply as its text, which stops the run at the first failed command instead
// of measuring memory after work that was not done.
void exigir_ok(const json& resposta) {
    if (!resposta.contains("ok")) throw std::runtime_error(resposta.dump());
}

void BM_ImportacoesRepetidas(benchmark::State& state) {
    for (auto _ : state) {
        // Declared before the driver, so it is destroyed after it and the folder outlives the
        // process using it.
        testes::PastaTemporaria pasta;
        testes::Driver d({},
                         testes::ambiente_com({{"KX_QV_PASTA_DADOS", pasta.caminho().string()},
                                               {"KX_QV_DEMO", std::nullopt},
                                               {"XDG_CONFIG_HOME", (pasta / "config").string()}}));
        exigir_ok(d.chamar("configurar_nome_loja", json{{"nome", "Escritório"}}));
        exigir_ok(d.chamar("instalacao_criar_dono", json{{"nome", "Ana Souza"},
                                                         {"login", "ana"},
                                                         {"senha", "senha-do-socio"},
                                                         {"eula", "1.2"}}));
        exigir_ok(d.chamar("gestao_entrar", json{{"login", "ana"}, {"senha", "senha-do-socio"}}));
        for (int i = 0; i < kImportacoes; ++i) {
            exigir_ok(d.chamar("clientes_importar", json{{"conteudo", planilha(i)}}));
            // Samples at i = 0 and i = 11, giving the counter suffixes 1 and 12.
            if (i == 0 || i == kImportacoes - 1) {
                const std::string n = std::to_string(i + 1);
                // Read by the driver's pid, since the benchmark's own process has separate
                // figures. VmHWM is a high-water mark, while RssAnon and RssFile are current
                // values and may fall between samples.
                state.counters["pico_" + n + "_MiB"] = status_mib("VmHWM", std::to_string(d.pid()));
                state.counters["anon_" + n + "_MiB"] =
                    status_mib("RssAnon", std::to_string(d.pid()));
                state.counters["arquivo_" + n + "_MiB"] =
                    status_mib("RssFile", std::to_string(d.pid()));
            }
        }
        // A ratio near 1 means eleven further imports barely raised the peak; 150 MiB after 100
        // MiB would give 1.5.
        state.counters["razao"] = state.counters["pico_12_MiB"] / state.counters["pico_1_MiB"];
        d.esperar_fim();
    }
}
BENCHMARK(BM_ImportacoesRepetidas)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
