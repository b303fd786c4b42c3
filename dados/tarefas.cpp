/*
 * Runs the task board's SQL on SQLite. Each function borrows a connection inside the callable
 * given to consultar, prepares one of the statement constants, binds its parameters by number and
 * reads columns by position. The rules on a task's state sit in the WHERE clauses of the updates,
 * so the code learns from con.mudancas(), read right after the update, whether the rule held.
 * salvar_tarefa and mover_tarefa need several statements and wrap them in a Transacao that is
 * confirmed last; an earlier return or throw keeps nothing. The list and the detail share one
 * SELECT head and ler_linha.
 */
#include "dados/tarefas.hpp"

#include <utility>

#include "dados/sqlite.hpp"
#include "dominio/busca.hpp"

namespace quorvel::dados {

namespace {

using dominio::SituacaoTarefa;

// The LEFT JOIN keeps a task that has no responsible; its login column is then NULL, which
// ler_dono_tarefa reads as none.
constexpr std::string_view kLerDonoTarefa = R"(
SELECT t.situacao, t.criado_por, u.login
FROM tarefas t LEFT JOIN usuarios u ON u.id = t.responsavel_id
WHERE t.id = ?1)";

// Yields exactly one row holding 0 or 1. A NULL parameter passes its half of the test, while a
// deactivated user fails like a missing one.
constexpr std::string_view kReferenciasValidas = R"(
SELECT (?1 IS NULL OR EXISTS (SELECT 1 FROM clientes WHERE id = ?1))
   AND (?2 IS NULL OR EXISTS (SELECT 1 FROM usuarios WHERE id = ?2 AND ativo = 1)))";

// The state is not among the columns, so a new task starts with the table's default. RETURNING
// hands back the id in the same statement.
constexpr std::string_view kInserirTarefa = R"(
INSERT INTO tarefas (titulo, descricao, cliente_id, responsavel_id, prazo, prioridade,
                     recorrencia, criado_por)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) RETURNING id)";

// A closed or missing task matches no row, which salvar_tarefa detects by the change count.
// Neither the state nor criado_por is touched by an edit.
constexpr std::string_view kAlterarTarefa = R"(
UPDATE tarefas SET titulo = ?2, descricao = ?3, cliente_id = ?4, responsavel_id = ?5,
    prazo = ?6, prioridade = ?7, recorrencia = ?8,
    atualizado_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
WHERE id = ?1 AND situacao IN ('a_fazer', 'fazendo'))";

constexpr std::string_view kLerPassosGravados =
    "SELECT texto, feito, feito_por FROM tarefas_itens WHERE tarefa_id = ?1 ORDER BY ordem";

constexpr std::string_view kApagarPassos = "DELETE FROM tarefas_itens WHERE tarefa_id = ?1";

constexpr std::string_view kInserirPasso = R"(
INSERT INTO tarefas_itens (tarefa_id, ordem, texto, feito, feito_por)
VALUES (?1, ?2, ?3, ?4, ?5))";

constexpr std::string_view kCancelarTarefa = R"(
UPDATE tarefas SET situacao = 'cancelada', motivo_cancelamento = ?2,
    atualizado_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
WHERE id = ?1 AND situacao IN ('a_fazer', 'fazendo'))";

// A CASE without ELSE gives NULL, so moving a concluded task back to 'fazendo' also clears
// concluida_em and concluida_por. Only cancelled tasks are shut out; concluding an already
// concluded task matches again and renews both columns.
constexpr std::string_view kMoverTarefa = R"(
UPDATE tarefas SET situacao = ?2,
    concluida_em = CASE WHEN ?2 = 'concluida' THEN strftime('%Y-%m-%dT%H:%M:%fZ', 'now') END,
    concluida_por = CASE WHEN ?2 = 'concluida' THEN ?3 END,
    atualizado_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
WHERE id = ?1 AND situacao <> 'cancelada')";

constexpr std::string_view kLerRecorrencia = "SELECT recorrencia, prazo FROM tarefas WHERE id = ?1";

