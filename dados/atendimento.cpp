/*
 * Runs the service desk's SQL on SQLite and turns its rows into the structs callers receive. The
 * public functions work inside consultar: they take a connection from Banco, prepare a statement
 * from the constants below, bind its numbered parameters and step through it. The ler_ helpers
 * read columns by position, so a SELECT list and its reader have to change together. Conditions
 * live in the statements themselves, so a write checks and changes in one step, and the count of
 * changed rows tells whether the check held. Only gerar_solicitacoes opens a Transacao, because it
 * writes many rows that must stand or fall together.
 */
#include "dados/atendimento.hpp"

#include <type_traits>
#include <utility>

#include "dados/sqlite.hpp"

namespace quorvel::dados {

namespace {

constexpr std::string_view kContarDocumentosPadrao = "SELECT COUNT(*) FROM documentos_padrao";

// Skipping a conflict lets two seeding runs overlap: a name the other run has just inserted is no
// error.
constexpr std::string_view kSemearDocumentoPadrao =
    "INSERT INTO documentos_padrao (nome) VALUES (?1) ON CONFLICT (nome) DO NOTHING";

constexpr std::string_view kListarDocumentosPadrao =
    "SELECT id, nome, ativo FROM documentos_padrao ORDER BY ativo DESC, id";

// Adding a name that was switched off turns its old row on again and keeps its id, and so its
// place in the list.
constexpr std::string_view kAdicionarDocumentoPadrao =
    "INSERT INTO documentos_padrao (nome) VALUES (?1) ON CONFLICT (nome) DO UPDATE SET ativo = 1";

constexpr std::string_view kDefinirDocumentoPadraoAtivo =
    "UPDATE documentos_padrao SET ativo = ?2 WHERE id = ?1";

// A request of the month counts even when all its items are dispensed, so a second run for the
// same month finds only clients that still have none.
constexpr std::string_view kClientesSemSolicitacao = R"(
SELECT c.id FROM clientes c
WHERE c.ativo = 1
  AND NOT EXISTS (SELECT 1 FROM solicitacoes s WHERE s.cliente_id = c.id AND s.competencia = ?1)
ORDER BY c.id)";

// There is deliberately no conflict clause here: a duplicate must fail and undo the run, not be
// skipped, because the items that follow need the new row's id.
constexpr std::string_view kInserirSolicitacao =
    "INSERT INTO solicitacoes (cliente_id, competencia, criada_por) VALUES (?1, ?2, ?3)";

// ?1 the new request, ?2 its client, ?3 its month.
constexpr std::string_view kCopiarItensAnteriores = R"(
INSERT INTO solicitacoes_itens (solicitacao_id, nome)
SELECT ?1, i.nome FROM solicitacoes_itens i
WHERE i.solicitacao_id = (SELECT s.id FROM solicitacoes s
                          WHERE s.cliente_id = ?2 AND s.competencia < ?3
                          ORDER BY s.competencia DESC LIMIT 1)
  AND i.situacao <> 'dispensado'
ORDER BY i.id)";

// Inserting in id order gives the items rising ids, so kListarItens shows them in the order of the
// standard list.
constexpr std::string_view kInserirItensPadrao = R"(
INSERT INTO solicitacoes_itens (solicitacao_id, nome)
SELECT ?1, nome FROM documentos_padrao WHERE ativo = 1 ORDER BY id)";

// The first and third counts split the month's requests in two: of 10 requests, 4 with a pending
// item give 4 and 6. A request without items falls in the third count. The last count takes no
// month.
constexpr std::string_view kResumoAtendimento = R"(SELECT
(SELECT COUNT(*) FROM solicitacoes s WHERE s.competencia = ?1 AND EXISTS
    (SELECT 1 FROM solicitacoes_itens i WHERE i.solicitacao_id = s.id AND i.situacao = 'pendente')),
(SELECT COUNT(*) FROM solicitacoes_itens i JOIN solicitacoes s ON s.id = i.solicitacao_id
 WHERE s.competencia = ?1 AND i.situacao = 'pendente'),
(SELECT COUNT(*) FROM solicitacoes s WHERE s.competencia = ?1 AND NOT EXISTS
    (SELECT 1 FROM solicitacoes_itens i WHERE i.solicitacao_id = s.id AND i.situacao = 'pendente')),
(SELECT COUNT(*) FROM entregas WHERE confirmado_em IS NULL))";

