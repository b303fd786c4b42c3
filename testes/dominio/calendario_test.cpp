/*
 * Checks the calendar functions: reading and showing dates and months, converting dates to day
 * counts and back, adding months, building the charge identifier and turning a clock reading into
 * the office's date or a UTC text. The day count is the base, so it is compared with the standard
 * library over the whole valid range and then pushed to the limits of its integer types. The
 * office's day runs three hours behind UTC, so the cases for today's date sit on both sides of
 * 03:00 UTC.
 */
#include "dominio/calendario.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/relogio.hpp"

namespace quorvel::dominio {
namespace {

using namespace std::chrono;

// Keeps "no date" apart from any text, so one comparison covers both valid and refused input.
std::optional<std::string> como_texto(const std::optional<Data>& d) {
    if (!d) return std::nullopt;
    return exibir_data(*d);
}

TEST(Calendario, LerData) {
    struct Caso {
        std::string entrada;
        std::optional<std::string> esperado;
    };
    // The first 10 bytes are cut at the dashes and the first three pieces are read as numbers,
    // with any width and an optional "+". So "2024-1-1-x" is 2024, 1, 1 and an ignored "x", while
    // "2024-1-1" is refused for having only 8 bytes. An empty piece, as in "2024--1-05", is
    // refused.
    const std::vector<Caso> casos = {
        {"2024-02-29", "2024-02-29"},
        {"2000-02-29", "2000-02-29"},
        {"2023-02-29", std::nullopt},
        {"2100-02-29", std::nullopt},
        {"2024-04-31", std::nullopt},
        {"2024-04-30", "2024-04-30"},
        {"2024-12-31", "2024-12-31"},
        {"2024-13-01", std::nullopt},
        {"2024-00-10", std::nullopt},
        {"2024-01-00", std::nullopt},
        // Range ends.
        {"1900-01-01", "1900-01-01"},
        {"2200-12-31", "2200-12-31"},
        {"1899-12-31", std::nullopt},
        {"2201-01-01", std::nullopt},
        // Only the first 10 bytes count.
        {"2024-1-1", std::nullopt},
        {"2024-1-1-x", "2024-01-01"},
        {"2024-01-01 e mais texto", "2024-01-01"},
        {"2025-03-31T14:00:00.000Z", "2025-03-31"},
        {"2024-01-01\u00E9", "2024-01-01"},  // byte 10 starts a character
        {"2024-01-0\u00E9", std::nullopt},   // byte 10 is inside one
        {"2024-+1-05", "2024-01-05"},
        {"+2024-1-05", "2024-01-05"},
        {"2024-01-0a", std::nullopt},
        {"2024--1-05", std::nullopt},
        {"2024-+-105", std::nullopt},  // a lone '+'
        {"2024-01-+5", "2024-01-05"},
        {"2024-001-5", "2024-01-05"},
        {"20240101xx", std::nullopt},  // no dash
        {"2024-0101x", std::nullopt},  // no third piece
        {" 2024-01-0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : casos)
        EXPECT_EQ(como_texto(ler_data(c.entrada)), c.esperado) << c.entrada;
}

TEST(Calendario, DataValida) {
    EXPECT_EQ(data_valida(2024, 2, 29), (Data{2024, 2, 29}));
    EXPECT_FALSE(data_valida(1900, 2, 29));  // divisible by 100, not by 400
    EXPECT_FALSE(data_valida(2200, 2, 29));
    EXPECT_FALSE(data_valida(2024, 6, 31));
    EXPECT_FALSE(data_valida(2024, 0, 1));
    EXPECT_FALSE(data_valida(2024, 1, 0));
    // The largest and smallest integers must simply be refused, without wrapping round into a
    // valid day or year.
    EXPECT_FALSE(data_valida(2024, 1, std::numeric_limits<std::uint32_t>::max()));
    EXPECT_FALSE(data_valida(std::numeric_limits<std::int32_t>::min(), 1, 1));
    EXPECT_EQ(dias_no_mes(2024, 2), 29u);
    EXPECT_EQ(dias_no_mes(2023, 2), 28u);
    EXPECT_EQ(dias_no_mes(2000, 2), 29u);
    // A month that does not exist has 0 days rather than an error.
    EXPECT_EQ(dias_no_mes(2024, 13), 0u);
    EXPECT_TRUE(ano_bissexto(2000));
    EXPECT_FALSE(ano_bissexto(2100));
    // The leap-year rule is not tied to the years 1900 to 2200 and has to work for negative years
    // as well.
    EXPECT_TRUE(ano_bissexto(-4));
}

// Days are counted from 1970-01-01 as day 0 and are negative before it. For 2000-02-29, the 10957
// days up to 2000-01-01 plus 59 give 11016.
TEST(Calendario, PontosConhecidosDaContagemDeDias) {
    EXPECT_EQ(data_para_dias({1970, 1, 1}), 0);
    EXPECT_EQ(dias_para_data(-1), (Data{1969, 12, 31}));
    EXPECT_EQ(data_para_dias({2000, 2, 29}), 11016);
    EXPECT_EQ(data_para_dias({1900, 1, 1}), -25567);
    EXPECT_EQ(data_para_dias({2200, 12, 31}), 84370);
    EXPECT_EQ(dias_para_data(84370), (Data{2200, 12, 31}));
    EXPECT_EQ(dias_para_data(-25567), (Data{1900, 1, 1}));
}

// Every day from 1900 to 2200, against the standard library's calendar and day by day.
TEST(Calendario, ContagemDeDiasEmTodaAFaixa) {
    const std::int64_t inicio = data_para_dias({1900, 1, 1});
    const std::int64_t fim = data_para_dias({2200, 12, 31});
    // Starts one day before the range, so that the comparison with the previous day also holds for
    // the first step.
    Data anterior = dias_para_data(inicio - 1);
    ASSERT_EQ(anterior, (Data{1899, 12, 31}));
    // This covers 109938 days. The checks inside are ASSERT, so the first wrong day ends the test
    // instead of printing one message for each day after it.
    for (std::int64_t n = inicio; n <= fim; ++n) {
        const Data d = dias_para_data(n);
        const year_month_day referencia{sys_days{days{n}}};
        ASSERT_EQ(d.ano, static_cast<int>(referencia.year())) << n;
        ASSERT_EQ(d.mes, static_cast<unsigned>(referencia.month())) << n;
        ASSERT_EQ(d.dia, static_cast<unsigned>(referencia.day())) << n;
        ASSERT_EQ(data_para_dias(d), n);
        ASSERT_EQ(data_valida(d.ano, d.mes, d.dia), d);
        // Writing and reading back must give the same date, which ties exibir_data and ler_data to
        // the same format and range.
        ASSERT_EQ(ler_data(exibir_data(d)), d);
        // Dates have to sort in the same order as their day counts.
        ASSERT_LT(anterior, d);
        anterior = d;
    }
}

// Beyond the valid years the conversion stays exact, including negative years.
TEST(Calendario, ContagemDeDiasForaDaFaixa) {
    // Covers roughly the years -6243 to 10183. The step is a prime number, so the samples do not
    // keep landing on the same place in the 400-year cycle of 146097 days.
    for (std::int64_t n = -3'000'000; n <= 3'000'000; n += 997) {
        const Data d = dias_para_data(n);
        const year_month_day referencia{sys_days{days{n}}};
        ASSERT_EQ(d.ano, static_cast<int>(referencia.year())) << n;
        ASSERT_EQ(d.mes, static_cast<unsigned>(referencia.month())) << n;
        ASSERT_EQ(d.dia, static_cast<unsigned>(referencia.day())) << n;
        ASSERT_EQ(data_para_dias(d), n);
    }
    // Year 0 exists and is a leap year, while year -1 is not, so the day before 1 March differs
    // between them.
    EXPECT_EQ(dias_para_data(data_para_dias({-1, 3, 1}) - 1), (Data{-1, 2, 28}));
    EXPECT_EQ(dias_para_data(data_para_dias({0, 3, 1}) - 1), (Data{0, 2, 29}));
}

TEST(Calendario, ContagemDeDiasNosExtremosDe32Bits) {
    constexpr auto min = std::numeric_limits<std::int32_t>::min();
    constexpr auto max = std::numeric_limits<std::int32_t>::max();
    // Day counts for these years are near 780 thousand million, far beyond 32 bits, so they must
    // stay in 64-bit integers throughout.
    const std::int64_t primeiro = data_para_dias({min, 1, 1});
    const std::int64_t ultimo = data_para_dias({max, 12, 31});
    EXPECT_EQ(dias_para_data(primeiro), (Data{min, 1, 1}));
    EXPECT_EQ(dias_para_data(ultimo), (Data{max, 12, 31}));
    // Day counts whose year does not fit stop at the ends of the range.
    EXPECT_EQ(dias_para_data(ultimo + 1), (Data{max, 12, 31}));
    // The extreme inputs also check that the clamping is done without the arithmetic overflowing
    // first.
    EXPECT_EQ(dias_para_data(std::numeric_limits<std::int64_t>::max()), (Data{max, 12, 31}));
    EXPECT_EQ(dias_para_data(std::numeric_limits<std::int64_t>::min()), (Data{min, 1, 1}));
}

TEST(Calendario, ExibirData) {
    EXPECT_EQ(exibir_data({2025, 3, 7}), "2025-03-07");
    // The year is filled with zeros to four digits, and a longer one is not cut. No range check is
    // made here, since 987 and 12345 lie outside what ler_data accepts.
    EXPECT_EQ(exibir_data({987, 1, 2}), "0987-01-02");
    EXPECT_EQ(exibir_data({12345, 11, 30}), "12345-11-30");
}

TEST(Calendario, LerCompetencia) {
    struct Caso {
        std::string entrada;
        std::optional<Competencia> esperado;
    };
    // White space, Unicode kinds included, is removed at the ends but refused inside. Unlike
    // ler_data, nothing may follow the month, so "2025-03-01" is refused. The years run from 2000
    // to 2100, both included.
    const std::vector<Caso> casos = {
        {"2025-03", Competencia{2025, 3}},
        {"  2025-03 \t", Competencia{2025, 3}},
        {"\u00A02025-03\u3000", Competencia{2025, 3}},
        {"2025-3", Competencia{2025, 3}},
        {"+2025-+03", Competencia{2025, 3}},
        {"2000-01", Competencia{2000, 1}},
        {"2100-12", Competencia{2100, 12}},
        {"1999-12", std::nullopt},
        {"2101-01", std::nullopt},
        {"2025-13", std::nullopt},
        {"2025-00", std::nullopt},
        {"2025-03-01", std::nullopt},
        {"202503", std::nullopt},
        {"2025 -03", std::nullopt},
        {"-03", std::nullopt},
        {"2025-", std::nullopt},
        {"2025-+", std::nullopt},
        {"99999999999-03", std::nullopt},  // year beyond 32 bits
        {"2025-99999999999", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ler_competencia(c.entrada), c.esperado) << c.entrada;
    EXPECT_EQ(exibir_competencia({2025, 3}), "2025-03");
}

// Counting months from zero shows the expected result: 2025-06 is 2025 * 12 + 5 = 24305, less 18
// is 24287, which is 2023 * 12 + 11, or 2023-12. Going back past January must lower the year and
// not give month 0.
TEST(Calendario, SomarMeses) {
    struct Caso {
        std::int32_t ano;
        std::uint32_t mes;
        std::int32_t meses;
        Competencia esperado;
    };
    const std::vector<Caso> casos = {
        {2025, 1, -1, {2024, 12}},  {2024, 12, 1, {2025, 1}},   {2025, 3, 13, {2026, 4}},
        {2025, 6, -18, {2023, 12}}, {2025, 6, 0, {2025, 6}},    {2025, 12, -12, {2024, 12}},
        {2025, 1, -25, {2022, 12}}, {2000, 1, 1200, {2100, 1}},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(somar_meses(c.ano, c.mes, c.meses), c.esperado)
            << c.ano << "-" << c.mes << " " << c.meses;
    }
}

// The identifier is "HON", the id, "C", the year and the month in two digits. Only the month is
// padded, and the largest 64-bit id gives 29 characters.
TEST(Calendario, TxidCobranca) {
    EXPECT_EQ(txid_cobranca(37, 2025, 3), "HON37C202503");
    EXPECT_EQ(txid_cobranca(5, 2025, 11), "HON5C202511");
    EXPECT_EQ(txid_cobranca(9'223'372'036'854'775'807, 2100, 12), "HON9223372036854775807C210012");
}

// Builds a moment from its UTC parts, without any shift to the office's time.
system_clock::time_point instante(int ano, unsigned mes, unsigned dia, int h, int m, int s) {
    return sys_days{year{ano} / month{mes} / day{dia}} + hours{h} + minutes{m} + seconds{s};
}

TEST(Calendario, DataDeHojeMudaAsTresHorasUtc) {
    struct Caso {
        system_clock::time_point agora;
        Data esperado;
    };
    // Three hours are taken off before the date is read: 01:00 UTC on 1 March 2024 is still 22:00
    // on 29 February, so the shift also has to cross months, years and leap days.
    const std::vector<Caso> casos = {
        {instante(2026, 1, 1, 2, 59, 59), {2025, 12, 31}},
        {instante(2026, 1, 1, 2, 59, 59) + milliseconds{999}, {2025, 12, 31}},
        {instante(2026, 1, 1, 3, 0, 0), {2026, 1, 1}},
        {instante(2024, 2, 29, 12, 0, 0), {2024, 2, 29}},
        {instante(2024, 3, 1, 1, 0, 0), {2024, 2, 29}},
        {instante(1970, 1, 1, 0, 0, 0), {1969, 12, 31}},
        {instante(1970, 1, 1, 3, 0, 0), {1970, 1, 1}},
        // A clock before 1970 counts as its first second.
        {instante(1969, 7, 20, 20, 17, 0), {1969, 12, 31}},
        {system_clock::time_point{} - nanoseconds{1}, {1969, 12, 31}},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(exibir_data(data_de_hoje(c.agora)), exibir_data(c.esperado));
    }
}

// The overload that takes a clock must read it on each call: one second later the same object
// gives the next day.
TEST(Calendario, DataDeHojeLeORelogio) {
    base::RelogioFalso relogio(instante(2026, 1, 1, 2, 59, 59));
    EXPECT_EQ(data_de_hoje(relogio), (Data{2025, 12, 31}));
    relogio.avancar(seconds{1});
    EXPECT_EQ(data_de_hoje(relogio), (Data{2026, 1, 1}));
}

TEST(TextoDataHora, SegundosInteirosEmUtc) {
    using namespace std::chrono;
    const auto kInstante = system_clock::time_point(seconds(1772719629));
    EXPECT_EQ(texto_data_hora(kInstante), "2026-03-05T14:07:09Z");
    // Milliseconds are cut off, not rounded, so 9.999 seconds is still shown as 09.
    EXPECT_EQ(texto_data_hora(kInstante + milliseconds(999)), "2026-03-05T14:07:09Z");
    EXPECT_EQ(texto_data_hora(system_clock::time_point{}), "1970-01-01T00:00:00Z");
    // Moments before 1970 are shown as the first second of 1970 rather than as an earlier date.
    EXPECT_EQ(texto_data_hora(system_clock::time_point{} - seconds(1)), "1970-01-01T00:00:00Z");
    EXPECT_EQ(texto_data_hora(system_clock::time_point{} - hours(24 * 400)),
              "1970-01-01T00:00:00Z");
    EXPECT_EQ(texto_data_hora(system_clock::time_point(seconds(951782400))),  // 2000-02-29
              "2000-02-29T00:00:00Z");
    EXPECT_EQ(texto_data_hora(system_clock::time_point(seconds(4102444799))),
              "2099-12-31T23:59:59Z");
}

// The office's day begins at 03:00 UTC of the same date; the text sorts as the stored moments.
TEST(Calendario, InicioDoDiaEmUtc) {
    // Every field has a fixed width and goes from year down to milliseconds, so comparing the
    // texts compares the moments. Without ".000" the start of the day would sort after
    // 03:00:00.500 of the same day, because "Z" comes after ".".
    EXPECT_EQ(inicio_do_dia_utc({2026, 7, 31}), "2026-07-31T03:00:00.000Z");
    EXPECT_EQ(inicio_do_dia_utc({2026, 1, 1}), "2026-01-01T03:00:00.000Z");
    EXPECT_EQ(inicio_do_dia_utc({1970, 1, 1}), "1970-01-01T03:00:00.000Z");
    // 21:30 of 07-31 in the office is 00:30 UTC of 08-01: still before August began.
    EXPECT_LT(std::string("2026-08-01T00:30:00.000Z"), inicio_do_dia_utc({2026, 8, 1}));
    // The same moment belongs to 31 July in the office, because that day began at 03:00 UTC on the
    // 31st.
    EXPECT_GE(std::string("2026-08-01T00:30:00.000Z"), inicio_do_dia_utc({2026, 7, 31}));
}

}  // namespace
}  // namespace quorvel::dominio