// The next occurrence of a routine; nothing when the task already has one.
constexpr std::string_view kInserirProxima = R"(
INSERT INTO tarefas (titulo, descricao, cliente_id, responsavel_id, prazo, prioridade,
                     recorrencia, criado_por, origem_id)
SELECT titulo, descricao, cliente_id, responsavel_id, ?2, prioridade, recorrencia, criado_por, id
FROM tarefas WHERE id = ?1
ON CONFLICT (origem_id) DO NOTHING
RETURNING id)";

// Keeps each step's ordem but leaves out feito and feito_por, so the copies start from the column
// defaults instead of inheriting the old marks.
constexpr std::string_view kCopiarPassos = R"(
INSERT INTO tarefas_itens (tarefa_id, ordem, texto)
SELECT ?2, ordem, texto FROM tarefas_itens WHERE tarefa_id = ?1 ORDER BY ordem)";

// Unmarking binds ?3 as 0, so the CASE yields NULL and the earlier name is erased along with the
// mark. The EXISTS ties the step to its task's state within the one statement, so no separate
// check can go stale.
constexpr std::string_view kMarcarPasso = R"(
UPDATE tarefas_itens SET feito = ?3, feito_por = CASE WHEN ?3 THEN ?4 END
WHERE tarefa_id = ?1 AND ordem = ?2
  AND EXISTS (SELECT 1 FROM tarefas WHERE id = ?1 AND situacao IN ('a_fazer', 'fazendo')))";

// The columns of a board row; ?1 is today ("AAAA-MM-DD").
constexpr std::string_view kLinhaTarefa = R"(
SELECT t.id, t.titulo, t.descricao, t.cliente_id, c.razao_social, t.responsavel_id, u.nome,
       t.prazo, t.prioridade, t.recorrencia, t.situacao, t.criado_por, t.criado_em,
       t.concluida_em, t.motivo_cancelamento,
       (SELECT count(*) FROM tarefas_itens i WHERE i.tarefa_id = t.id),
       (SELECT count(*) FROM tarefas_itens i WHERE i.tarefa_id = t.id AND i.feito = 1),
       (t.situacao IN ('a_fazer', 'fazendo') AND t.prazo IS NOT NULL AND t.prazo < ?1)
FROM tarefas t
LEFT JOIN clientes c ON c.id = t.cliente_id
LEFT JOIN usuarios u ON u.id = t.responsavel_id)";

// ?2 responsible or NULL, ?3 client or NULL, ?4 search text ('' for none), ?5 its pattern,
// ?6 every closed task too, ?7 the UTC moment the cut-off day of the concluded ones begins,
// ?8 the limit.
const std::string kListarQuadro = std::string(kLinhaTarefa) + R"(
WHERE (?2 IS NULL OR t.responsavel_id = ?2)
  AND (?3 IS NULL OR t.cliente_id = ?3)
  AND (?4 = '' OR t.titulo LIKE ?5 ESCAPE '\' OR c.razao_social LIKE ?5 ESCAPE '\')
  AND (?6 OR t.situacao IN ('a_fazer', 'fazendo')
       OR (t.situacao = 'concluida' AND t.concluida_em >= ?7))
ORDER BY t.prazo IS NULL, t.prazo,
         CASE t.prioridade WHEN 'alta' THEN 0 WHEN 'normal' THEN 1 ELSE 2 END, t.id
LIMIT ?8)";

// The id is ?2 because the shared head already uses ?1 for today's date.
const std::string kBuscarTarefa = std::string(kLinhaTarefa) + " WHERE t.id = ?2";

constexpr std::string_view kListarPassos =
    "SELECT ordem, texto, feito = 1 FROM tarefas_itens WHERE tarefa_id = ?1 ORDER BY ordem";

// ?1 today, ?2 today + 7 days.
constexpr std::string_view kCargaTarefas = R"(
SELECT t.responsavel_id, coalesce(u.nome, 'Sem responsável'),
       count(CASE WHEN t.situacao = 'a_fazer' THEN 1 END),
       count(CASE WHEN t.situacao = 'fazendo' THEN 1 END),
       count(CASE WHEN t.prazo < ?1 THEN 1 END),
       count(CASE WHEN t.prazo >= ?1 AND t.prazo <= ?2 THEN 1 END)