// The columns of SolicitacaoResumo, over `s` joined to its client `c`.
constexpr std::string_view kColunasSolicitacao = R"(
SELECT s.id, s.cliente_id, c.razao_social AS cliente, c.telefone, c.email, c.contato,
s.competencia,
(SELECT COUNT(*) FROM solicitacoes_itens i
 WHERE i.solicitacao_id = s.id AND i.situacao <> 'dispensado') AS itens_total,
(SELECT COUNT(*) FROM solicitacoes_itens i
 WHERE i.solicitacao_id = s.id AND i.situacao = 'recebido') AS itens_recebidos,
(SELECT COUNT(*) FROM solicitacoes_itens i
 WHERE i.solicitacao_id = s.id AND i.situacao = 'pendente') AS itens_pendentes,
(SELECT COUNT(*) FROM comunicacoes m WHERE m.solicitacao_id = s.id) AS contatos,
(SELECT MAX(m.registrado_em) FROM comunicacoes m WHERE m.solicitacao_id = s.id)
    AS ultimo_contato_em
FROM solicitacoes s JOIN clientes c ON c.id = s.cliente_id)";

// After kColunasSolicitacao: ?1 month, ?2 search text, ?3 its pattern, ?4 only pending, ?5 limit.
// The client's name is compared in byte order (the column's own collation).
constexpr std::string_view kListarSolicitacoesCondicao = R"(
WHERE s.competencia = ?1 AND (?2 = '' OR c.razao_social LIKE ?3 ESCAPE '\'))
WHERE ?4 = 0 OR itens_pendentes > 0
ORDER BY itens_pendentes = 0, cliente
LIMIT ?5)";

// The leading space matters, since this text is glued straight onto the end of
// kColunasSolicitacao.
constexpr std::string_view kObterSolicitacaoCondicao = " WHERE s.id = ?1";

// The shared SELECT becomes a subquery so that the outer WHERE and ORDER BY can use its aliases,
// such as itens_pendentes. The parenthesis opened here is closed inside
// kListarSolicitacoesCondicao. There, itens_pendentes = 0 sorts as 0 or 1, which puts requests
// with pending items first.
const std::string& sql_listar_solicitacoes() {
    static const std::string sql = "SELECT * FROM (" + std::string(kColunasSolicitacao) +
                                   std::string(kListarSolicitacoesCondicao);
    return sql;
}

const std::string& sql_obter_solicitacao() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid; C++ makes this initialization happen once even with several threads.
    static const std::string sql =
        std::string(kColunasSolicitacao) + std::string(kObterSolicitacaoCondicao);
    return sql;
}

constexpr std::string_view kListarItens = R"(
SELECT id, nome, situacao, recebido_em, observacao FROM solicitacoes_itens
WHERE solicitacao_id = ?1 ORDER BY id)";

// ?1 request, ?2 name, ?3 login, ?4 item limit.
constexpr std::string_view kAdicionarItem = R"(
INSERT INTO solicitacoes_itens (solicitacao_id, nome, atualizado_por)
SELECT s.id, ?2, ?3 FROM solicitacoes s
WHERE s.id = ?1 AND (SELECT COUNT(*) FROM solicitacoes_itens i WHERE i.solicitacao_id = s.id) < ?4
ON CONFLICT (solicitacao_id, nome) DO NOTHING)";

// All four values are overwritten each time, so a call without a note erases the one stored
// before.
constexpr std::string_view kMarcarItem = R"(
UPDATE solicitacoes_itens SET situacao = ?2, recebido_em = ?3, observacao = ?4,
    atualizado_por = ?5
WHERE id = ?1)";

constexpr std::string_view kRegistrarEntrega = R"(
INSERT INTO entregas (cliente_id, titulo, competencia, vencimento, valor, canal, enviado_em,
                      enviado_por, observacao)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9))";

// With ?2 = 0 the confirmation filter is off. The column order must match ler_entrega, which also
// reads the rows of kListarEntregas.
constexpr std::string_view kListarEntregasDoCliente = R"(
SELECT e.id, e.cliente_id, c.razao_social, c.telefone, c.email, c.contato, e.titulo,
       e.competencia, e.vencimento, e.valor, e.canal, e.enviado_em, e.enviado_por,
       e.confirmado_em, e.confirmado_por, e.observacao
FROM entregas e JOIN clientes c ON c.id = e.cliente_id
WHERE e.cliente_id = ?1 AND (?2 = 0 OR e.confirmado_em IS NULL)
ORDER BY e.confirmado_em IS NOT NULL, e.enviado_em DESC, e.id DESC
LIMIT ?3)";

