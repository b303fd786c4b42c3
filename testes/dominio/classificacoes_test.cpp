/*
 * Checks the tax-reduction helpers with fixed tables: percent to parts per million, the six-digit
 * code check, the embedded list with its lookup, and the text shortener. The tests are
 * independent, each building its own data.
 */
#include "dominio/classificacoes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dominio/regras_texto.hpp"

namespace quorvel::dominio {
namespace {

// One percent is 10,000 ppm, so 12.5 gives 125,000. Half a unit rounds up: 0.00005 is 0.5 ppm and
// gives 1, while 0.00004 gives 0. Infinity gives 0, not the ceiling of 1,000,000.
TEST(Classificacoes, ReducaoEmPpmArredondaEPrende) {
    struct Caso {
        std::optional<double> percentual;
        std::int64_t ppm;
    } casos[] = {{60.0, 600'000},  {12.5, 125'000},    {std::nullopt, 0},
                 {-5.0, 0},        {150.0, 1'000'000}, {0.00005, 1},
                 {0.00004, 0},     {100.0, 1'000'000}, {std::numeric_limits<double>::infinity(), 0},
                 {std::nan(""), 0}};
    for (const auto& c : casos)
        EXPECT_EQ(reducao_em_ppm(c.percentual), c.ppm) << (c.percentual ? *c.percentual : -1);
}

TEST(Classificacoes, CodigoDeSeisDigitos) {
    EXPECT_TRUE(codigo_classificacao_valido("200028"));
    for (const char* ruim : {"20003", "20000A", " 200028", "2000280", "", "２00028"})
        EXPECT_FALSE(codigo_classificacao_valido(ruim)) << ruim;
}

TEST(Classificacoes, EmbutidasEProcura) {
    auto lista = classificacoes_embutidas();
    EXPECT_EQ(lista.versao, "demonstração");
    ASSERT_EQ(lista.linhas.size(), 4u);
    EXPECT_EQ(lista.linhas[1].codigo, "200003");
    EXPECT_EQ(lista.linhas[1].reducao_ibs, 1'000'000);
    const auto* educacao = procurar_classificacao(lista, "200028");
    ASSERT_NE(educacao, nullptr);
    EXPECT_EQ(educacao->reducao_cbs, 600'000);
    EXPECT_EQ(educacao->reducao_ibs, 600'000);
    EXPECT_EQ(educacao->tipo_aliquota, "Padrão");
    EXPECT_EQ(procurar_classificacao(lista, "200001"), nullptr);
    // A second row with the same code must not hide the first. push_back may reallocate, so
    // educacao must not be read after this line.
    lista.linhas.push_back(classificacao_embutida("200028", "segunda", "", 1));
    EXPECT_EQ(procurar_classificacao(lista, "200028")->descricao,
              "Fornecimento dos serviços de educação (Anexo II)");
}

TEST(Classificacoes, ResumirTexto) {
    EXPECT_EQ(resumir_texto("  uma\nduas  ", 100), "uma duas");
    EXPECT_EQ(resumir_texto("  uma\nduas  ", 3), "uma");
    EXPECT_EQ(resumir_texto(std::nullopt, 10), "");
    // Blanks collapse before the cut: "a b ç" has five characters, and cutting at four keeps the
    // trailing space.
    EXPECT_EQ(resumir_texto("a\u00a0\u2028b\tç", 4), "a b ");
    EXPECT_EQ(resumir_texto("Padrão ", 60), "Padrão");
}

}  // namespace
}  // namespace quorvel::dominio
