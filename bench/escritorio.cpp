// A large office seen from outside, as a new user meets it: 2,000 clients with 18 obligations a
// month each over 14 open months (504,000 obligations), and a second office of 50,000 clients.
// Each command is timed through the driver (request line sent to reply line read; the reply is
// parsed afterwards) next to the same statement run bare through libsqlite3 on the same database
// in the same run (`bruta`, `bruto`) and, for the agenda and the summary, the statement as first
// written run bare (`simples`); start-up is timed from starting the driver to its first reply, on
// the large office and in demonstration mode. Run by hand:
//   build/bench/bench_escritorio
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "bench/apoio_bench.hpp"
#include "dados/banco.hpp"
#include "dados/clientes.hpp"
#include "dados/obrigacoes.hpp"
#include "dominio/calendario.hpp"
#include "dominio/obrigacoes.hpp"
#include "so/relogio.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/obrigacoes_teste.hpp"
#include "testes/dados/consultas_simples.hpp"

namespace {

using namespace quorvel;
using nlohmann::json;
using Relogio = std::chrono::steady_clock;

// Read with kUfs at the same index, i % 6, in encher, so a client's regime and state go in fixed
// pairs: "mei" with SP, "lucro_presumido" with PR. The modulus is written out there, so a table
// that changes length needs it changed too.
const char* const kRegimes[] = {
    "mei", "simples_nacional", "simples_hibrido", "lucro_presumido", "lucro_real", "imune_isenta"};
const char* const kUfs[] = {"SP", "RJ", "MG", "PR", "RS", "BA"};

// A reply counts as a success when it has the key "ok", whatever its value. Otherwise the whole
// reply becomes the exception's text, so an error reply can't pass for a fast one in the timings.
void exigir_ok(const json& resposta) {
    if (!resposta.contains("ok")) throw std::runtime_error(resposta.dump());
}

// Drivers started with the same folder meet the same database, which is how the drivers of the
// constructor and of medir_inicio share one office.
std::vector<std::string> ambiente(const testes::PastaTemporaria& pasta) {
    return testes::ambiente_com({{"KX_QV_PASTA_DADOS", pasta.caminho().string()},
                                 {"KX_QV_DEMO", std::nullopt},
                                 {"XDG_CONFIG_HOME", (pasta / "config").string()}});
}

// An office made through the driver (name, owner and four members), then filled with
// `clientes` clients straight into its database; with `obrigacoes`, 14 months of the whole
// catalogue ending this month, in mixed states.
struct Escritorio {
    // Declared first and so destroyed last: the folder must outlive the driver and the bare
    // connection that use the database in it.
    testes::PastaTemporaria pasta;
    std::unique_ptr<testes::Driver> driver;
    sqlite3* bruto = nullptr;