// The flag and the limit keep the numbers ?2 and ?3 they have in the per-client statement, so
// percorrer_entregas binds them the same way for both; ?1 does not appear here.
constexpr std::string_view kListarEntregas = R"(
SELECT e.id, e.cliente_id, c.razao_social, c.telefone, c.email, c.contato, e.titulo,
       e.competencia, e.vencimento, e.valor, e.canal, e.enviado_em, e.enviado_por,
       e.confirmado_em, e.confirmado_por, e.observacao
FROM entregas e JOIN clientes c ON c.id = e.cliente_id
WHERE ?2 = 0 OR e.confirmado_em IS NULL
ORDER BY e.confirmado_em IS NOT NULL, e.enviado_em DESC, e.id DESC
LIMIT ?3)";

// The NULL test protects the first confirmation: a second one changes no row and leaves the
// earlier day and login in place.
constexpr std::string_view kConfirmarEntrega = R"(
UPDATE entregas SET confirmado_em = ?2, confirmado_por = ?3
WHERE id = ?1 AND confirmado_em IS NULL)";

constexpr std::string_view kDesfazerConfirmacao = R"(
UPDATE entregas SET confirmado_em = NULL, confirmado_por = NULL
WHERE id = ?1 AND confirmado_em IS NOT NULL)";

// A SELECT without FROM yields one row when its WHERE holds and none otherwise, which makes the
// insert conditional. A contact for client 7 that names a request of client 9 inserts nothing,
// while a NULL request or delivery passes its test.
constexpr std::string_view kRegistrarContato = R"(
INSERT INTO comunicacoes (cliente_id, canal, assunto, texto, solicitacao_id, entrega_id,
                          registrado_por)
SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7
WHERE EXISTS (SELECT 1 FROM clientes WHERE id = ?1)
  AND (?5 IS NULL OR EXISTS (SELECT 1 FROM solicitacoes WHERE id = ?5 AND cliente_id = ?1))
  AND (?6 IS NULL OR EXISTS (SELECT 1 FROM entregas WHERE id = ?6 AND cliente_id = ?1)))";

constexpr std::string_view kListarContatosDoCliente = R"(
SELECT m.id, m.cliente_id, c.razao_social, m.canal, m.assunto, m.texto, m.registrado_por,
       m.registrado_em
FROM comunicacoes m JOIN clientes c ON c.id = m.cliente_id
WHERE m.cliente_id = ?1
ORDER BY m.id DESC LIMIT ?2)";

// As with kListarEntregas, the limit stays ?2 so that listar_contatos binds it alike with or
// without a client.
constexpr std::string_view kListarContatos = R"(
SELECT m.id, m.cliente_id, c.razao_social, m.canal, m.assunto, m.texto, m.registrado_por,
       m.registrado_em
FROM comunicacoes m JOIN clientes c ON c.id = m.cliente_id
ORDER BY m.id DESC LIMIT ?2)";

// The positions follow kColunasSolicitacao. The list's outer SELECT * keeps that order, so one
// reader serves both the list and the single request.
SolicitacaoResumo ler_solicitacao(const Comando& linha) {
    SolicitacaoResumo s;
    s.id = linha.inteiro(0);
    s.cliente_id = linha.inteiro(1);
    s.cliente = linha.texto(2);
    s.telefone = linha.texto_opcional(3);
    s.email = linha.texto_opcional(4);
    s.contato = linha.texto_opcional(5);
    s.competencia = linha.texto(6);
    s.itens_total = linha.inteiro(7);
    s.itens_recebidos = linha.inteiro(8);
    s.itens_pendentes = linha.inteiro(9);
    s.contatos = linha.inteiro(10);
    // MAX over no rows is NULL, so a request nobody was contacted about has no value here.
    s.ultimo_contato_em = linha.texto_opcional(11);
    return s;
}

Entrega ler_entrega(const Comando& linha) {
    Entrega e;
    e.id = linha.inteiro(0);
    e.cliente_id = linha.inteiro(1);
    e.cliente = linha.texto(2);
    e.telefone = linha.texto_opcional(3);
    e.email = linha.texto_opcional(4);
    e.contato = linha.texto_opcional(5);
    e.titulo = linha.texto(6);
    e.competencia = linha.texto_opcional(7);
    e.vencimento = linha.texto_opcional(8);
    // Stays empty for a NULL, which keeps a delivery without a value apart from one of zero.
    e.valor = linha.inteiro_opcional(9);
    e.canal = linha.texto(10);
    e.enviado_em = linha.texto(11);
    e.enviado_por = linha.texto(12);
    e.confirmado_em = linha.texto_opcional(13);
    e.confirmado_por = linha.texto_opcional(14);
    e.observacao = linha.texto_opcional(15);
    return e;
}

