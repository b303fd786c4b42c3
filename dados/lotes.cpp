/*
 * Builds multi-row INSERT texts and runs them batch by batch, keeping the full-size statement for
 * reuse and preparing a separate one for a shorter last batch.
 */
#include "dados/lotes.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace quorvel::dados {

namespace {

std::string sql_lote(const FormaLote& forma, std::size_t linhas) {
    std::string sql(forma.inicio);
    // The 2 is room for the ", " between tuples.
    sql.reserve(forma.inicio.size() + linhas * (forma.tupla.size() + 2) + forma.fim.size());
    for (std::size_t i = 0; i < linhas; ++i) {
        if (i > 0) sql += ", ";
        sql += forma.tupla;
    }
    sql += forma.fim;
    return sql;
}

}  // namespace

std::int64_t inserir_em_lotes(Conexao& conexao, const FormaLote& forma, std::size_t total,
                              const VincularLinha& vincular) {
    std::int64_t inseridas = 0;
    std::optional<Comando> lote_cheio;
    for (std::size_t inicio = 0; inicio < total; inicio += kLinhasPorLote) {
        // With a total of 1200 the batches are 500, 500 and 200; a total of 0 prepares nothing.
        const std::size_t linhas = std::min(kLinhasPorLote, total - inicio);
        std::optional<Comando> lote_parcial;
        Comando* comando;
        if (linhas == kLinhasPorLote) {
            if (!lote_cheio) lote_cheio.emplace(conexao.preparar(sql_lote(forma, linhas)));
            comando = &*lote_cheio;
            // SQLite refuses new bindings on a statement that has run until it is reset.
            comando->reiniciar();
        } else {
            lote_parcial.emplace(conexao.preparar(sql_lote(forma, linhas)));
            comando = &*lote_parcial;
        }
        int posicao = 1;
        for (std::size_t i = inicio; i < inicio + linhas; ++i)
            posicao = vincular(*comando, posicao, i);
        comando->executar();
        // The count covers the latest statement, so it is added up per batch.
        inseridas += conexao.mudancas();
    }
    return inseridas;
}

}  // namespace quorvel::dados
