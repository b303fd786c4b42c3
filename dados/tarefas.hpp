// The statements on the task board's tables (tarefas, tarefas_itens): who may change a task,
// saving a task with its checklist, cancelling, moving across the board with the next occurrence
// of a recurring task, marking a checklist step, the board's list, one task's detail and each
// member's open workload.
//
// Contract: every function returns its value or an ErroDados (Consulta for a failed statement,
// refused rule or commit; Invalido "valor desconhecido no banco: ..." for a stored enumeration
// text outside its names). A change of several statements runs in one transaction and leaves
// nothing behind when it fails; a change of one statement is conditional on the task being
// unfinished and says whether it changed exactly one row. Moments are written by the database's
// clock, UTC with milliseconds. Reads run each statement on its own.
//
// Every function may be called from several threads at once; each blocks on the database and
// holds at most one pooled connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "dados/banco.hpp"
#include "dados/erro.hpp"
#include "dominio/calendario.hpp"
#include "dominio/tarefas.hpp"

namespace quorvel::dados {

// What the edit right reads of a task.
struct DonoTarefa {
    dominio::SituacaoTarefa situacao = dominio::SituacaoTarefa::a_fazer;
    std::string criado_por;
    std::optional<std::string> login_responsavel;  // none without a responsible
};

// None when no task has that id.
Resultado<std::optional<DonoTarefa>, ErroDados> ler_dono_tarefa(Banco& banco, std::int64_t id);

// True when the client (if any) exists and the responsible (if any) is an active member.
Resultado<bool, ErroDados> referencias_validas(Banco& banco, std::optional<std::int64_t> cliente_id,
                                               std::optional<std::int64_t> responsavel_id);

// Saves a checked task in one transaction: a new row created by `login` when `id` is none, else
// the fields of row `id` while it is unfinished, its steps rewritten keeping the marks of
// unchanged texts. The task's id; none when the existing task was closed (or missing) at the
// update, and then nothing is written.
Resultado<std::optional<std::int64_t>, ErroDados> salvar_tarefa(
    Banco& banco, std::optional<std::int64_t> id, const dominio::TarefaValidada& tarefa,
    std::string_view login);

// Cancels an unfinished task with its cleaned reason; false when no row changed.
Resultado<bool, ErroDados> cancelar_tarefa(Banco& banco, std::int64_t id, std::string_view motivo);

struct Movimento {
    bool mudou = false;  // false: the task was cancelled (or gone); nothing kept
    std::optional<std::int64_t> proxima_id;  // the next occurrence created by a conclusion
};

// Moves a task that is not cancelled to `para` (never cancelada), in one transaction; concluding
// a recurring task with a valid deadline also creates its next occurrence with the checklist
// unmarked, unless an earlier conclusion already did.
Resultado<Movimento, ErroDados> mover_tarefa(Banco& banco, std::int64_t id,
                                             dominio::SituacaoTarefa para, std::string_view login);

// Marks (with `login`) or unmarks one step while the task is unfinished; false when no row
// changed (no such step, or the task is closed).
Resultado<bool, ErroDados> marcar_passo(Banco& banco, std::int64_t tarefa_id, std::int64_t ordem,
                                        bool feito, std::string_view login);

// One task as the board shows it; enumerations as stored.
struct LinhaTarefa {
    std::int64_t id = 0;
    std::string titulo;
    std::optional<std::string> descricao;
    std::optional<std::int64_t> cliente_id;
    std::optional<std::string> cliente;
    std::optional<std::int64_t> responsavel_id;
    std::optional<std::string> responsavel;
    std::optional<std::string> prazo;
    std::string prioridade;
    std::string recorrencia;
    std::string situacao;
    std::string criado_por;
    std::string criado_em;
    std::optional<std::string> concluida_em;
    std::optional<std::string> motivo_cancelamento;
    std::int64_t itens_total = 0;
    std::int64_t itens_feitos = 0;
    bool atrasada = false;
};

// The board's filter, the responsible already resolved (the member's own id for "minhas").
struct FiltroQuadro {
    std::optional<std::int64_t> responsavel_id;
    std::optional<std::int64_t> cliente_id;
    std::string busca;  // as typed; trimmed and cut here
    bool encerradas = false;
};

// The most rows the board list returns.
inline constexpr std::int64_t kLimiteQuadro = 500;

// The open tasks, those concluded in the 30 days up to `hoje` and, with `encerradas`, every
// closed one, filtered; tasks with a deadline first, by deadline, priority (alta, normal, other)
// and id; at most 500.
Resultado<std::vector<LinhaTarefa>, ErroDados> listar_quadro(Banco& banco,
                                                             const FiltroQuadro& filtro,
                                                             const dominio::Data& hoje);

Resultado<std::optional<LinhaTarefa>, ErroDados> buscar_tarefa(Banco& banco, std::int64_t id,
                                                               const dominio::Data& hoje);

struct PassoTarefa {
    std::int64_t ordem = 0;
    std::string texto;
    bool feito = false;
};

// A task's steps by ordem.
Resultado<std::vector<PassoTarefa>, ErroDados> listar_passos(Banco& banco, std::int64_t tarefa_id);

// One member's open work (responsavel_id none: the tasks without a responsible).
struct CargaResponsavel {
    std::optional<std::int64_t> responsavel_id;
    std::string nome;
    std::int64_t a_fazer = 0;
    std::int64_t fazendo = 0;
    std::int64_t atrasadas = 0;
    std::int64_t nesta_semana = 0;  // due from today to today + 7
};

// One line per member holding open tasks (plus "Sem responsável"), most open tasks first, ties
// by name in byte order.
Resultado<std::vector<CargaResponsavel>, ErroDados> carga_tarefas(Banco& banco,
                                                                  const dominio::Data& hoje);

}  // namespace quorvel::dados