// Every row of a statement already bound, each read by `ler`.
template <class F>
auto ler_todas(Comando& comando, F ler) {
    // The element type is whatever `ler` returns, so a plain function and a lambda both work
    // without naming it.
    std::vector<std::invoke_result_t<F, const Comando&>> linhas;
    while (comando.passo())
        linhas.push_back(ler(comando));
    return linhas;
}

ContatoRegistrado ler_contato(const Comando& linha) {
    // Filled by position: the order has to match both the fields of ContatoRegistrado and the
    // columns of the two contact statements.
    return {linha.inteiro(0), linha.inteiro(1),        linha.texto(2), linha.texto(3),
            linha.texto(4),   linha.texto_opcional(5), linha.texto(6), linha.texto(7)};
}

}  // namespace

// The order is significant, as semear_documentos_padrao inserts the names one after another and
// the list is shown by id.
const std::vector<std::string_view> kDocumentosPadraoIniciais = {
    "Extratos bancários do mês",
    "Notas fiscais de compra",
    "Notas fiscais emitidas fora do sistema",
    "Alterações da folha (admissões, férias, faltas)",
    "Comprovantes de despesas e recibos",
    "Contratos e boletos novos",
};

Resultado<void, ErroDados> semear_documentos_padrao(Banco& banco) {
    return consultar([&] {
        auto con = banco.conexao();
        {
            auto contar = con.preparar(kContarDocumentosPadrao);
            // A single inactive row is enough to stop here, so names that were switched off are
            // not joined by a fresh set. The return leaves only the lambda and counts as success.
            if (contar.passo() && contar.inteiro(0) > 0) return;
        }
        auto inserir = con.preparar(kSemearDocumentoPadrao);
        for (std::string_view nome : kDocumentosPadraoIniciais) {
            // SQLite refuses new bindings on a statement that has run and not been reset, so the
            // reset comes before com.
            inserir.reiniciar();
            inserir.com(nome).executar();
        }
    });
}

Resultado<std::vector<DocumentoPadrao>, ErroDados> listar_documentos_padrao(Banco& banco) {
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(kListarDocumentosPadrao);
        return ler_todas(comando, [](const Comando& linha) {
            // SQLite has no boolean type; ativo arrives as an integer, and anything but 0 means
            // active.
            return DocumentoPadrao{linha.inteiro(0), linha.texto(1), linha.inteiro(2) != 0};
        });
    });
}

Resultado<void, ErroDados> adicionar_documento_padrao(Banco& banco, std::string_view nome) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kAdicionarDocumentoPadrao).com(nome).executar();
    });
}

Resultado<std::int64_t, ErroDados> definir_documento_padrao_ativo(Banco& banco, std::int64_t id,
                                                                  bool ativo) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kDefinirDocumentoPadraoAtivo).com(id, ativo).executar();
        // The count belongs to the connection, so it is read before another statement can change
        // it. A result of 0 is not an error: it says that the id was not found.
        return con.mudancas();
    });
}

Resultado<std::int64_t, ErroDados> gerar_solicitacoes(Banco& banco, std::string_view competencia,
                                                      std::string_view login) {
    return consultar([&] {
        auto con = banco.conexao();
        // The ids are collected before anything is written, because the inserts below change the
        // very table this query tests. The inner block ends the reading statement first.
        std::vector<std::int64_t> clientes;
        {
            auto ler = con.preparar(kClientesSemSolicitacao);
            ler.com(competencia);
            while (ler.passo())
                clientes.push_back(ler.inteiro(0));
        }

        // Leaving the body before confirmar is reached undoes every request and item written so
        // far.
        Transacao transacao(con);
        {
            // Prepared once and reset for each client, so the SQL is not parsed again in the loop.
            // The inner block ends all three before confirmar.
            auto solicitacao = con.preparar(kInserirSolicitacao);
            auto copiar = con.preparar(kCopiarItensAnteriores);
            auto padrao = con.preparar(kInserirItensPadrao);
            for (const std::int64_t cliente : clientes) {
                solicitacao.reiniciar();
                solicitacao.com(cliente, competencia, login).executar();
                // Must be read before the items go in, since their inserts would replace the
                // connection's last id.
                const std::int64_t id = con.ultimo_id();
                copiar.reiniciar();
                // The statement picks the latest earlier month by comparing texts, so it relies on
                // months being written in a form that sorts in date order.
                copiar.com(id, cliente, competencia).executar();
                // Nothing is copied when the client has no earlier request, or when the latest one
                // holds only dispensed items or none; older requests are not tried. If the latest
                // has five items and two are dispensed, three are copied and the standard names
                // are not used.
                if (con.mudancas() == 0) {
                    padrao.reiniciar();
                    padrao.com(id).executar();
                }
            }
        }
        transacao.confirmar();
        // With no client lacking a request the loop does nothing, the empty transaction is
        // confirmed and the result is 0.
        return static_cast<std::int64_t>(clientes.size());
    });
}

