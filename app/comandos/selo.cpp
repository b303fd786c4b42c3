/*
 * Reports tampering from two sources: auditoria_conferir has the audit chain checked in the
 * database on each call, while selo_situacao only translates the outcome already held in
 * estado_selo. In both, null means there is nothing to report.
 */
#include "app/comandos/selo.hpp"

#include <nlohmann/json.hpp>

#include "app/estado/estado.hpp"
#include "app/servicos/autorizar.hpp"
#include "dados/auditoria_conferencia.hpp"

namespace quorvel::app {

using dominio::Perfil;
using dominio::Permissao;

RespostaComando auditoria_conferir(Aplicacao&, Estado& estado, const Argumentos&) {
    auto usuario = exigir_permissao(estado, Permissao::acessar_gerencia);
    if (!usuario) return usuario.falha();
    if (usuario->perfil == Perfil::operador || usuario->perfil == Perfil::fiscal)
        return nlohmann::ordered_json(nullptr);

    auto quebra = dados::conferir_auditoria(*estado.banco);
    if (!quebra) return quebra.falha();
    // Two layers: the outer result carries a failed check, the inner optional the broken row,
    // empty when no break was found.
    if (!*quebra) return nlohmann::ordered_json(nullptr);
    return nlohmann::ordered_json(**quebra);
}

RespostaComando selo_situacao(Aplicacao&, Estado& estado, const Argumentos&) {
    auto usuario = exigir_permissao(estado, Permissao::acessar_gerencia);
    if (!usuario) return usuario.falha();

    auto selo = estado.estado_selo.ler();
    if (!selo) return falha(std::string(kTextoSeloIndisponivel));
    if (!*selo) return nlohmann::ordered_json(nullptr);

    nlohmann::ordered_json resposta;
    switch ((*selo)->tipo) {
        case EstadoSelo::Tipo::Violados:
            // The number of entries is sent, not the entries: three of them give
            // {"violados":3,"refeito":false}.
            resposta["violados"] = (*selo)->violados.size();
            resposta["refeito"] = false;
            return resposta;
        case EstadoSelo::Tipo::Refeito:
            resposta["violados"] = 0;
            resposta["refeito"] = true;
            return resposta;
        // Named instead of left to a default, so a compiler can warn here about a new Tipo.
        case EstadoSelo::Tipo::Intacto:
        case EstadoSelo::Tipo::Novo:
            break;
    }
    return nlohmann::ordered_json(nullptr);
}

}  // namespace quorvel::app
