#include "dados/obrigacoes.hpp"

#include <string>
#include <utility>
#include <variant>

#include "dados/sqlite.hpp"
#include "dominio/busca.hpp"

namespace quorvel::dados {

namespace {

using dominio::Data;

constexpr std::string_view kBuscarObrigacao =
    "SELECT cliente_id, modelo_id, competencia, situacao FROM obrigacoes WHERE id = ?1";

constexpr std::string_view kGravarBaixa = R"(
UPDATE obrigacoes SET situacao = ?2,
    entregue_em = CASE WHEN ?2 = 'entregue' THEN strftime('%Y-%m-%dT%H:%M:%fZ', 'now') END,
    baixado_por = CASE WHEN ?2 = 'pendente' THEN NULL ELSE ?3 END,
    protocolo = ?4, observacao = ?5, atualizado_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
WHERE id = ?1)";

constexpr std::string_view kGravarExcecao = R"(
INSERT INTO obrigacoes_excecoes (cliente_id, modelo_id, motivo, criado_por) VALUES (?1, ?2, ?3, ?4)
ON CONFLICT (cliente_id, modelo_id) DO UPDATE SET motivo = excluded.motivo)";

constexpr std::string_view kDispensarSeguintes = R"(
UPDATE obrigacoes SET situacao = 'dispensada', observacao = ?3, baixado_por = ?4,
    atualizado_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
WHERE cliente_id = ?1 AND modelo_id = ?2 AND competencia > ?5
    AND situacao IN ('pendente', 'em_andamento'))";

// The agenda's columns; the obligations (kAgendaObrigacoes, or kAgendaAbertas for the late ones)
// and the joins (kAgendaPeloVencimento or kAgendaJuncoes) follow.
constexpr std::string_view kAgendaColunas =
    R"(SELECT o.id, o.cliente_id, c.razao_social AS cliente, c.documento, o.modelo_id,
m.nome AS obrigacao, m.esfera, o.competencia, o.vencimento, o.responsavel_id,
u.nome AS responsavel, o.situacao, o.entregue_em, o.baixado_por, o.protocolo,
o.observacao,
(o.situacao IN ('pendente', 'em_andamento') AND o.vencimento < ?
) AS atrasada)";

constexpr std::string_view kAgendaObrigacoes = R"(
FROM obrigacoes o)";

// The late ones are read along the open obligations' index, by due date. Left to itself, with a
// responsible person given, the planner walks that person's index instead and reads every row of
// theirs (mostly delivered ones) to check its situation; within one due date both indexes give
// that person's rows in id order, so the rows come in the same order.
constexpr std::string_view kAgendaAbertas = R"(
FROM obrigacoes o INDEXED BY obrigacoes_abertas)";

constexpr std::string_view kAgendaJuncoes = R"(
JOIN clientes c ON c.id = o.cliente_id
JOIN obrigacoes_modelos m ON m.id = o.modelo_id
LEFT JOIN usuarios u ON u.id = o.responsavel_id
WHERE 1 = 1)";

// The same rows when neither a client nor a search text narrows them: CROSS JOIN keeps the
// obligations as the outer loop, read in due-date order from their index, so that LIMIT stops
// the reading early; left to itself the planner walks every client by name and sorts the whole
// range first.
constexpr std::string_view kAgendaPeloVencimento = R"(
CROSS JOIN clientes c ON c.id = o.cliente_id
CROSS JOIN obrigacoes_modelos m ON m.id = o.modelo_id
LEFT JOIN usuarios u ON u.id = o.responsavel_id
WHERE 1 = 1)";

// The agenda's conditions, each with its placeholders, and its order.
constexpr std::string_view kAgendaSoAtrasadas =
    " AND o.situacao IN ('pendente', 'em_andamento') AND o.vencimento < ?";
constexpr std::string_view kAgendaDe = " AND o.vencimento >= ?";
constexpr std::string_view kAgendaAte = " AND o.vencimento <= ?";
constexpr std::string_view kAgendaSituacoes = " AND o.situacao IN (";
constexpr std::string_view kAgendaSituacao = "?";
constexpr std::string_view kAgendaOutraSituacao = ", ?";
constexpr std::string_view kAgendaFimSituacoes = ")";
constexpr std::string_view kAgendaResponsavel = " AND o.responsavel_id = ?";
constexpr std::string_view kAgendaEsfera = " AND m.esfera = ?";
constexpr std::string_view kAgendaCliente = " AND o.cliente_id = ?";
constexpr std::string_view kAgendaBusca =
    R"( AND (c.razao_social LIKE ? ESCAPE '\' OR c.nome_fantasia LIKE ? ESCAPE '\' OR )"
    R"(m.nome LIKE ? ESCAPE '\'))";
