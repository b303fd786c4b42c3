// The rules of the office's fees that need no database: the fee error and its sentences, the
// text rule of the fee notes and reasons, the payment forms, the charge as the commands read it
// with what it costs on a given day (fine, interest, total and collection stage), the due date of
// a month's charge, and the check of a contract as the office sends it.
//
// Money is int64 centavos and rates int64 parts per million; products are formed in 128 bits and
// rounded half away from zero. Pure functions on values; safe from several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"
#include "dominio/calendario.hpp"

namespace quorvel::dominio {

// The fee error: one fixed sentence per kind (texto()), which the commands answer unchanged.
struct ErroHonorarios {
    enum class Tipo : std::uint8_t {
        ValorMensalInvalido,
        DiaVencimentoInvalido,
        InicioInvalido,
        EncargosInvalidos,
        TextoLongo,
        ClienteInvalido,
        PercentualInvalido,
        MotivoReajusteVazio,
        DataRecebimentoInvalida,
        ValorRecebidoInvalido,
        MotivoCancelamentoVazio,
    };
    Tipo tipo;

    std::string_view texto() const;
    // Lets Resultado<T> (errors as sentences) take an ErroHonorarios directly.
    operator std::string() const { return std::string(texto()); }
    bool operator==(const ErroHonorarios&) const = default;
};

inline Falha<ErroHonorarios> falha_honorarios(ErroHonorarios::Tipo tipo) {
    return falha_de(ErroHonorarios{tipo});
}

// The most characters (Unicode scalar values) of a fee note or reason.
inline constexpr std::size_t kLimiteTextoHonorarios = 300;

// limpar_texto of the text: none when nothing is left, TextoLongo above 300 characters.
Resultado<std::optional<std::string>, ErroHonorarios> texto_honorarios(std::string_view texto);

// How a charge was paid, stored and sent as its name.
enum class FormaPagamento : std::uint8_t { pix, boleto, transferencia, dinheiro, cartao, outro };
inline constexpr std::array<std::string_view, 6> kNomesFormaPagamento = {
    "pix", "boleto", "transferencia", "dinheiro", "cartao", "outro"};

// The stored states of a charge.
inline constexpr std::string_view kSituacaoAberta = "aberta";
inline constexpr std::string_view kSituacaoPaga = "paga";
inline constexpr std::string_view kSituacaoCancelada = "cancelada";

// `valor` × `ppm` / 1 000 000, rounded half away from zero; none when it doesn't fit in 64 bits.
std::optional<std::int64_t> parte_por_milhao(std::int64_t valor, std::int64_t ppm);

// One charge with its client's name, as read from the database.
struct Cobranca {
    std::int64_t id = 0;
    std::int64_t contrato_id = 0;
    std::int64_t cliente_id = 0;
    std::string cliente;
    std::string competencia;
    std::int64_t valor = 0;
    std::string vencimento;
    std::int64_t multa_ppm = 0;
    std::int64_t juros_mes_ppm = 0;
    std::string situacao;
    std::optional<std::string> pago_em;
    std::optional<std::int64_t> valor_pago;
    std::optional<std::string> forma;
    std::optional<std::string> observacao;
    std::int64_t contatos = 0;
    std::optional<std::string> ultimo_contato_em;
};

struct Encargos {
    std::int64_t dias_atraso = 0;
    std::int64_t multa = 0;
    std::int64_t juros = 0;
    bool operator==(const Encargos&) const = default;
};

// The collection stage of an open charge, by days late (today minus the due date).
enum class EtapaCobranca : std::uint8_t {
    no_prazo,      // due in 4 days or more
    lembrete,      // due within 3 days, or today
    aviso,         // 1 to 5 days late
    cobranca,      // 6 to 15
    insistencia,   // 16 to 30
    inadimplente,  // 31 or more
};
inline constexpr std::array<std::string_view, 6> kNomesEtapaCobranca = {
    "no_prazo", "lembrete", "aviso", "cobranca", "insistencia", "inadimplente"};

EtapaCobranca etapa_por_atraso(std::int64_t dias);

struct CobrancaComEncargos {
    Cobranca cobranca;
    Encargos encargos;
    std::int64_t total_hoje = 0;  // valor + multa + juros
    std::optional<EtapaCobranca> etapa;
};

// What the charge costs on `dia`: only an open charge with a valid due date is computed; any
// other carries zeros, its face value as total and no stage. The fine is charged in full from
// the first day late; the interest is simple, per day, with 30-day months.
CobrancaComEncargos calcular_encargos(Cobranca cobranca, const Data& dia);

// The due date of a contract's charge for `competencia`: in that month or the next, on
// `dia_vencimento` lowered to the month's last day (a day beyond 32 bits counts as 1); none when
// the date is not valid.
std::optional<Data> vencimento_da_cobranca(const Competencia& competencia,
                                           std::int64_t dia_vencimento, bool vence_mes_seguinte);

// A contract as the office sends it; every key may be left out (the defaults below).
struct ContratoEntrada {
    std::int64_t cliente_id = 0;
    std::int64_t valor_mensal = 0;
    std::uint32_t dia_vencimento = 0;
    bool vence_mes_seguinte = false;
    std::string inicio;
    std::int64_t multa_ppm = 0;
    std::int64_t juros_mes_ppm = 0;
    std::optional<std::string> observacao;
};

// A contract's checked values.
struct ContratoValidado {
    std::int64_t cliente_id = 0;
    std::int64_t valor_mensal = 0;
    std::uint32_t dia_vencimento = 0;
    bool vence_mes_seguinte = false;
    Competencia inicio;
    std::int64_t multa_ppm = 0;
    std::int64_t juros_mes_ppm = 0;
    std::optional<std::string> observacao;  // cleaned
};

inline constexpr std::int64_t kValorMensalMaximo = 100'000'000;
inline constexpr std::int32_t kAnoMinimoHonorarios = 2015;

// Checks, in this order, the client, the monthly value, the due day, the first month (2015 to
// 2100), the fine and interest rates and the note; the first failure is the answer.
Resultado<ContratoValidado, ErroHonorarios> validar_contrato(const ContratoEntrada& entrada);

// A payment as the office sends it.
struct BaixaEntrada {
    std::string pago_em;
    std::int64_t valor_pago = 0;
    FormaPagamento forma = FormaPagamento::pix;
    std::optional<std::string> observacao;
};

struct BaixaValidada {
    Data pago_em;
    std::int64_t valor_pago = 0;
    std::optional<std::string> observacao;  // cleaned
};

inline constexpr std::int64_t kValorRecebidoMaximo = 200'000'000;

// Checks, in this order, the payment day (trimmed, exactly "AAAA-MM-DD", 2015 up to `hoje`), the
// amount (1 to 200 000 000 centavos) and the note.
Resultado<BaixaValidada, ErroHonorarios> validar_baixa(const BaixaEntrada& entrada,
                                                       const Data& hoje);

// A value adjustment as the office sends it.
struct ReajusteEntrada {
    std::int64_t percentual_ppm = 0;
    std::string motivo;
};

// The cleaned reason, after the percentage (-500 000 to 1 000 000, not 0) and the reason's own
// checks.
Resultado<std::string, ErroHonorarios> validar_reajuste(const ReajusteEntrada& entrada);

// The monthly value after the adjustment (the change rounded half away from zero), or
// ValorMensalInvalido when it leaves 1 to 100 000 000 centavos.
Resultado<std::int64_t, ErroHonorarios> valor_reajustado(std::int64_t valor,
                                                         std::int64_t percentual_ppm);

}  // namespace quorvel::dominio
