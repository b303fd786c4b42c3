#include "app/comandos/calculadora.hpp"

#include <nlohmann/json.hpp>

#include "app/estado/estado.hpp"
#include "app/servicos/autorizar.hpp"
#include "dominio/regras_texto.hpp"
#include "integracoes/calculadora.hpp"

namespace quorvel::app {

namespace {

using dominio::ClassificacaoTributaria;
using dominio::Permissao;
using nlohmann::ordered_json;
using Fase = EstadoCalculadora::Fase;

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

ordered_json serializar_classificacao(const ClassificacaoTributaria& c) {
    ordered_json j;
    j["codigo"] = c.codigo;
    j["descricao"] = c.descricao;
    j["tratamento"] = c.tratamento;
    j["reducao_cbs"] = c.reducao_cbs;
    j["reducao_ibs"] = c.reducao_ibs;
    j["tipo_aliquota"] = c.tipo_aliquota;
    return j;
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
    if (!entradas) return falha(std::string(integracoes::kTextoCalculadoraInesperada));

    dominio::ListaClassificacoes lista{em_linhas(*entradas), pronta->versao};
    if (auto guarda = estado.estado_calculadora->travar()) (*guarda)->classificacoes = lista.linhas;
    return lista;
}

RespostaComando calculadora_situacao(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_permissao(estado, Permissao::ver_clientes);
    if (!usuario) return usuario.falha();

    EstadoCalculadora situacao{Fase::pronta, std::string(dominio::kVersaoDemonstracao)};
    if (!estado.demonstracao) {
        auto guarda = estado.estado_calculadora->travar();
        situacao = guarda ? (*guarda)->situacao : EstadoCalculadora{Fase::falhou, "Indisponível."};
    }
    ordered_json resposta;
    switch (situacao.fase) {
        case Fase::ausente:
            resposta["estado"] = "ausente";
            resposta["motivo"] = situacao.texto;
            break;
        case Fase::iniciando:
            resposta["estado"] = "iniciando";
            break;
        case Fase::pronta:
            resposta["estado"] = "pronta";
            resposta["versao"] = situacao.texto;
            break;
        case Fase::falhou:
            resposta["estado"] = "falhou";
            resposta["motivo"] = situacao.texto;
            break;
    }
    return resposta;
}

RespostaComando calculadora_classificacoes(Aplicacao&, Estado& estado,
                                           const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_permissao(estado, Permissao::simular_reforma);
    if (!usuario) return usuario.falha();

    auto lista = listar_classificacoes(estado);
    if (!lista) return lista.falha();
    ordered_json resposta = ordered_json::array();
    for (const auto& linha : lista->linhas)
        if (linha.tipo_aliquota == dominio::kTipoAliquotaPadrao)
            resposta.push_back(serializar_classificacao(linha));
    return resposta;
}

}  // namespace quorvel::app
