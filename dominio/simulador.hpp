// The tax-reform simulator: what the user enters (Entrada with its rates, Parametros), the checks
// it passes, and the computation of three regimes (Simples puro, Simples híbrido, Lucro
// Presumido) in every year from 2027 to 2033 of the CBS/IBS transition, with the cheapest regime,
// the effective Simples rate, the share of sales to companies from which the hybrid Simples
// pays off in 2033, one paragraph of explanation and the warnings.
//
// Money is int64 centavos and rates int64 parts per million; every "×" is multiplicar_ppm
// (exact 128-bit product, rounded half away from zero). With the bounds validar_valores
// enforces (money up to 10^13 centavos, rates 0 to 10^6) nothing can overflow, so
// calcular_cenarios cannot fail on a validated input. Pure functions: no clock, no database,
// no setting; safe from several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "dominio/classificacoes.hpp"

namespace quorvel::dominio {

enum class Atividade { comercio, industria, servico };
inline constexpr std::array<std::string_view, 3> kNomesAtividade = {"comercio", "industria",
                                                                    "servico"};

enum class RegimeCenario { simples_puro, simples_hibrido, lucro_presumido };
inline constexpr std::array<std::string_view, 3> kNomesRegimeCenario = {
    "simples_puro", "simples_hibrido", "lucro_presumido"};

std::string_view nome_regime_cenario(RegimeCenario regime);

struct Parametros {
    std::int64_t cbs = 113'000;
    std::int64_t ibs = 177'000;
    std::int64_t icms = 180'000;
    std::int64_t iss = 50'000;
    std::int64_t encargos_folha = 278'000;
    std::int64_t cpp_anexo_iv = 220'000;

    bool operator==(const Parametros&) const = default;
};

struct Entrada {
    std::int64_t receita_anual = 0;
    std::int64_t folha_anual = 0;
    std::int64_t compras_creditaveis = 0;
    std::int64_t percentual_b2b = 0;
    std::uint8_t anexo = 0;
    Atividade atividade = Atividade::comercio;
    std::int64_t reducao_cbs = 0;
    std::int64_t reducao_ibs = 0;
    Parametros parametros;

    bool operator==(const Entrada&) const = default;
};

// An input that passed the checks, with where its reductions came from.
struct EntradaValidada {
    Entrada entrada;
    std::optional<std::string> cclasstrib;          // the code whose reductions were applied
    std::optional<std::string> versao_calculadora;  // none: reductions typed by hand
};

struct AnoCenario {
    std::uint16_t ano = 0;
    std::int64_t das = 0;
    std::int64_t cbs = 0;
    std::int64_t ibs = 0;
    std::int64_t icms_iss = 0;
    std::int64_t irpj_csll = 0;
    std::int64_t encargos_folha = 0;
    std::int64_t total = 0;
    std::int64_t credito_comprador = 0;
    std::int64_t custo_liquido = 0;

    bool operator==(const AnoCenario&) const = default;
};

struct Cenario {
    RegimeCenario codigo = RegimeCenario::simples_puro;
    std::string nome;
    std::optional<std::string> indisponivel;
    std::vector<AnoCenario> anos;  // 2027 to 2033; empty when unavailable
};

struct ResultadoCenarios {
    std::vector<Cenario> cenarios;  // simples_puro, simples_hibrido, lucro_presumido
    RegimeCenario indicado_2027 = RegimeCenario::lucro_presumido;
    RegimeCenario indicado_2033 = RegimeCenario::lucro_presumido;
    std::optional<std::int64_t> aliquota_efetiva_simples;
    std::optional<std::uint32_t> virada_b2b_2033;
    std::string explicacao;
    std::vector<std::string> avisos;
};

inline constexpr std::string_view kTextoCclasstribInvalido = "cClassTrib deve ter 6 números.";
inline constexpr std::string_view kTextoClassificacaoNaoEncontrada =
    "Classificação tributária não encontrada na calculadora da Receita.";

// Rounding half away from zero of a × b / 1 000 000.
std::int64_t multiplicar_ppm(std::int64_t a, std::int64_t b);

// Puts the reductions of the first row with the code in place of the typed ones, recording the
// code and the list's version; "Classificação tributária não encontrada..." when none has it.
Resultado<EntradaValidada> aplicar_classificacao(Entrada entrada, const std::string& codigo,
                                                 const ListaClassificacoes& lista);

// The checks of the values, in order (revenue, payroll and purchases, size, anexo, rates); the
// first that fails gives its sentence.
Resultado<void> validar_valores(const Entrada& entrada);

ResultadoCenarios calcular_cenarios(const Entrada& entrada);

}  // namespace quorvel::dominio
