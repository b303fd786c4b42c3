// The statements on the fee tables: the office's PIX data (honorarios_config), the fee contracts
// (honorarios_contratos), the monthly charges (honorarios_cobrancas) with their generation, list
// and the panel's summary, and the history of value adjustments (honorarios_reajustes).
//
// Contract: every function returns its value or an ErroDados (Consulta for a failed statement;
// Invalido for the one-contract-per-client rule). Single statements run on their own; generation
// writes in one ordinary transaction, so a failure leaves none of its rows. Generation is safe to
// run for the same month from several threads or processes at once: the unique key (contract,
// month) with ON CONFLICT DO NOTHING skips a row another run inserted, counted as already
// existing. Statements over open or paid charges write `situacao = 'aberta'` / `'paga'` as
// literals, so the partial indexes honorarios_abertas and honorarios_pagas serve them.
//
// Every function may be called from several threads at once; each blocks on the database and
// holds one pooled connection at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/resultado.hpp"
#include "dados/banco.hpp"
#include "dados/erro.hpp"
#include "dados/geracao.hpp"
#include "dominio/calendario.hpp"
#include "dominio/honorarios.hpp"

namespace quorvel::dados {

// ---- PIX data ----

struct ConfigPix {
    std::string chave_pix;
    std::string recebedor;
    std::string cidade;
    bool operator==(const ConfigPix&) const = default;
};

// The row of honorarios_config; none before the office saves its PIX data.
Resultado<std::optional<ConfigPix>, ErroDados> ler_config_pix(Banco& banco);

// ---- Contracts ----

struct Contrato {
    std::int64_t id = 0;
    std::int64_t cliente_id = 0;
    std::string cliente;  // the client's razao_social
    std::int64_t valor_mensal = 0;
    std::int64_t dia_vencimento = 0;
    bool vence_mes_seguinte = false;
    std::string inicio;
    std::int64_t multa_ppm = 0;
    std::int64_t juros_mes_ppm = 0;
    std::optional<std::string> observacao;
    bool ativo = true;
    std::optional<std::string> ultimo_reajuste_em;  // the latest adjustment's feito_em
};

inline constexpr std::string_view kTextoClienteJaTemContrato =
    "este cliente já tem contrato de honorários";

// The most rows each contract list returns.
inline constexpr std::int64_t kLimiteContratos = 1000;

Resultado<std::optional<Contrato>, ErroDados> ler_contrato(Banco& banco, std::int64_t id);

// A new active contract; its id. Invalido kTextoClienteJaTemContrato when the client has one.
Resultado<std::int64_t, ErroDados> inserir_contrato(Banco& banco,
                                                    const dominio::ContratoValidado& contrato,
                                                    std::string_view login);

// Rewrites the terms (due day and month, first month, rates, note) of contract `id` if it
// belongs to the contract's client; the rows changed.
Resultado<std::int64_t, ErroDados> alterar_contrato(Banco& banco, std::int64_t id,
                                                    const dominio::ContratoValidado& contrato);

// The rows changed (the current state is not looked at).
Resultado<std::int64_t, ErroDados> definir_contrato_ativo(Banco& banco, std::int64_t id,
                                                          bool ativo);

// At most 1000 contracts whose client's razao_social or nome_fantasia contains `busca` (ASCII
// letters without regard to case; every contract when empty), active first, then by client name.
Resultado<std::vector<Contrato>, ErroDados> listar_contratos(Banco& banco, std::string_view busca);

struct ClientesSemContrato {
    std::vector<std::pair<std::int64_t, std::string>> clientes;  // at most 1000 (id, razao_social)
    std::int64_t total = 0;
};

// Active clients without any contract (an ended one counts), by name.
Resultado<ClientesSemContrato, ErroDados> listar_clientes_sem_contrato(Banco& banco);

// ---- Charges ----

Resultado<std::optional<dominio::Cobranca>, ErroDados> buscar_cobranca(Banco& banco,
                                                                       std::int64_t id);

// Creates the month's charge of every active contract of an active client that has started,
// in one transaction, 500 rows per statement.
Resultado<ResultadoGeracao, ErroDados> gerar_cobrancas(Banco& banco,
                                                       const dominio::Competencia& competencia);

// The state condition of the charge list.
enum class SituacaoFiltro : std::uint8_t { aberta, vencida, paga, cancelada };
inline constexpr std::array<std::string_view, 4> kNomesSituacaoFiltro = {"aberta", "vencida",
                                                                         "paga", "cancelada"};

struct FiltroCobrancas {
    std::optional<std::string> competencia = std::nullopt;  // compared exactly as given
    std::optional<std::int64_t> cliente_id = std::nullopt;
    std::optional<SituacaoFiltro> situacao = std::nullopt;
};

inline constexpr std::int64_t kLimiteCobrancas = 2000;

// At most 2000 charges matching the filter: open ones first, then by due date and client name
// (byte order). `hoje` decides which open charges are overdue.
Resultado<std::vector<dominio::Cobranca>, ErroDados> listar_cobrancas(Banco& banco,
                                                                      const FiltroCobrancas& filtro,
                                                                      const dominio::Data& hoje);
// The same charges handed to `cada` one by one as they are read, for a caller that writes them
// out without keeping the list. `cada` runs while the connection is held.
Resultado<void, ErroDados> percorrer_cobrancas(
    Banco& banco, const FiltroCobrancas& filtro, const dominio::Data& hoje,
    const std::function<void(dominio::Cobranca&&)>& cada);

struct ResumoHonorarios {
    std::int64_t contratos_ativos = 0;
    std::int64_t mensalidade_total = 0;
    std::int64_t a_receber = 0;
    std::int64_t vencido = 0;
    std::int64_t cobrancas_vencidas = 0;
    std::int64_t recebido_no_mes = 0;
    std::int64_t inadimplentes = 0;
    bool operator==(const ResumoHonorarios&) const = default;
};

// The panel's one statement; its parameters are today ("AAAA-MM-DD"), today's month
// ("AAAA-MM") and the day 30 days before today.
extern const std::string_view sql_resumo_honorarios;

Resultado<ResumoHonorarios, ErroDados> resumo_honorarios(Banco& banco, const dominio::Data& hoje);

// Writes the office's PIX data (row 1, created or replaced; alterado_em from the database clock).
Resultado<void, ErroDados> gravar_config_pix(Banco& banco, const ConfigPix& config,
                                             std::string_view login);

// ---- Changing a charge (one conditional statement each; the rows changed) ----

// Pays a charge still `aberta`.
Resultado<std::int64_t, ErroDados> registrar_pagamento(Banco& banco, std::int64_t id,
                                                       const dominio::Data& pago_em,
                                                       std::int64_t valor_pago,
                                                       dominio::FormaPagamento forma,
                                                       const std::optional<std::string>& observacao,
                                                       std::string_view login);

// Cancels a charge still `aberta`, with the reason in observacao.
Resultado<std::int64_t, ErroDados> cancelar_cobranca(Banco& banco, std::int64_t id,
                                                     std::string_view motivo);

// Puts a `paga` charge back to `aberta`, clearing the payment and its note.
Resultado<std::int64_t, ErroDados> reabrir_cobranca(Banco& banco, std::int64_t id);

// Counts one collection contact on a charge still `aberta`, made on `hoje`.
Resultado<std::int64_t, ErroDados> contar_contato(Banco& banco, std::int64_t id,
                                                  const dominio::Data& hoje);

// ---- Value adjustments ----

struct Reajuste {
    std::int64_t valor_antes = 0;
    std::int64_t valor_depois = 0;
    std::int64_t percentual_ppm = 0;
    std::string motivo;
    std::string feito_por;
    std::string feito_em;
};

// In one transaction: the contract's new value, only if it is active and still holds
// `valor_antes`, and its history row. False (nothing written) when the contract no longer
// matches.
Resultado<bool, ErroDados> gravar_reajuste(Banco& banco, std::int64_t contrato_id,
                                           std::int64_t valor_antes, std::int64_t valor_depois,
                                           std::int64_t percentual_ppm, std::string_view motivo,
                                           std::string_view login);

// A contract's adjustments, newest first (every row).
Resultado<std::vector<Reajuste>, ErroDados> listar_reajustes(Banco& banco,
                                                             std::int64_t contrato_id);

}  // namespace quorvel::dados
