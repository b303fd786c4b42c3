// The vault's import at the size an office meets: 1,000 NF-e of about 10 KB each, stored one by
// one through importar_nota_xml (reader, client look-up, digest, one transaction with items and
// compressed XML, file copy) on an office database in a temporary folder. Beside it, the bare
// cost of the same files: a plain pugixml parse, zstd at the same level and one INSERT each.
// Both report files per second. Then the vault's list and counts over 200,000 notes: each
// search and the counts without filters through the data call (`driver`), the statements as
// first written bare (`bruto`: the page's and the count's), and one bare pass over what the
// search reads of every note (`passada`).
#include <pugixml.hpp>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/servicos/importacao_notas.hpp"
#include "bench/apoio_bench.hpp"
#include "bench/apoio_comandos.hpp"
#include "dados/clientes.hpp"
#include "dados/notas.hpp"
#include "dados/sqlite.hpp"
#include "dominio/clientes.hpp"
#include "dominio/compressao.hpp"
#include "dominio/hash.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/notas_teste.hpp"
#include "testes/apoio/obrigacoes_teste.hpp"
#include "testes/dados/consultas_simples.hpp"

namespace {

using namespace quorvel;

constexpr int kArquivos = 1000;

// NF-e of 24 items with their IBS/CBS groups: about 10 KB each.
std::vector<std::string> arquivos() {
    std::vector<std::string> xml;
    for (int i = 0; i < kArquivos; ++i) {
        testes::NfeTeste n;
        n.numero = static_cast<std::uint64_t>(i + 1);
        n.itens.clear();
        for (int item = 1; item <= 24; ++item) {
            testes::ItemNfeTeste novo;
            novo.n_item = std::to_string(item);
            novo.descricao = "Parafuso sextavado de aço inox " + std::to_string(item) + " mm";
            novo.prod_extra = "<NCM>73181500</NCM><CFOP>5102</CFOP><vFrete>1.00</vFrete>";
            n.itens.push_back(novo);
        }
        xml.push_back(testes::xml_nfe(n));
    }
    return xml;
}

void preparar_cliente(dados::Banco& banco) {
    dominio::ClienteEntrada entrada;
    entrada.documento = "11222333000181";
    entrada.razao_social = "Emitente de Teste Ltda";
    entrada.regime = dominio::Regime::lucro_real;
    if (!dados::gravar_cliente(banco, std::nullopt, *dominio::validar_cliente(std::move(entrada))))
        throw std::runtime_error("cliente");
}

void BM_ImportarNotas(benchmark::State& estado) {
    const auto xml = arquivos();
    std::size_t bytes = 0;
    for (const auto& x : xml)
        bytes += x.size();
    for (auto _ : estado) {
        estado.PauseTiming();
        testes::EstadoTeste t;
        preparar_cliente(t.banco());
        estado.ResumeTiming();
        for (const auto& x : xml) {
            auto r = app::importar_nota_xml(t.banco(), t->pasta_dados, x, "ana");
            if (!r || r->tipo != app::ResultadoImportacao::Tipo::Importada)
                throw std::runtime_error("importação falhou");
        }
    }
    estado.SetItemsProcessed(estado.iterations() * kArquivos);
    estado.counters["bytes_medio"] = static_cast<double>(bytes) / kArquivos;
}
BENCHMARK(BM_ImportarNotas)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnalisarComprimirInserir(benchmark::State& estado) {
    const auto xml = arquivos();
    for (auto _ : estado) {
        estado.PauseTiming();
        testes::EstadoTeste t;
        {
            auto con = t.banco().conexao();
            con.executar("CREATE TABLE bruto (id INTEGER PRIMARY KEY, zstd BLOB NOT NULL) STRICT");
        }
        estado.ResumeTiming();
        for (const auto& x : xml) {
            pugi::xml_document documento;
            if (!documento.load_buffer(x.data(), x.size())) throw std::runtime_error("xml");
            auto comprimido = dominio::comprimir_zstd(dominio::bytes_de(x), 9);
            auto con = t.banco().conexao();
            con.preparar("INSERT INTO bruto (zstd) VALUES (?1)").com(*comprimido).executar();
        }
    }
    estado.SetItemsProcessed(estado.iterations() * kArquivos);
}
BENCHMARK(BM_AnalisarComprimirInserir)->Unit(benchmark::kMillisecond)->UseRealTime();

// 2,000 clients and 200,000 notes over two years, every fourth received, one in ten without the
// other party's name, in mixed situations; analysed as the start-up analyses tables without
// statistics. A partner signed in for the commands, and a bare read-only connection beside the
// pool.
struct Cofre : bench::EscritorioComandos {
    sqlite3* bruto = nullptr;

