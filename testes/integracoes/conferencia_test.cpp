/*
 * Tests the two halves of comparing an invoice with a tax calculator: the JSON request built from
 * the invoice, and the JSON verdict reached for one item from the objects the calculator returned.
 * Small builders supply the data, and the same grupo() values feed both halves, so a change there
 * alters the expected request text as well as the amounts the verdicts compare against. The last
 * test covers the length limit on error verdicts, where escaping makes texts grow.
 */
#include "integracoes/conferencia.hpp"

#include <gtest/gtest.h>

#include "dominio/texto.hpp"

namespace quorvel::integracoes {
namespace {

using dominio::GrupoIbsCbs;
using dominio::ItemNotaFiscal;

// Money is held in cents and rates in ten-thousandths of a percentage point: base 100'000 is
// written to the request as 1000.0, p_ibs_uf 9'000 as 0.9 and p_cbs 90'000 as 9.0. The three v_
// amounts, 90, 10 and 900 cents, are what the verdict cases are measured against.
GrupoIbsCbs grupo() {
    GrupoIbsCbs g;
    g.cst = "000";
    g.cclasstrib = "000001";
    g.base = 100'000;  // R$ 1.000,00
    g.p_ibs_uf = 9'000;
    g.p_ibs_mun = 1'000;
    g.p_cbs = 90'000;
    g.v_ibs_uf = 90;
    g.v_ibs_mun = 10;
    g.v_cbs = 900;
    return g;
}

ItemNotaFiscal item(std::uint32_t numero, std::string ncm, std::optional<std::string> nbs,
                    std::optional<GrupoIbsCbs> g) {
    ItemNotaFiscal i;
    i.numero = numero;
    i.ncm = std::move(ncm);
    i.nbs = std::move(nbs);
    i.ibscbs = std::move(g);
    return i;
}

// The three items differ on purpose: the first has an NCM and a group, the second an NBS but no
// group, and the third has both codes and a group. The request test depends on this mix.
dominio::NotaFiscal nota() {
    dominio::NotaFiscal n;
    n.chave = "35260112345678000195550010000000011000000010";
    n.fato_gerador = "2027-01-15T10:00:00-03:00";
    n.uf = "SP";
    n.municipio = "3550308";
    n.itens = {item(1, "10063021", std::nullopt, grupo()), item(2, "", "1.0101", std::nullopt),
               item(3, "22030000", "1.0201", grupo())};
    // 150 cents must come out as 1.5, which shows that the fraction survives and that no second
    // decimal is padded on.
    n.itens[2].ibscbs->base = 150;
    return n;
}

// The comparison is on the whole text, so the alphabetical order of members matters. Item 2 has no
// group and is left out, while the others keep their own numbers, 1 and 3, instead of being
// renumbered. Item 3 has both codes and sends just its nbs. The municipality is stored as text but
// is written as a bare number.
TEST(Conferencia, PedidoComMembrosOrdenadosENumerosDecimais) {
    EXPECT_EQ(
        *pedido_calculadora(nota()),
        R"({"dhFatoGerador":"2027-01-15T10:00:00-03:00",)"
        R"("id":"35260112345678000195550010000000011000000010","itens":[)"
        R"({"aliquotasNominais":{"cbs":9.0,"ibsEstadual":0.9,"ibsMunicipal":0.1},)"
        R"("baseCalculo":1000.0,"cClassTrib":"000001","cst":"000","ncm":"10063021","numero":1},)"
        R"({"aliquotasNominais":{"cbs":9.0,"ibsEstadual":0.9,"ibsMunicipal":0.1},)"
        R"("baseCalculo":1.5,"cClassTrib":"000001","cst":"000","nbs":"1.0201","numero":3}],)"
        R"("municipio":3550308,"uf":"SP","versao":"1.0.0"})");
    // The nominal rates depend on the date of the taxable event: they are present for January 2027
    // and absent for the last day of 2026. The time part may be missing.
    auto n = nota();
    n.fato_gerador = "2026-12-31";
    EXPECT_EQ(pedido_calculadora(n)->find("aliquotasNominais"), std::string::npos);
    // A year that can't be read leaves the rates out but still yields a request.
    n.fato_gerador = "x027-01-01";
    EXPECT_EQ(pedido_calculadora(n)->find("aliquotasNominais"), std::string::npos);
}

// The municipality has to parse as an unsigned 32-bit number, and at least one item has to carry a
// group. When either fails there is no request at all, rather than one with a gap in it.
TEST(Conferencia, SemPedidoSemGrupoOuMunicipioIlegivel) {
    auto n = nota();
    // 4294967296 is 2^32, one past the largest value accepted. A lone sign, trailing letters and a
    // leading space are refused too, so nothing is trimmed or read in part.
    for (const char* m : {"", "35a", "-1", "+", "4294967296", " 1"}) {
        n.municipio = m;
        EXPECT_FALSE(pedido_calculadora(n)) << m;
    }
    // The largest 32-bit value passes, even with a plus sign. It also shows that the refusals
    // above came from the municipality, since the items haven't changed.
    n.municipio = "+4294967295";
    EXPECT_TRUE(pedido_calculadora(n));
    n.itens = {item(2, "1", std::nullopt, std::nullopt)};
    EXPECT_FALSE(pedido_calculadora(n));
}

// The amounts default to zero for the cases where the state alone decides the verdict.
ObjetoApi objeto(std::uint32_t n, std::string estado, std::int64_t uf = 0, std::int64_t mun = 0,
                 std::int64_t cbs = 0) {
    ObjetoApi o;
    o.n_obj = n;
    o.estado_item = std::move(estado);
    o.v_ibs_uf = uf;
    o.v_ibs_mun = mun;
    o.v_cbs = cbs;
    return o;
}

// Each amount may differ by one cent: 91, 9 and 901 against 90, 10 and 900 are still ok, while 92
// against 90 is divergent. A divergent verdict reports the calculator's amounts, not those of the
// invoice.
TEST(Conferencia, VereditosDeCadaItem) {
    const ItemNotaFiscal com = item(1, "1", std::nullopt, grupo());
    const ItemNotaFiscal sem = item(2, "1", std::nullopt, std::nullopt);
    struct Caso {
        std::vector<ObjetoApi> objetos;
        std::string veredito;
    };
    // Two errors are given and the first alone reaches the verdict. Control characters are dropped
    // before the code is cut to 20 characters, leaving E and 19 digits; cutting first would leave
    // one digit fewer.
    ObjetoApi inconsistente = objeto(1, "INCONSISTENCIA_ENTRADA");
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows
    // it.
    inconsistente.erros = {{"E\x01"
                            "123456789012345678901234",
                            "T\n", "D"},
                           {"x", "y", "z"}};
    // With two objects for the same item number the first one counts, even when the second would
    // agree. A state other than the two calculated ones and the inconsistency becomes the reason,
    // with underscores turned into spaces. States are compared with case, so "calculado" isn't
    // taken as calculated.
    const Caso casos[] = {
        {{objeto(1, "CALCULADO", 91, 9, 901)}, R"({"situacao":"ok"})"},
        {{objeto(1, "CALCULO_SIMULADO", 89, 11, 899)}, R"({"situacao":"ok"})"},
        {{objeto(1, "CALCULADO", 92, 10, 900)},
         R"({"situacao":"divergente","v_ibs_uf":92,"v_ibs_mun":10,"v_cbs":900})"},
        {{objeto(1, "CALCULADO", 92, 10, 900), objeto(1, "CALCULADO", 90, 10, 900)},
         R"({"situacao":"divergente","v_ibs_uf":92,"v_ibs_mun":10,"v_cbs":900})"},
        {{objeto(2, "CALCULADO")},
         R"({"situacao":"nao_calculado","motivo":"A calculadora não devolveu este item."})"},
        {{objeto(1, "NAO_SE_APLICA")}, R"({"situacao":"nao_calculado","motivo":"NAO SE APLICA"})"},
        {{objeto(1, "calculado")}, R"({"situacao":"nao_calculado","motivo":"calculado"})"},
        {{objeto(1, "")}, R"({"situacao":"nao_calculado","motivo":""})"},
        {{objeto(1, "INCONSISTENCIA_ENTRADA")},
         R"({"situacao":"erro","codigo":"","titulo":"","detalhe":""})"},
        {{inconsistente},
         R"({"situacao":"erro","codigo":"E1234567890123456789","titulo":"T","detalhe":"D"})"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(conferir_item(com, c.objetos), c.veredito) << c.veredito;
    // The missing group is decided before the objects are looked at: a calculated object for item
    // 2 changes nothing.
    EXPECT_EQ(conferir_item(sem, {objeto(2, "CALCULADO")}), R"({"situacao":"sem_grupo"})");
    EXPECT_TRUE(veredito_ok(R"({"situacao":"ok"})"));
    EXPECT_FALSE(veredito_ok(veredito_sem_grupo()));
}

TEST(Conferencia, VereditoLongoDemaisEncurtaDetalheDepoisTitulo) {
    const ItemNotaFiscal com = item(1, "1", std::nullopt, grupo());
    ObjetoApi o = objeto(1, "INCONSISTENCIA_ENTRADA");
    // Each quote and backslash takes two characters once escaped in JSON, so these 20, 120 and 400
    // characters grow to 40, 240 and 800. The limit applies to the escaped verdict.
    o.erros = {{std::string(20, '"'), std::string(120, '\\'), std::string(400, '"')}};
    const std::string v = conferir_item(com, {o});
    EXPECT_LE(dominio::contar_caracteres(v), kLimiteVeredito);
    // Dropping one escaped quote frees two characters, so the longest verdict that fits may end
    // one short of the limit.
    EXPECT_GE(dominio::contar_caracteres(v), kLimiteVeredito - 1);
    std::string aspas;
    for (int i = 0; i < 20; ++i)
        aspas += "\\\"";
    EXPECT_NE(v.find("\"codigo\":\"" + aspas + "\",\"titulo\""), std::string::npos)
        << "the code is never cut";
    EXPECT_NE(v.find("\"titulo\":\"" + std::string(240, '\\') + "\""), std::string::npos)
        << "the title is kept while the detail can give way";

    // A detail that can't give enough way: the title is cut too.
    const std::string curto =
        veredito_erro(std::string(20, '"'), std::string(600, '"'), std::string(10, '"'));
    // The detail of 10 quotes can free just 20 characters, so it is emptied first and the title
    // gives up the rest.
    EXPECT_LE(dominio::contar_caracteres(curto), kLimiteVeredito);
    EXPECT_NE(curto.find(R"("detalhe":"")"), std::string::npos);
    // Plain texts within the limits are left alone.
    const std::string normal = veredito_erro("C", std::string(120, 'a'), std::string(400, 'b'));
    EXPECT_NE(normal.find(std::string(400, 'b')), std::string::npos);
}

}  // namespace
}  // namespace quorvel::integracoes
