// The obligation commands: the models (listing, saving, switching on and off), generation (on
// opening a screen and for a chosen competência), the per-client exceptions, the completion of
// one obligation, the agenda and the summary. Each handler reads its arguments first, then passes
// the permission guard, then works on the database; a writing command appends its audit entry
// after its change, through the shared audit step, and answers the audit's failure text if that
// append fails (the change stays).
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

inline constexpr std::string_view kTextoModeloNaoEncontrado = "Modelo não encontrado.";
inline constexpr std::string_view kTextoObrigacaoNaoEncontrada = "Obrigação não encontrada.";
inline constexpr std::string_view kTextoCompetenciaForaDoIntervalo =
    "Gere só competências entre 2 anos atrás e 1 ano à frente.";

// No arguments; every model (built-in catalogue completed first). Guard ver_obrigacoes.
RespostaComando modelos_listar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `id` (optional) and `modelo` (ModeloEntrada); the model's id. Guard gerenciar_modelos.
RespostaComando modelo_salvar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `id` and `ativo`; null. Guard gerenciar_modelos.
RespostaComando modelo_definir_ativo(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// No arguments; generates the previous and the current competência ({"criadas","ja_existiam"});
// two zeros on a station. Guard ver_obrigacoes.
RespostaComando obrigacoes_atualizar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `competencia` ("AAAA-MM", 24 months back to 12 ahead); the counts. Guard gerar_obrigacoes.
RespostaComando obrigacoes_gerar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `clienteId`; the client's exceptions. Guard ver_obrigacoes.
RespostaComando obrigacoes_excecoes(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `clienteId` and `modeloId`; null. Guard gerar_obrigacoes.
RespostaComando obrigacoes_remover_excecao(Aplicacao& app, Estado& estado,
                                           const Argumentos& argumentos);

// `id` and `baixa` (Baixa); null. Guard gerar_obrigacoes to dispense, else baixar_obrigacoes.
RespostaComando obrigacao_baixar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `filtro` (FiltroAgenda) and `minhas`; at most 1000 rows, written as text. Guard ver_obrigacoes.
RespostaTexto obrigacoes_listar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// No arguments; today and six counters. Guard ver_obrigacoes.
RespostaComando obrigacoes_resumo(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
