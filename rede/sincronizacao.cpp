/*
 * Runs one catalogue round as a client: sends the version held in the database to the office, then
 * applies the reply to that same database. A failure at any step ends the round, so
 * aplicar_catalogo is reached only with a valid UTF-8 reply.
 */
#include "rede/sincronizacao.hpp"

#include "dados/rede.hpp"
#include "dominio/texto.hpp"
#include "rede/mensagens.hpp"
#include "rede/tls.hpp"

namespace quorvel::rede {

Resultado<void> rodada_sincronizacao(so::Execucao& execucao, dados::Banco& banco,
                                     const AlvoSincronizacao& alvo, PrazosCliente prazos) {
    auto versao = dados::versao_catalogo(banco);
    if (!versao) return versao.falha();
    auto tls = config_cliente_tls(alvo.identidade, alvo.impressao_servidor);
    if (!tls) return tls.falha();
    auto resposta =
        enviar_pedido_e_esperar(execucao,
                                PedidoRede{escrever_pedido_catalogo(*versao), MetodoRede::post,
                                           alvo.endereco, tls->config, "/v1/sinc/receber"},
                                prazos);
    if (!resposta) return resposta.falha();
    // The body comes from the network as plain bytes, so its encoding is checked before the
    // database code takes it.
    if (!dominio::utf8_valido(*resposta))
        return falha(ErroRede(ErroRede::Tipo::RespostaInvalida).texto());
    auto aplicado = dados::aplicar_catalogo(banco, *resposta, alvo.impressao_servidor);
    if (!aplicado) return aplicado.falha();
    return {};
}

}  // namespace quorvel::rede
