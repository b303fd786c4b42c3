// Test fixtures for the fees: contracts and charges written with plain SQL (so the tests don't
// depend on the fee module's own statements), one statement each or many in one transaction.
// Failures throw std::runtime_error with the database's message. Safe from several threads when
// each uses its own Banco connection (the Banco is shared).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dados/banco.hpp"

namespace quorvel::testes {

struct ContratoTeste {
    std::int64_t cliente_id = 0;
    std::int64_t valor_mensal = 100'000;
    std::int64_t dia_vencimento = 10;
    bool vence_mes_seguinte = true;
    std::string inicio = "2025-01";
    std::int64_t multa_ppm = 20'000;
    std::int64_t juros_mes_ppm = 10'000;
    bool ativo = true;
};

struct CobrancaTeste {
    std::int64_t contrato_id = 0;
    std::int64_t cliente_id = 0;
    std::string competencia = "2025-03";
    std::int64_t valor = 100'000;
    std::string vencimento = "2025-04-10";
    std::int64_t multa_ppm = 20'000;
    std::int64_t juros_mes_ppm = 10'000;
    std::string situacao = "aberta";
    std::optional<std::string> pago_em = std::nullopt;  // for "paga", with valor_pago and forma
    std::optional<std::int64_t> valor_pago = std::nullopt;
    std::optional<std::string> forma = std::nullopt;
    std::optional<std::string> observacao = std::nullopt;  // required for "cancelada"
};

std::int64_t inserir_contrato(dados::Banco& banco, const ContratoTeste& contrato);
// Many contracts in one transaction; their ids in order.
std::vector<std::int64_t> inserir_contratos(dados::Banco& banco,
                                            std::span<const ContratoTeste> contratos);

std::int64_t inserir_cobranca(dados::Banco& banco, const CobrancaTeste& cobranca);
// Many charges in one transaction.
void inserir_cobrancas(dados::Banco& banco, std::span<const CobrancaTeste> cobrancas);

}  // namespace quorvel::testes
