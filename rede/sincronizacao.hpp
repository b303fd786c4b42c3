// One synchronisation pass of a station with its office server: the push of the outgoing queue
// and the pull of the office catalogue, applied to the station's database.
//
// The queue has no producers in this schema (every table whose changes fed it is gone and the
// queue was emptied), so the push finds nothing and sends no request. The pull sends the catalogue
// version the station holds to "/v1/sinc/receber" over a TLS connection pinned to the server's
// fingerprint, and applies the reply (dados::aplicar_catalogo) only while the station is still
// paired with that server.
//
// Blocking (never call it from a thread of the runtime's event loop). Safe from several threads.
#pragma once

#include <string>

#include "base/resultado.hpp"
#include "dados/banco.hpp"
#include "rede/cliente.hpp"
#include "rede/identidade.hpp"
#include "so/execucao.hpp"

namespace quorvel::rede {

// The server a station synchronises with, as its configuration stores it.
struct AlvoSincronizacao {
    std::string endereco;
    IdentidadeRede identidade;  // the station's, its key in the clear
    std::string impressao_servidor;
};

// One pass. Its failure is one sentence: the data layer's, the network's (IdentidadeFalhou, the
// client's errors), or RespostaInvalida for a reply that is not UTF-8.
Resultado<void> rodada_sincronizacao(so::Execucao& execucao, dados::Banco& banco,
                                     const AlvoSincronizacao& alvo, PrazosCliente prazos = {});

}  // namespace quorvel::rede
