// The statements of the client list, the agenda, the obligations summary and the vault's list
// and counts as they were first written (plain joins, the planner left to choose), which the faster
// forms of dados/ must match row for row; the differential tests and the benchmarks run them beside
// those forms. Pure values; safe from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dados/notas.hpp"
#include "dados/sqlite.hpp"
#include "dominio/busca.hpp"
#include "dominio/obrigacoes.hpp"

namespace quorvel::testes {

// The client list (its page and its count) and the summary: ?1 the search text, ?2 its name
// pattern, ?3 its document pattern, ?4 the regime, ?5 ativo, ?6 the responsible person, ?7 and
// ?8 the limit and offset; the summary binds today, today + 7, the month's first moment and the
// person.
inline constexpr std::string_view kListarSimples = R"(
SELECT c.id, c.documento, c.razao_social, c.nome_fantasia, c.regime, c.anexo_simples,
    c.municipio, c.uf, u.nome, c.ativo
FROM clientes c LEFT JOIN usuarios u ON u.id = c.responsavel_id
WHERE (?1 = '' OR c.razao_social LIKE ?2 ESCAPE '\' OR c.nome_fantasia LIKE ?2 ESCAPE '\'
        OR c.documento LIKE ?3 ESCAPE '\')
    AND (?4 IS NULL OR c.regime = ?4)
    AND (?5 IS NULL OR c.ativo = ?5)
    AND (?6 IS NULL OR c.responsavel_id = ?6)
ORDER BY c.ativo DESC, c.razao_social COLLATE NOCASE
LIMIT ?7 OFFSET ?8)";

inline constexpr std::string_view kContarSimples = R"(
SELECT count(*) FROM clientes c
WHERE (?1 = '' OR c.razao_social LIKE ?2 ESCAPE '\' OR c.nome_fantasia LIKE ?2 ESCAPE '\'
        OR c.documento LIKE ?3 ESCAPE '\')
    AND (?4 IS NULL OR c.regime = ?4)
    AND (?5 IS NULL OR c.ativo = ?5)
    AND (?6 IS NULL OR c.responsavel_id = ?6))";

inline constexpr std::string_view kResumoSimples = R"(SELECT
(SELECT COUNT(*) FROM obrigacoes
 WHERE situacao IN ('pendente', 'em_andamento') AND vencimento < ?1),
(SELECT COUNT(*) FROM obrigacoes
 WHERE situacao IN ('pendente', 'em_andamento') AND vencimento = ?1),
(SELECT COUNT(*) FROM obrigacoes
 WHERE situacao IN ('pendente', 'em_andamento') AND vencimento > ?1 AND vencimento <= ?2),
(SELECT COUNT(*) FROM obrigacoes
 WHERE situacao = 'entregue' AND entregue_em >= ?3),
(SELECT COUNT(*) FROM obrigacoes
 WHERE situacao IN ('pendente', 'em_andamento') AND vencimento < ?1 AND responsavel_id = ?4),
(SELECT COUNT(*) FROM obrigacoes
 WHERE situacao IN ('pendente', 'em_andamento') AND responsavel_id IS NULL))";

