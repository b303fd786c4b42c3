/*
 * Checks the tax regime simulator against a worked example, then at its limits and in its
 * warnings, wording, input checks and classification lookup. Several tests start from the shared
 * example, change a field or two and run calcular_cenarios, which returns the scenarios in a fixed
 * order (pure Simples, hybrid, Lucro Presumido) with the cheapest regime, warnings and an
 * explanation. Amounts are whole centavos and percentages are parts per million, so 500'000 means
 * 50%. Expected amounts are exact, so any change in rounding shows up here.
 */
#include "dominio/simulador.hpp"

#include <gtest/gtest.h>

namespace quorvel::dominio {
namespace {

// R$ 1 million of yearly revenue with half the sales going to businesses. The expected amounts in
// the tests that start from here depend on these values, so changing one means recomputing them.
Entrada exemplo() {
    Entrada e;
    e.receita_anual = 100'000'000;
    e.folha_anual = 20'000'000;
    e.compras_creditaveis = 40'000'000;
    e.percentual_b2b = 500'000;
    e.anexo = 1;
    e.atividade = Atividade::comercio;
    return e;
}

// Arguments are positional and must keep the field order of AnoCenario. In the expected rows,
// total is the sum of the six amounts before it and liquido is total minus credito.
AnoCenario linha(std::uint16_t ano, std::int64_t das, std::int64_t cbs, std::int64_t ibs,
                 std::int64_t icms_iss, std::int64_t irpj_csll, std::int64_t encargos,
                 std::int64_t total, std::int64_t credito, std::int64_t liquido) {
    return {ano, das, cbs, ibs, icms_iss, irpj_csll, encargos, total, credito, liquido};
}

TEST(Simulador, ExemploTrabalhado) {
    const auto r = calcular_cenarios(exemplo());
    // The size is asserted, not just expected, because the references below index the vector.
    ASSERT_EQ(r.cenarios.size(), 3u);
    const auto& puro = r.cenarios[0];
    const auto& hibrido = r.cenarios[1];
    const auto& presumido = r.cenarios[2];
    EXPECT_EQ(puro.nome, "Simples puro");
    EXPECT_EQ(hibrido.nome, "Simples híbrido");
    EXPECT_EQ(presumido.nome, "Lucro Presumido");
    ASSERT_EQ(puro.anos.size(), 7u);
    // The buyers' credit is a share of the DAS, scaled by the sales to businesses: 8'450'000 at
    // 15.5% is 1'309'750, and half of that is 654'875.
    EXPECT_EQ(puro.anos[0], linha(2027, 8'450'000, 0, 0, 0, 0, 0, 8'450'000, 654'875, 7'795'125));
    EXPECT_EQ(puro.anos[2], linha(2029, 8'450'000, 0, 0, 0, 0, 0, 8'450'000, 796'413, 7'653'587));
    EXPECT_EQ(puro.anos[6].credito_comprador, 2'070'250);
    EXPECT_EQ(puro.anos[6].custo_liquido, 6'379'750);
    // The hybrid takes the 1'309'750 out of the DAS, leaving 7'140'250, and adds CBS on revenue
    // less purchases: 11.3% of 60'000'000 is 6'780'000. The credit uses full revenue: half of
    // 11'300'000.
    EXPECT_EQ(hibrido.anos[0],
              linha(2027, 7'140'250, 6'780'000, 0, 0, 0, 0, 13'920'250, 5'650'000, 8'270'250));
    EXPECT_EQ(hibrido.anos[6], linha(2033, 4'309'500, 6'780'000, 10'620'000, 0, 0, 0, 21'709'500,
                                     14'500'000, 7'209'500));
    EXPECT_EQ(presumido.anos[0], linha(2027, 0, 6'780'000, 0, 10'800'000, 2'280'000, 5'560'000,
                                       25'420'000, 5'650'000, 19'770'000));
    // By 2033 icms_iss is zero and IBS stands in its place, 17.7% of 60'000'000, while the other
    // amounts match 2027.
    EXPECT_EQ(presumido.anos[6], linha(2033, 0, 6'780'000, 10'620'000, 0, 2'280'000, 5'560'000,
                                       25'240'000, 14'500'000, 10'740'000));
    EXPECT_EQ(r.indicado_2027, RegimeCenario::simples_puro);
    EXPECT_EQ(r.indicado_2033, RegimeCenario::simples_puro);
    EXPECT_EQ(r.aliquota_efetiva_simples, 84'500);
    // First whole percentage at which the hybrid is cheaper. In 2033 at 53% it nets 6'339'500
    // against 6'255'535 for the pure Simples; at 54%, 6'049'500 against 6'214'130.
    EXPECT_EQ(r.virada_b2b_2033, 54u);
    EXPECT_TRUE(r.avisos.empty());
    // The gap is measured to the runner-up and shown in whole reais: 8'270'250 less 7'795'125 is
    // 475'125 centavos, or R$ 4.751.
    EXPECT_EQ(r.explicacao,
              "Com 50% das vendas para empresas que aproveitam crédito, o menor custo em 2027 é o "
              "Simples puro: R$ 4.751 a menos por ano que o Simples híbrido. Se as vendas para "
              "empresas passarem de cerca de 54%, o Simples híbrido passa a compensar frente ao "
              "puro em 2033.");
}

TEST(Simulador, ProdutoArredondaMetadeParaLongeDoZero) {
    EXPECT_EQ(multiplicar_ppm(8'450'000, 188'500), 1'592'825);
    // The exact product is 796'412.5, so this and the negative case below pin the rounding of a
    // half away from zero.
    EXPECT_EQ(multiplicar_ppm(1'592'825, 500'000), 796'413);
    EXPECT_EQ(multiplicar_ppm(-1'592'825, 500'000), -796'413);
    EXPECT_EQ(multiplicar_ppm(1, 499'999), 0);
    // The raw product is 10^19, beyond the range of a signed 64-bit integer, so the intermediate
    // result needs more room than the arguments.
    EXPECT_EQ(multiplicar_ppm(10'000'000'000'000, 1'000'000), 10'000'000'000'000);
}

TEST(Simulador, FaixasEAcimaDoLimiteDoSimples) {
    auto e = exemplo();
    e.receita_anual = 480'000'000;
    auto r = calcular_cenarios(e);
    EXPECT_FALSE(r.cenarios[0].indisponivel);
    // The limit itself still fits: 19% of 480'000'000 is 91'200'000, less the deduction of
    // 37'800'000 gives 53'400'000.
    EXPECT_EQ(r.cenarios[0].anos[0].das, multiplicar_ppm(480'000'000, 190'000) - 37'800'000);

    // One centavo more makes both Simples scenarios unavailable. They keep their place in the list
    // with a reason and no years, so index 2 is still Lucro Presumido.
    e.receita_anual = 480'000'001;
    r = calcular_cenarios(e);
    for (int i : {0, 1}) {
        EXPECT_EQ(r.cenarios[i].indisponivel,
                  "Receita acima de R$ 4,8 milhões: a empresa não pode ficar no Simples Nacional.");
        EXPECT_TRUE(r.cenarios[i].anos.empty());
    }
    EXPECT_EQ(r.aliquota_efetiva_simples, std::nullopt);
    EXPECT_EQ(r.virada_b2b_2033, std::nullopt);
    EXPECT_EQ(r.indicado_2027, RegimeCenario::lucro_presumido);
    EXPECT_TRUE(r.avisos.empty()) << "no sublimit warning without a band";
    // With a single regime left there is no runner-up, so the sentence ends without a difference
    // in reais.
    EXPECT_EQ(r.explicacao,
              "Com 50% das vendas para empresas que aproveitam crédito, o menor custo em 2027 é o "
              "Lucro Presumido.");
}

TEST(Simulador, IndustriaComComprasAcimaDaReceita) {
    Entrada e;
    e.receita_anual = 600'000'000;
    // Purchases exceed revenue by 100'000'000. The negative base must give zero tax, not a
    // negative amount, in each year.
    e.compras_creditaveis = 700'000'000;
    e.anexo = 2;
    e.atividade = Atividade::industria;
    const auto r = calcular_cenarios(e);
    for (const auto& a : r.cenarios[2].anos) {
        EXPECT_EQ(a.cbs, 0);
        EXPECT_EQ(a.ibs, 0);
        EXPECT_EQ(a.icms_iss, 0);
        // Revenue is six times that of the example, but this is more than six times its 2'280'000,
        // so the tax can't be scaled in proportion.
        EXPECT_EQ(a.irpj_csll, 16'388'000);
    }
    EXPECT_EQ(r.avisos, std::vector<std::string>{"Compras maiores que a receita: o saldo credor "
                                                 "não foi levado para os anos seguintes."});
}

TEST(Simulador, AvisosDeSublimiteEFatorR) {
    struct Caso {
        std::int64_t receita;
        std::uint8_t anexo;
        std::vector<std::string> avisos;
    };
    const std::string s36 =
        "Receita acima do sublimite de R$ 3,6 milhões: o ICMS/ISS é pago fora do DAS e não "
        "entrou na conta do Simples.";
    const std::string s18 =
        "Alguns estados adotam sublimite de R$ 1,8 milhão para ICMS/ISS no Simples (LC 123, art. "
        "19): confira o do estado do cliente.";
    const std::string fator =
        "O fator R (folha ÷ receita) pode mudar o anexo entre III e V. Confira o anexo informado.";
    // Both thresholds belong to the band below them. Above 3.6 million s36 replaces s18, and at
    // 4.9 million, outside the Simples, only the fator R warning remains. The order of the
    // warnings counts too.
    const Caso casos[] = {{180'000'000, 1, {}},      {180'000'001, 1, {s18}},
                          {360'000'000, 1, {s18}},   {360'000'001, 1, {s36}},
                          {100'000'000, 3, {fator}}, {360'000'001, 5, {s36, fator}},
                          {490'000'000, 3, {fator}}};
    for (const auto& c : casos) {
        auto e = exemplo();
        e.receita_anual = c.receita;
        e.anexo = c.anexo;
        EXPECT_EQ(calcular_cenarios(e).avisos, c.avisos) << c.receita << " " << int(c.anexo);
    }
}

TEST(Simulador, ViradaEExplicacao) {
    auto e = exemplo();
    // 99.9999% is cut to 99, not rounded up to 100.
    e.percentual_b2b = 999'999;
    auto r = calcular_cenarios(e);
    EXPECT_EQ(r.explicacao.substr(0, 8), "Com 99% ");
    EXPECT_EQ(r.explicacao.find("passarem de cerca"), std::string::npos) << "already past it";

    e.percentual_b2b = 540'000;  // 54 is the virada itself: nothing said
    EXPECT_EQ(calcular_cenarios(e).explicacao.find("cerca de"), std::string::npos);

    // Without purchases to credit the hybrid at best ties the pure Simples.
    e = exemplo();
    // In 2033 with all sales to businesses both regimes net 4'309'500, and below that share the
    // hybrid costs more. A tie is no turning point, hence nullopt.
    e.compras_creditaveis = 0;
    r = calcular_cenarios(e);
    EXPECT_EQ(r.virada_b2b_2033, std::nullopt);
    EXPECT_NE(r.explicacao.find(" Com estes números, o híbrido não supera o Simples puro em 2033 "
                                "em nenhum percentual de vendas para empresas."),
              std::string::npos);
}

TEST(Simulador, SemTributosOPresumidoVenceECustoLiquidoPodeSerNegativo) {
    Entrada e;
    e.receita_anual = 100'000'000;
    e.anexo = 1;
    e.parametros = {0, 0, 0, 0, 0, 0};
    auto r = calcular_cenarios(e);
    EXPECT_EQ(r.indicado_2027, RegimeCenario::lucro_presumido);
    EXPECT_EQ(r.cenarios[2].anos[0].custo_liquido, 2'280'000);
    EXPECT_EQ(r.cenarios[1].anos[0].custo_liquido, 7'140'250);
    // 7'140'250 less 2'280'000 is 4'860'250 centavos, R$ 48.602,50, which is shown rounded up.
    EXPECT_TRUE(r.explicacao.starts_with(
        "Com 0% das vendas para empresas que aproveitam crédito, o menor custo em 2027 é o "
        "Lucro Presumido: R$ 48.603 a menos por ano que o Simples híbrido."))
        << r.explicacao;

    e = exemplo();
    e.percentual_b2b = 1'000'000;
    r = calcular_cenarios(e);
    // The credit may exceed the tax paid: 21'709'500 less 29'000'000. The net cost isn't clamped
    // at zero.
    EXPECT_EQ(r.cenarios[1].anos[6].custo_liquido, -7'290'500);
    EXPECT_EQ(r.indicado_2033, RegimeCenario::simples_hibrido);
}

TEST(Simulador, ValidacaoEmOrdem) {
    struct Caso {
        void (*mudar)(Entrada&);
        const char* texto;
    } casos[] = {
        {[](Entrada& e) { e.receita_anual = 0; },
         "Informe a receita dos últimos 12 meses (maior que zero)."},
        {[](Entrada& e) {
             // Two rules fail here, and the revenue one must be the one reported.
             e.receita_anual = 0;
             e.anexo = 9;
         },
         "Informe a receita dos últimos 12 meses (maior que zero)."},
        {[](Entrada& e) { e.folha_anual = -1; }, "Folha e compras não podem ser negativas."},
        {[](Entrada& e) { e.compras_creditaveis = -1; },
         "Folha e compras não podem ser negativas."},
        {[](Entrada& e) { e.receita_anual = 10'000'000'000'001; }, "Valor grande demais."},
        {[](Entrada& e) { e.compras_creditaveis = 10'000'000'000'001; }, "Valor grande demais."},
        {[](Entrada& e) { e.anexo = 0; }, "Anexo do Simples deve ser de I a V."},
        {[](Entrada& e) { e.anexo = 6; }, "Anexo do Simples deve ser de I a V."},
        {[](Entrada& e) { e.percentual_b2b = 1'000'001; },
         "Percentuais devem ficar entre 0% e 100%."},
        {[](Entrada& e) { e.percentual_b2b = -1; }, "Percentuais devem ficar entre 0% e 100%."},
        {[](Entrada& e) { e.parametros.cpp_anexo_iv = 1'000'001; },
         "Percentuais devem ficar entre 0% e 100%."},
    };
    for (const auto& c : casos) {
        auto e = exemplo();
        c.mudar(e);
        auto r = validar_valores(e);
        ASSERT_FALSE(r.ok()) << c.texto;
        EXPECT_EQ(r.erro(), c.texto);
    }
    // Both upper bounds are inclusive, and one centavo is already enough revenue.
    auto limite = exemplo();
    limite.receita_anual = 10'000'000'000'000;
    limite.percentual_b2b = 1'000'000;
    EXPECT_TRUE(validar_valores(limite).ok());
    limite.receita_anual = 1;
    EXPECT_TRUE(validar_valores(limite).ok());
}

TEST(Simulador, ClassificacaoSubstituiAsReducoesDigitadas) {
    auto e = exemplo();
    // A typed 200% would be out of range, yet the call succeeds, because the classification's 60%
    // takes its place.
    e.reducao_cbs = 2'000'000;
    auto r = aplicar_classificacao(e, "200028", classificacoes_embutidas());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->entrada.reducao_cbs, 600'000);
    EXPECT_EQ(r->entrada.reducao_ibs, 600'000);
    EXPECT_EQ(r->cclasstrib, "200028");
    EXPECT_EQ(r->versao_calculadora, "demonstração");
    EXPECT_EQ(aplicar_classificacao(e, "200001", classificacoes_embutidas()).erro(),
              "Classificação tributária não encontrada na calculadora da Receita.");
    EXPECT_FALSE(aplicar_classificacao(e, "000001", ListaClassificacoes{}).ok());
}

}  // namespace
}  // namespace quorvel::dominio
