// The screen-sharing signalling as both sharing roads use it (the web view's, through the
// commands suporte_captura, suporte_oferta and suporte_estado, and the program's own peer,
// app/servicos/compartilhamento_nativo.hpp): describing what is shared and keeping the shared
// monitor, relaying the offer to the support service, and asking the support service for the
// session's status, which starts, confirms or ends the local session.
//
// Blocking (support service calls); safe from several threads. Each call takes the support
// state's `chamadas` turn only around its own call to the support service.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/estado/estado.hpp"
#include "base/resultado.hpp"
#include "so/entrada_remota.hpp"

namespace quorvel::app {

class Aplicacao;

inline constexpr std::string_view kTextoSdpInvalida =
    "Não foi possível preparar o compartilhamento da tela. Tente de novo.";

// What is shared, as the sharing road describes it.
struct CapturaTela {
    std::string superficie;  // "monitor" for a whole screen
    std::string rotulo;      // "screen:<index of the monitor>:…" tells equal monitors apart
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
};

// The support service's status of the session and the attendant's answer once it runs.
struct EstadoAtendimento {
    StatusPedido status{};
    std::optional<std::string> resposta;
};

// An SDP text the relay passes on: 50 to 14,000 characters starting with "v=0" and a line break.
bool sdp_valida(std::string_view sdp);

// The "status" of a reply object of the support service; none when it has none or another text.
std::optional<StatusPedido> status_da_resposta(const nlohmann::json& resposta);

// The monitor of `monitores` that a capture shows whole, if it can be told.
std::optional<MonitorCapturado> achar_monitor(const std::vector<so::Monitor>& monitores,
                                              std::string_view superficie, std::string_view rotulo,
                                              std::int32_t largura, std::int32_t altura);

// Keeps the shared monitor in the session (or none) and synchronises; whether it is one.
Resultado<bool> descrever_captura(Aplicacao& app, Estado& estado, const CapturaTela& captura);

// Relays this computer's offer while the session is `aceito`.
Resultado<void> relatar_oferta(Estado& estado, std::string sdp);

// Asks the support service for the session's status and applies it here (then synchronises);
// `encerrado` without a call when there is no session. The answer only with `em_andamento` and a
// valid SDP.
Resultado<EstadoAtendimento> consultar_atendimento(Aplicacao& app, Estado& estado);

}  // namespace quorvel::app
