/*
 * Runs the storage of fiscal notes against a temporary database: writing, reading back, paging,
 * searching and summarising. The two builders make a valid client and a note with predictable
 * contents, and Cofre ties them to one database, so each test starts with a single client and no
 * notes. Helpers throw on a failed result, while the tests assert on the results they are about.
 * Row counts read by direct SQL confirm what a refused write left behind, and direct updates set
 * up the verdicts that the summary is checked against.
 */
#include "dados/notas.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dados/clientes.hpp"
#include "dados/sqlite.hpp"
#include "dominio/clientes.hpp"
#include "dominio/compressao.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/documentos_teste.hpp"

namespace quorvel::dados {
namespace {

using testes::ler_inteiro;

std::int64_t criar_cliente(Banco& banco, const std::string& documento, const std::string& nome) {
    dominio::ClienteEntrada entrada;
    entrada.documento = documento;
    entrada.razao_social = nome;
    entrada.regime = dominio::Regime::lucro_presumido;
    auto validado = dominio::validar_cliente(std::move(entrada));
    if (!validado) throw std::runtime_error("cliente de teste inválido");
    auto id = gravar_cliente(banco, std::nullopt, *validado);
    if (!id) throw std::runtime_error(id.erro().depuracao());
    return *id;
}

// A note of `itens` items numbered from 1 (or as given), keyed by its number.
dominio::NotaFiscal nota_de_teste(std::uint64_t numero, std::string emitida_em,
                                  std::vector<std::uint32_t> itens = {1}) {
    dominio::NotaFiscal n;
    // The key is the number padded with zeros to 44 characters, so 10 becomes 42 zeros and "10".
    // Equal numbers therefore give equal keys, which is how a test writes the same note twice.
    n.chave = std::string(44 - std::to_string(numero).size(), '0') + std::to_string(numero);
    n.modelo = 55;
    n.numero = numero;
    n.serie = 1;
    n.emitida_em = emitida_em;
    n.fato_gerador = emitida_em;
    n.competencia = emitida_em.substr(0, 7);
    n.emitente_doc = "11222333000181";
    n.uf = "SP";
    n.municipio = "3509502";
    n.valor_total = 1000;
    for (std::uint32_t i : itens) {
        dominio::ItemNotaFiscal item;
        item.numero = i;
        item.descricao = "item " + std::to_string(i);
        item.valor = 1000;
        // Odd items carry the group and even ones go without it, so a note with items 1, 2 and 3
        // covers both cases; the last value, 7, is read back as v_cbs.
        if (i % 2 == 1) item.ibscbs = dominio::GrupoIbsCbs{"000", "000001", 1, 2, 3, 4, 5, 6, 7};
        n.itens.push_back(item);
    }
    return n;
}

struct Cofre {
    testes::BancoTemporario b;
    // The initializer uses b, so b must stay declared above it: members are built in declaration
    // order. The name holds an accent, an underscore and a percent sign for the search checks.
    std::int64_t cliente =
        criar_cliente(b.banco(), "11222333000181", "Padaria Pão_Quente 50% Ltda");

