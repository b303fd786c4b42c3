/*
 * Checks the business-day calendar behind due dates, from the bottom up: the date of Easter, the
 * holidays that depend on it, the steps to the nearest working day, and finally
 * calcular_vencimento, which combines them. Each table gives dates as text and compares the result
 * as text, so a mismatch prints as a readable date.
 */
#include "dominio/calendario_prazos.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::dominio {
namespace {

// Throws when the text is not a valid date, so a mistyped table entry fails the test instead of
// checking some other day.
Data d(const std::string& texto) {
    return ler_data(texto).value();
}

// The years include 2038, with Easter on 25 April, the latest date possible, and both kinds of
// century year: 2000 is a leap year and 2100 is not.
TEST(CalendarioPrazos, PascoaDeVariosAnos) {
    const struct {
        std::int32_t ano;
        std::string pascoa;
    } casos[] = {
        {2000, "2000-04-23"}, {2008, "2008-03-23"}, {2019, "2019-04-21"}, {2024, "2024-03-31"},
        {2025, "2025-04-20"}, {2026, "2026-04-05"}, {2027, "2027-03-28"}, {2028, "2028-04-16"},
        {2038, "2038-04-25"}, {2100, "2100-03-28"},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(exibir_data(domingo_de_pascoa(caso.ano)), caso.pascoa) << caso.ano;
}

// Carnival Monday and Tuesday fall 48 and 47 days before Easter, and Good Friday 2 days before.
// For 5 April 2026 that gives 16 and 17 February and 3 April.
TEST(CalendarioPrazos, DiasUteisEFeriados) {
    const struct {
        std::string data;
        bool util;
    } casos[] = {
        // 2026: Easter on 5 April.
        {"2026-02-16", false},  // Carnival Monday
        {"2026-02-17", false},  // Carnival Tuesday
        {"2026-02-18", true},   // Ash Wednesday
        {"2026-04-03", false},  // Good Friday
        {"2026-06-04", true},   // Corpus Christi is not a holiday here
        {"2026-04-21", false},
        {"2026-11-02", false},
        {"2026-11-20", false},
        {"2026-08-15", false},  // Saturday
        {"2026-08-16", false},  // Sunday
        {"2026-08-17", true},
        // Other years' movable holidays.
        {"2024-02-12", false},
        {"2024-02-13", false},
        {"2024-03-29", false},
        {"2024-03-28", true},
        {"2025-03-03", false},
        {"2025-03-04", false},
        {"2025-04-18", false},
        {"2025-02-17", true},  // 2026's Carnival Monday date is a working day in 2025
        {"2027-02-08", false},
        {"2027-02-09", false},
        {"2027-03-26", false},
        {"2028-02-28", false},
        {"2028-02-29", false},  // leap day, Carnival Tuesday
        {"2028-04-14", false},
        // The nine fixed holidays on weekdays.
        {"2025-01-01", false},
        {"2025-05-01", false},
        {"2025-10-13", true},
        {"2025-12-25", false},
        {"2026-09-07", false},
        {"2026-10-12", false},
        {"2027-11-15", false},
        {"2025-12-24", true},
        {"2025-12-31", true},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(e_dia_util(d(caso.data)), caso.util) << caso.data;
}

// Sunday is 0 and Saturday is 6. Dates before 1970 have negative day counts, for which the C++
// remainder is negative or zero, so they need cases of their own.
TEST(CalendarioPrazos, DiaDaSemanaAntesEDepoisDe1970) {
    EXPECT_EQ(dia_da_semana(d("1970-01-01")), 4);
    EXPECT_EQ(dia_da_semana(d("1969-12-28")), 0);
    EXPECT_EQ(dia_da_semana(d("1900-01-01")), 1);
    EXPECT_EQ(dia_da_semana(d("2026-08-15")), 6);
}

// Both functions return the date itself when it is a working day, as with Monday 2026-08-17.
// Otherwise they pass weekends and holidays together: from Saturday 2026-10-31 over Sunday and the
// holiday of 2 November to Tuesday the 3rd.
TEST(CalendarioPrazos, PassosAtravessamMesEAno) {
    EXPECT_EQ(exibir_data(dia_util_anterior(d("2027-01-01"))), "2026-12-31");
    EXPECT_EQ(exibir_data(dia_util_anterior(d("2026-02-17"))), "2026-02-13");
    EXPECT_EQ(exibir_data(dia_util_anterior(d("2026-08-17"))), "2026-08-17");
    EXPECT_EQ(exibir_data(proximo_dia_util(d("2022-12-31"))), "2023-01-02");
    EXPECT_EQ(exibir_data(proximo_dia_util(d("2026-10-31"))), "2026-11-03");
    EXPECT_EQ(exibir_data(proximo_dia_util(d("2026-02-28"))), "2026-03-02");
}

TEST(CalendarioPrazos, VencimentosPorRegra) {
    using T = TipoRegra;
    using A = Ajuste;
    // The due month is the competencia plus meses; the rule then picks a day in it, and ajuste
    // moves a day that is not a working day, forward for posterga and back for antecipa. For
    // 2026-07 plus one month, day 15 is Saturday 15 August, and posterga gives Monday the 17th.
    const struct {
        // The number is a day of the month for T::dia and a count of working days for T::dia_util.
        // The rows with T::ultimo_dia_util leave it at 0, and their result is already a working
        // day, so the adjustment does not move it.
        Regra regra;
        // The sum may pass the end of the year: 12 months after 2026-12 is 2027-12.
        std::uint32_t meses;
        Ajuste ajuste;
        Competencia competencia;
        std::string vencimento;
    } casos[] = {
        {{T::dia, 20}, 1, A::posterga, {2026, 1}, "2026-02-20"},             // das
        {{T::dia, 15}, 1, A::posterga, {2026, 7}, "2026-08-17"},             // esocial: Saturday
        {{T::dia, 20}, 1, A::antecipa, {2026, 8}, "2026-09-18"},             // fgts: Sunday
        {{T::ultimo_dia_util, 0}, 1, A::antecipa, {2026, 1}, "2026-02-27"},  // dctfweb
        {{T::dia_util, 10}, 2, A::antecipa, {2026, 1}, "2026-03-13"},        // efd
        {{T::dia, 31}, 5, A::antecipa, {2025, 12}, "2026-05-29"},            // dasn_simei
        {{T::dia, 31}, 3, A::antecipa, {2025, 12}, "2026-03-31"},            // defis
        {{T::ultimo_dia_util, 0}, 0, A::antecipa, {2026, 9}, "2026-09-30"},  // opcao_ibs_cbs
        // Short months: the day becomes the month's last, then the adjustment applies.
        {{T::dia, 30}, 1, A::antecipa, {2028, 1}, "2028-02-25"},
        {{T::dia, 31}, 1, A::antecipa, {2027, 1}, "2027-02-26"},
        {{T::dia, 29}, 1, A::posterga, {2026, 1}, "2026-03-02"},
        {{T::dia, 31}, 1, A::antecipa, {2026, 3}, "2026-04-30"},
        // Adjustments across month and year ends.
        {{T::dia, 31}, 1, A::posterga, {2026, 9}, "2026-11-03"},
        {{T::dia, 1}, 1, A::antecipa, {2026, 12}, "2026-12-31"},
        {{T::dia, 1}, 1, A::antecipa, {2027, 12}, "2027-12-31"},
        {{T::dia, 31}, 0, A::posterga, {2022, 12}, "2023-01-02"},
        {{T::dia, 20}, 12, A::antecipa, {2026, 12}, "2027-12-20"},
        // The n-th business day walks past the month end; 0 is the first one.
        {{T::dia_util, 23}, 1, A::antecipa, {2026, 1}, "2026-03-06"},
        {{T::dia_util, 0}, 1, A::antecipa, {2026, 12}, "2027-01-04"},
        {{T::dia_util, 1}, 1, A::antecipa, {2026, 12}, "2027-01-04"},
        {{T::ultimo_dia_util, 0}, 0, A::posterga, {2028, 12}, "2028-12-29"},
        // A day of 0 is the month's last day.
        {{T::dia, 0}, 0, A::posterga, {2026, 6}, "2026-06-30"},
    };
    // Two rows worth tracing: day 30 of February 2028 becomes the 29th, Carnival Tuesday, and
    // antecipa goes back over Monday and the weekend to the 25th. February 2026 has 18 working
    // days, so the 23rd one is the fifth of March's, 6 March.
    for (const auto& caso : casos)
        EXPECT_EQ(
            exibir_data(calcular_vencimento(caso.regra, caso.meses, caso.ajuste, caso.competencia)),
            caso.vencimento)
            << exibir_competencia(caso.competencia) << " regra " << int(caso.regra.tipo) << " "
            << caso.regra.valor;
}

}  // namespace
}  // namespace quorvel::dominio