Resultado<ResumoAtendimento, ErroDados> resumo_atendimento(Banco& banco,
                                                           std::string_view competencia) {
    // The return type is spelled out because the two returns have different types, which a lambda
    // cannot deduce.
    return consultar([&]() -> Resultado<ResumoAtendimento, ErroDados> {
        auto con = banco.conexao();
        auto comando = con.preparar(kResumoAtendimento);
        comando.com(competencia);
        // A SELECT of subqueries without FROM gives one row even on empty tables, so zero counts
        // do not end up here.
        if (!comando.passo()) return falha_de(ErroDados::consulta("o resumo não trouxe linha"));
        return ResumoAtendimento{comando.inteiro(0), comando.inteiro(1), comando.inteiro(2),
                                 comando.inteiro(3)};
    });
}

Resultado<std::vector<SolicitacaoResumo>, ErroDados> listar_solicitacoes(
    Banco& banco, std::string_view competencia, std::string_view busca,
    const std::optional<std::string>& padrao, bool so_pendentes, std::int64_t limite) {
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(sql_listar_solicitacoes());
        // `busca` only decides whether the name filter applies, while the matching is done with
        // `padrao`; the two must be passed in step. The limit acts after sorting, so the rows it
        // cuts first are at the end, among requests with nothing pending.
        comando.com(competencia, busca, padrao, so_pendentes, limite);
        return ler_todas(comando, ler_solicitacao);
    });
}

Resultado<std::optional<SolicitacaoResumo>, ErroDados> obter_solicitacao(Banco& banco,
                                                                         std::int64_t id) {
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(sql_obter_solicitacao());
        comando.com(id);
        std::optional<SolicitacaoResumo> solicitacao;
        // An unknown id leaves the optional empty and is a successful result, distinct from a
        // failed query.
        if (comando.passo()) solicitacao = ler_solicitacao(comando);
        return solicitacao;
    });
}

Resultado<std::vector<ItemSolicitacao>, ErroDados> listar_itens(Banco& banco,
                                                                std::int64_t solicitacao_id) {
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(kListarItens);
        comando.com(solicitacao_id);
        return ler_todas(comando, [](const Comando& linha) {
            return ItemSolicitacao{linha.inteiro(0), linha.texto(1), linha.texto(2),
                                   linha.texto_opcional(3), linha.texto_opcional(4)};
        });
    });
}

Resultado<std::int64_t, ErroDados> adicionar_item(Banco& banco, std::int64_t solicitacao_id,
                                                  std::string_view nome, std::string_view login,
                                                  std::int64_t limite) {
    return consultar([&] {
        auto con = banco.conexao();
        // The limit counts dispensed items too: with a limit of 50, a request holding 49 accepts
        // one more and one holding 50 does not. A result of 0 does not say whether the request was
        // missing, full or already had the name.
        con.preparar(kAdicionarItem).com(solicitacao_id, nome, login, limite).executar();
        return con.mudancas();
    });
}

Resultado<std::int64_t, ErroDados> marcar_item(Banco& banco, std::int64_t item_id,
                                               dominio::SituacaoItem situacao,
                                               std::string_view hoje,
                                               const std::optional<std::string>& observacao,
                                               std::string_view login) {
    // An empty optional is stored as NULL, so moving an item from received back to pending also
    // erases its received day.
    const std::optional<std::string_view> recebido_em =
        situacao == dominio::SituacaoItem::recebido ? std::optional(hoje) : std::nullopt;
    return consultar([&] {
        auto con = banco.conexao();
        // The stored text must be exactly what the SQL above compares with: 'pendente', 'recebido'
        // and 'dispensado'. A different spelling would drop the item out of the counts.
        con.preparar(kMarcarItem)
            .com(item_id, dominio::texto_de_situacao_item(situacao), recebido_em, observacao, login)
            .executar();
        return con.mudancas();
    });
}

