// Calendar dates and months of reference (competência): reading them from text, the validity of a
// date, the conversion between a date and a day count, adding months, the text forms, the office's
// "today" and the identifier of a fee charge. Dates travel as "AAAA-MM-DD", competências as
// "AAAA-MM". The office's day is UTC minus three hours, always (no daylight saving), so every
// feature sees the same date at the same instant whatever the computer's time zone.
// Pure functions except data_de_hoje(Relogio), which only reads the clock; all are safe from
// several threads at once.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::base {
class Relogio;
}

namespace quorvel::dominio {

// A calendar date. One made by ler_data or data_valida lies in the years 1900 to 2200; one made
// by dias_para_data is a correct proleptic Gregorian date of any year.
struct Data {
    std::int32_t ano = 1970;
    std::uint32_t mes = 1;
    std::uint32_t dia = 1;
    auto operator<=>(const Data&) const = default;
};

// A month of reference; 2000 to 2100 when read from text.
struct Competencia {
    std::int32_t ano = 2000;
    std::uint32_t mes = 1;
    auto operator<=>(const Competencia&) const = default;
};

inline constexpr std::int32_t kAnoMinimoData = 1900;
inline constexpr std::int32_t kAnoMaximoData = 2200;
inline constexpr std::int32_t kAnoMinimoCompetencia = 2000;
inline constexpr std::int32_t kAnoMaximoCompetencia = 2100;

// The office's offset from UTC, in seconds (UTC-3, no daylight saving).
inline constexpr std::int64_t kDeslocamentoEscritorioSegundos = -10'800;

// Divisible by 400, or by 4 and not by 100.
bool ano_bissexto(std::int32_t ano);

// 28 to 31; 0 for a month outside 1 to 12.
std::uint32_t dias_no_mes(std::int32_t ano, std::uint32_t mes);

// "AAAA-MM-DD": the first 10 bytes are read (the rest is ignored, so a stored moment reads as its
// date); each piece is ASCII digits with an optional leading '+'. None when not a valid date.
std::optional<Data> ler_data(std::string_view texto);

// The date when 1900 <= ano <= 2200, the month is 1 to 12 and the day exists in it.
std::optional<Data> data_valida(std::int32_t ano, std::uint32_t mes, std::uint32_t dia);

// Days since 1970-01-01 (which is 0; 1969-12-31 is -1).
std::int64_t data_para_dias(const Data& data);

// The inverse of data_para_dias. Exact for every day whose year fits 32 bits; a day count beyond
// that range gives the first or last day of the range.
Data dias_para_data(std::int64_t dias);

// "AAAA-MM-DD", the year zero-padded to at least 4 digits.
std::string exibir_data(const Data& data);

// "AAAA-MM" with white space around it ignored and a one-digit month accepted; none unless
// 2000 <= ano <= 2100 and the month is 1 to 12.
std::optional<Competencia> ler_competencia(std::string_view texto);

// "AAAA-MM", zero-padded.
std::string exibir_competencia(const Competencia& competencia);

// The month `meses` months after (or before, when negative) ano-mes; not checked against any
// range.
Competencia somar_meses(std::int32_t ano, std::uint32_t mes, std::int32_t meses);

// The identifier of a fee charge in its PIX code: "HON", the id, "C", the year (4 digits) and the
// month (2 digits), as in HON37C202503.
std::string txid_cobranca(std::int64_t cobranca_id, std::int32_t ano, std::uint32_t mes);

// The office's date at a UTC instant: whole seconds (an instant before 1970 counts as 1970's
// first second) minus three hours, as a day. Changes at 03:00:00 UTC.
Data data_de_hoje(std::chrono::system_clock::time_point agora_utc);

// The office's date now, by the given clock.
Data data_de_hoje(const base::Relogio& relogio);

// "AAAA-MM-DDTHH:MM:SSZ", whole seconds of UTC; an instant before 1970 gives 1970-01-01T00:00:00Z.
std::string texto_data_hora(std::chrono::system_clock::time_point instante);

// The UTC moment at which the office's day `dia` begins (its 03:00 UTC), written as the database
// writes moments, "AAAA-MM-DDTHH:MM:SS.mmmZ". Moments are compared with an office date through
// it: a moment belongs to `dia` or later exactly when its text is not less than this one.
std::string inicio_do_dia_utc(const Data& dia);

}  // namespace quorvel::dominio