    Cofre() {
        std::vector<testes::ClienteTeste> clientes(2000);
        for (int i = 0; i < 2000; ++i)
            clientes[i].razao_social = "Empresa " + std::to_string(i) + " Comércio Ltda";
        testes::inserir_clientes(t.banco(), clientes);
        testes::executar_sql(t.banco(), R"(
WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < 199999),
n AS (SELECT i, strftime('%Y-%m-%dT%H:%M:%S-03:00', '2024-01-01',
                        '+' || (i * 157 % 63072000) || ' seconds') AS em FROM s)
INSERT INTO notas (cliente_id, chave, modelo, numero, serie, emitida_em, fato_gerador,
    competencia, papel, contraparte_nome, contraparte_doc, uf, municipio, crt, valor_total,
    situacao, sha256, importado_por)
SELECT 1 + i % 2000, printf('35%042d', i), 55, 1 + i / 7, 1, em, em, substr(em, 1, 7),
    CASE i % 4 WHEN 0 THEN 'recebida' ELSE 'emitida' END,
    CASE WHEN i % 10 THEN 'Fornecedor ' || (i % 5000) || ' Distribuidora S.A.' END,
    printf('%014d', i % 5000), 'SP', '3549904', 1, 1000 + i,
    CASE i % 5 WHEN 0 THEN 'ok' WHEN 1 THEN 'divergente' ELSE 'pendente' END,
    printf('%064d', i), 'ana'
FROM n;
ANALYZE;
)");
        if (sqlite3_open_v2((t.pasta() / "loja.db").c_str(), &bruto, SQLITE_OPEN_READONLY,
                            nullptr) != SQLITE_OK)
            throw std::runtime_error("loja.db");
    }
    ~Cofre() { sqlite3_close(bruto); }
};

Cofre& cofre() {
    static Cofre c;
    return c;
}

// A client's name, the other party's name, a whole key, a number, and a text every note's
// client holds.
const std::pair<const char*, const char*> kBuscas[] = {
    {"nome", "Empresa 123 "},
    {"contraparte", "Fornecedor 77"},
    {"chave", "35000000000000000000000000000000000000012345"},
    {"numero", "12345"},
    {"todas", "Ltda"},
};

void BM_BuscaNotas(benchmark::State& state, std::size_t i) {
    auto& c = cofre();
    const dados::FiltroNotas filtro{.busca = kBuscas[i].second};
    std::int64_t total = 0;
    for (auto _ : state)
        total = bench::ok(dados::listar_notas(c.t.banco(), filtro)).total;
    state.counters["total"] = static_cast<double>(total);
}

void BM_BuscaNotasSimples(benchmark::State& state, std::size_t i) {
    auto& c = cofre();
    const dados::FiltroNotas filtro{.busca = kBuscas[i].second};
    const auto pagina = testes::pagina_notas_simples(filtro, 0);
    const auto contagem = testes::contagem_notas_simples(filtro);
    for (auto _ : state) {
        bench::rodar_bruto(c.bruto, pagina.sql, pagina.parametros);
        bench::rodar_bruto(c.bruto, contagem.sql, contagem.parametros);
    }
}

// Every note's id, issue moment, key, number, client and other party's name, once.
void BM_PassadaNotas(benchmark::State& state) {
    auto& c = cofre();
    for (auto _ : state)
        bench::rodar_bruto(c.bruto,
                           "SELECT id, emitida_em, chave, numero, cliente_id, contraparte_nome "
                           "FROM notas",
                           {});
}

void BM_ResumoNotas(benchmark::State& state) {
    auto& c = cofre();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            bench::ok(dados::resumir_notas(c.t.banco(), std::nullopt, std::nullopt)));
}

// The counts as first written, their two values left NULL.
void BM_ResumoNotasSimples(benchmark::State& state) {
    auto& c = cofre();
    for (auto _ : state)
        bench::rodar_bruto(c.bruto, std::string(testes::kResumoNotasSimples), {});
}

// Every note's situation and client, once, along the situation's index and the table.
void BM_PassadaResumoNotas(benchmark::State& state) {
    auto& c = cofre();
    for (auto _ : state)
        bench::rodar_bruto(c.bruto, "SELECT situacao FROM notas INDEXED BY notas_situacao", {});
}

// The vault's first page with no filter, as the screen opens: the command's reply text, and the
// page's and the count's statements as first written, bare.
void BM_ListaNotas(benchmark::State& state) {
    bench::medir_resposta(state, cofre(), "notas_listar", R"({"filtro":{}})");
}

void BM_ListaNotasSimples(benchmark::State& state) {
    auto& c = cofre();
    const auto pagina = testes::pagina_notas_simples({}, 0);
    const auto contagem = testes::contagem_notas_simples({});
    for (auto _ : state) {
        bench::rodar_bruto(c.bruto, pagina.sql, pagina.parametros);
        bench::rodar_bruto(c.bruto, contagem.sql, contagem.parametros);
    }
}

void registrar() {
    for (std::size_t i = 0; i < std::size(kBuscas); ++i) {
        const std::string nome = std::string("Cofre/busca_") + kBuscas[i].first;
        benchmark::RegisterBenchmark((nome + "/driver").c_str(), BM_BuscaNotas, i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((nome + "/bruto").c_str(), BM_BuscaNotasSimples, i)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("Cofre/lista/driver", BM_ListaNotas)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Cofre/lista/bruto", BM_ListaNotasSimples)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Cofre/busca/passada", BM_PassadaNotas)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Cofre/resumo/driver", BM_ResumoNotas)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Cofre/resumo/bruto", BM_ResumoNotasSimples)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Cofre/resumo/passada", BM_PassadaResumoNotas)
        ->Unit(benchmark::kMillisecond);
}

const bool kRegistrado = (registrar(), true);

}  // namespace
