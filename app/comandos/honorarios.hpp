// The fee commands: contracts (saving, ending and reactivating, listing), the monthly charges
// (generation for a chosen month, the list with today's fine, interest and stage, and the panel,
// which generates the current month's charges first except on a station).
//
// Each handler reads its arguments first, then passes the permission guard (ver_honorarios to
// read, gerenciar_honorarios to change), takes today once from the state's clock and works on the
// database; a changing command appends its audit entry through the shared audit step after its
// change was written and after its connection went back to the pool, and answers the append's
// failure text if it fails (the change stays).
//
// Every handler blocks on the database: the registry runs them all as asynchronous tasks. Safe
// from several threads at once (no state of their own).
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "app/comandos/manipulador.hpp"
#include "base/resultado.hpp"

namespace quorvel::app {

struct Estado;

inline constexpr std::string_view kTextoContratoNaoEncontrado = "Contrato não encontrado.";
inline constexpr std::string_view kTextoInicioDepoisDoMesQueVem =
    "O início do contrato não pode ir para depois do mês que vem. Para parar de cobrar, encerre "
    "o contrato.";
inline constexpr std::string_view kTextoGeracaoForaDaJanela =
    "Gere só competências entre 12 meses atrás e o mês que vem.";
inline constexpr std::string_view kTextoSituacaoInvalida = "Situação inválida.";

// `id` (optional) and `contrato` (ContratoEntrada); the contract's id. Guard gerenciar_honorarios.
RespostaComando honorarios_contrato_salvar(Aplicacao& app, Estado& estado,
                                           const Argumentos& argumentos);

// `id` and `ativo`; null. Guard gerenciar_honorarios.
RespostaComando honorarios_contrato_ativo(Aplicacao& app, Estado& estado,
                                          const Argumentos& argumentos);

// `busca` (optional); {"contratos","sem_contrato","sem_contrato_total"}, written as text. Guard
// ver_honorarios.
RespostaTexto honorarios_contratos(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `competencia` (12 months back to next month); {"criadas","ja_existiam"}. Guard
// gerenciar_honorarios.
RespostaComando honorarios_gerar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `filtro` (FiltroCobrancas); at most 2000 charges with today's charges, written as text. Guard
// ver_honorarios.
RespostaTexto honorarios_cobrancas(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// No arguments; generates this month's charges (not on a station), then today, the summary and
// whether the PIX data exist. Guard ver_honorarios.
RespostaComando honorarios_painel(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

inline constexpr std::string_view kTextoSoSocioPix =
    "Só o sócio cadastra ou troca a chave PIX do escritório.";
inline constexpr std::string_view kTextoSenhaIncorreta = "Senha incorreta.";
inline constexpr std::string_view kTextoCadastrePix =
    "Cadastre a chave PIX do escritório na aba PIX antes de gerar a cobrança.";
inline constexpr std::string_view kTextoCobrancaNaoEncontrada = "Cobrança não encontrada.";
inline constexpr std::string_view kTextoCobrancaNaoAberta = "Esta cobrança não está em aberto.";
inline constexpr std::string_view kTextoSoAbertaCancela =
    "Só cobrança em aberto pode ser cancelada.";
inline constexpr std::string_view kTextoSoPagaReabre =
    "Só cobrança paga pode ter a baixa desfeita.";
inline constexpr std::string_view kTextoRecebimentoAntesDoMes =
    "A data do recebimento é anterior ao mês desta cobrança. Confira a data.";
inline constexpr std::string_view kTextoRecebidoAMenor =
    "O valor recebido é menor que o da cobrança. Escreva o motivo na observação (desconto, "
    "acordo...).";
inline constexpr std::string_view kTextoContratoMudou =
    "O contrato está encerrado ou foi alterado por outra pessoa. Abra de novo.";

// `config` (ConfigPixEntrada) and `senha`: the partner stores the office's PIX data after typing
// the password again (a wrong one counts towards the lock-out); the stored data. Guard
// gerenciar_honorarios, then the partner's profile.
RespostaComando honorarios_pix_salvar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// No arguments; the stored PIX data or null. Guard ver_honorarios.
RespostaComando honorarios_pix_obter(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `id`: an open charge's PIX code with today's total ({"copia_e_cola","valor"}). Guard
// ver_honorarios.
RespostaComando honorarios_cobranca_pix(Aplicacao& app, Estado& estado,
                                        const Argumentos& argumentos);

// `id` and `baixa` (BaixaEntrada): records the payment of an open charge; null. Guard
// gerenciar_honorarios.
RespostaComando honorarios_cobranca_baixar(Aplicacao& app, Estado& estado,
                                           const Argumentos& argumentos);

// `id` and `motivo`: cancels an open charge; null. Guard gerenciar_honorarios.
RespostaComando honorarios_cobranca_cancelar(Aplicacao& app, Estado& estado,
                                             const Argumentos& argumentos);

// `id`: undoes a charge's payment; null. Guard gerenciar_honorarios.
RespostaComando honorarios_cobranca_reabrir(Aplicacao& app, Estado& estado,
                                            const Argumentos& argumentos);

// `id`: counts one collection contact on an open charge; null. Guard gerenciar_honorarios.
RespostaComando honorarios_cobranca_contato(Aplicacao& app, Estado& estado,
                                            const Argumentos& argumentos);

// `id` and `reajuste` (ReajusteEntrada): adjusts an active contract's value if it still holds
// the value read; the new value. Guard gerenciar_honorarios.
RespostaComando honorarios_contrato_reajustar(Aplicacao& app, Estado& estado,
                                              const Argumentos& argumentos);

// `contratoId`: the contract's adjustments, newest first. Guard ver_honorarios.
RespostaComando honorarios_reajustes(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
