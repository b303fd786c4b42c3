/*
 * Serves the list of tax classifications, from the built-in rows in demonstration mode and
 * otherwise from the calculator's record. Only when that record holds no list is the calculator
 * itself queried; the reply is then parsed, turned into rows and put in the record for later
 * calls.
 */
#include "app/servicos/classificacoes.hpp"

#include <string>
#include <utility>
#include <vector>

#include "dominio/regras_texto.hpp"
#include "integracoes/calculadora.hpp"

namespace quorvel::app {

namespace {

using dominio::ClassificacaoTributaria;

// The calculator's entries as rows: codes that aren't six digits dropped, texts summarised,
// percentages in ppm.
std::vector<ClassificacaoTributaria> em_linhas(
    const std::vector<integracoes::ClassificacaoApi>& entradas) {
    std::vector<ClassificacaoTributaria> linhas;
    for (const auto& e : entradas) {
        if (!dominio::codigo_classificacao_valido(e.codigo)) continue;
        linhas.push_back({e.codigo, dominio::resumir_texto(e.descricao, 300),
                          dominio::resumir_texto(e.descricao_tratamento, 120),
                          dominio::resumir_texto(e.tipo_aliquota, 60),
                          dominio::reducao_em_ppm(e.reducao_cbs),
                          dominio::reducao_em_ppm(e.reducao_ibs)});
    }
    return linhas;
}

}  // namespace

Resultado<dominio::ListaClassificacoes> listar_classificacoes(Estado& estado) {
    if (estado.demonstracao) return dominio::classificacoes_embutidas();

    auto pronta = calculadora_pronta(*estado.estado_calculadora, true);
    if (!pronta) return pronta.falha();
    if (pronta->classificacoes)
        return dominio::ListaClassificacoes{std::move(*pronta->classificacoes), pronta->versao};

    auto corpo = integracoes::consultar_calculadora(
        integracoes::kCaminhoClassificacoes, integracoes::kConsultaClassificacoes, pronta->porta);
    if (!corpo) return corpo.falha();
    auto entradas = integracoes::ler_classificacoes_api(*corpo);
    // A failed query passes on its own text, while a reply that can't be parsed gets one fixed
    // sentence. Neither is kept, so a later call can ask again.
    if (!entradas) return falha(std::string(integracoes::kTextoCalculadoraInesperada));

    dominio::ListaClassificacoes lista{em_linhas(*entradas), pronta->versao};
    // Failing to take the lock costs only the keeping: the caller still gets the list.
    if (auto guarda = estado.estado_calculadora->travar()) (*guarda)->classificacoes = lista.linhas;
    return lista;
}

}  // namespace quorvel::app