// The agenda's statement for a filter: every piece appended in order, values bound.
inline dados::ConsultaMontada agenda_simples(const dominio::FiltroAgenda& f,
                                             const std::string& hoje) {
    dados::ConsultaMontada c;
    c.acrescentar(R"(SELECT o.id, o.cliente_id, c.razao_social AS cliente, c.documento, o.modelo_id,
m.nome AS obrigacao, m.esfera, o.competencia, o.vencimento, o.responsavel_id,
u.nome AS responsavel, o.situacao, o.entregue_em, o.baixado_por, o.protocolo,
o.observacao,
(o.situacao IN ('pendente', 'em_andamento') AND o.vencimento < ?
) AS atrasada
FROM obrigacoes o
JOIN clientes c ON c.id = o.cliente_id
JOIN obrigacoes_modelos m ON m.id = o.modelo_id
LEFT JOIN usuarios u ON u.id = o.responsavel_id
WHERE 1 = 1)",
                  hoje);
    if (f.so_atrasadas) {
        c.acrescentar(" AND o.situacao IN ('pendente', 'em_andamento') AND o.vencimento < ?", hoje);
    } else if (f.de) {
        c.acrescentar(" AND o.vencimento >= ?", *f.de);
    }
    if (f.ate) c.acrescentar(" AND o.vencimento <= ?", *f.ate);
    if (f.situacoes && f.situacoes->empty()) c.acrescentar(" AND 0");
    if (f.situacoes && !f.situacoes->empty()) {
        c.acrescentar(" AND o.situacao IN (");
        for (std::size_t i = 0; i < f.situacoes->size(); ++i)
            c.acrescentar(i ? ", ?" : "?",
                          std::string(dominio::texto_de_situacao((*f.situacoes)[i])));
        c.acrescentar(")");
    }
    if (f.responsavel_id) c.acrescentar(" AND o.responsavel_id = ?", *f.responsavel_id);
    if (f.esfera) {
        c.acrescentar(" AND m.esfera = ?", std::string(dominio::texto_de_esfera(*f.esfera)));
    }
    if (f.cliente_id) c.acrescentar(" AND o.cliente_id = ?", *f.cliente_id);
    const std::string busca = dominio::texto_de_busca(f.busca);
    if (!busca.empty()) {
        const std::string padrao = "%" + dominio::escapar_like(busca) + "%";
        c.acrescentar(
            R"( AND (c.razao_social LIKE ? ESCAPE '\' OR c.nome_fantasia LIKE ? ESCAPE '\')"
            R"( OR m.nome LIKE ? ESCAPE '\'))",
            padrao, padrao, padrao);
    }
    c.acrescentar(" ORDER BY o.vencimento, c.razao_social COLLATE NOCASE, m.nome LIMIT ?",
                  std::int64_t{1000});
    return c;
}

// The vault list's filter part for a filter and its prepared search text (empty: none).
inline void filtro_notas_simples(dados::ConsultaMontada& c, const dados::FiltroNotas& f,
                                 const std::string& busca) {
    c.acrescentar(" FROM notas n ");
    if (!busca.empty()) c.acrescentar("JOIN clientes c ON c.id = n.cliente_id ");
    c.acrescentar("WHERE 1 = 1");
    if (f.cliente_id) c.acrescentar(" AND n.cliente_id = ?", *f.cliente_id);
    if (f.competencia) c.acrescentar(" AND n.competencia = ?", *f.competencia);
    if (f.situacao) c.acrescentar(" AND n.situacao = ?", *f.situacao);
    if (f.papel) c.acrescentar(" AND n.papel = ?", *f.papel);
    if (!busca.empty()) {
        const std::string padrao = "%" + dominio::escapar_like(busca) + "%";
        c.acrescentar(
            " AND (n.chave = ? OR CAST(n.numero AS TEXT) = ? OR c.razao_social LIKE ?"
            R"( ESCAPE '\' OR n.contraparte_nome LIKE ? ESCAPE '\'))",
            busca, busca, padrao, padrao);
    }
}

// The ids of a vault list page (offset `deslocamento`), in the list's order.
inline dados::ConsultaMontada pagina_notas_simples(const dados::FiltroNotas& f,
                                                   std::int64_t deslocamento) {
    dados::ConsultaMontada c;
    c.acrescentar(
        "SELECT n.id FROM notas n JOIN clientes c ON c.id = n.cliente_id "
        "WHERE n.id IN (SELECT n.id");
    filtro_notas_simples(c, f, dominio::texto_de_busca(f.busca));
    c.acrescentar(" ORDER BY n.emitida_em DESC, n.id DESC LIMIT ? OFFSET ?)",
                  dados::kNotasPorPagina, deslocamento);
    c.acrescentar(" ORDER BY n.emitida_em DESC, n.id DESC");
    return c;
}

// The number of notes a vault list's filter selects.
inline dados::ConsultaMontada contagem_notas_simples(const dados::FiltroNotas& f) {
    dados::ConsultaMontada c;
    c.acrescentar("SELECT COUNT(*)");
    filtro_notas_simples(c, f, dominio::texto_de_busca(f.busca));
    return c;
}

// The vault's counts: ?1 the client or NULL, ?2 the month or NULL.
inline constexpr std::string_view kResumoNotasSimples = R"(
SELECT COUNT(*), COALESCE(SUM(situacao = 'pendente'), 0), COALESCE(SUM(situacao = 'ok'), 0),
    COALESCE(SUM(situacao = 'divergente'), 0), COALESCE(SUM(situacao = 'dispensada'), 0),
    COALESCE(SUM(situacao = 'nao_suportada'), 0),
    COUNT(DISTINCT CASE WHEN situacao = 'divergente' THEN cliente_id END)
FROM notas WHERE (?1 IS NULL OR cliente_id = ?1) AND (?2 IS NULL OR competencia = ?2))";

}  // namespace quorvel::testes
