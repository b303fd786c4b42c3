// The IBS/CBS conference at its batch size: notas_conferir over an office with 320 pending NF-e
// of 8 items each (one run confers the 300 oldest and reports that more are left), against the
// stand-in reference calculator the tests launch (a separate process on 127.0.0.1, started the way
// the program starts the real one). Beside the command, its two halves alone over the same notes:
// the 300 calculator round trips (request built, sent, reply read) and the 300 database turns
// (note read, verdicts written in one transaction). All report notes per second. Run by hand:
//   build/bench/bench_conferencia
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/comandos/conferencia.hpp"
#include "app/estado/estado_calculadora.hpp"
#include "app/servicos/importacao_notas.hpp"
#include "bench/apoio_bench.hpp"
#include "dados/notas.hpp"
#include "integracoes/calculadora.hpp"
#include "integracoes/conferencia.hpp"
#include "integracoes/nota_fiscal.hpp"
#include "testes/apoio/aplicacao_teste.hpp"
#include "testes/apoio/calculadora_teste.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/notas_teste.hpp"
#include "testes/apoio/obrigacoes_teste.hpp"

namespace {

using namespace quorvel;
using bench::ok;
using nlohmann::json;

constexpr int kNotas = 320;
constexpr int kItens = 8;
constexpr const char* kCompetencia = "2026-03";

// The calculator's reply for every note: each item's amounts as the test NF-e writes them
// (0.10 state IBS, 0.00 municipal IBS, 0.90 CBS), so every note confers "ok".
std::string roteiro_calculadora() {
    json objetos = json::array();
    for (int i = 1; i <= kItens; ++i)
        objetos.push_back({{"nObj", i},
                           {"estadoItem", "CALCULADO"},
                           {"tribCalc",
                            {{"IBSCBS",
                              {{"gIBSCBS",
                                {{"gIBSUF", {{"vIBSUF", "0.10"}}},
                                 {"gIBSMun", {{"vIBSMun", "0.00"}}},
                                 {"gCBS", {{"vCBS", "0.90"}}}}}}}}}});
    return json{{"rotas",
                 {{std::string(integracoes::kCaminhoVersaoCalculadora),
                   {{"corpo", R"({"versaoApp":"1.2","versaoDb":"2025.10"})"}}},
                  {std::string(integracoes::kCaminhoCalculo),
                   {{"corpo", json{{"objetos", objetos}}.dump()}}}}}}
        .dump();
}

// The office: one client, its notes imported from XML, a partner signed in and the stand-in
// calculator launched and ready. Stopped with the program.
struct Escritorio {
    testes::EstadoTeste t;
    testes::AplicacaoTeste aplicacao;
    std::vector<std::string> xml;  // of the notes, by number

    Escritorio() {
        testes::ClienteTeste cliente;
        cliente.documento = "11222333000181";
        cliente.regime = "lucro_real";
        testes::inserir_clientes(t.banco(), std::vector{cliente});
        for (int n = 1; n <= kNotas; ++n) {
            testes::NfeTeste nota;
            nota.numero = static_cast<std::uint64_t>(n);
            nota.itens.clear();
            for (int i = 1; i <= kItens; ++i) {
                testes::ItemNfeTeste item;
                item.n_item = std::to_string(i);
                item.prod_extra = "<NCM>73181500</NCM><CFOP>5102</CFOP>";
                nota.itens.push_back(item);
            }
            xml.push_back(testes::xml_nfe(nota));
            auto r = app::importar_nota_xml(t.banco(), t->pasta_dados, xml.back(), "ana");
            if (!r || r->tipo != app::ResultadoImportacao::Tipo::Importada)
                throw std::runtime_error("importação falhou");
        }
        t.entrar(dominio::Perfil::dono);

        const auto raiz =
            testes::instalar_calculadora_falsa(t.pasta() / "programa", roteiro_calculadora());
        app::LancamentoCalculadora lancamento;
        lancamento.ligado = true;
        lancamento.tentativas = 200;
        lancamento.pausa = std::chrono::milliseconds(50);
        app::iniciar_calculadora(raiz, t->estado_calculadora, lancamento);
        auto pronta = app::calculadora_pronta(*t->estado_calculadora);
        if (!pronta) throw std::runtime_error(pronta.erro());
    }
    ~Escritorio() { app::parar_calculadora(*t->estado_calculadora); }

    std::uint16_t porta() { return app::calculadora_pronta(*t->estado_calculadora)->porta; }

    // Every note pending again, outside the timing.
    void reabrir() { ok(dados::reabrir_notas(t.banco(), std::nullopt, kCompetencia)); }
};

Escritorio& escritorio() {
    static Escritorio e;
    return e;
}

void BM_ConferirNotas(benchmark::State& state) {
    auto& e = escritorio();
    json resposta;
    for (auto _ : state) {
        state.PauseTiming();
        e.reabrir();
        state.ResumeTiming();
        auto r = app::notas_conferir(e.aplicacao.app, e.t.estado(),
                                     app::Argumentos::de_texto("notas_conferir", "{}"));
        if (!r) throw std::runtime_error(r.erro());
        resposta = *r;
    }
    if (resposta["ok"] != app::kNotasPorConferencia) throw std::runtime_error(resposta.dump());
    state.SetItemsProcessed(state.iterations() * app::kNotasPorConferencia);
    state.counters["restantes"] = resposta["restantes"].get<double>();
}
BENCHMARK(BM_ConferirNotas)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The calculator half: the batch's 300 requests, each answered and read.
void BM_ConferirSoCalculadora(benchmark::State& state) {
    auto& e = escritorio();
    std::vector<std::string> pedidos;
    for (int n = 0; n < app::kNotasPorConferencia; ++n) {
        auto nota = integracoes::ler_nota_fiscal(e.xml[n]);
        if (!nota) throw std::runtime_error("leitura da nota");
        pedidos.push_back(*integracoes::pedido_calculadora(*nota));
    }
    const auto porta = e.porta();
    for (auto _ : state) {
        for (const auto& pedido : pedidos) {
            auto corpo = integracoes::enviar_calculo(pedido, porta);
            if (!corpo) throw std::runtime_error(corpo.erro());
            if (integracoes::ler_resposta_calculo(*corpo)->size() != kItens)
                throw std::runtime_error(*corpo);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pedidos.size()));
}
BENCHMARK(BM_ConferirSoCalculadora)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The database half: the batch's 300 notes read and their verdicts written, one transaction each.
void BM_ConferirSoBanco(benchmark::State& state) {
    auto& e = escritorio();
    for (auto _ : state) {
        state.PauseTiming();
        e.reabrir();
        state.ResumeTiming();
        const auto ids = ok(dados::notas_pendentes(
            e.t.banco(), std::nullopt, std::string(kCompetencia), app::kNotasPorConferencia));
        for (const auto id : ids) {
            auto lida = ok(dados::obter_nota(e.t.banco(), id));
            dados::ConferenciaNota conferencia;
            conferencia.nota_id = id;
            for (const auto& item : lida->itens)
                conferencia.vereditos.emplace_back(item.numero, R"({"situacao":"ok"})");
            conferencia.situacao = "ok";
            conferencia.versao_calculadora = "1.2 / 2025.10";
            ok(dados::gravar_conferencia(e.t.banco(), conferencia));
        }
    }
    state.SetItemsProcessed(state.iterations() * app::kNotasPorConferencia);
}
BENCHMARK(BM_ConferirSoBanco)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