FROM tarefas t LEFT JOIN usuarios u ON u.id = t.responsavel_id
WHERE t.situacao IN ('a_fazer', 'fazendo')
GROUP BY t.responsavel_id, u.nome
ORDER BY count(*) DESC, coalesce(u.nome, 'Sem responsável') COLLATE BINARY)";

// Goes through a day count, so month and year ends need no special handling: 2024-01-28 plus 7
// becomes 2024-02-04.
std::string dia_deslocado(const dominio::Data& hoje, std::int64_t dias) {
    return dominio::exibir_data(dominio::dias_para_data(dominio::data_para_dias(hoje) + dias));
}

// The positions 0 to 17 follow the column order of kLinhaTarefa. A column added in the middle
// there shifts every later index here, for both the list and the detail.
LinhaTarefa ler_linha(const Comando& c) {
    LinhaTarefa linha;
    linha.id = c.inteiro(0);
    linha.titulo = c.texto(1);
    linha.descricao = c.texto_opcional(2);
    linha.cliente_id = c.inteiro_opcional(3);
    linha.cliente = c.texto_opcional(4);
    linha.responsavel_id = c.inteiro_opcional(5);
    linha.responsavel = c.texto_opcional(6);
    linha.prazo = c.texto_opcional(7);
    linha.prioridade = c.texto(8);
    linha.recorrencia = c.texto(9);
    linha.situacao = c.texto(10);
    linha.criado_por = c.texto(11);
    linha.criado_em = c.texto(12);
    linha.concluida_em = c.texto_opcional(13);
    linha.motivo_cancelamento = c.texto_opcional(14);
    linha.itens_total = c.inteiro(15);
    linha.itens_feitos = c.inteiro(16);
    // The query compares strictly, so a task due today is not late yet, and a closed task or one
    // without a deadline gives 0 rather than NULL.
    linha.atrasada = c.inteiro(17) != 0;
    return linha;
}

// Numbers the steps from 1 without gaps in list order. It neither deletes old steps nor opens a
// transaction, so the caller must have done both where needed. An empty list writes nothing.
void inserir_passos(Conexao& con, std::int64_t tarefa_id,
                    const std::vector<dominio::PassoGravado>& passos) {
    auto inserir = con.preparar(kInserirPasso);
    std::int64_t ordem = 0;
    for (const auto& passo : passos) {
        // One prepared statement serves all steps; SQLite accepts new bindings only after a
        // statement that has run is reset.
        inserir.reiniciar();
        inserir.com(tarefa_id, ++ordem, passo.texto, passo.feito, passo.feito_por).executar();
    }
}

}  // namespace

Resultado<std::optional<DonoTarefa>, ErroDados> ler_dono_tarefa(Banco& banco, std::int64_t id) {
    // The return type is spelled out because the lambda returns both a plain optional and a
    // failure, which deduction could not unite.
    return consultar([&]() -> Resultado<std::optional<DonoTarefa>, ErroDados> {
        auto con = banco.conexao();
        auto comando = con.preparar(kLerDonoTarefa);
        comando.com(id);
        if (!comando.passo()) return std::optional<DonoTarefa>();
        auto situacao = dominio::situacao_tarefa_de_texto(comando.texto(0));
        // A stored state outside the known names is reported as a failure, kept apart from the
        // empty optional that means no such task.
        if (!situacao) return falha_de(ErroDados::invalido(situacao.erro()));
        return std::optional<DonoTarefa>(
            DonoTarefa{*situacao, comando.texto(1), comando.texto_opcional(2)});
    });
}

Resultado<bool, ErroDados> referencias_validas(Banco& banco, std::optional<std::int64_t> cliente_id,
                                               std::optional<std::int64_t> responsavel_id) {
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(kReferenciasValidas);
        comando.com(cliente_id, responsavel_id);
        return comando.passo() && comando.inteiro(0) != 0;
    });
}

