// The attendant's side of the fake platform, for tests that drive the program from outside: test
// routes (never the platform's own) on the fake's address, under /teste/, through which a test
// plays the attendant of SuporteFalso and the platform's realtime notices of TempoRealFalso.
//
//   POST /teste/suporte/pedido     {"id": UUID}: the attendant asks again under this id; {}
//   POST /teste/suporte/cancelar   the attendant gives up the waiting request; {}
//   GET  /teste/suporte/oferta     {"sdp": the offer of the accepted session, or null}
//   POST /teste/suporte/resposta   {"sdp": the attendant's answer}: {}, or 409 when no offer
//                                  waits for one
//   POST /teste/tempo-real/aviso   {"evento": "pedido" | "mudou"}: the notice on kCanalSuporte;
//                                  {"entregues": how many sockets it reached}
//
// A body that is not the JSON object a route expects gets 400. Safe from the server's threads.
#pragma once

#include <optional>

#include "testes/apoio/servidor_https_falso.hpp"
#include "testes/apoio/suporte_falso.hpp"
#include "testes/apoio/tempo_real_falso.hpp"

namespace quorvel::testes {

// The reply to a request for a test route; none for any other path.
std::optional<RespostaFalsa> responder_atendente(SuporteFalso& suporte, TempoRealFalso& tempo_real,
                                                 const PedidoRecebido& pedido);

}  // namespace quorvel::testes
