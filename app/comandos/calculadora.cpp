/*
 * Answers two front-end requests about the reference calculator: how it stands now, and which tax
 * classifications apply at the standard rate. Both read the arguments and check the user's
 * permission before touching any data. The situation is copied out of a record shared with other
 * threads, under its lock; the classifications come from listar_classificacoes and are filtered
 * here.
 */
#include "app/comandos/calculadora.hpp"

#include <nlohmann/json.hpp>

#include "app/estado/estado.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/classificacoes.hpp"
#include "dominio/regras_texto.hpp"
#include "integracoes/calculadora.hpp"

namespace quorvel::app {

namespace {

using dominio::ClassificacaoTributaria;
using dominio::Permissao;
using nlohmann::ordered_json;
using Fase = EstadoCalculadora::Fase;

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

RespostaComando calculadora_situacao(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_permissao(estado, Permissao::ver_clientes);
    if (!usuario) return usuario.falha();

    // The demonstration keeps this ready state with its fixed version and leaves the shared record
    // alone.
    EstadoCalculadora situacao{Fase::pronta, std::string(dominio::kVersaoDemonstracao)};
    if (!estado.demonstracao) {
        auto guarda = estado.estado_calculadora->travar();
        // Copied so that the reply is built after the lock is released. A lock that can't be taken
        // is reported as falhou, not as a command error.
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
            // texto changes meaning with the phase: a version here, the reason in ausente and
            // falhou.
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
    // An explicit array, so that an empty list goes out as [] and not null.
    ordered_json resposta = ordered_json::array();
    for (const auto& linha : lista->linhas)
        if (linha.tipo_aliquota == dominio::kTipoAliquotaPadrao)
            resposta.push_back(serializar_classificacao(linha));
    return resposta;
}

}  // namespace quorvel::app