    GravacaoNota gravar(const dominio::NotaFiscal& nota, std::string contraparte = "Outro") {
        RegistroNota r;
        r.cliente_id = cliente;
        r.contraparte_nome = contraparte;
        r.sha256 = std::string(64, 'a');
        r.importado_por = "ana";
        auto g = gravar_nota(b.banco(), nota, r, "<xml/>");
        // ASSERT macros need a function that returns void, so a failure here is thrown and ends
        // the test.
        if (!g) throw std::runtime_error(g.erro().depuracao());
        return *g;
    }
    std::vector<std::int64_t> numeros(FiltroNotas filtro) {
        auto p = listar_notas(b.banco(), filtro);
        if (!p) throw std::runtime_error(p.erro().depuracao());
        std::vector<std::int64_t> n;
        for (const auto& l : p->linhas)
            n.push_back(l.numero);
        return n;
    }
};

TEST(NotasDados, GravaUmaVezComItensEXmlNumaTransacao) {
    Cofre c;
    const auto gravada = c.gravar(nota_de_teste(10, "2026-03-10T10:00:00-03:00", {3, 1, 2}));
    ASSERT_EQ(gravada.tipo, GravacaoNota::Tipo::Gravada);
    auto xml = xml_guardado(c.b.banco(), gravada.id);
    ASSERT_TRUE(xml && *xml);
    auto texto = dominio::descomprimir_zstd(**xml, 100);
    EXPECT_EQ(std::string(texto->begin(), texto->end()), "<xml/>");

    // Same key with one item instead of three: the first copy stays, as the three items read below
    // show.
    const auto de_novo = c.gravar(nota_de_teste(10, "2026-03-10T10:00:00-03:00"));
    EXPECT_EQ(de_novo.tipo, GravacaoNota::Tipo::JaExistia);
    EXPECT_EQ(de_novo.sha256, std::string(64, 'a'));

    // Items come back in ascending number, without a group where the document had none.
    auto lida = obter_nota(c.b.banco(), gravada.id);
    ASSERT_TRUE(lida && *lida);
    ASSERT_EQ((*lida)->itens.size(), 3u);
    EXPECT_EQ((*lida)->itens[0].numero, 1);
    EXPECT_EQ((*lida)->itens[2].numero, 3);
    EXPECT_FALSE((*lida)->itens[1].cst);
    EXPECT_FALSE((*lida)->itens[1].v_cbs);
    EXPECT_EQ((*lida)->itens[2].v_cbs, 7);
    EXPECT_EQ((*lida)->nota.cliente, "Padaria Pão_Quente 50% Ltda");
    // An unknown id is a success with an empty optional, not an error.
    EXPECT_FALSE(*obter_nota(c.b.banco(), 0));

    // A refused item (same number twice) leaves nothing of the document behind.
    RegistroNota r;
    r.cliente_id = c.cliente;
    r.sha256 = std::string(64, 'b');
    r.importado_por = "ana";
    auto falhou =
        gravar_nota(c.b.banco(), nota_de_teste(11, "2026-03-10T10:00:00-03:00", {1, 1}), r, "x");
    ASSERT_FALSE(falhou);
    EXPECT_EQ(falhou.erro().tipo(), ErroDados::Tipo::Consulta);
    EXPECT_EQ(ler_inteiro(c.b.banco(), "SELECT count(*) FROM notas"), 1);
    EXPECT_EQ(ler_inteiro(c.b.banco(), "SELECT count(*) FROM notas_itens"), 3);
    EXPECT_EQ(ler_inteiro(c.b.banco(), "SELECT count(*) FROM notas_xml"), 1);
}

TEST(NotasDados, ListagemOrdemPaginasBuscaEProblemas) {
    Cofre c;
    // 205 notes; numbers 1..205, the same issue moment for 1 and 2.
    for (std::uint64_t n = 1; n <= 205; ++n) {
        // The day runs from 10 to 27, always two digits, so notes 1 and 2 on day 01 are the oldest
        // and end up last in the listing.
        const std::string dia = n <= 2 ? "01" : std::to_string(10 + n % 18);
        c.gravar(nota_de_teste(n, "2026-03-" + dia + "T10:00:00-03:00"),
                 n == 7 ? "Axb Comércio" : (n == 8 ? "a_b Comércio" : "Outro"));
    }
    auto pagina0 = listar_notas(c.b.banco(), {});
    ASSERT_TRUE(pagina0);
    EXPECT_EQ(pagina0->linhas.size(), 100u);
    EXPECT_EQ(pagina0->total, 205);
    auto ultimos = c.numeros({.pagina = 2});
    ASSERT_EQ(ultimos.size(), 5u);
    EXPECT_EQ(ultimos[3], 2);  // same moment: the higher id first
    EXPECT_EQ(ultimos[4], 1);
    // A negative page is read as the first one, and a page number too large to multiply by the
    // page size must give an empty list.
    EXPECT_EQ(c.numeros({.pagina = -3}).size(), 100u);
    EXPECT_TRUE(c.numeros({.pagina = INT64_MAX}).empty());

    // The underscore is literal: as a LIKE wildcard it would also bring note 7, "Axb".
    EXPECT_EQ(c.numeros({.busca = "a_b"}), std::vector<std::int64_t>{8});
    EXPECT_EQ(c.numeros({.busca = "  205 "}), std::vector<std::int64_t>{205});
    EXPECT_EQ(c.numeros({.busca = nota_de_teste(9, "x").chave}), std::vector<std::int64_t>{9});
    // A piece of a key finds nothing; the match above needs all 44 digits.
    EXPECT_TRUE(c.numeros({.busca = nota_de_teste(9, "x").chave.substr(0, 10) + " "}).empty());
    EXPECT_EQ(listar_notas(c.b.banco(), {.busca = "50%"})->total, 205);  // the client's name
    EXPECT_TRUE(c.numeros({.busca = "51%"}).empty());
    EXPECT_EQ(c.numeros({.busca = "PÃO"}).size(), 0u);  // accented letters keep their case
    EXPECT_EQ(c.numeros({.busca = "PADARIA"}).size(), 100u);
    // These filters compare exactly, and an empty text is a value to match, not an absent filter.
    EXPECT_EQ(c.numeros({.situacao = "Pendente"}).size(), 0u);
    EXPECT_EQ(c.numeros({.papel = ""}).size(), 0u);
    EXPECT_EQ(
        c.numeros({.cliente_id = c.cliente, .competencia = "2026-03", .papel = "emitida"}).size(),
        100u);

    // Verdicts: ok, divergente and sem_grupo on note 1 give two problems.
    auto con = c.b->conexao();
    // Ids equal numbers here, since the notes went in order into an empty table.
    con.executar(R"(
UPDATE notas_itens SET conferencia = '{"situacao":"ok"}' WHERE nota_id = 1;
INSERT INTO notas_itens (nota_id, numero, descricao, ncm, cfop, valor, conferencia)
VALUES (1, 2, 'b', '', '', 1, '{"situacao":"divergente","v_ibs_uf":1,"v_ibs_mun":0,"v_cbs":0}'),
       (1, 3, 'c', '', '', 1, '{"situacao":"sem_grupo"}');
UPDATE notas SET situacao = 'divergente' WHERE id IN (1, 2);
UPDATE notas SET situacao = 'dispensada' WHERE id = 3;)");
    auto nota1 = obter_nota(c.b.banco(), 1);
    EXPECT_EQ((*nota1)->nota.problemas, 2);
    // Note 2 is marked divergente but its item has no verdict, so problems come from the items and
    // not from the note's own state.
    EXPECT_EQ((*obter_nota(c.b.banco(), 2))->nota.problemas, 0);

    auto resumo = resumir_notas(c.b.banco(), std::nullopt, std::nullopt);
    ASSERT_TRUE(resumo);
    EXPECT_EQ(resumo->total, 205);
    EXPECT_EQ(resumo->pendentes, 202);
    EXPECT_EQ(resumo->divergentes, 2);
    EXPECT_EQ(resumo->dispensadas, 1);
    // Two divergent notes of one client count as one client.
    EXPECT_EQ(resumo->clientes_com_divergencia, 1);
    EXPECT_EQ(resumir_notas(c.b.banco(), c.cliente, std::string(""))->total, 0);
    EXPECT_EQ(resumir_notas(c.b.banco(), c.cliente + 1, std::nullopt)->total, 0);
}

}  // namespace
}  // namespace quorvel::dados
