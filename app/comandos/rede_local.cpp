/*
 * Handles what surrounds this computer on the local network: the firewall for the stored port, and
 * the office servers that announce themselves over mDNS. Each command checks the arguments and the
 * right first, then hands the slow part to the pool through no_bloqueante, with its inputs
 * captured by value. Results can therefore come back in two layers, the pool's outcome outside and
 * the work's own inside. Only opening the firewall is audited.
 */
#include "app/comandos/rede_local.hpp"

#include <nlohmann/json.hpp>

#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "app/estado/estado_rede.hpp"
#include "app/servicos/auditar.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/firewall.hpp"
#include "app/servicos/textos_sistema.hpp"
#include "dados/rede.hpp"
#include "rede/descoberta.hpp"

namespace quorvel::app {

namespace {

using dominio::Permissao;
using nlohmann::ordered_json;

// Runs `trabalho` on the blocking pool and waits; a worker that ends without a value becomes the
// network-unavailable sentence.
template <class F>
auto no_bloqueante(Aplicacao& app, F trabalho) -> Resultado<decltype(trabalho())> {
    // Catches everything, so an exception from the work or from the pool becomes an ordinary
    // failure of the command. What the work returns, even a failure of its own, passes through
    // inside the outer result.
    try {
        return app.execucao.esperar(std::move(trabalho));
    } catch (...) {
        return falha(std::string(kTextoRedeIndisponivel));
    }
}

}  // namespace

RespostaComando rede_firewall(Aplicacao& app, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    if (auto usuario = exigir_permissao(estado, Permissao::configurar_rede); !usuario)
        return usuario.falha();
    auto config = dados::ler_config_rede(*estado.banco);
    if (!config) return config.falha();
    auto situacao =
        no_bloqueante(app, [porta = config->porta] { return situacao_firewall(porta); });
    if (!situacao) return situacao.falha();
    return serializar_situacao_firewall(*situacao);
}

RespostaComando rede_liberar_firewall(Aplicacao& app, Estado& estado,
                                      const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_permissao(estado, Permissao::configurar_rede);
    if (!usuario) return usuario.falha();
    // Refused before the port is read or the firewall is touched, so demonstration mode leaves the
    // system's rules as they are.
    if (estado.demonstracao) return falha(std::string(kTextoFirewallDemonstracao));
    auto config = dados::ler_config_rede(*estado.banco);
    if (!config) return config.falha();
    auto liberada = no_bloqueante(
        app, [porta = config->porta] { return liberar_firewall(porta, acesso_firewall()); });
    if (!liberada) return liberada.falha();
    // The check above caught the pool's failure, this one catches the firewall's own; the audit is
    // reached only when both passed.
    if (!*liberada) return liberada->falha();
    nlohmann::json detalhe;
    detalhe["regra"] = std::string(kNomeRegraFirewall);
    if (auto auditado = auditar(estado, usuario->login, "rede_firewall_liberado", detalhe);
        !auditado)
        return auditado.falha();
    return serializar_situacao_firewall(**liberada);
}

RespostaComando rede_procurar(Aplicacao& app, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    if (auto usuario = exigir_permissao(estado, Permissao::configurar_rede); !usuario)
        return usuario.falha();
    auto navegador = app.navegador_mdns;
    if (!navegador) return falha(rede::ErroRede(rede::ErroRede::Tipo::SemResposta).texto());
    auto achados =
        no_bloqueante(app, [navegador] { return rede::procurar_servidores(*navegador); });
    if (!achados) return achados.falha();
    // SemServico gets its own sentence; the other search failures read as no answer, like the
    // absent browser above. A search that worked but found nobody is no failure and gives an empty
    // array.
    if (!*achados) {
        if (achados->erro() == rede::FalhaMdns::SemServico)
            return falha(std::string(kTextosSistema.descoberta_indisponivel));
        return falha(rede::ErroRede(rede::ErroRede::Tipo::SemResposta).texto());
    }
    auto lista = ordered_json::array();
    for (const auto& servidor : **achados) {
        ordered_json item;
        item["loja"] = servidor.loja;
        item["computador"] = servidor.computador;
        item["endereco"] = servidor.endereco;
        item["versao"] = servidor.versao;
        lista.push_back(std::move(item));
    }
    return lista;
}

}  // namespace quorvel::app
