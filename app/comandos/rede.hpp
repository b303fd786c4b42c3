// The office network's commands that read the network, nudge the station's synchronisation, take
// this computer off the network or drop a station: rede_situacao, rede_sincronizar, rede_ligacao,
// rede_sozinho and rede_remover_estacao. All but rede_ligacao need `configurar_rede` (which a
// station holds too); rede_ligacao answers with nobody signed in. The status they answer is
// app/servicos/rede.hpp's RedeSituacao, built after their change.
//
// They block on the database (rede_sincronizar also waits 1.5 s): the dispatcher runs them as
// tasks. Safe from several threads at once.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "app/comandos/manipulador.hpp"

namespace quorvel::app {

// How long rede_sincronizar gives the synchronisation it wakes before answering the status.
inline constexpr std::chrono::milliseconds kEsperaSincronizar{1500};

inline constexpr std::string_view kTextoCaixaNaoEncontrado = "Caixa não encontrado ou já removido.";

// "Ainda há N registro(s) desta estação que não chegaram ao servidor. …"
std::string texto_registros_pendentes(std::int64_t registros);

// The network status.
RespostaComando rede_situacao(Aplicacao& app, Estado& estado, const Argumentos& argumentos);
// Wakes the station's synchronisation (in any role), waits kEsperaSincronizar, then the status.
RespostaComando rede_sincronizar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);
// {"papel", "conectado", "servidor"}: the stored role, the station's link and its server's name.
RespostaComando rede_ligacao(Aplicacao& app, Estado& estado, const Argumentos& argumentos);
// Back to working alone; an office server keeps its identity and stops starting with the session.
RespostaComando rede_sozinho(Aplicacao& app, Estado& estado, const Argumentos& argumentos);
// Argument `id`: removes that paired station for good; the status after the removal.
RespostaComando rede_remover_estacao(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