// The same search for the late ones, read along their index: each client's and each model's
// names are matched once, and an obligation is kept when its client or its model matched,
// instead of matching three names again for every obligation read.
constexpr std::string_view kAgendaBuscaNosCadastros =
    R"( AND (o.cliente_id IN (SELECT id FROM clientes WHERE razao_social LIKE ? ESCAPE '\' )"
    R"(OR nome_fantasia LIKE ? ESCAPE '\') OR o.modelo_id IN (SELECT id FROM obrigacoes_modelos )"
    R"(WHERE nome LIKE ? ESCAPE '\')))";
constexpr std::string_view kAgendaNenhuma = " AND 0";
constexpr std::string_view kAgendaOrdem =
    " ORDER BY o.vencimento, c.razao_social COLLATE NOCASE, m.nome LIMIT ?";

std::optional<ObrigacaoLida> ler_obrigacao(Conexao& con, std::int64_t id) {
    auto comando = con.preparar(kBuscarObrigacao);
    comando.com(id);
    if (!comando.passo()) return std::nullopt;
    return ObrigacaoLida{comando.inteiro(0), comando.inteiro(1), comando.texto(2),
                         comando.texto(3)};
}

}  // namespace

// The six counts in four passes, each over the index that answers it: the overdue count and
// "mine" among them in one pass over the open obligations' index (the responsible person's
// index would make every row of that person be read to check its situation); today's and the
// next seven days' in another. The unassigned count is named its index too: left to itself the
// planner takes the responsible person's index and reads every unassigned row, open or not,
// while the open obligations' index answers it alone, skipping from one due date to the next
// once the start-up statistics show how few they are.
const std::string_view kResumirObrigacoes = R"(SELECT a.atrasadas, b.hoje, b.semana,
    e.entregues, a.minhas, s.sem
FROM (SELECT count(*) AS atrasadas, count(CASE WHEN responsavel_id = ?4 THEN 1 END) AS minhas
FROM obrigacoes
 WHERE situacao IN ('pendente', 'em_andamento') AND vencimento < ?1) a,
(SELECT count(CASE WHEN vencimento = ?1 THEN 1 END) AS hoje,
        count(CASE WHEN vencimento > ?1 THEN 1 END) AS semana
FROM obrigacoes
 WHERE situacao IN ('pendente', 'em_andamento') AND vencimento >= ?1 AND vencimento <= ?2) b,
(SELECT count(*) AS entregues FROM obrigacoes
 WHERE situacao = 'entregue' AND entregue_em >= ?3) e,
(SELECT count(*) AS sem FROM obrigacoes INDEXED BY obrigacoes_abertas
 WHERE situacao IN ('pendente', 'em_andamento') AND responsavel_id IS NULL) s)";

Resultado<std::optional<ObrigacaoLida>, ErroDados> buscar_obrigacao(Banco& banco, std::int64_t id) {
    return consultar([&] {
        auto con = banco.conexao();
        return ler_obrigacao(con, id);
    });
}

Resultado<void, ErroDados> gravar_baixa(Banco& banco, std::int64_t id, const dominio::Baixa& baixa,
                                        std::string_view login) {
    return consultar([&]() -> Resultado<void, ErroDados> {
        auto con = banco.conexao();
        const auto obrigacao = ler_obrigacao(con, id);
        if (!obrigacao) return falha_de(ErroDados::invalido("obrigação não encontrada"));

        Transacao transacao(con);
        con.preparar(kGravarBaixa)
            .com(id, dominio::texto_de_situacao(baixa.situacao), login, baixa.protocolo,
                 baixa.observacao)
            .executar();
        if (baixa.nao_gerar_mais) {
            const std::string motivo = baixa.observacao.value_or("");
            con.preparar(kGravarExcecao)
                .com(obrigacao->cliente_id, obrigacao->modelo_id, motivo, login)
                .executar();
            con.preparar(kDispensarSeguintes)
                .com(obrigacao->cliente_id, obrigacao->modelo_id, motivo, login,
                     obrigacao->competencia)
                .executar();
        }
        transacao.confirmar();
        return {};
    });
}