    // The order matters: a first driver creates the office and ends, encher writes to the database
    // from this process, and only then do the lasting driver and the bare connection open it.
    Escritorio(int clientes, bool obrigacoes) {
        {
            // This driver lives only in this block, and its end is awaited before encher opens the
            // same database.
            testes::Driver d({}, ambiente(pasta));
            exigir_ok(d.chamar("configurar_nome_loja", json{{"nome", "Escritório Grande"}}));
            exigir_ok(d.chamar("instalacao_criar_dono", json{{"nome", "Ana Souza"},
                                                             {"login", "ana"},
                                                             {"senha", "senha-do-socio"},
                                                             {"eula", "1.2"}}));
            // The sign-in belongs to this driver's run. The second driver below has to sign in
            // again.
            exigir_ok(
                d.chamar("gestao_entrar", json{{"login", "ana"}, {"senha", "senha-do-socio"}}));
            // With the owner these make five users, matching the responsible ids 1 to 5 that
            // encher hands out. The loop alternates profiles: membro0 is an "operador", membro1 a
            // "fiscal".
            for (int i = 0; i < 4; ++i)
                exigir_ok(
                    d.chamar("usuarios_criar",
                             json{{"usuario",
                                   {{"login", "membro" + std::to_string(i)},
                                    {"nome", (i % 2 ? "Bruno " : "Carla ") + std::to_string(i)},
                                    {"perfil", i % 2 ? "fiscal" : "operador"},
                                    {"senha", "1234"},
                                    {"permissoes", nullptr}}}}));
            d.esperar_fim();
        }
        encher(clientes, obrigacoes);
        // Started after the filling, so that its start-up already works on the full client
        // register, and outside any timing.
        driver = std::make_unique<testes::Driver>(std::vector<std::string>{}, ambiente(pasta));
        exigir_ok(
            driver->chamar("gestao_entrar", json{{"login", "ana"}, {"senha", "senha-do-socio"}}));
        // Read-only, so the bare statements can't alter the data that the driver is being timed
        // on.
        if (sqlite3_open_v2((pasta / "loja.db").c_str(), &bruto, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK)
            throw std::runtime_error("loja.db");
    }
    // Both users of the database finish here, before the members are destroyed and the folder goes
    // with them. Closing a null connection does nothing in SQLite.
    ~Escritorio() {
        sqlite3_close(bruto);
        if (driver) driver->esperar_fim();
    }

    // Writes straight to the database, because tens of thousands of requests through the driver
    // would make the setup far longer. The values derive from the index or the ids, so the clients
    // come out the same in every run.
    void encher(int quantos, bool obrigacoes) {
        auto aberto = dados::abrir_banco(pasta / "loja.db", so::relogio_do_sistema());
        if (!aberto) throw std::runtime_error(aberto.erro().depuracao());
        dados::Banco& banco = **aberto;
        std::vector<testes::ClienteTeste> clientes(quantos);
        for (int i = 0; i < quantos; ++i) {
            clientes[i].regime = kRegimes[i % 6];
            clientes[i].uf = kUfs[i % 6];
            // One client in seven has nobody responsible and the rest rotate over users 1 to 5:
            // client 5 goes to user 1, client 6 to user 2, client 7 to nobody.
            if (i % 7) clientes[i].responsavel_id = 1 + i % 5;
            // Ties in names, and inactive clients.
            clientes[i].razao_social =
                "Empresa " + std::to_string(i % (quantos / 2 + 1)) + " Comércio Ltda";
            // Unlike the company name, this one is unique. With 2,000 clients the company number
            // wraps at 1,001, so clients 0 and 1001 are both "Empresa 0" but "Loja 0" and "Loja
            // 1001".
            clientes[i].nome_fantasia = "Loja " + std::to_string(i);
        }
        testes::inserir_clientes(banco, clientes);
        // Inactive clients still receive obligations below, since the insertion joins every client
        // without looking at this column.
        testes::executar_sql(banco, "UPDATE clientes SET ativo = 0 WHERE id % 11 = 0");
        if (!obrigacoes) return;
        const dominio::Data hoje = dominio::data_de_hoje(so::relogio_do_sistema());
        // Thirteen months back plus the current one make the 14: in March 2026 the first is
        // February 2025, and n = 13 in the statement below lands on March 2026.
        const auto inicio = dominio::somar_meses(hoje.ano, hoje.mes, -13);
        const auto ano = inicio.ano;
        const auto mes = inicio.mes;
        // The insertion below takes every model whatever this flag says; setting it keeps the
        // catalogue in step with the rows for the driver that starts later.
        testes::executar_sql(banco, "UPDATE obrigacoes_modelos SET ativo = 1");
        // One row carrying the start month into the fixed text of the next statement. A temporary
        // table is visible only to the connection that made it, so both must run on `banco`.
        testes::executar_sql(banco, "CREATE TEMP TABLE inicio AS SELECT " + std::to_string(ano) +
                                        " AS ano, " + std::to_string(mes) + " AS mes");
        // Months count from zero to carry the year: from February 2025, n = 11 gives 1 + 11 = 12,
        // hence one year more and month 1, January 2026. Due dates fall on days 1 to 28 of the
        // following month, so they never spill into another: client 3 with model 4 is due on the
        // 8th. The last two months stay open, a quarter of them in progress; in older ones 17 of
        // 20 remainders are delivered and the other three pending, waived or in progress. OR
        // IGNORE passes over rows that clash with existing ones.
        testes::executar_sql(banco, R"(
WITH RECURSIVE m(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM m WHERE n < 13),
meses AS (SELECT n, (SELECT ano FROM inicio) + ((SELECT mes FROM inicio) - 1 + n) / 12 AS a,
                 ((SELECT mes FROM inicio) - 1 + n) % 12 + 1 AS b FROM m),
linhas AS (
    SELECT c.id AS cliente_id, mo.id AS modelo_id, c.responsavel_id,
           printf('%04d-%02d', a, b) AS competencia,
           date(printf('%04d-%02d-01', a, b), '+1 month',
                '+' || ((c.id + mo.id) % 28) || ' days') AS vencimento,
           CASE WHEN n >= 12 THEN
                    CASE (c.id + mo.id) % 4 WHEN 0 THEN 'em_andamento' ELSE 'pendente' END
                ELSE CASE (c.id * 7 + mo.id * 3 + n) % 20
                         WHEN 0 THEN 'pendente' WHEN 1 THEN 'dispensada'
                         WHEN 2 THEN 'em_andamento' ELSE 'entregue' END
           END AS situacao
    FROM clientes c CROSS JOIN obrigacoes_modelos mo CROSS JOIN meses)
INSERT OR IGNORE INTO obrigacoes (cliente_id, modelo_id, competencia, vencimento, responsavel_id,
                                  situacao, entregue_em, baixado_por, observacao)
SELECT cliente_id, modelo_id, competencia, vencimento, responsavel_id, situacao,
       CASE situacao WHEN 'entregue' THEN
           strftime('%Y-%m-%dT%H:%M:%fZ', vencimento, '-2 days') END,
       CASE WHEN situacao <> 'pendente' THEN 'membro1' END,
       CASE situacao WHEN 'dispensada' THEN 'sem movimento' END
FROM linhas;
)");
        // Counted from the table, so rows passed over by the insertion don't inflate it, and sent
        // to the error stream to stay out of the benchmark's report on standard output.
        std::cerr << "obrigações: " << testes::ler_inteiro(banco, "SELECT count(*) FROM obrigacoes")
                  << "\n";
    }
};

// Built on the first call and shared until the program ends. The benchmarks call it before their
// loops, so the filling isn't timed, and a run filtered to other benchmarks never pays for it.
Escritorio& grande() {
    static Escritorio e(2000, true);
    return e;
}

// Gets no obligations from encher; those it has come from the driver itself.
Escritorio& muitos_clientes() {
    static Escritorio e(50000, false);
    return e;
}

std::string hoje_texto() {
    return dominio::exibir_data(dominio::data_de_hoje(so::relogio_do_sistema()));
}

// Goes through a day count, so month and year ends need no special case: 28 December plus 7 is 4
// January.
std::string dias_depois(int dias) {
    const auto hoje = dominio::data_de_hoje(so::relogio_do_sistema());
    return dominio::exibir_data(dominio::dias_para_data(dominio::data_para_dias(hoje) + dias));
}

// The agenda's periods as the screen asks for them; `minhas` asks for the signed-in partner's
// own (user 1, who holds a fifth of the clients).
struct Periodo {
    const char* nome;
    // A function rather than a ready filter, because the table is built at registration while the
    // dates should be those of the moment the benchmark runs.
    std::function<dominio::FiltroAgenda()> filtro;
    // Goes only to the driver, which knows who is signed in. The bare statement has no session, so
    // such a period must also set responsavel_id in its filter.
    bool minhas = false;
};

// The benchmarks refer to a period by its position here, and registrar takes their names from the
// same entry.
const std::vector<Periodo>& periodos() {
    using dominio::Situacao;
    static const std::vector<Periodo> p{
        {"atrasadas",
         [] {
             dominio::FiltroAgenda f;
             f.so_atrasadas = true;
             return f;
         }},
        {"semana",
         [] {
             dominio::FiltroAgenda f;
             f.de = hoje_texto();
             f.ate = dias_depois(7);
             f.situacoes = std::vector{Situacao::pendente, Situacao::em_andamento};
             return f;
         }},
        {"mes",
         [] {
             dominio::FiltroAgenda f;
             const auto h = dominio::data_de_hoje(so::relogio_do_sistema());
             // The last day is found as the day before the first of the next month, which suits
             // any length: for February 2026, 1 March less one day is 28 February. somar_meses
             // carries December into the next year.
             const auto seguinte = dominio::somar_meses(h.ano, h.mes, 1);
             // Keeps the year, the month and both dashes, the first eight characters, and puts day
             // 01 after them: "2026-02-17" becomes "2026-02-01".
             f.de = hoje_texto().substr(0, 8) + "01";
             f.ate = dominio::exibir_data(dominio::dias_para_data(
                 dominio::data_para_dias({seguinte.ano, seguinte.mes, 1}) - 1));
             return f;
         }},
        {"tudo_em_aberto",
         [] {
             dominio::FiltroAgenda f;
             f.situacoes = std::vector{Situacao::pendente, Situacao::em_andamento};
             return f;
         }},
        {"sem_filtro", [] { return dominio::FiltroAgenda{}; }},
        {"minhas_atrasadas",
         [] {
             dominio::FiltroAgenda f;
             f.so_atrasadas = true;
             // The owner, whom the driver is signed in as, so both sides of the comparison ask for
             // the same person's obligations.
             f.responsavel_id = 1;
             return f;
         },
         true},
        {"atrasadas_busca",
         [] {
             dominio::FiltroAgenda f;
             f.so_atrasadas = true;
             // The text occurs in 11 of the 2,000 trade names: Loja 123 and Loja 1230 to 1239. Few
             // matches among many late rows is the case that the bare pass further down is
             // compared with.
             f.busca = "Loja 123";
             return f;
         }},
    };
    return p;
}

// Optional fields are left out when unset, while `busca` is always sent. responsavel_id isn't
// written: the request expresses it through `minhas`.
json serializar_filtro(const dominio::FiltroAgenda& f) {
    json j = json::object();
    if (f.de) j["de"] = *f.de;
    if (f.ate) j["ate"] = *f.ate;
    if (f.situacoes) {
        j["situacoes"] = json::array();
        for (auto s : *f.situacoes)
            j["situacoes"].push_back(std::string(dominio::texto_de_situacao(s)));
    }
    if (f.so_atrasadas) j["so_atrasadas"] = true;
    j["busca"] = f.busca;
    return j;
}

// Reports its own times, so a benchmark that uses it must be registered with UseManualTime;
// otherwise the library would time the whole loop, parsing included.
void medir_driver(benchmark::State& state, testes::Driver& d, const std::string& comando,
                  const json& args) {
    for (auto _ : state) {
        const auto inicio = Relogio::now();
        const std::string linha = d.chamar_texto(comando, args);
        state.SetIterationTime(std::chrono::duration<double>(Relogio::now() - inicio).count());
        // Reading the reply is the caller's work, not the driver's: parsed outside the timing.
        exigir_ok(json::parse(linha));
    }
}

// The filter is built and turned into JSON once, before the loop, so that work isn't part of the
// measurement.
void BM_AgendaDriver(benchmark::State& state, std::size_t i) {
    auto& e = grande();
    medir_driver(state, *e.driver, "obrigacoes_listar",
                 json{{"filtro", serializar_filtro(periodos()[i].filtro())},
                      {"minhas", periodos()[i].minhas}});
}

// The period's statement bare (`simples`: as first written).
void BM_AgendaBruta(benchmark::State& state, std::size_t i, bool simples) {
    auto& e = grande();
    const auto filtro = periodos()[i].filtro();
    // Both builders take the same filter and the same day, which keeps the two timings about the
    // same question.
    const auto consulta = simples ? testes::agenda_simples(filtro, hoje_texto())
                                  : dados::montar_consulta_agenda(filtro, hoje_texto());
    // Row count of the last run, shown beside the time so that the two forms of a period's
    // statement can be compared by what they return as well.
    std::size_t linhas = 0;
    for (auto _ : state)
        linhas = bench::rodar_bruto(e.bruto, consulta.sql, consulta.parametros);
    state.counters["linhas"] = static_cast<double>(linhas);
}

// One bare pass over what a search among the late ones must read when it matches few: every
// late obligation's row (its client and model), along their index.
void BM_AgendaPassadaAtrasadas(benchmark::State& state) {
    auto& e = grande();
    // INDEXED BY makes SQLite refuse the statement when that index can't serve it, so this can't
    // silently turn into a timing of a full table scan.
    for (auto _ : state)
        bench::rodar_bruto(e.bruto,
                           "SELECT cliente_id, modelo_id FROM obrigacoes INDEXED BY "
                           "obrigacoes_abertas WHERE situacao IN ('pendente', 'em_andamento') "
                           "AND vencimento < ?1",
                           {hoje_texto()});
}

void BM_ResumoDriver(benchmark::State& state) {
    medir_driver(state, *grande().driver, "obrigacoes_resumo", json::object());
}

// The summary's statement bare (`simples`: the six counts as first written).
void BM_ResumoBruto(benchmark::State& state, bool simples) {
    auto& e = grande();
    const auto hoje = dominio::data_de_hoje(so::relogio_do_sistema());
    // Delivery times are stored as UTC text ending in Z, so the month's start is given as a UTC
    // instant instead of a plain date.
    const std::string inicio_do_mes = dominio::inicio_do_dia_utc({hoje.ano, hoje.mes, 1});
    // Both forms receive the same four parameters in the same order: today, seven days ahead, the
    // start of the month and user 1, the one signed in on the driver's side.
    const std::string sql(simples ? testes::kResumoSimples : dados::kResumirObrigacoes);
    for (auto _ : state)
        bench::rodar_bruto(e.bruto, sql,
                           {hoje_texto(), dias_depois(7), inicio_do_mes, std::int64_t{1}});
}

// The client list's cases as the screen asks for them, over 50,000 clients.
struct CasoClientes {
    const char* nome;
    // The same case written twice, as the request for the driver and as the filter for the bare
    // statements. A change to one has to be made in the other, or the two timings stop being
    // comparable.
    json args;
    dados::FiltroClientes filtro;
};

// The filter's fields are, in order, the text, the regime, active or not, the responsible user and
// the page. "pagina0_todos" leaves out the third and so takes in inactive clients. In "texto",
// "Empresa 123" begins 111 company numbers (123, 1230 to 1239, 12300 to 12399), each borne by two
// of the 50,000 clients: 222 names, inactive ones included.
const std::vector<CasoClientes>& casos_clientes() {
    static const std::vector<CasoClientes> c{
        {"pagina0", {{"busca", ""}, {"ativo", true}, {"pagina", 0}}, {"", {}, true, {}, 0}},
        {"pagina0_todos", {{"busca", ""}, {"pagina", 0}}, {"", {}, {}, {}, 0}},
        {"pagina_funda",
         {{"busca", ""}, {"ativo", true}, {"pagina", 800}},
         {"", {}, true, {}, 800}},
        {"regime",
         {{"busca", ""}, {"regime", "mei"}, {"ativo", true}, {"pagina", 0}},
         {"", dominio::Regime::mei, true, {}, 0}},
        {"responsavel",
         {{"busca", ""}, {"ativo", true}, {"responsavelId", 3}, {"pagina", 0}},
         {"", {}, true, 3, 0}},
        {"texto",
         {{"busca", "empresa 123"}, {"ativo", true}, {"pagina", 0}},
         {"empresa 123", {}, true, {}, 0}},
    };
    return c;
}

void BM_ClientesDriver(benchmark::State& state, std::size_t i) {
    medir_driver(state, *muitos_clientes().driver, "clientes_listar", casos_clientes()[i].args);
}

void BM_ClientesBruta(benchmark::State& state, std::size_t i) {
    auto& e = muitos_clientes();
    const auto pagina = dados::montar_consulta_clientes(casos_clientes()[i].filtro);
    const auto contagem = dados::montar_contagem_clientes(casos_clientes()[i].filtro);
    // One iteration is the page and the count together, so the figure is the sum of both
    // statements.
    for (auto _ : state) {
        bench::rodar_bruto(e.bruto, pagina.sql, pagina.parametros);
        bench::rodar_bruto(e.bruto, contagem.sql, contagem.parametros);
    }
}

// The obligations refresh that every screen showing obligations asks for, on the office of
// 50,000 clients whose two open competências were generated at start-up: nothing is new. Beside
// it, the statements of a plain refresh run bare: the active clients, the exceptions and the
// existing pairs, for the previous and the current competência.
void BM_AtualizarDriver(benchmark::State& state) {
    medir_driver(state, *muitos_clientes().driver, "obrigacoes_atualizar", json::object());
}

void BM_AtualizarBruto(benchmark::State& state) {
    auto& e = muitos_clientes();
    const auto hoje = dominio::data_de_hoje(so::relogio_do_sistema());
    // In January this is December of the year before.
    const auto anterior = dominio::somar_meses(hoje.ano, hoje.mes, -1);
    for (auto _ : state)
        for (const auto& c : {anterior, dominio::Competencia{hoje.ano, hoje.mes}}) {
            // This statement and the next don't depend on the month but run for each one all the
            // same, so an iteration is six statements in all.
            bench::rodar_bruto(
                e.bruto, "SELECT id, regime, responsavel_id, uf FROM clientes WHERE ativo = 1", {});
            bench::rodar_bruto(e.bruto, "SELECT cliente_id, modelo_id FROM obrigacoes_excecoes",
                               {});
            bench::rodar_bruto(
                e.bruto, "SELECT cliente_id, modelo_id FROM obrigacoes WHERE competencia = ?1",
                {dominio::exibir_competencia(c)});
        }
}

// Start-up to the first reply on an office.
void medir_inicio(benchmark::State& state, Escritorio& e) {
    // The office's own driver has already started on this data and keeps running meanwhile, so
    // what is measured is a repeated start, without the work of a first one.
    for (auto _ : state) {
        const auto inicio = Relogio::now();
        testes::Driver d({}, ambiente(e.pasta));
        exigir_ok(d.chamar("info_app"));
        // Taken before waiting for the driver to end, so shutting down isn't counted.
        state.SetIterationTime(std::chrono::duration<double>(Relogio::now() - inicio).count());
        d.esperar_fim();
    }
}

void BM_InicioEscritorioGrande(benchmark::State& state) {
    medir_inicio(state, grande());
}

// Start-up to the first reply on the office of 50,000 clients: the start-up refresh finds
// nothing new.
void BM_InicioMuitosClientes(benchmark::State& state) {
    medir_inicio(state, muitos_clientes());
}

void BM_InicioDemonstracao(benchmark::State& state) {
    for (auto _ : state) {
        const auto inicio = Relogio::now();
        // Receives no office folder, so nothing built by Escritorio is needed or measured here.
        testes::Driver d({"--demo"});
        exigir_ok(d.chamar("info_app"));
        state.SetIterationTime(std::chrono::duration<double>(Relogio::now() - inicio).count());
        d.esperar_fim();
    }
}

// Registers at run time because the names come from the case tables. Only names and positions are
// used, so no office is built yet. Entries that time the driver use manual time; the bare ones
// leave the timing to the library.
void registrar() {
    for (std::size_t i = 0; i < periodos().size(); ++i) {
        const std::string nome = periodos()[i].nome;
        benchmark::RegisterBenchmark(("Agenda/" + nome + "/driver").c_str(), BM_AgendaDriver, i)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Agenda/" + nome + "/bruta").c_str(), BM_AgendaBruta, i,
                                     false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Agenda/" + nome + "/simples").c_str(), BM_AgendaBruta, i,
                                     true)
            ->Unit(benchmark::kMillisecond);
    }
    for (std::size_t i = 0; i < casos_clientes().size(); ++i) {
        const std::string nome = casos_clientes()[i].nome;
        benchmark::RegisterBenchmark(("Clientes/" + nome + "/driver").c_str(), BM_ClientesDriver, i)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Clientes/" + nome + "/bruta").c_str(), BM_ClientesBruta, i)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("Agenda/atrasadas_busca/passada", BM_AgendaPassadaAtrasadas)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Resumo/driver", BM_ResumoDriver)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Resumo/bruto", BM_ResumoBruto, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Resumo/simples", BM_ResumoBruto, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Atualizar/muitos_clientes/driver", BM_AtualizarDriver)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Atualizar/muitos_clientes/bruto", BM_AtualizarBruto)
        ->Unit(benchmark::kMillisecond);
    // The start-up benchmarks fix their iterations at 10, since each one launches a whole process
    // and the library would otherwise choose the number itself.
    benchmark::RegisterBenchmark("Inicio/muitos_clientes", BM_InicioMuitosClientes)
        ->UseManualTime()
        ->Iterations(10)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Inicio/escritorio_grande", BM_InicioEscritorioGrande)
        ->UseManualTime()
        ->Iterations(10)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Inicio/demonstracao", BM_InicioDemonstracao)
        ->UseManualTime()
        ->Iterations(10)
        ->Unit(benchmark::kMillisecond);
}

// Its initialisation runs registrar before main, so the entries exist when the library looks for
// benchmarks to run. The comma expression only supplies a value for the constant.
const bool kRegistrado = (registrar(), true);

}  // namespace
