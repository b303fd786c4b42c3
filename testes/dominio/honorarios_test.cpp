/*
 * Pins the money and date rules for monthly fees: late charges, collection stages, due dates,
 * adjustments and the checks on contracts and payments. Amounts are whole cents and rates are
 * parts per million, so 20'000 is 2%. Tables place inputs on both sides of each rule's limits, and
 * today's date is passed in, so results do not depend on the clock. The validators return cleaned
 * values or a single fault, so inputs with two faults at once show which rule speaks first.
 */
#include "dominio/honorarios.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::dominio {
namespace {

using Tipo = ErroHonorarios::Tipo;

// Builds an open charge, by default without fine or interest. The id 7 is looked for again in the
// calculated result.
Cobranca aberta(std::int64_t valor, std::string vencimento, std::int64_t multa_ppm = 0,
                std::int64_t juros_mes_ppm = 0) {
    Cobranca c;
    c.id = 7;
    c.valor = valor;
    c.vencimento = std::move(vencimento);
    c.multa_ppm = multa_ppm;
    c.juros_mes_ppm = juros_mes_ppm;
    c.situacao = "aberta";
    return c;
}

TEST(Honorarios, TextoHonorarios) {
    EXPECT_EQ(texto_honorarios("  duas   palavras\n").valor(), "duas palavras");
    EXPECT_EQ(texto_honorarios(" \t\r\n ").valor(), std::nullopt);
    // The control character is dropped but the spaces around it are not merged afterwards, so two
    // spaces remain.
    EXPECT_EQ(texto_honorarios("a \x01 b").valor(), "a  b");
    // Each é is two bytes in UTF-8, so these 300 characters take 600 bytes and pass only if the
    // limit counts characters.
    std::string trezentos;
    for (int i = 0; i < 300; ++i)
        trezentos += "é";
    EXPECT_EQ(texto_honorarios(" " + trezentos + " ").valor(), trezentos);
    auto longo = texto_honorarios(trezentos + "x");
    ASSERT_FALSE(longo);
    EXPECT_EQ(std::string(longo.erro()), "Texto grande demais (até 300 caracteres).");
}

// These sentences quote limits that later tests pin in raw units: 100'000'000 cents, and -500'000
// to 1'000'000 ppm. Changing a limit means changing its sentence as well.
TEST(Honorarios, FrasesDoErro) {
    EXPECT_EQ(ErroHonorarios{Tipo::ValorMensalInvalido}.texto(),
              "Informe o valor mensal (maior que zero e até R$ 1.000.000,00).");
    EXPECT_EQ(ErroHonorarios{Tipo::MotivoCancelamentoVazio}.texto(),
              "Para cancelar a cobrança, explique o motivo.");
    EXPECT_EQ(ErroHonorarios{Tipo::PercentualInvalido}.texto(),
              "O reajuste vai de -50% a +100% e não pode ser zero.");
}

// Interest is the monthly rate spread over 30 days: 100'000 at 10'000 ppm is 1'000 a month, so 15
// days late gives 1'000 * 15 / 30 = 500. For 1'500 the month's interest is 15 and one day is
// exactly 0.5, which becomes 1; for 1'499 it is just under and becomes 0.
TEST(Honorarios, MultaEJurosNosLimitesDeArredondamento) {
    const Data hoje{2025, 3, 16};
    struct Caso {
        std::int64_t valor, multa_ppm, juros_ppm;
        std::string vencimento;
        Encargos esperado;
    };
    const std::vector<Caso> casos = {
        {100'000, 20'000, 10'000, "2025-03-01", {15, 2'000, 500}},  // the Part's worked example
        {25, 20'000, 0, "2025-03-15", {1, 1, 0}},                   // 0.5 rounds up
        {24, 20'000, 0, "2025-03-15", {1, 0, 0}},                   // 0.48 rounds down
        {12'345, 20'000, 0, "2025-03-15", {1, 247, 0}},             // 246.9
        {1'500, 0, 10'000, "2025-03-15", {1, 0, 1}},                // interest of exactly 0.5
        {1'499, 0, 10'000, "2025-03-15", {1, 0, 0}},
        {100'000, 200'000, 100'000, "2025-03-16", {0, 0, 0}},  // due today: nothing yet
        {100'000, 200'000, 100'000, "2025-04-01", {0, 0, 0}},  // not due
    };
    for (const auto& c : casos) {
        const auto r =
            calcular_encargos(aberta(c.valor, c.vencimento, c.multa_ppm, c.juros_ppm), hoje);
        EXPECT_EQ(r.encargos, c.esperado) << c.valor << " " << c.vencimento;
        EXPECT_EQ(r.total_hoje, c.valor + c.esperado.multa + c.esperado.juros);
        EXPECT_EQ(r.cobranca.id, 7);
    }
}

// The offsets are the first and last days of the stages, so moving a boundary by one day fails
// here.
TEST(Honorarios, EtapasPorDiasDeAtraso) {
    const Data vencimento{2025, 3, 10};
    const std::vector<std::pair<std::int64_t, EtapaCobranca>> casos = {
        {-4, EtapaCobranca::no_prazo},    {-3, EtapaCobranca::lembrete},
        {0, EtapaCobranca::lembrete},     {1, EtapaCobranca::aviso},
        {5, EtapaCobranca::aviso},        {6, EtapaCobranca::cobranca},
        {15, EtapaCobranca::cobranca},    {16, EtapaCobranca::insistencia},
        {30, EtapaCobranca::insistencia}, {31, EtapaCobranca::inadimplente},
    };
    for (const auto& [dias, etapa] : casos) {
        // Going through day numbers lets the offset cross month ends: 31 days after 10 March is 10
        // April.
        const Data hoje = dias_para_data(data_para_dias(vencimento) + dias);
        const auto r = calcular_encargos(aberta(1000, "2025-03-10", 20'000), hoje);
        EXPECT_EQ(r.etapa, etapa) << dias;
        EXPECT_EQ(r.encargos.dias_atraso, dias > 0 ? dias : 0) << dias;
        EXPECT_EQ(r.encargos.multa, dias > 0 ? 20 : 0) << dias;  // the whole fine from day one
    }
}

TEST(Honorarios, SoCobrancaAbertaComVencimentoValidoTemEncargos) {
    const Data hoje{2025, 6, 1};
    for (const char* situacao : {"paga", "cancelada", "Aberta"}) {
        Cobranca c = aberta(5000, "2025-03-10", 20'000, 10'000);
        c.situacao = situacao;
        c.valor_pago = 4000;
        const auto r = calcular_encargos(c, hoje);
        EXPECT_EQ(r.encargos, Encargos{}) << situacao;
        EXPECT_EQ(r.total_hoje, 5000) << situacao;  // the face value, not what was paid
        EXPECT_EQ(r.etapa, std::nullopt) << situacao;
    }
    // April has 30 days, so this date does not exist; the result is empty charges and no stage,
    // not an error.
    const auto invalida = calcular_encargos(aberta(5000, "2025-04-31", 20'000), hoje);
    EXPECT_EQ(invalida.encargos, Encargos{});
    EXPECT_EQ(invalida.etapa, std::nullopt);
}

TEST(Honorarios, ValoresForaDoQueOProgramaGravaNaoEstouram) {
    const std::int64_t maximo = std::numeric_limits<std::int64_t>::max();
    // The fine alone would be about 8.5e31, far beyond 64 bits. It counts as 0, and the total
    // stays at the face value.
    const auto r =
        calcular_encargos(aberta(maximo, "2000-01-01", maximo, maximo), Data{2200, 1, 1});
    EXPECT_EQ(r.encargos.multa, 0);
    EXPECT_EQ(r.encargos.juros, 0);
    EXPECT_EQ(r.total_hoje, maximo);
    // Here the fine, a fifth of the maximum, would fit in 64 bits, but its sum with the face value
    // would not.
    const auto grande = calcular_encargos(aberta(maximo, "2025-01-01", 200'000), Data{2025, 1, 2});
    EXPECT_EQ(grande.total_hoje, maximo);  // saturated
}

TEST(Honorarios, PartePorMilhaoArredondaMetadesParaLongeDoZero) {
    const std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> casos = {
        {150'000, 45'000, 6'750}, {1, 500'000, 1},       {3, -500'000, -2},
        {99, 5'000, 0},           {101, -5'000, -1},     {199'999, -500'000, -100'000},
        {100'000'000, 1, 100},    {12'345, 20'000, 247},
    };
    for (const auto& [valor, ppm, esperado] : casos)
        EXPECT_EQ(parte_por_milhao(valor, ppm), esperado) << valor << " " << ppm;
    const std::int64_t maximo = std::numeric_limits<std::int64_t>::max();
    // A result that does not fit comes back empty, so callers must check before using it.
    EXPECT_EQ(parte_por_milhao(maximo, maximo), std::nullopt);
}

// The wanted day is cut to the last day of the target month, which is chosen first: day 31 for
// January 2025 falls on 28 February, and on the 29th in 2028, a leap year.
TEST(Honorarios, VencimentoAjustadoAoFimDoMes) {
    struct Caso {
        Competencia competencia;
        std::int64_t dia;
        bool mes_seguinte;
        std::string esperado;
    };
    // In the last row 1 << 32 has its low 32 bits all zero, so narrowing the day before checking
    // its range would turn it into 0.
    const std::vector<Caso> casos = {
        {{2025, 1}, 31, true, "2025-02-28"},
        {{2027, 1}, 31, true, "2027-02-28"},
        {{2028, 1}, 31, true, "2028-02-29"},
        {{2025, 3}, 31, true, "2025-04-30"},
        {{2025, 12}, 31, true, "2026-01-31"},
        {{2025, 2}, 31, false, "2025-02-28"},
        {{2025, 2}, 10, false, "2025-02-10"},
        {{2100, 12}, 5, true, "2101-01-05"},
        {{2025, 5}, std::int64_t{1} << 32, false, "2025-05-01"},  // beyond 32 bits counts as 1
    };
    for (const auto& c : casos) {
        const auto data = vencimento_da_cobranca(c.competencia, c.dia, c.mes_seguinte);
        ASSERT_TRUE(data) << c.esperado;
        EXPECT_EQ(exibir_data(*data), c.esperado);
    }
}

// The first contract sits on the limits: the smallest value, the last day, the first month
// allowed, and the highest fine and interest. Its start has outer spaces and a one-digit month,
// which are accepted and normalised.
TEST(Honorarios, ValidarContratoNaOrdemDasRegras) {
    ContratoEntrada valido;
    valido.cliente_id = 3;
    valido.valor_mensal = 1;
    valido.dia_vencimento = 31;
    valido.inicio = " 2015-1 ";
    valido.multa_ppm = 200'000;
    valido.juros_mes_ppm = 100'000;
    valido.observacao = "  nota \t  curta ";
    auto ok = validar_contrato(valido);
    ASSERT_TRUE(ok);
    EXPECT_EQ(exibir_competencia(ok->inicio), "2015-01");
    EXPECT_EQ(ok->observacao, "nota curta");
    valido.valor_mensal = 100'000'000;
    valido.observacao = "   ";
    ASSERT_TRUE(validar_contrato(valido));
    EXPECT_EQ(validar_contrato(valido)->observacao, std::nullopt);

    const auto erro = [](ContratoEntrada e) -> std::optional<Tipo> {
        auto r = validar_contrato(e);
        if (r) return std::nullopt;
        return r.erro().tipo;
    };
    EXPECT_EQ(erro(ContratoEntrada{}), Tipo::ClienteInvalido);
    ContratoEntrada e = valido;
    e.cliente_id = 0;
    e.valor_mensal = 0;  // both wrong: the client's comes first
    EXPECT_EQ(erro(e), Tipo::ClienteInvalido);
    // Each row breaks a single field of a valid contract, so the expected fault can come from that
    // field alone.
    const struct {
        void (*mudar)(ContratoEntrada&);
        Tipo tipo;
    } casos[] = {
        {[](ContratoEntrada& c) { c.valor_mensal = 0; }, Tipo::ValorMensalInvalido},
        {[](ContratoEntrada& c) { c.valor_mensal = 100'000'001; }, Tipo::ValorMensalInvalido},
        {[](ContratoEntrada& c) { c.dia_vencimento = 0; }, Tipo::DiaVencimentoInvalido},
        {[](ContratoEntrada& c) { c.dia_vencimento = 32; }, Tipo::DiaVencimentoInvalido},
        {[](ContratoEntrada& c) { c.inicio = "2014-12"; }, Tipo::InicioInvalido},
        {[](ContratoEntrada& c) { c.inicio = "2025-13"; }, Tipo::InicioInvalido},
        {[](ContratoEntrada& c) { c.inicio = ""; }, Tipo::InicioInvalido},
        {[](ContratoEntrada& c) { c.multa_ppm = 200'001; }, Tipo::EncargosInvalidos},
        {[](ContratoEntrada& c) { c.juros_mes_ppm = 100'001; }, Tipo::EncargosInvalidos},
        {[](ContratoEntrada& c) { c.multa_ppm = -1; }, Tipo::EncargosInvalidos},
        {[](ContratoEntrada& c) { c.juros_mes_ppm = -1; }, Tipo::EncargosInvalidos},
        {[](ContratoEntrada& c) { c.observacao = std::string(301, 'x'); }, Tipo::TextoLongo},
    };
    for (const auto& c : casos) {
        ContratoEntrada mudado = valido;
        c.mudar(mudado);
        EXPECT_EQ(erro(mudado), c.tipo) << ErroHonorarios{c.tipo}.texto();
    }
}

// The change is rounded first and then added, which differs from rounding the sum: 3 less 50% is 3
// - 2 = 1, whereas 1.5 rounded would be 2. The new amount must itself be a valid monthly value, so
// 1 - 1 = 0 and 100'000'000 + 100 are both refused.
TEST(Honorarios, ValorReajustadoArredondaMetadeParaLongeDoZero) {
    const struct {
        std::int64_t valor, ppm;
        std::optional<std::int64_t> novo;  // none: ValorMensalInvalido
    } casos[] = {
        {150'000, 45'000, 156'750},
        {1, 500'000, 2},
        {3, -500'000, 1},             // -1.5 rounds to -2
        {1, -500'000, std::nullopt},  // 0
        {99, 5'000, 99},              // 0.495 rounds to 0: still applied
        {101, -5'000, 100},           // -0.505 rounds to -1
        {199'999, -500'000, 99'999},
        {100'000'000, 1, std::nullopt},
        {100'000'000, -1, 99'999'900},
        {50'000'000, 1'000'000, 100'000'000},
    };
    for (const auto& c : casos) {
        auto r = valor_reajustado(c.valor, c.ppm);
        if (c.novo) {
            // No expected value is negative, so -1 turns an unexpected refusal into a plain
            // mismatch instead of reading a result that is not there.
            EXPECT_EQ(r ? *r : -1, *c.novo) << c.valor << " " << c.ppm;
        } else {
            EXPECT_TRUE(!r && r.erro().tipo == Tipo::ValorMensalInvalido)
                << c.valor << " " << c.ppm;
        }
    }
}

TEST(Honorarios, ReajusteValidadoNaOrdem) {
    const auto tipo = [](std::int64_t ppm, std::string motivo) -> std::optional<Tipo> {
        auto r = validar_reajuste({ppm, std::move(motivo)});
        return r ? std::nullopt : std::optional<Tipo>(r.erro().tipo);
    };
    EXPECT_EQ(tipo(-500'000, "x"), std::nullopt);
    EXPECT_EQ(tipo(1'000'000, "x"), std::nullopt);
    EXPECT_EQ(tipo(-500'001, "x"), Tipo::PercentualInvalido);
    EXPECT_EQ(tipo(1'000'001, "x"), Tipo::PercentualInvalido);
    EXPECT_EQ(tipo(0, ""), Tipo::PercentualInvalido);  // the percentage first
    EXPECT_EQ(tipo(1, " \t\x01 "), Tipo::MotivoReajusteVazio);
    EXPECT_EQ(tipo(1, std::string(301, 'x')), Tipo::TextoLongo);
    EXPECT_EQ(*validar_reajuste({1, std::string(300, 'x')}), std::string(300, 'x'));
    EXPECT_EQ(*validar_reajuste({1, " IPCA \t  12 meses "}), "IPCA 12 meses");
}

// The date is judged before the value. A payment may be dated from 2015-01-01 to today inclusive,
// and may be worth up to 200'000'000, twice the largest monthly fee.
TEST(Honorarios, BaixaValidadaNosLimites) {
    const Data hoje{2025, 4, 25};
    const auto tipo = [&](std::string pago_em, std::int64_t valor,
                          std::optional<std::string> observacao = std::nullopt) {
        auto r = validar_baixa({std::move(pago_em), valor, FormaPagamento::pix, observacao}, hoje);
        return r ? std::optional<Tipo>() : std::optional<Tipo>(r.erro().tipo);
    };
    EXPECT_EQ(tipo("2025-04-25", 1), std::nullopt);
    EXPECT_EQ(tipo(" 2015-01-01 ", 200'000'000), std::nullopt);
    EXPECT_EQ(tipo("2025-04-26", 1), Tipo::DataRecebimentoInvalida);
    EXPECT_EQ(tipo("2014-12-31", 1), Tipo::DataRecebimentoInvalida);
    EXPECT_EQ(tipo("25/04/2025", 1), Tipo::DataRecebimentoInvalida);
    // The day needs two digits here, unlike the contract's start, where "2015-1" is accepted.
    EXPECT_EQ(tipo("2025-04-2", 1), Tipo::DataRecebimentoInvalida);
    EXPECT_EQ(tipo("2025-02-30", 1), Tipo::DataRecebimentoInvalida);
    EXPECT_EQ(tipo("2025-04-01 10:00", 1), Tipo::DataRecebimentoInvalida);
    EXPECT_EQ(tipo("2025-04-26", 0), Tipo::DataRecebimentoInvalida);  // the date first
    EXPECT_EQ(tipo("2025-04-25", 0), Tipo::ValorRecebidoInvalido);
    EXPECT_EQ(tipo("2025-04-25", -5), Tipo::ValorRecebidoInvalido);
    EXPECT_EQ(tipo("2025-04-25", 200'000'001), Tipo::ValorRecebidoInvalido);
    EXPECT_EQ(tipo("2025-04-25", 1, std::string(301, 'x')), Tipo::TextoLongo);
    auto r = validar_baixa({" 2025-03-01\t", 5, FormaPagamento::dinheiro, "  "}, hoje);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->pago_em, (Data{2025, 3, 1}));
    EXPECT_EQ(r->observacao, std::nullopt);  // a note of only spaces is no note
}

}  // namespace
}  // namespace quorvel::dominio
