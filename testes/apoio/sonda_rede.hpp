// A probe of an office server on this machine: one request in a protocol version no server
// speaks, over the network's TLS as a station with a fresh identity. A server that answers shows
// its certificate and refuses the request with its protocol guard (VersaoDiferente).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "rede/cliente.hpp"
#include "rede/identidade.hpp"
#include "rede/tls.hpp"
#include "so/execucao.hpp"

namespace quorvel::testes {

struct Sonda {
    std::optional<std::string> impressao;        // of the certificate presented, in full
    std::optional<rede::ErroRede::Tipo> recusa;  // none when the request was answered
};

// Probes 127.0.0.1:`porta`; with `esperada`, the station pins that fingerprint.
inline Sonda sondar_servidor(so::Execucao& execucao, std::uint16_t porta,
                             std::optional<std::string> esperada = std::nullopt) {
    static const rede::IdentidadeRede estacao = *rede::gerar_identidade("SONDA");
    auto tls = rede::config_cliente_tls(estacao, std::move(esperada));
    if (!tls) return {std::nullopt, tls.erro().tipo()};
    rede::PrazosCliente curtos;
    curtos.conectar = curtos.handshake = curtos.cabecalho = std::chrono::seconds(3);
    auto r = rede::enviar_pedido_e_esperar(
        execucao,
        rede::PedidoRede{"{}", rede::MetodoRede::get, "127.0.0.1:" + std::to_string(porta),
                         tls->config, "/v1/ola", rede::VERSAO_PROTOCOLO + 98},
        curtos);
    Sonda s;
    if (auto vista = tls->vista->ler(); vista && *vista) s.impressao = **vista;
    if (!r) s.recusa = r.erro().tipo();
    return s;
}

}  // namespace quorvel::testes
