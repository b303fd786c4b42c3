// The office network's commands that read the network, nudge the station's synchronisation, take
// this computer off the network or drop a station, make it the office server or draw a pairing
// code: rede_situacao, rede_sincronizar, rede_ligacao, rede_sozinho, rede_remover_estacao,
// rede_virar_servidor, rede_gerar_codigo and rede_parear. All but rede_ligacao need
// `configurar_rede` (which a station holds too); rede_ligacao answers with nobody signed in. The
// last three are behind the release gate, right after their permission check. The status they
// answer is app/servicos/rede.hpp's RedeSituacao, built after their change.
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
inline constexpr std::string_view kTextoPortaInvalida =
    "Use uma porta de 1024 a 65535 (o padrão é 47800).";
inline constexpr std::string_view kTextoCaixaNaoViraServidor =
    "Este computador é uma estação pareada. Desligue-o da rede antes de torná-lo servidor.";
inline constexpr std::string_view kTextoServidorDesligado =
    "Ligue o servidor do escritório antes de gerar o código.";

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
// Argument `porta`: makes this computer the office server on that port (a running server starts
// again there), with its stored identity or, the first time, a new one; switches start with the
// session on outside the demonstration. The status after the start.
RespostaComando rede_virar_servidor(Aplicacao& app, Estado& estado, const Argumentos& argumentos);
// On the running office server: a new pairing code, replacing any earlier one; the status, which
// shows it.
RespostaComando rede_gerar_codigo(Aplicacao& app, Estado& estado, const Argumentos& argumentos);
// Arguments `endereco` and `codigo`: pairs this computer as a station of that office server
// (app/servicos/rede.hpp's parear_estacao), waits kEsperaSincronizar for the first pass, then the
// status; behind the release gate, right after the permission check.
RespostaComando rede_parear(Aplicacao& app, Estado& estado, const Argumentos& argumentos);
// Argument `id`: removes that paired station for good; the status after the removal.
RespostaComando rede_remover_estacao(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
