// Test fixtures for the task board: task rows and their checklist steps written with plain SQL
// (so the tests don't depend on the board's own statements), one task or many in one
// transaction. A closed task gets the columns its state requires. Failures throw
// std::runtime_error with the database's message. Safe from several threads when each uses its
// own Banco connection (the Banco is shared).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dados/banco.hpp"

namespace quorvel::testes {

struct TarefaTeste {
    std::string titulo = "Tarefa";
    std::optional<std::int64_t> cliente_id{};
    std::optional<std::int64_t> responsavel_id{};
    std::optional<std::string> prazo{};
    std::string prioridade = "normal";
    std::string recorrencia = "nenhuma";
    std::string situacao = "a_fazer";
    std::string criado_por = "ana";
    // For "concluida" (none: "<prazo or 2026-01-01>T12:00:00.000Z"); ignored otherwise.
    std::optional<std::string> concluida_em{};
    std::vector<std::string> passos{};  // unmarked, in order
};

std::int64_t inserir_tarefa(dados::Banco& banco, const TarefaTeste& tarefa);
// Many tasks in one transaction; their ids in order.
std::vector<std::int64_t> inserir_tarefas(dados::Banco& banco,
                                          std::span<const TarefaTeste> tarefas);

}  // namespace quorvel::testes
