// The office server's route handlers: pairing a station (start and confirmation), recognising a
// paired station by its certificate, the greeting, and the two synchronisation routes (the
// station's batch and the office catalogue). rotas_do_servidor() is the route table the server
// task serves; the handlers are exposed one by one for tests.
//
// Pairing: the start checks and trims the station's name, decodes its exchange message, spends one
// attempt of the pending code (emptying a spent or expired slot), runs the exchange as the server
// side and keeps the derived key for kVidaPareamento under a new session id, at most
// kMaximoPendentes at a time; the confirmation takes that pending pairing out (one confirmation per
// session, whatever its outcome), requires the same client certificate, an age under
// kVidaPareamento and the station's proof, then consumes the code, stores the station, audits and
// answers its own proof. Neither lock is held across the exchange, the database or the other lock.
//
// Recognition moves the station's last address and contact on every recognised request, whatever
// the route does after; a failed contact update is ignored.
//
// Handlers block on the database: the server runs them on the runtime's blocking pool. Safe from
// several threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "dados/rede.hpp"
#include "rede/servidor.hpp"

namespace quorvel::rede {

// How long a started pairing may be confirmed, and how many may wait at once.
inline constexpr std::chrono::seconds kVidaPareamento{60};
inline constexpr std::size_t kMaximoPendentes = 8;

inline constexpr std::string_view kTextoErroServidor = "erro no servidor do escritório";
inline constexpr std::string_view kTextoMuitosPareamentos =
    "muitos pareamentos ao mesmo tempo; tente de novo em um minuto";

// The station's name trimmed of white space, when it then has 1 to 40 characters, each a letter or
// digit of any alphabet, a space, "-" or "_"; none otherwise.
std::optional<std::string> nome_caixa_valido(std::string_view nome);

// The live station whose certificate the connection presented, its contact recorded; 401 with the
// not-paired sentence for an unknown or removed one, 500 when the lookup fails.
Resultado<dados::EstacaoAtiva, RespostaErro> reconhecer_estacao(dados::Banco& banco,
                                                                const Par& par);

RespostaRede parear_inicio(const EstadoRoteador& estado, const Par& par, std::string corpo);
RespostaRede parear_confirmar(const EstadoRoteador& estado, const Par& par, std::string corpo);
RespostaRede saudar_estacao(const EstadoRoteador& estado, const Par& par, std::string corpo);
RespostaRede receber_lote(const EstadoRoteador& estado, const Par& par, std::string corpo);
RespostaRede entregar_catalogo(const EstadoRoteador& estado, const Par& par, std::string corpo);

// The five routes above; the two pairing routes want a JSON content type.
std::vector<Rota> rotas_do_servidor();

}  // namespace quorvel::rede
