// The service desk's commands: the desk panel, the monthly document requests (generation,
// listing, detail, adding and marking documents), the office's standard document list, the
// deliveries to clients with their confirmation, and the contact log. Each handler reads its
// arguments first, then passes the permission guard, then works on the database; a changing
// command appends its audit entry after its change through the shared audit step and answers
// the audit's failure text if that append fails (the change stays). Recording a contact writes
// no audit entry: the log itself records it.
//
// Every handler blocks on the database: the registry runs them all as asynchronous tasks. Safe
// from several threads at once (no state of their own).
#pragma once

#include <string_view>

#include "app/comandos/manipulador.hpp"

namespace quorvel::app {

inline constexpr std::string_view kTextoPedidosForaDoIntervalo =
    "Gere só pedidos entre 12 meses atrás e o mês atual.";
inline constexpr std::string_view kTextoPedidoNaoEncontrado =
    "Pedido de documentos não encontrado.";
inline constexpr std::string_view kTextoDocumentoJaNoPedido =
    "Este documento já está no pedido (ou o pedido chegou ao limite de itens).";
inline constexpr std::string_view kTextoDocumentoNaoEncontradoNoPedido =
    "Documento não encontrado neste pedido.";
inline constexpr std::string_view kTextoDocumentoNaoEncontradoNaLista =
    "Documento não encontrado na lista.";
inline constexpr std::string_view kTextoEntregaNaoEncontrada =
    "Entrega não encontrada ou já está nessa situação.";
inline constexpr std::string_view kTextoContatoNaoConfere =
    "Cliente, pedido ou entrega não conferem.";

// `competencia` (optional); {"hoje","competencia_padrao","resumo"}, filling an empty standard
// list first except on a station. Guard ver_atendimento.
RespostaComando atendimento_painel(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `competencia` (12 months back to the current month); the number of requests created. Guard
// registrar_atendimento.
RespostaComando solicitacoes_gerar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `competencia`, `soPendentes` and `busca`; at most 1000 requests, written as text. Guard
// ver_atendimento.
RespostaTexto solicitacoes_listar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `id`; {"solicitacao","itens"}. Guard ver_atendimento.
RespostaComando solicitacao_detalhe(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `solicitacaoId` and `nome`; null. Guard registrar_atendimento.
RespostaComando solicitacao_adicionar_item(Aplicacao& app, Estado& estado,
                                           const Argumentos& argumentos);

// `itemId`, `situacao` and `observacao`; null. Guard registrar_atendimento.
RespostaComando solicitacao_marcar_item(Aplicacao& app, Estado& estado,
                                        const Argumentos& argumentos);

// No arguments; every standard document. Guard ver_atendimento.
RespostaComando documentos_padrao_listar(Aplicacao& app, Estado& estado,
                                         const Argumentos& argumentos);

// `nome`; null. Guard configurar_atendimento.
RespostaComando documento_padrao_adicionar(Aplicacao& app, Estado& estado,
                                           const Argumentos& argumentos);

// `id` and `ativo`; null. Guard configurar_atendimento.
RespostaComando documento_padrao_ativo(Aplicacao& app, Estado& estado,
                                       const Argumentos& argumentos);

// `entrega` (EntregaEntrada); the new delivery's id. Guard registrar_atendimento.
RespostaComando entrega_registrar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `filtro` (FiltroEntregas); at most 1000 deliveries, written as text. Guard ver_atendimento.
RespostaTexto entregas_listar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `id` and `confirmada`; null. Guard registrar_atendimento.
RespostaComando entrega_confirmar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `contato` (ContatoEntrada); the new entry's id. Guard registrar_atendimento; not audited.
RespostaComando contato_registrar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `clienteId` (optional); at most 300 entries. Guard ver_atendimento.
RespostaComando contatos_listar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
