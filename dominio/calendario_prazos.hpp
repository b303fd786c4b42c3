// The deadline calendar: which days are business days and the due date of one competência under a
// model's due-date rule. It knows the national calendar only: weekends, the nine fixed national
// holidays (1/1, 21/4, 1/5, 7/9, 12/10, 2/11, 15/11, 20/11, 25/12) and the three that move with
// Easter (Carnival Monday and Tuesday, Good Friday). State and municipal holidays are not part of
// it; Corpus Christi is a business day here.
//
// Pure functions on dates; safe from several threads at once.
#pragma once

#include <cstdint>

#include "dominio/calendario.hpp"

namespace quorvel::dominio {

// How a due date is found inside its due month.
enum class TipoRegra : std::uint8_t {
    dia = 0,              // a fixed day (valor), shifted by the Ajuste when not a business day
    dia_util = 1,         // the n-th business day (valor); it may fall in the following month
    ultimo_dia_util = 2,  // the last business day (valor unused, 0)
};

struct Regra {
    TipoRegra tipo = TipoRegra::dia;
    std::uint32_t valor = 0;
    bool operator==(const Regra&) const = default;
};

// What a fixed day that is not a business day becomes.
enum class Ajuste : std::uint8_t {
    antecipa = 0,  // the previous business day
    posterga = 1,  // the next business day
};

// 0 Sunday, 1 Monday, ..., 6 Saturday.
int dia_da_semana(const Data& data);

// Easter Sunday of the year (anonymous Gregorian algorithm).
Data domingo_de_pascoa(std::int32_t ano);

// One of the nine fixed or three movable national holidays.
bool e_feriado_nacional(const Data& data);

// Monday to Friday and no national holiday.
bool e_dia_util(const Data& data);

// The date itself when it is a business day, else the nearest earlier one.
Data dia_util_anterior(const Data& data);

// The date itself when it is a business day, else the nearest later one.
Data proximo_dia_util(const Data& data);

// The due date of competência `competencia` under the rule, `meses_depois` months later. Every
// step crosses month and year ends freely.
Data calcular_vencimento(const Regra& regra, std::uint32_t meses_depois, Ajuste ajuste,
                         const Competencia& competencia);

}  // namespace quorvel::dominio
