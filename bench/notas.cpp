// The vault's import at the size an office meets: 1,000 NF-e of about 10 KB each, stored one by
// one through importar_nota_xml (reader, client look-up, digest, one transaction with items and
// compressed XML, file copy) on an office database in a temporary folder. Beside it, the bare
// cost of the same files: a plain pugixml parse, zstd at the same level and one INSERT each.
// Both report files per second.
#include <pugixml.hpp>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/servicos/importacao_notas.hpp"
#include "dados/clientes.hpp"
#include "dados/sqlite.hpp"
#include "dominio/clientes.hpp"
#include "dominio/compressao.hpp"
#include "dominio/hash.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/notas_teste.hpp"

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

}  // namespace
