/*
 * Inserts tasks and their steps with two statements that are prepared once per call and reused for
 * every row. A single task goes through the batch path as a one-element array, so both entry
 * points share one transaction and one row writer. An error reported by the database wrapper
 * becomes an exception here.
 */
#include "testes/apoio/tarefas_teste.hpp"

#include <stdexcept>
#include <utility>

#include "dados/sqlite.hpp"

namespace quorvel::testes {

namespace {

constexpr std::string_view kInserirTarefa = R"(
INSERT INTO tarefas (titulo, cliente_id, responsavel_id, prazo, prioridade, recorrencia,
                     situacao, criado_por, concluida_em, concluida_por, motivo_cancelamento)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11))";

constexpr std::string_view kInserirPasso =
    "INSERT INTO tarefas_itens (tarefa_id, ordem, texto) VALUES (?1, ?2, ?3)";

std::int64_t gravar(dados::Conexao& con, dados::Comando& tarefas, dados::Comando& passos,
                    const TarefaTeste& t) {
    const bool concluida = t.situacao == "concluida";
    std::optional<std::string> concluida_em;
    if (concluida)
        concluida_em = t.concluida_em.value_or(t.prazo.value_or("2026-01-01") + "T12:00:00.000Z");
    std::optional<std::string> motivo;
    if (t.situacao == "cancelada") motivo = "Cancelada no teste";
    // The statement may still hold the previous task's run, and SQLite refuses new bindings until
    // it is reset.
    tarefas.reiniciar();
    // Values follow the order of ?1 to ?11; a concluded task names its creator as the one who
    // concluded it.
    tarefas
        .com(t.titulo, t.cliente_id, t.responsavel_id, t.prazo, t.prioridade, t.recorrencia,
             t.situacao, t.criado_por, concluida_em,
             concluida ? std::optional<std::string>(t.criado_por) : std::nullopt, motivo)
        .executar();
    // Read before the steps go in, because their inserts can replace the connection's last id.
    const std::int64_t id = con.ultimo_id();
    std::int64_t ordem = 0;
    for (const std::string& texto : t.passos) {
        passos.reiniciar();
        // Numbering restarts at 1 for each task: three steps get 1, 2 and 3.
        passos.com(id, ++ordem, texto).executar();
    }
    return id;
}

}  // namespace

std::int64_t inserir_tarefa(dados::Banco& banco, const TarefaTeste& tarefa) {
    const TarefaTeste uma[] = {tarefa};
    return inserir_tarefas(banco, uma).front();
}

std::vector<std::int64_t> inserir_tarefas(dados::Banco& banco,
                                          std::span<const TarefaTeste> tarefas) {
    auto feito = dados::consultar([&] {
        auto con = banco.conexao();
        dados::Transacao transacao(con);
        std::vector<std::int64_t> ids;
        {
            // The inner block destroys both statements before the transaction is confirmed.
            auto inserir = con.preparar(kInserirTarefa);
            auto passos = con.preparar(kInserirPasso);
            for (const TarefaTeste& t : tarefas)
                ids.push_back(gravar(con, inserir, passos, t));
        }
        transacao.confirmar();
        return ids;
    });
    if (!feito) throw std::runtime_error(feito.erro().depuracao());
    return std::move(feito).valor();
}

}  // namespace quorvel::testes
