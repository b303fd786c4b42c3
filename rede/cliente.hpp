// The station's client of the office server: one request of the network protocol per call, over
// a TCP connection and a TLS 1.3 connection of its own (pinned by the given configuration,
// rede/tls.hpp), closed once the reply has been read. Nothing survives from one call to the next
// and nothing is retried, logged or stored.
//
// A call gives the body of a 2xx reply (possibly empty) or one ErroRede:
//   - no connection within the connect time (the name resolves to nothing, every address refuses),
//     any TLS failure or no handshake within its time, the request not sent or no reply head
//     within the head time of sending it: SemResposta;
//   - the server's certificate is not the pinned one: ServidorTrocado;
//   - a route that can't be a request target: EnderecoInvalido;
//   - a reply body larger than the allowance (64 MiB), cut, or not complete within the body time
//     after the head: RespostaInvalida, whatever the status;
//   - status 401 NaoPareada, 426 VersaoDiferente, 403 CodigoRecusado, whatever the body; any
//     other status Recusado with the first 200 characters of the body's {"erro": text}, or an
//     empty text when the body is not exactly that.
//
// The connection runs on the runtime's event loop; the name is resolved on its blocking pool.
// Calls are independent and may run at once from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/resultado.hpp"
#include "rede/protocolo.hpp"
#include "rede/tls.hpp"
#include "so/execucao.hpp"

namespace quorvel::rede {

// The time-outs and bounds of one call.
struct PrazosCliente {
    std::chrono::milliseconds conectar{std::chrono::seconds(5)};
    std::chrono::milliseconds handshake{std::chrono::seconds(5)};
    // From sending the request to the reply's status line and headers.
    std::chrono::milliseconds cabecalho{std::chrono::seconds(15)};
    // From the reply's head to the end of its body.
    std::chrono::milliseconds corpo{std::chrono::seconds(30)};
    std::size_t corpo_maximo = 64 * 1024 * 1024;
};

struct PedidoRede {
    std::string corpo;  // the message, already written as JSON
    MetodoRede metodo = MetodoRede::post;
    // Host name or IP address, a colon and the port; an IPv6 address between square brackets.
    std::string endereco;
    std::shared_ptr<const ConfigTls> tls;
    std::string rota;  // the path alone, "/v1/sinc/receber"
    std::uint32_t versao = VERSAO_PROTOCOLO;
};

using RespostaServidor = Resultado<std::string, ErroRede>;

// Sends the request and calls `ao_terminar` once with the outcome, on a thread of the runtime.
void enviar_pedido(so::Execucao& execucao, PedidoRede pedido,
                   std::function<void(RespostaServidor)> ao_terminar, PrazosCliente prazos = {});

// The same, waiting for the outcome. Never call it from a thread of the event loop.
RespostaServidor enviar_pedido_e_esperar(so::Execucao& execucao, PedidoRede pedido,
                                         PrazosCliente prazos = {});

}  // namespace quorvel::rede
