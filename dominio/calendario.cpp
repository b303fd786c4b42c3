/*
 * Converts between calendar dates, day counts from 1970-01-01, months and their texts. The
 * conversions meet in the day count: dias_de computes it, dias_para_data undoes it, and the
 * functions that handle moments split seconds into days and a remainder around them. Text readers
 * check digits and size first and the calendar afterwards, and give none instead of a corrected
 * value. The office's day differs from the UTC day by a fixed offset, added when a moment becomes
 * a day and subtracted when a day becomes a moment.
 */
#include "dominio/calendario.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "base/relogio.hpp"
#include "dominio/texto.hpp"

namespace quorvel::dominio {

namespace {

constexpr std::int64_t kDiasPorEra = 146'097;  // 400 Gregorian years
// Days from 0000-03-01 to 1970-01-01. Counting years from March puts the leap day at the end of
// the year, where it shifts no other month.
constexpr std::int64_t kDiasDe00000301A1970 = 719'468;
constexpr std::int64_t kSegundosPorDia = 86'400;

// Rounds towards minus infinity, for a positive b: -1 by 12 gives (-1 - 11) / 12 = -1, where plain
// division gives 0.
constexpr std::int64_t dividir_para_baixo(std::int64_t a, std::int64_t b) {
    return a >= 0 ? a / b : (a - (b - 1)) / b;
}

constexpr std::int64_t dias_de(std::int64_t ano, std::int64_t mes, std::int64_t dia) {
    const std::int64_t y = (mes == 1 || mes == 2) ? ano - 1 : ano;
    const std::int64_t era = dividir_para_baixo(y, 400);
    const std::int64_t yoe = y - era * 400;
    // Day of the March-based year, from 0. For 1970-01-01, y is 1969, era 4, yoe 369 and doy 1532
    // / 5 = 306; the sum 584388 + 134685 + 92 - 3 + 306 is 719468, so the result is 0.
    const std::int64_t doy = (153 * ((mes + 9) % 12) + 2) / 5 + dia - 1;
    return era * kDiasPorEra + yoe * 365 + yoe / 4 - yoe / 100 + doy - kDiasDe00000301A1970;
}

// The day counts whose year fits the 32 bits of Data::ano.
constexpr std::int64_t kPrimeiroDia = dias_de(std::numeric_limits<std::int32_t>::min(), 1, 1);
constexpr std::int64_t kUltimoDia = dias_de(std::numeric_limits<std::int32_t>::max(), 12, 31);

// One or more ASCII digits after an optional '+', not above `maximo`.
std::optional<std::int64_t> ler_numero(std::string_view t, std::int64_t maximo) {
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    std::int64_t n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
        // Checked after each digit, so n never passes a 32-bit limit before the next
        // multiplication and cannot overflow, however long the text is.
        if (n > maximo) return std::nullopt;
    }
    return n;
}

std::optional<std::int32_t> ler_ano(std::string_view t) {
    const auto n = ler_numero(t, std::numeric_limits<std::int32_t>::max());
    if (!n) return std::nullopt;
    return static_cast<std::int32_t>(*n);
}

std::optional<std::uint32_t> ler_sem_sinal(std::string_view t) {
    const auto n = ler_numero(t, std::numeric_limits<std::uint32_t>::max());
    if (!n) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

}  // namespace

bool ano_bissexto(std::int32_t ano) {
    return ano % 400 == 0 || (ano % 4 == 0 && ano % 100 != 0);
}

std::uint32_t dias_no_mes(std::int32_t ano, std::uint32_t mes) {
    switch (mes) {
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
        case 10:
        case 12:
            return 31;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 2:
            return ano_bissexto(ano) ? 29 : 28;
        default:
            // A month outside 1 to 12 has no days, so no day number from 1 up fits it.
            return 0;
    }
}

std::optional<Data> ler_data(std::string_view texto) {
    if (texto.size() < 10) return std::nullopt;
    if (texto.size() > 10 && (static_cast<unsigned char>(texto[10]) & 0xC0) == 0x80) {
        return std::nullopt;  // byte 10 falls inside a multi-byte character
    }
    std::string_view resto = texto.substr(0, 10);
    std::string_view pedacos[3];
    // The first two pieces must end in a dash. The third runs to the end of the ten bytes or to a
    // further dash. Zero padding is not required, but the text must still have ten bytes.
    for (int i = 0; i < 3; ++i) {
        const auto traco = resto.find('-');
        if (i < 2 && traco == std::string_view::npos) return std::nullopt;
        pedacos[i] = resto.substr(0, traco);
        if (traco != std::string_view::npos) resto.remove_prefix(traco + 1);
    }
    const auto ano = ler_ano(pedacos[0]);
    const auto mes = ler_sem_sinal(pedacos[1]);
    const auto dia = ler_sem_sinal(pedacos[2]);
    if (!ano || !mes || !dia) return std::nullopt;
    return data_valida(*ano, *mes, *dia);
}

std::optional<Data> data_valida(std::int32_t ano, std::uint32_t mes, std::uint32_t dia) {
    if (ano < kAnoMinimoData || ano > kAnoMaximoData) return std::nullopt;
    // The month is tested before dias_no_mes gives the day limit: 2023-02-29 fails because that
    // month has 28 days.
    if (mes < 1 || mes > 12 || dia < 1 || dia > dias_no_mes(ano, mes)) return std::nullopt;
    return Data{ano, mes, dia};
}

std::int64_t data_para_dias(const Data& data) {
    return dias_de(data.ano, data.mes, data.dia);
}

Data dias_para_data(std::int64_t dias) {
    // Clamping keeps the year within Data::ano, so the casts at the end lose nothing.
    dias = std::clamp(dias, kPrimeiroDia, kUltimoDia);
    const std::int64_t z = dias + kDiasDe00000301A1970;
    const std::int64_t era = dividir_para_baixo(z, kDiasPorEra);
    const std::int64_t doe = z - era * kDiasPorEra;
    // Takes out the leap days so that 365 divides evenly into years. The last term matters on the
    // era's final day: for doe 146096, (146096 - 100 + 4 - 1) / 365 is 399, while without it
    // 146000 / 365 would give 400, a year too many.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t dia = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March = 0, so 10 and 11 are January and February, which belong to the
    // next calendar year; the line below adds that year back.
    const std::int64_t mes = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t ano = yoe + era * 400 + (mes <= 2 ? 1 : 0);
    return Data{static_cast<std::int32_t>(ano), static_cast<std::uint32_t>(mes),
                static_cast<std::uint32_t>(dia)};
}

std::string exibir_data(const Data& data) {
    return fmt::format("{:04}-{:02}-{:02}", data.ano, data.mes, data.dia);
}

std::optional<Competencia> ler_competencia(std::string_view texto) {
    const std::string limpo = aparar(texto);
    const auto traco = limpo.find('-');
    if (traco == std::string::npos) return std::nullopt;
    const std::string_view visto(limpo);
    const auto ano = ler_ano(visto.substr(0, traco));
    // All that follows the first dash must be the month, so a full date such as 2024-05-10 is
    // refused, while 2024-5 reads like 2024-05.
    const auto mes = ler_sem_sinal(visto.substr(traco + 1));
    if (!ano || !mes) return std::nullopt;
    if (*ano < kAnoMinimoCompetencia || *ano > kAnoMaximoCompetencia) return std::nullopt;
    if (*mes < 1 || *mes > 12) return std::nullopt;
    return Competencia{*ano, *mes};
}

std::string exibir_competencia(const Competencia& competencia) {
    return fmt::format("{:04}-{:02}", competencia.ano, competencia.mes);
}

Competencia somar_meses(std::int32_t ano, std::uint32_t mes, std::int32_t meses) {
    // Months counted from year 0 in 64 bits. For 2024-01 minus one month, total is 24288 + 0 - 1 =
    // 24287, which gives year 2023 and month 11 + 1 = 12.
    const std::int64_t total = std::int64_t{ano} * 12 + (std::int64_t{mes} - 1) + meses;
    const std::int64_t novo_ano = dividir_para_baixo(total, 12);
    const std::int64_t novo_mes = total - novo_ano * 12 + 1;
    return Competencia{static_cast<std::int32_t>(novo_ano), static_cast<std::uint32_t>(novo_mes)};
}

std::string txid_cobranca(std::int64_t cobranca_id, std::int32_t ano, std::uint32_t mes) {
    // The id is not padded, so the C marks where it ends: id 12 for May 2024 gives HON12C202405.
    return fmt::format("HON{}C{:04}{:02}", cobranca_id, ano, mes);
}

Data data_de_hoje(std::chrono::system_clock::time_point agora_utc) {
    const auto segundos =
        std::chrono::duration_cast<std::chrono::seconds>(agora_utc.time_since_epoch()).count();
    // Moments before 1970 count as 1970-01-01T00:00:00Z. The offset is added afterwards and may
    // take the sum below zero, hence the division that rounds down.
    const std::int64_t desde_1970 = std::max<std::int64_t>(segundos, 0);
    return dias_para_data(
        dividir_para_baixo(desde_1970 + kDeslocamentoEscritorioSegundos, kSegundosPorDia));
}

Data data_de_hoje(const base::Relogio& relogio) {
    return data_de_hoje(relogio.agora_utc());
}

std::string texto_data_hora(std::chrono::system_clock::time_point instante) {
    auto segundos =
        std::chrono::duration_cast<std::chrono::seconds>(instante.time_since_epoch()).count();
    // Whole seconds, rounded down also before 1970 (then clamped to 1970).
    if (instante.time_since_epoch().count() < 0) segundos = 0;
    // segundos is not negative here, so plain division and remainder give the day and a time from
    // 0 to 86399.
    std::int64_t dias = segundos / 86'400;
    std::int64_t resto = segundos % 86'400;
    Data data = dias_para_data(dias);
    char texto[32];
    std::snprintf(texto, sizeof texto, "%04d-%02u-%02uT%02d:%02d:%02dZ", data.ano, data.mes,
                  data.dia, static_cast<int>(resto / 3600), static_cast<int>(resto / 60 % 60),
                  static_cast<int>(resto % 60));
    return texto;
}

std::string inicio_do_dia_utc(const Data& dia) {
    // The UTC moment of the office's midnight: the offset is subtracted here because data_de_hoje
    // adds it.
    const std::int64_t segundos = data_para_dias(dia) * 86'400 - kDeslocamentoEscritorioSegundos;
    const Data data = dias_para_data(segundos / 86'400);
    const std::int64_t resto = segundos % 86'400;
    char texto[40];
    // Unlike texto_data_hora, this form carries milliseconds; within the same second the two do
    // not compare equal as text, since '.' sorts before 'Z'.
    std::snprintf(texto, sizeof texto, "%04d-%02u-%02uT%02d:%02d:%02d.000Z", data.ano, data.mes,
                  data.dia, static_cast<int>(resto / 3600), static_cast<int>(resto / 60 % 60),
                  static_cast<int>(resto % 60));
    return texto;
}

}  // namespace quorvel::dominio
