// The task board's commands: saving a task with its checklist, cancelling it with a reason,
// moving it across the board (a concluded recurring task creating its next occurrence), marking
// a checklist step, the board's list, one task's detail and each member's open workload. Each
// handler reads its arguments first, then passes the permission guard, then the board's rules,
// then works on the database; a writing command appends its audit entry after the commit and
// answers the audit's failure text if that append fails (the change stays).
//
// Every handler blocks on the database: the registry runs them all as asynchronous tasks. Safe
// from several threads at once (no state of their own).
#pragma once

#include <cstdint>

#include "app/comandos/manipulador.hpp"
#include "app/servicos/autorizar.hpp"
#include "base/resultado.hpp"
#include "dados/banco.hpp"
#include "dominio/tarefas.hpp"

namespace quorvel::app {

struct Estado;

// The edit right: the task's current state when the signed-in member (the session copy the
// guard returned) may change it: with `gerenciar_tarefas` any task, else the ones the member
// created or holds. "Tarefa não encontrada.", the member's refusal or the data error otherwise.
Resultado<dominio::SituacaoTarefa> exigir_dono_da_tarefa(dados::Banco& banco,
                                                         const UsuarioSessao& usuario,
                                                         std::int64_t id);

// `id` (optional) and `tarefa` (TarefaEntrada, also as an array); the task's id.
RespostaComando tarefa_salvar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `id` and `motivo`; null.
RespostaComando tarefa_cancelar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `id` and `para`; {"proxima_id"}.
RespostaComando tarefa_mover(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `id`, `ordem` and `feito`; null.
RespostaComando tarefa_marcar_item(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `filtro` (FiltroTarefas) and `minhas`; at most 500 rows, written as text. Guard ver_tarefas.
RespostaTexto tarefas_listar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// `id`; {"tarefa","itens","pode_alterar"}. Guard ver_tarefas.
RespostaComando tarefa_detalhe(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// No arguments; one line per member with open tasks. Guard ver_tarefas.
RespostaComando tarefas_carga(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