// Creating and editing part ways only until tarefa_id is known; both then write the whole
// checklist anew through inserir_passos and confirm once.
Resultado<std::optional<std::int64_t>, ErroDados> salvar_tarefa(
    Banco& banco, std::optional<std::int64_t> id, const dominio::TarefaValidada& tarefa,
    std::string_view login) {
    return consultar([&]() -> std::optional<std::int64_t> {
        auto con = banco.conexao();
        Transacao transacao(con);
        const auto prioridade = dominio::texto_de_prioridade(tarefa.prioridade);
        const auto recorrencia = dominio::texto_de_recorrencia(tarefa.recorrencia);

        // Stays empty for a new task, so there are no earlier marks to carry over.
        std::vector<dominio::PassoGravado> antigos;
        std::int64_t tarefa_id = 0;
        if (!id) {
            auto inserir = con.preparar(kInserirTarefa);
            inserir.com(tarefa.titulo, tarefa.descricao, tarefa.cliente_id, tarefa.responsavel_id,
                        tarefa.prazo, prioridade, recorrencia, login);
            if (!inserir.passo()) throw ErroSql(0, "a tarefa nova não voltou do INSERT");
            tarefa_id = inserir.inteiro(0);
            // The id is read first, since a column is available only while its row is current. The
            // INSERT is then run to its end before the transaction goes on to other statements.
            inserir.executar();
        } else {
            tarefa_id = *id;
            con.preparar(kAlterarTarefa)
                .com(tarefa_id, tarefa.titulo, tarefa.descricao, tarefa.cliente_id,
                     tarefa.responsavel_id, tarefa.prazo, prioridade, recorrencia)
                .executar();
            // The count belongs to the latest change, so it must be read before the DELETE below.
            // Returning here leaves the transaction unconfirmed and the old checklist intact.
            if (con.mudancas() != 1) return std::nullopt;

            // The old steps have to be in memory before kApagarPassos removes them, as they are
            // the only source of the marks.
            auto ler = con.preparar(kLerPassosGravados);
            ler.com(tarefa_id);
            while (ler.passo())
                antigos.push_back({ler.texto(0), ler.inteiro(1) != 0, ler.texto_opcional(2)});
            con.preparar(kApagarPassos).com(tarefa_id).executar();
        }
        // With A (done) and B stored, saving A, B and C writes ordem 1, 2 and 3, with A still
        // marked and C unmarked.
        inserir_passos(con, tarefa_id, dominio::passos_com_marcas(tarefa.checklist, antigos));
        transacao.confirmar();
        return tarefa_id;
    });
}

// A second cancellation finds the state already 'cancelada', changes no row and returns false, so
// the first reason stands.
Resultado<bool, ErroDados> cancelar_tarefa(Banco& banco, std::int64_t id, std::string_view motivo) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kCancelarTarefa).com(id, motivo).executar();
        return con.mudancas() == 1;
    });
}

Resultado<Movimento, ErroDados> mover_tarefa(Banco& banco, std::int64_t id, SituacaoTarefa para,
                                             std::string_view login) {
    return consultar([&]() -> Resultado<Movimento, ErroDados> {
        auto con = banco.conexao();
        Transacao transacao(con);
        con.preparar(kMoverTarefa)
            .com(id, dominio::texto_de_situacao_tarefa(para), login)
            .executar();
        // The default Movimento has mudou false and no next id.
        if (con.mudancas() != 1) return Movimento{};

        Movimento movimento{true, std::nullopt};
        if (para == SituacaoTarefa::concluida) {
            auto ler = con.preparar(kLerRecorrencia);
            ler.com(id);
            if (!ler.passo()) throw ErroSql(0, "a tarefa movida sumiu");
            auto recorrencia = dominio::recorrencia_de_texto(ler.texto(0));
            // Returning here skips confirmar, so a recurrence text that cannot be read also undoes
            // the move made above.
            if (!recorrencia) return falha_de(ErroDados::invalido(recorrencia.erro()));
            const auto prazo = ler.texto_opcional(1);
            // Each step passes none along: a missing deadline, an unreadable one or a recurrence
            // without a next date all end with no new task, and the conclusion itself is still
            // confirmed.
            const auto data = prazo ? dominio::ler_data(*prazo) : std::nullopt;
            const auto proximo = data ? dominio::proximo_prazo(*recorrencia, *data) : std::nullopt;
            if (proximo) {
                auto inserir = con.preparar(kInserirProxima);
                inserir.com(id, dominio::exibir_data(*proximo));
                // No row comes back when origem_id already exists, as when a task is concluded,
                // reopened and concluded again. proxima_id then stays none and the steps are not
                // copied a second time.
                if (inserir.passo()) {
                    movimento.proxima_id = inserir.inteiro(0);
                    inserir.executar();
                    con.preparar(kCopiarPassos).com(id, *movimento.proxima_id).executar();
                }
            }
        }
        transacao.confirmar();
        return movimento;
    });
}