ConsultaMontada montar_consulta_agenda(const dominio::FiltroAgenda& filtro, std::string_view hoje) {
    ConsultaMontada consulta;
    const std::string busca = dominio::texto_de_busca(filtro.busca);
    // Without a client, the late ones are read by due date along their own index, search or
    // not; the other filters keep the obligations as the outer loop only without a search. A
    // filter that matches nothing (" AND 0") leaves SQLite no loop to run over a named index.
    const bool nenhuma = (filtro.situacoes && filtro.situacoes->empty()) ||
                         (!busca.empty() && !dominio::padrao_contem(busca));
    const bool pelas_abertas = filtro.so_atrasadas && !filtro.cliente_id && !nenhuma;
    consulta.acrescentar(kAgendaColunas, std::string(hoje));
    consulta.acrescentar(pelas_abertas ? kAgendaAbertas : kAgendaObrigacoes);
    consulta.acrescentar(pelas_abertas || (busca.empty() && !filtro.cliente_id)
                             ? kAgendaPeloVencimento
                             : kAgendaJuncoes);

    if (filtro.so_atrasadas) {
        consulta.acrescentar(kAgendaSoAtrasadas, std::string(hoje));
    } else if (filtro.de) {
        consulta.acrescentar(kAgendaDe, *filtro.de);
    }
    if (filtro.ate) consulta.acrescentar(kAgendaAte, *filtro.ate);
    if (filtro.situacoes) {
        if (filtro.situacoes->empty()) {
            consulta.acrescentar(kAgendaNenhuma);
        } else {
            consulta.acrescentar(kAgendaSituacoes);
            for (std::size_t i = 0; i < filtro.situacoes->size(); ++i) {
                consulta.acrescentar(
                    i > 0 ? kAgendaOutraSituacao : kAgendaSituacao,
                    std::string(dominio::texto_de_situacao((*filtro.situacoes)[i])));
            }
            consulta.acrescentar(kAgendaFimSituacoes);
        }
    }
    if (filtro.responsavel_id) consulta.acrescentar(kAgendaResponsavel, *filtro.responsavel_id);
    if (filtro.esfera) {
        consulta.acrescentar(kAgendaEsfera, std::string(dominio::texto_de_esfera(*filtro.esfera)));
    }
    if (filtro.cliente_id) consulta.acrescentar(kAgendaCliente, *filtro.cliente_id);
    if (!busca.empty()) {
        if (auto padrao = dominio::padrao_contem(busca)) {
            consulta.acrescentar(pelas_abertas ? kAgendaBuscaNosCadastros : kAgendaBusca, *padrao,
                                 *padrao, *padrao);
        } else {
            // A search no stored text can match (see dominio::padrao_contem).
            consulta.acrescentar(kAgendaNenhuma);
        }
    }
    consulta.acrescentar(kAgendaOrdem, kLimiteAgenda);
    return consulta;
}

Resultado<std::vector<LinhaAgenda>, ErroDados> listar_agenda(Banco& banco,
                                                             const dominio::FiltroAgenda& filtro,
                                                             const Data& hoje) {
    const ConsultaMontada consulta = montar_consulta_agenda(filtro, dominio::exibir_data(hoje));
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = preparar_montada(con, consulta);
        std::vector<LinhaAgenda> linhas;
        while (comando.passo()) {
            LinhaAgenda l;
            l.id = comando.inteiro(0);
            l.cliente_id = comando.inteiro(1);
            l.cliente = comando.texto(2);
            l.documento = comando.texto(3);
            l.modelo_id = comando.inteiro(4);
            l.obrigacao = comando.texto(5);
            l.esfera = comando.texto(6);
            l.competencia = comando.texto(7);
            l.vencimento = comando.texto(8);
            l.responsavel_id = comando.inteiro_opcional(9);
            l.responsavel = comando.texto_opcional(10);
            l.situacao = comando.texto(11);
            l.entregue_em = comando.texto_opcional(12);
            l.baixado_por = comando.texto_opcional(13);
            l.protocolo = comando.texto_opcional(14);
            l.observacao = comando.texto_opcional(15);
            l.atrasada = comando.inteiro(16) != 0;
            linhas.push_back(std::move(l));
        }
        return linhas;
    });
}

Resultado<ResumoObrigacoes, ErroDados> resumo_obrigacoes(Banco& banco, const Data& hoje,
                                                         std::optional<std::int64_t> usuario_id) {
    const std::string texto_hoje = dominio::exibir_data(hoje);
    const std::string daqui_7 =
        dominio::exibir_data(dominio::dias_para_data(dominio::data_para_dias(hoje) + 7));
    const std::string inicio_do_mes = dominio::inicio_do_dia_utc(Data{hoje.ano, hoje.mes, 1});
    return consultar([&]() -> Resultado<ResumoObrigacoes, ErroDados> {
        auto con = banco.conexao();
        auto comando = con.preparar(kResumirObrigacoes);
        comando.com(texto_hoje, daqui_7, inicio_do_mes, usuario_id);
        if (!comando.passo()) return falha_de(ErroDados::consulta("o resumo não trouxe linha"));
        return ResumoObrigacoes{comando.inteiro(0), comando.inteiro(1), comando.inteiro(2),
                                comando.inteiro(3), comando.inteiro(4), comando.inteiro(5)};
    });
}

}  // namespace quorvel::dados
