// The client registry at the sizes the office meets: a spreadsheet of 5,000 rows read, previewed
// and imported, and a search over 50,000 clients. Each runs through the command handler where
// there is one (argument reading included), on an office database in a temporary folder.
#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "app/comandos/clientes.hpp"
#include "app/estado/aplicacao.hpp"
#include "app/estado/contexto.hpp"
#include "dados/clientes.hpp"
#include "dominio/planilha_clientes.hpp"
#include "integracoes/configuracao.hpp"
#include "so/execucao.hpp"
#include "so/shell_sem_tela.hpp"
#include "testes/apoio/documentos_teste.hpp"
#include "testes/apoio/estado_teste.hpp"

namespace {

using namespace quorvel;

constexpr int kLinhas = 5000;

// A spreadsheet as an office exports it: ten columns, masked documents, the regime in words.
std::string planilha(int linhas, int primeiro = 0) {
    static const char* const regimes[] = {"Simples Nacional", "Lucro Presumido", "MEI",
                                          "Lucro Real"};
    std::string texto =
        "CNPJ;Razão social;Nome fantasia;Regime;Anexo;CNAE;Cidade;UF;E-mail;Telefone\r\n";
    for (int i = 0; i < linhas; ++i) {
        const std::string doc = testes::cnpj_de_teste(static_cast<std::uint64_t>(primeiro + i));
        const int r = i % 4;
        texto += doc.substr(0, 2) + "." + doc.substr(2, 3) + "." + doc.substr(5, 3) + "/" +
                 doc.substr(8, 4) + "-" + doc.substr(12) + ";Comércio e Serviços Número " +
                 std::to_string(i) + " Ltda;Loja " + std::to_string(i) + ";" + regimes[r] + ";" +
                 (r == 0 ? "Anexo III" : "") + ";4781-4/00;São José dos Campos;SP;contato" +
                 std::to_string(i) + "@exemplo.com.br;(12) 3456-" +
                 std::to_string(1000 + i % 9000) + "\r\n";
    }
    return texto;
}

std::string argumento_conteudo(const std::string& texto) {
    return nlohmann::json{{"conteudo", texto}}.dump();
}

// An office with a signed-in partner and the handle the commands receive.
struct Escritorio {
    testes::EstadoTeste t;
    so::ShellSemTela shell;
    so::Execucao execucao{1, 1};
    app::Aplicacao aplicacao{shell,
                             execucao,
                             t.relogio(),
                             so::arquivos_do_sistema(),
                             app::criar_contexto(),
                             integracoes::configuracao_compilada(),
                             {"quorvel"},
                             so::InicioComSessao("bench", "Bench", {})};
    Escritorio() { t.entrar(dominio::Perfil::dono); }

    nlohmann::ordered_json chamar(const app::Manipulador& comando,
                                  const app::Argumentos& argumentos) {
        auto r = comando(aplicacao, t.estado(), argumentos);
        if (!r) throw std::runtime_error(r.erro());
        return std::move(*r);
    }

    // Stores clients 0 to quantos - 1 of the spreadsheet straight through the data layer.
    void povoar(int quantos) {
        std::vector<dominio::ClienteValidado> clientes;
        for (int i = 0; i < quantos; ++i) {
            dominio::ClienteEntrada e;
            e.documento = testes::cnpj_de_teste(static_cast<std::uint64_t>(i));
            e.razao_social = "Comércio e Serviços Número " + std::to_string(i) + " Ltda";
            e.regime = dominio::Regime::lucro_presumido;
            e.municipio = "São José dos Campos";
            e.uf = "SP";
            auto validado = dominio::validar_cliente(std::move(e));
            if (!validado) throw std::runtime_error("cliente");
            clientes.push_back(std::move(*validado));
        }
        if (!dados::importar_clientes(t.banco(), clientes)) throw std::runtime_error("importação");
    }
};

void BM_LerPlanilha(benchmark::State& state) {
    const std::string texto = planilha(kLinhas);
    for (auto _ : state) {
        auto lida = dominio::ler_planilha(texto);
        if (!lida || lida->validos.size() != kLinhas) state.SkipWithError("leitura");
        benchmark::DoNotOptimize(lida);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texto.size()));
}
BENCHMARK(BM_LerPlanilha)->Unit(benchmark::kMillisecond);

// Half of the file's documents are already registered.
void BM_PreviaImportacao(benchmark::State& state) {
    Escritorio escritorio;
    escritorio.povoar(kLinhas / 2);
    const auto argumentos = app::Argumentos::de_texto("clientes_importar_previa",
                                                      argumento_conteudo(planilha(kLinhas)));
    for (auto _ : state) {
        auto resposta = escritorio.chamar(app::clientes_importar_previa, argumentos);
        if (resposta["novos"] != kLinhas / 2) state.SkipWithError("prévia");
    }
}
BENCHMARK(BM_PreviaImportacao)->Unit(benchmark::kMillisecond);

// A fresh register each time: 5,000 insertions in one transaction, then the audit entry.
void BM_Importacao(benchmark::State& state) {
    const std::string argumento = argumento_conteudo(planilha(kLinhas));
    for (auto _ : state) {
        state.PauseTiming();
        auto escritorio = std::make_unique<Escritorio>();
        const auto argumentos = app::Argumentos::de_texto("clientes_importar", argumento);
        state.ResumeTiming();
        auto resposta = escritorio->chamar(app::clientes_importar, argumentos);
        if (resposta["incluidos"] != kLinhas) state.SkipWithError("importação");
        state.PauseTiming();
        escritorio.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Importacao)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first page of a search over 50,000 clients, by name and by part of a document.
void BM_ListarComBusca(benchmark::State& state, const char* busca) {
    static Escritorio* escritorio = [] {
        auto* e = new Escritorio;
        e->povoar(50'000);
        return e;
    }();
    const auto argumentos = app::Argumentos::de_texto(
        "clientes_listar", nlohmann::json{{"busca", busca}, {"pagina", 0}}.dump());
    for (auto _ : state) {
        auto resposta = escritorio->chamar(app::clientes_listar, argumentos);
        benchmark::DoNotOptimize(resposta);
    }
}
BENCHMARK_CAPTURE(BM_ListarComBusca, nome, "Número 4999")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListarComBusca, documento, "00.049/0001")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListarComBusca, sem_busca, "")->Unit(benchmark::kMillisecond);

}  // namespace