// SQLite counts matched rows, not altered values, so marking a step that is already done returns
// true and replaces feito_por with the new login.
Resultado<bool, ErroDados> marcar_passo(Banco& banco, std::int64_t tarefa_id, std::int64_t ordem,
                                        bool feito, std::string_view login) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kMarcarPasso).com(tarefa_id, ordem, feito, login).executar();
        return con.mudancas() == 1;
    });
}

Resultado<std::vector<LinhaTarefa>, ErroDados> listar_quadro(Banco& banco,
                                                             const FiltroQuadro& filtro,
                                                             const dominio::Data& hoje) {
    const std::string busca = dominio::texto_de_busca(filtro.busca);
    // None for a text with a NUL: bound as NULL, no title or name matches it.
    const std::optional<std::string> padrao = dominio::padrao_contem(busca);
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(kListarQuadro);
        // The order follows ?1 to ?8. For a hoje of 2024-03-31 the cut-off day is 2024-03-01,
        // turned into a UTC moment because concluida_em is stored in UTC. An empty busca switches
        // the text filter off.
        comando.com(
            dominio::exibir_data(hoje), filtro.responsavel_id, filtro.cliente_id, busca, padrao,
            filtro.encerradas,
            dominio::inicio_do_dia_utc(dominio::dias_para_data(dominio::data_para_dias(hoje) - 30)),
            kLimiteQuadro);
        std::vector<LinhaTarefa> linhas;
        while (comando.passo())
            linhas.push_back(ler_linha(comando));
        return linhas;
    });
}

// hoje does not select the task; it only feeds the lateness column. An unknown id gives an empty
// optional.
Resultado<std::optional<LinhaTarefa>, ErroDados> buscar_tarefa(Banco& banco, std::int64_t id,
                                                               const dominio::Data& hoje) {
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(kBuscarTarefa);
        comando.com(dominio::exibir_data(hoje), id);
        std::optional<LinhaTarefa> linha;
        if (comando.passo()) linha = ler_linha(comando);
        return linha;
    });
}

// An unknown task and one without steps both give an empty list.
Resultado<std::vector<PassoTarefa>, ErroDados> listar_passos(Banco& banco, std::int64_t tarefa_id) {
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(kListarPassos);
        comando.com(tarefa_id);
        std::vector<PassoTarefa> passos;
        while (comando.passo())
            passos.push_back({comando.inteiro(0), comando.texto(1), comando.inteiro(2) != 0});
        return passos;
    });
}

Resultado<std::vector<CargaResponsavel>, ErroDados> carga_tarefas(Banco& banco,
                                                                  const dominio::Data& hoje) {
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(kCargaTarefas);
        // Both ends count: for 2024-03-28 the window runs to 2024-04-04, eight days in all. An
        // open task falls into a_fazer or fazendo and into at most one of the two deadline counts;
        // without a deadline it falls into neither.
        comando.com(dominio::exibir_data(hoje), dia_deslocado(hoje, 7));
        std::vector<CargaResponsavel> linhas;
        while (comando.passo())
            linhas.push_back({comando.inteiro_opcional(0), comando.texto(1), comando.inteiro(2),
                              comando.inteiro(3), comando.inteiro(4), comando.inteiro(5)});
        return linhas;
    });
}

}  // namespace quorvel::dados
