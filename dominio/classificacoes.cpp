/*
 * Builds, checks and searches tax classification rows held in memory. classificacoes_embutidas
 * makes its rows through classificacao_embutida, so they share one rate type and differ in code,
 * texts and reduction. Reductions are whole parts per million, the unit to which reducao_em_ppm
 * brings a percentage.
 */
#include "dominio/classificacoes.hpp"

#include <cmath>

namespace quorvel::dominio {

bool codigo_classificacao_valido(std::string_view codigo) {
    if (codigo.size() != 6) return false;
    for (char c : codigo)
        if (c < '0' || c > '9') return false;
    return true;
}

ClassificacaoTributaria classificacao_embutida(std::string codigo, std::string descricao,
                                               std::string tratamento, std::int64_t reducao) {
    // Values are matched to the struct's fields by position, so reordering those fields changes
    // what is stored here; the reduction goes in twice, for CBS and then IBS.
    return {std::move(codigo),
            std::move(descricao),
            std::move(tratamento),
            std::string(kTipoAliquotaPadrao),
            reducao,
            reducao};
}

ListaClassificacoes classificacoes_embutidas() {
    ListaClassificacoes lista;
    lista.linhas = {
        classificacao_embutida("000001", "Situações tributadas integralmente pelo IBS e CBS.",
                               "Tributação integral", 0),
        classificacao_embutida("200003",
                               "Vendas de produtos destinados à alimentação humana (cesta básica)",
                               "Alíquota zero", 1'000'000),
        classificacao_embutida("200028", "Fornecimento dos serviços de educação (Anexo II)",
                               "Alíquota reduzida em 60%", 600'000),
        classificacao_embutida(
            "200034", "Fornecimento dos alimentos destinados ao consumo humano (Anexo VII)",
            "Alíquota reduzida em 60%", 600'000),
    };
    lista.versao = std::string(kVersaoDemonstracao);
    return lista;
}

std::int64_t reducao_em_ppm(std::optional<double> percentual) {
    // NaN must stop here: it would fail both range tests below and reach the integer cast, which
    // is undefined for it. A normal 60 gives 600 000.
    if (!percentual || !std::isfinite(*percentual)) return 0;
    const double ppm = std::round(*percentual * 10'000.0);  // halves away from zero
    if (ppm < 0) return 0;
    if (ppm > 1'000'000) return 1'000'000;
    return static_cast<std::int64_t>(ppm);
}

// The pointer refers to a row inside `lista`, so it lasts only while that list lives and its rows
// are not moved; null when no code matches.
const ClassificacaoTributaria* procurar_classificacao(const ListaClassificacoes& lista,
                                                      std::string_view codigo) {
    for (const auto& linha : lista.linhas)
        if (linha.codigo == codigo) return &linha;
    return nullptr;
}

}  // namespace quorvel::dominio
