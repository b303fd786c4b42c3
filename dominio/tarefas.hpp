// The team task board's rules that need no database: the three enumerations stored in the task
// tables (priority, recurrence, state on the board), the board's error sentences, the checks and
// clean-up of a task as the front end sends it and of a cancellation's reason, the next deadline
// of a recurring task, the carrying over of checklist marks when a task is saved again and who
// may change a task.
//
// Enumerations are stored and sent as their names (the arrays below, in code order). Pure
// functions on values; safe from several threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "dominio/calendario.hpp"

namespace quorvel::dominio {

enum class Prioridade : std::uint8_t { baixa = 0, normal = 1, alta = 2 };
enum class Recorrencia : std::uint8_t { nenhuma = 0, semanal = 1, quinzenal = 2, mensal = 3 };
// The board's columns: a_fazer and fazendo are unfinished, concluida and cancelada closed.
enum class SituacaoTarefa : std::uint8_t { a_fazer = 0, fazendo = 1, concluida = 2, cancelada = 3 };

inline constexpr std::array<std::string_view, 3> kNomesPrioridade = {"baixa", "normal", "alta"};
inline constexpr std::array<std::string_view, 4> kNomesRecorrencia = {"nenhuma", "semanal",
                                                                      "quinzenal", "mensal"};
inline constexpr std::array<std::string_view, 4> kNomesSituacaoTarefa = {"a_fazer", "fazendo",
                                                                         "concluida", "cancelada"};

std::string_view texto_de_prioridade(Prioridade prioridade);
std::string_view texto_de_recorrencia(Recorrencia recorrencia);
std::string_view texto_de_situacao_tarefa(SituacaoTarefa situacao);

// A stored name read back; any other text is refused with "valor desconhecido no banco: " and
// the text.
Resultado<Recorrencia> recorrencia_de_texto(std::string_view texto);
Resultado<SituacaoTarefa> situacao_tarefa_de_texto(std::string_view texto);

bool tarefa_encerrada(SituacaoTarefa situacao);

// The board's refusals, each shown as one fixed sentence (frase_tarefa).
enum class ErroTarefa : std::uint8_t {
    TituloCurto,
    TituloLongo,
    DescricaoLonga,
    PrazoInvalido,
    RecorrenciaSemPrazo,
    PassosDemais,
    PassoLongo,
    ClienteOuResponsavelInvalido,
    MotivoVazio,
    MotivoLongo,
    TarefaEncerrada,
    CanceladaNaoVolta,
    MesmaColuna,
    UseCancelar,
};

std::string_view frase_tarefa(ErroTarefa erro);
// The sentence as a command's failure.
Falha<std::string> falha_tarefa(ErroTarefa erro);

inline constexpr std::string_view kTextoTarefaNaoEncontrada = "Tarefa não encontrada.";
inline constexpr std::string_view kTextoSoTarefasProprias =
    "Você só pode alterar as tarefas que criou ou que estão com você. Peça a um analista ou "
    "coordenador.";
inline constexpr std::string_view kTextoPassoNaoMarcado =
    "Não foi possível marcar: o passo não existe ou a tarefa já foi encerrada.";

inline constexpr std::size_t kLimiteTituloTarefa = 120;
inline constexpr std::size_t kLimiteDescricaoTarefa = 1000;
inline constexpr std::size_t kLimitePassos = 30;
inline constexpr std::size_t kLimiteTextoPasso = 120;
inline constexpr std::size_t kLimiteMotivoCancelamento = 300;

// A task as the front end sends it; every field has its default when left out.
struct TarefaEntrada {
    std::string titulo;
    std::string descricao;
    std::optional<std::int64_t> cliente_id;
    std::optional<std::int64_t> responsavel_id;
    std::optional<std::string> prazo;
    Prioridade prioridade = Prioridade::normal;
    Recorrencia recorrencia = Recorrencia::nenhuma;
    std::vector<std::string> checklist;
};

// A task that passed every field rule, in the form it is stored.
struct TarefaValidada {
    std::string titulo;
    std::optional<std::string> descricao;
    std::optional<std::int64_t> cliente_id;
    std::optional<std::int64_t> responsavel_id;
    std::optional<std::string> prazo;  // "AAAA-MM-DD"
    Prioridade prioridade = Prioridade::normal;
    Recorrencia recorrencia = Recorrencia::nenhuma;
    std::vector<std::string> checklist;  // cleaned, blank steps dropped
    bool operator==(const TarefaValidada&) const = default;
};

// The field rules in their order (title, description, deadline, recurrence, checklist, client
// and responsible ids); the first that fails decides. Whether the ids name a client and an
// active member is the database's question.
Resultado<TarefaValidada> validar_tarefa(const TarefaEntrada& tarefa);

// The reason of a cancellation, cleaned with limpar_texto: refused when empty or above 300
// characters.
Resultado<std::string> validar_motivo(std::string_view motivo);

// The deadline of the next occurrence: 7 or 14 days later, or the same day of the next month
// (its last day when that month is shorter, none outside the years 1900 to 2200); none for a
// task that does not repeat.
std::optional<Data> proximo_prazo(Recorrencia recorrencia, const Data& prazo);

// One stored checklist step.
struct PassoGravado {
    std::string texto;
    bool feito = false;
    std::optional<std::string> feito_por;
    bool operator==(const PassoGravado&) const = default;
};

// The steps of a task saved again: each new text takes the mark (and who set it) of the first
// old step, in order, with byte for byte the same text; a text without one starts unmarked.
std::vector<PassoGravado> passos_com_marcas(std::span<const std::string> novos,
                                            std::span<const PassoGravado> antigos);

// Who may change a task: whoever may change any member's task (`gerencia`), else its creator or
// the member who holds it, logins compared without ASCII letter case.
bool pode_alterar_tarefa(bool gerencia, std::string_view login, std::string_view criado_por,
                         const std::optional<std::string>& login_responsavel);

}  // namespace quorvel::dominio
