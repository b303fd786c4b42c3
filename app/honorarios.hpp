// The fee commands: contracts (saving, ending and reactivating, listing), the monthly charges
// (generation for a chosen month, the list with today's fine, interest and stage, and the panel,
// which generates the current month's charges first except on a station).
//
// Each handler reads its arguments first, then passes the permission guard (ver_honorarios to
// read, gerenciar_honorarios to change), takes today once from the state's clock and works on the
// database; a changing command appends its audit entry through auditar_honorarios after its
// change was written and after its connection went back to the pool, and answers the append's
// failure text if it fails (the change stays).
//
// Every handler blocks on the database: the registry runs them all as asynchronous tasks. Safe
// from several threads at once (no state of their own).
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "app/registro.hpp"
#include "base/resultado.hpp"

namespace quorvel::app {

struct Estado;

inline constexpr std::string_view texto_contrato_nao_encontrado = "Contrato não encontrado.";
inline constexpr std::string_view texto_inicio_depois_do_mes_que_vem =
    "O início do contrato não pode ir para depois do mês que vem. Para parar de cobrar, encerre "
    "o contrato.";
inline constexpr std::string_view texto_geracao_fora_da_janela =
    "Gere só competências entre 12 meses atrás e o mês que vem.";
inline constexpr std::string_view texto_situacao_invalida = "Situação inválida.";

// The audit step of the fee commands: `auditar` with the state's station name.
Resultado<void> auditar_honorarios(Estado& estado, std::string_view login, std::string_view acao,
                                   const nlohmann::json& detalhe);

// `id` (optional) and `contrato` (ContratoEntrada); the contract's id. Guard gerenciar_honorarios.
RespostaComando honorarios_contrato_salvar(Aplicacao& app, Estado& estado,
                                           const Argumentos& argumentos);

// `id` and `ativo`; null. Guard gerenciar_honorarios.
RespostaComando honorarios_contrato_ativo(Aplicacao& app, Estado& estado,
                                          const Argumentos& argumentos);

// `busca` (optional); {"contratos","sem_contrato","sem_contrato_total"}. Guard ver_honorarios.
RespostaComando honorarios_contratos(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `competencia` (12 months back to next month); {"criadas","ja_existiam"}. Guard
// gerenciar_honorarios.
RespostaComando honorarios_gerar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `filtro` (FiltroCobrancas); at most 2000 charges with today's charges. Guard ver_honorarios.
RespostaComando honorarios_cobrancas(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// No arguments; generates this month's charges (not on a station), then today, the summary and
// whether the PIX data exist. Guard ver_honorarios.
RespostaComando honorarios_painel(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
