// The driver's memory over repeated client imports: peak resident size (VmHWM) after the first
// import of 5,000 rows and after the twelfth, and their ratio. Run by hand:
//   build/bench/bench_memoria
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/documentos_teste.hpp"
#include "testes/apoio/driver.hpp"

namespace {

using namespace quorvel;
using nlohmann::json;

constexpr int kLinhas = 5000;
constexpr int kImportacoes = 12;

// Peak resident set of a process, in KiB.
double pico_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string linha;
    while (std::getline(status, linha))
        if (linha.rfind("VmHWM:", 0) == 0) return std::stod(linha.substr(6));
    throw std::runtime_error("VmHWM ausente");
}

std::string planilha(int lote) {
    std::string texto = "CNPJ;Razão social;Regime;Cidade;UF\n";
    for (int i = 0; i < kLinhas; ++i) {
        const int n = lote * kLinhas + i;
        texto += testes::cnpj_de_teste(static_cast<std::uint64_t>(n)) + ";Empresa " +
                 std::to_string(n) + " Comércio e Serviços Ltda;Simples Nacional;Campinas;SP\n";
    }
    return texto;
}

void exigir_ok(const json& resposta) {
    if (!resposta.contains("ok")) throw std::runtime_error(resposta.dump());
}

void BM_ImportacoesRepetidas(benchmark::State& state) {
    for (auto _ : state) {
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
        double depois_da_primeira = 0;
        for (int i = 0; i < kImportacoes; ++i) {
            exigir_ok(d.chamar("clientes_importar", json{{"conteudo", planilha(i)}}));
            if (i == 0) depois_da_primeira = pico_kib(d.pid());
        }
        const double depois_de_todas = pico_kib(d.pid());
        state.counters["pico_1_MiB"] = depois_da_primeira / 1024;
        state.counters["pico_12_MiB"] = depois_de_todas / 1024;
        state.counters["razao"] = depois_de_todas / depois_da_primeira;
        d.esperar_fim();
    }
}
BENCHMARK(BM_ImportacoesRepetidas)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
