/*
 * Checks the forms for a monthly fee contract, a payment and an adjustment, and works out due
 * dates, late charges and the collection stage. Amounts are whole numbers and rates are parts per
 * million, so 20 000 means 2%. Products are taken in 128 bits and narrowed by para_64, which gives
 * none when the result does not fit. Each validator stops at its first broken rule, and notes and
 * reasons pass through texto_honorarios. The current day arrives as an argument, so the same input
 * gives the same result.
 */
#include "dominio/honorarios.hpp"

#include <limits>
#include <utility>

#include "dominio/regras_texto.hpp"
#include "dominio/texto.hpp"

namespace quorvel::dominio {

namespace {

using Tipo = ErroHonorarios::Tipo;

constexpr std::int64_t kMilhao = 1'000'000;
// Interest is per 30 days: the divisor of valor × juros_mes_ppm × dias.
constexpr std::int64_t kDivisorJuros = 30 * kMilhao;

std::optional<std::int64_t> para_64(__int128 valor) {
    // The range is tested before the cast, which would otherwise silently drop the high bits.
    if (valor < std::numeric_limits<std::int64_t>::min() ||
        valor > std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    return static_cast<std::int64_t>(valor);
}

// valor × juros_mes_ppm × dias / 30 000 000, half added before truncating; none when the
// product or the result leaves its range.
std::optional<std::int64_t> juros_do_atraso(std::int64_t valor, std::int64_t juros_mes_ppm,
                                            std::int64_t dias) {
    __int128 n;
    // Simple interest, counted by the day: 50 000 at 10 000 ppm (1%) for 10 days gives 5 000 000
    // 000; with half the divisor added, 5 015 000 000 / 30 000 000 truncates to 167, the rounding
    // of 166.67.
    if (__builtin_mul_overflow(static_cast<__int128>(valor), static_cast<__int128>(juros_mes_ppm),
                               &n) ||
        __builtin_mul_overflow(n, static_cast<__int128>(dias), &n) ||
        __builtin_add_overflow(n, static_cast<__int128>(kDivisorJuros / 2), &n))
        return std::nullopt;
    return para_64(n / kDivisorJuros);
}

}  // namespace

std::string_view ErroHonorarios::texto() const {
    switch (tipo) {
        case Tipo::ValorMensalInvalido:
            return "Informe o valor mensal (maior que zero e até R$ 1.000.000,00).";
        case Tipo::DiaVencimentoInvalido:
            return "O dia de vencimento vai de 1 a 31.";
        case Tipo::InicioInvalido:
            return "Mês de início inválido (use AAAA-MM).";
        case Tipo::EncargosInvalidos:
            return "Multa de 0% a 20% e juros de 0% a 10% ao mês.";
        case Tipo::TextoLongo:
            return "Texto grande demais (até 300 caracteres).";
        case Tipo::ClienteInvalido:
            return "Cliente inválido.";
        case Tipo::PercentualInvalido:
            return "O reajuste vai de -50% a +100% e não pode ser zero.";
        case Tipo::MotivoReajusteVazio:
            return "Informe o índice ou o motivo do reajuste (ex.: IPCA de 12 meses).";
        case Tipo::DataRecebimentoInvalida:
            return "Data do recebimento inválida ou no futuro.";
        case Tipo::ValorRecebidoInvalido:
            return "Informe o valor recebido.";
        case Tipo::MotivoCancelamentoVazio:
            return "Para cancelar a cobrança, explique o motivo.";
    }
    return "Cliente inválido.";
}

Resultado<std::optional<std::string>, ErroHonorarios> texto_honorarios(std::string_view texto) {
    std::string limpo = limpar_texto(texto);
    // The limit applies to the cleaned text, not to what was typed.
    if (contar_caracteres(limpo) > kLimiteTextoHonorarios)
        return falha_honorarios(Tipo::TextoLongo);
    // Blank text is a success holding none, so a caller that requires text must test for that
    // separately.
    if (limpo.empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(limpo));
}

std::optional<std::int64_t> parte_por_milhao(std::int64_t valor, std::int64_t ppm) {
    const __int128 p = static_cast<__int128>(valor) * ppm;
    // Halves are rounded away from zero on both sides: 150 at 10 000 ppm is 1.5 and gives 2, and
    // at -10 000 ppm gives -2. Adding the half to a negative product would give -1, so the
    // negative case works on the mirrored value.
    if (p >= 0) return para_64((p + kMilhao / 2) / kMilhao);
    return para_64(-((-p + kMilhao / 2) / kMilhao));
}

EtapaCobranca etapa_por_atraso(std::int64_t dias) {
    // Negative days are days still to go. The reminder runs from 3 days before the due date to the
    // due date itself; day 5 is still `aviso`, day 6 is `cobranca`, and day 31 is the first of
    // `inadimplente`.
    if (dias < -3) return EtapaCobranca::no_prazo;
    if (dias <= 0) return EtapaCobranca::lembrete;
    if (dias <= 5) return EtapaCobranca::aviso;
    if (dias <= 15) return EtapaCobranca::cobranca;
    if (dias <= 30) return EtapaCobranca::insistencia;
    return EtapaCobranca::inadimplente;
}

CobrancaComEncargos calcular_encargos(Cobranca cobranca, const Data& dia) {
    CobrancaComEncargos resultado;
    resultado.total_hoje = cobranca.valor;
    const auto vencimento = ler_data(cobranca.vencimento);
    // A charge that is not open, or whose due date cannot be read, keeps the default charges and
    // stage, and its total stays at the plain value.
    if (cobranca.situacao == kSituacaoAberta && vencimento) {
        const std::int64_t d = data_para_dias(dia) - data_para_dias(*vencimento);
        // Nothing is added on the due date itself, where `d` is 0.
        if (d >= 1) {
            Encargos& encargos = resultado.encargos;
            encargos.dias_atraso = d;
            // The fine is charged once in full from the first late day, while interest grows
            // daily. For 50 000 with 20 000 ppm fine and 10 000 ppm interest, 10 days late, the
            // total is 50 000 + 1 000 + 167 = 51 167. A fine or interest that overflows counts as
            // 0.
            encargos.multa = parte_por_milhao(cobranca.valor, cobranca.multa_ppm).value_or(0);
            encargos.juros = juros_do_atraso(cobranca.valor, cobranca.juros_mes_ppm, d).value_or(0);
            // Only rows written outside the program can overflow; the total then saturates.
            if (__builtin_add_overflow(cobranca.valor, encargos.multa, &resultado.total_hoje) ||
                __builtin_add_overflow(resultado.total_hoje, encargos.juros, &resultado.total_hoje))
                resultado.total_hoje = std::numeric_limits<std::int64_t>::max();
        }
        // Set for charges not yet due as well, since the reminder stage begins before the due
        // date.
        resultado.etapa = etapa_por_atraso(d);
    }
    // Moved last, because the value, the rates and the due date are read from `cobranca` above.
    resultado.cobranca = std::move(cobranca);
    return resultado;
}

std::optional<Data> vencimento_da_cobranca(const Competencia& competencia,
                                           std::int64_t dia_vencimento, bool vence_mes_seguinte) {
    const Competencia mes =
        vence_mes_seguinte ? somar_meses(competencia.ano, competencia.mes, 1) : competencia;
    // A negative day, or one too large for 32 bits, falls back to 1 instead of wrapping in the
    // conversion.
    std::uint32_t dia = 1;
    if (dia_vencimento >= 0 && dia_vencimento <= std::numeric_limits<std::uint32_t>::max())
        dia = static_cast<std::uint32_t>(dia_vencimento);
    const std::uint32_t ultimo = dias_no_mes(mes.ano, mes.mes);
    // A contract due on day 31 falls on the last day of a shorter month: 30 in April, 28 or 29 in
    // February.
    if (dia > ultimo) dia = ultimo;
    return data_valida(mes.ano, mes.mes, dia);
}

Resultado<ContratoValidado, ErroHonorarios> validar_contrato(const ContratoEntrada& entrada) {
    if (entrada.cliente_id <= 0) return falha_honorarios(Tipo::ClienteInvalido);
    if (entrada.valor_mensal < 1 || entrada.valor_mensal > kValorMensalMaximo)
        return falha_honorarios(Tipo::ValorMensalInvalido);
    if (entrada.dia_vencimento < 1 || entrada.dia_vencimento > 31)
        return falha_honorarios(Tipo::DiaVencimentoInvalido);
    const auto inicio = ler_competencia(entrada.inicio);
    // `inicio` is tested before its year is read; a readable month before the minimum year gets
    // the same refusal.
    if (!inicio || inicio->ano < kAnoMinimoHonorarios)
        return falha_honorarios(Tipo::InicioInvalido);
    // Both limits are included: 200 000 ppm is the 20% fine and 100 000 ppm the 10% monthly
    // interest named in the sentence.
    if (entrada.multa_ppm < 0 || entrada.multa_ppm > 200'000 || entrada.juros_mes_ppm < 0 ||
        entrada.juros_mes_ppm > 100'000)
        return falha_honorarios(Tipo::EncargosInvalidos);
    std::optional<std::string> observacao;
    if (entrada.observacao) {
        auto limpa = texto_honorarios(*entrada.observacao);
        // The refusal for an overlong note is passed on as it came; a missing or blank note is
        // accepted and kept as none.
        if (!limpa) return limpa.falha();
        observacao = std::move(*limpa);
    }
    return ContratoValidado{entrada.cliente_id,
                            entrada.valor_mensal,
                            entrada.dia_vencimento,
                            entrada.vence_mes_seguinte,
                            *inicio,
                            entrada.multa_ppm,
                            entrada.juros_mes_ppm,
                            std::move(observacao)};
}

Resultado<BaixaValidada, ErroHonorarios> validar_baixa(const BaixaEntrada& entrada,
                                                       const Data& hoje) {
    const std::string dia = aparar(entrada.pago_em);
    // Only text of exactly ten bytes after trimming, the length of "2025-03-09", reaches ler_data.
    const auto pago_em = dia.size() == 10 ? ler_data(dia) : std::nullopt;
    // A payment dated today is accepted; only a later day counts as the future.
    if (!pago_em || pago_em->ano < kAnoMinimoHonorarios || hoje < *pago_em)
        return falha_honorarios(Tipo::DataRecebimentoInvalida);
    // The amount is held to fixed limits and not compared with the charge, which this routine does
    // not receive.
    if (entrada.valor_pago < 1 || entrada.valor_pago > kValorRecebidoMaximo)
        return falha_honorarios(Tipo::ValorRecebidoInvalido);
    std::optional<std::string> observacao;
    if (entrada.observacao) {
        auto limpa = texto_honorarios(*entrada.observacao);
        if (!limpa) return limpa.falha();
        observacao = std::move(*limpa);
    }
    return BaixaValidada{*pago_em, entrada.valor_pago, std::move(observacao)};
}

Resultado<std::string, ErroHonorarios> validar_reajuste(const ReajusteEntrada& entrada) {
    // The limits -500 000 (half) and 1 000 000 (double) are themselves allowed.
    if (entrada.percentual_ppm == 0 || entrada.percentual_ppm < -500'000 ||
        entrada.percentual_ppm > 1'000'000)
        return falha_honorarios(Tipo::PercentualInvalido);
    auto motivo = texto_honorarios(entrada.motivo);
    if (!motivo) return motivo.falha();
    // Blank text is no failure to texto_honorarios, so the required reason is enforced here. This
    // test also makes the double dereference below valid: one for the result, one for the optional
    // in it.
    if (!*motivo) return falha_honorarios(Tipo::MotivoReajusteVazio);
    return std::move(**motivo);
}

Resultado<std::int64_t, ErroHonorarios> valor_reajustado(std::int64_t valor,
                                                         std::int64_t percentual_ppm) {
    const auto mudanca = parte_por_milhao(valor, percentual_ppm);
    std::int64_t novo;
    // `novo` is written by the addition, so the tests on it must come after. 100 000 at 45 000 ppm
    // gives 104 500; 1 at -500 000 ppm rounds to a change of -1, and the resulting 0 is refused.
    if (!mudanca || __builtin_add_overflow(valor, *mudanca, &novo) || novo < 1 ||
        novo > kValorMensalMaximo)
        return falha_honorarios(Tipo::ValorMensalInvalido);
    return novo;
}

}  // namespace quorvel::dominio
