/*
 * Works on day counts: a date becomes its number of days since 1970, is shifted or compared as an
 * integer and turned back, so month and year ends need no special case. calcular_vencimento finds
 * the due month, then a day in it, stepping day by day with e_dia_util as the test. That test
 * joins the weekday with the holidays, fixed ones matched by month and day, movable ones by their
 * distance from Easter. Nothing is cached, so Easter is worked out again for each weekday tested
 * that is not a fixed holiday.
 */
#include "dominio/calendario_prazos.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace quorvel::dominio {

namespace {

// Pairs are {month, day}, so {4, 21} is 21 April. No year is stored: the table applies to every
// year alike.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 9> kFeriadosFixos = {{
    {1, 1},
    {4, 21},
    {5, 1},
    {9, 7},
    {10, 12},
    {11, 2},
    {11, 15},
    {11, 20},
    {12, 25},
}};

Data um_dia(const Data& data, std::int64_t passo) {
    return dias_para_data(data_para_dias(data) + passo);
}

}  // namespace

int dia_da_semana(const Data& data) {
    // Day 0, 1970-01-01, was a Thursday, so adding 4 makes Sunday 0. The remainder keeps the sign
    // of a negative count: 1969-12-27 is day -5, gives -1, and the next line lifts it to 6,
    // Saturday.
    const std::int64_t resto = (data_para_dias(data) + 4) % 7;
    return static_cast<int>(resto < 0 ? resto + 7 : resto);
}

// For 2025: a=11, h=23, l=6 and m=0, so the sum is 143; 143 / 31 gives month 4 and 143 % 31 + 1
// gives day 20, that is 20 April.
Data domingo_de_pascoa(std::int32_t ano) {
    const std::int64_t y = ano;
    const std::int64_t a = y % 19;
    const std::int64_t b = y / 100;
    const std::int64_t c = y % 100;
    const std::int64_t d = b / 4;
    const std::int64_t e = b % 4;
    const std::int64_t f = (b + 8) / 25;
    const std::int64_t g = (b - f + 1) / 3;
    const std::int64_t h = (19 * a + b - d - g + 15) % 30;
    const std::int64_t i = c / 4;
    const std::int64_t k = c % 4;
    const std::int64_t l = (32 + 2 * e + 2 * i - h - k) % 7;
    const std::int64_t m = (a + 11 * h + 22 * l) / 451;
    const std::int64_t mes = (h + l - 7 * m + 114) / 31;
    const std::int64_t dia = (h + l - 7 * m + 114) % 31 + 1;
    return Data{ano, static_cast<std::uint32_t>(mes), static_cast<std::uint32_t>(dia)};
}

bool e_feriado_nacional(const Data& data) {
    for (const auto& [mes, dia] : kFeriadosFixos)
        if (data.mes == mes && data.dia == dia) return true;
    const std::int64_t pascoa = data_para_dias(domingo_de_pascoa(data.ano));
    const std::int64_t dias = data_para_dias(data);
    // In 2025, with Easter on 20 April, these are 3 March, 4 March and 18 April.
    return dias == pascoa - 48 || dias == pascoa - 47 || dias == pascoa - 2;
}

bool e_dia_util(const Data& data) {
    const int semana = dia_da_semana(data);
    if (semana < 1 || semana > 5) return false;
    return !e_feriado_nacional(data);
}

Data dia_util_anterior(const Data& data) {
    Data atual = data;
    while (!e_dia_util(atual))
        atual = um_dia(atual, -1);
    return atual;
}

Data proximo_dia_util(const Data& data) {
    Data atual = data;
    while (!e_dia_util(atual))
        atual = um_dia(atual, 1);
    return atual;
}

Data calcular_vencimento(const Regra& regra, std::uint32_t meses_depois, Ajuste ajuste,
                         const Competencia& competencia) {
    // Capped before the cast, since a value above the signed maximum would turn negative and move
    // the due month backwards.
    const auto meses = static_cast<std::int32_t>(
        std::min<std::uint32_t>(meses_depois, std::numeric_limits<std::int32_t>::max()));
    const Competencia mes_devido = somar_meses(competencia.ano, competencia.mes, meses);
    const std::uint32_t ultimo = dias_no_mes(mes_devido.ano, mes_devido.mes);
    const Data fim_do_mes{mes_devido.ano, mes_devido.mes, ultimo};

    switch (regra.tipo) {
        case TipoRegra::ultimo_dia_util:
            return dia_util_anterior(fim_do_mes);
        case TipoRegra::dia_util: {
            Data atual{mes_devido.ano, mes_devido.mes, 1};
            std::uint32_t contados = 0;
            // The count is already 1 at its first comparison, so a valor of 0 is raised to 1 to be
            // matched at once.
            const std::uint32_t alvo = std::max<std::uint32_t>(regra.valor, 1);
            while (true) {
                // The short circuit makes the counter advance on business days only. With valor 5
                // in March 2025, the 1st and 2nd are a weekend and the 3rd and 4th Carnival, so
                // the fifth is the 11th.
                if (e_dia_util(atual) && ++contados == alvo) return atual;
                atual = um_dia(atual, 1);
            }
        }
        case TipoRegra::dia:
            break;
    }

    // A day past the month's end becomes its last day: 31 in April gives 30. If data_valida
    // refuses the date, as for a valor of 0, the last day of the month set below stays.
    const std::uint32_t dia = std::min(regra.valor, ultimo);
    Data data = fim_do_mes;
    if (auto valida = data_valida(mes_devido.ano, mes_devido.mes, dia)) data = *valida;
    // The shift may leave the due month: 31 May 2025 is a Saturday, so posterga gives 2 June and
    // antecipa 30 May.
    return ajuste == Ajuste::posterga ? proximo_dia_util(data) : dia_util_anterior(data);
}

}  // namespace quorvel::dominio