Resultado<std::int64_t, ErroDados> registrar_entrega(Banco& banco,
                                                     const dominio::EntregaValida& entrega,
                                                     std::string_view hoje,
                                                     std::string_view login) {
    // The texts are built outside the lambda and owned here, so they live until the statement has
    // run. A missing month or due date stays empty and is stored as NULL.
    std::optional<std::string> competencia;
    if (entrega.competencia) competencia = dominio::exibir_competencia(*entrega.competencia);
    std::optional<std::string> vencimento;
    if (entrega.vencimento) vencimento = dominio::exibir_data(*entrega.vencimento);
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kRegistrarEntrega)
            .com(entrega.cliente_id, entrega.titulo, competencia, vencimento, entrega.valor,
                 dominio::texto_de_canal(entrega.canal), hoje, login, entrega.observacao)
            .executar();
        return con.ultimo_id();
    });
}

Resultado<std::vector<Entrega>, ErroDados> listar_entregas(Banco& banco,
                                                           std::optional<std::int64_t> cliente_id,
                                                           bool sem_confirmacao,
                                                           std::int64_t limite) {
    std::vector<Entrega> entregas;
    // Goes through percorrer_entregas so that filter, order and limit are decided in one place.
    auto lidas =
        percorrer_entregas(banco, cliente_id, sem_confirmacao, limite,
                           [&](Entrega&& entrega) { entregas.push_back(std::move(entrega)); });
    // A failure halfway discards the deliveries already collected, so a caller never takes a
    // partial list for a full one.
    if (!lidas) return lidas.falha();
    return entregas;
}

Resultado<void, ErroDados> percorrer_entregas(Banco& banco, std::optional<std::int64_t> cliente_id,
                                              bool sem_confirmacao, std::int64_t limite,
                                              const std::function<void(Entrega&&)>& cada) {
    return consultar([&] {
        auto con = banco.conexao();
        // The choice of statement and the binding of ?1 test the same optional, and must keep
        // doing so: only the per-client text has a ?1 to fill.
        auto comando = con.preparar(cliente_id ? kListarEntregasDoCliente : kListarEntregas);
        if (cliente_id) comando.vincular(1, *cliente_id);
        comando.vincular(2, sem_confirmacao).vincular(3, limite);
        // Rows are fetched one at a time, so if a later step fails, `cada` has already received
        // the earlier deliveries.
        while (comando.passo())
            cada(ler_entrega(comando));
    });
}

Resultado<std::int64_t, ErroDados> confirmar_entrega(Banco& banco, std::int64_t id, bool confirmada,
                                                     std::string_view hoje,
                                                     std::string_view login) {
    return consultar([&] {
        auto con = banco.conexao();
        // Undoing ignores `hoje` and `login` and keeps no trace of who undid it. In both
        // directions 0 means an unknown id or a delivery already in the wanted state.
        if (confirmada)
            con.preparar(kConfirmarEntrega).com(id, hoje, login).executar();
        else
            con.preparar(kDesfazerConfirmacao).com(id).executar();
        return con.mudancas();
    });
}

Resultado<ContatoInserido, ErroDados> registrar_contato(Banco& banco,
                                                        const dominio::ContatoValido& contato,
                                                        std::string_view login) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kRegistrarContato)
            .com(contato.cliente_id, dominio::texto_de_canal(contato.canal), contato.assunto,
                 contato.texto, contato.solicitacao_id, contato.entrega_id, login)
            .executar();
        ContatoInserido inserido{con.mudancas(), 0};
        // When nothing was inserted, the connection's last id could belong to an earlier insert,
        // so it is read only after a real one and id otherwise stays 0.
        if (inserido.inseridos == 1) inserido.id = con.ultimo_id();
        return inserido;
    });
}

Resultado<std::vector<ContatoRegistrado>, ErroDados> listar_contatos(
    Banco& banco, std::optional<std::int64_t> cliente_id, std::int64_t limite) {
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(cliente_id ? kListarContatosDoCliente : kListarContatos);
        // Without a client ?1 is left alone and the contacts of all clients are listed, newest id
        // first.
        if (cliente_id) comando.vincular(1, *cliente_id);
        comando.vincular(2, limite);
        return ler_todas(comando, ler_contato);
    });
}

}  // namespace quorvel::dados
