// The NF-e capture: captura_executar, one run for one client against the national distribution
// service (behind the guard with capturar_notas and the release gate; the run itself is
// executar_captura), and the capture screen's reads, captura_listar (each client with its
// certificate and capture state, the certificate's validity today and the seconds still to wait)
// and captura_resumos (the summaries whose full note the vault does not hold yet), behind the
// guard with ver_notas.
//
// Blocking (database, network): the dispatcher runs them as tasks. The only shared state is the
// state's list of clients whose run is under way (Estado::capturas_em_andamento), under its own
// lock; runs for different clients proceed side by side. Safe from several threads at once.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "app/comandos/manipulador.hpp"
#include "app/estado/estado.hpp"
#include "app/servicos/argumentos.hpp"
#include "base/resultado.hpp"
#include "integracoes/configuracao.hpp"

namespace quorvel::app {

// No arguments: array of clients.
RespostaComando captura_listar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// clienteId (optional): array of summaries.
RespostaComando captura_resumos(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// How a capture run ended and what it brought.
struct ResultadoCaptura {
    std::string fim;  // "em_dia", "ha_mais" or "rejeitada"
    std::uint64_t lotes = 0;
    std::uint64_t notas_importadas = 0;
    std::uint64_t ja_estavam = 0;
    std::uint64_t resumos = 0;
    std::uint64_t eventos = 0;
    std::uint64_t ignorados = 0;
    std::uint16_t cstat = 0;
    std::string motivo;
    std::int64_t espera_segundos = 0;
};

// The reply of captura_executar, keys in the record's order.
nlohmann::ordered_json serializar_resultado_captura(const ResultadoCaptura& resultado);

// One capture run for the client, behind the command's guard and gate: the client's stored
// certificate as the TLS identity, at most 20 batches from the last NSU, each batch's documents
// filed (full NF-e into the vault, summaries and events kept) and the batch recorded before the
// next; one audit entry captura_executada for every run that reached the service's rules.
Resultado<ResultadoCaptura> executar_captura(Estado& estado,
                                             const integracoes::ConfiguracaoServicos& servicos,
                                             const std::string& login, std::int64_t cliente_id);

// clienteId: ResultadoCaptura.
RespostaComando captura_executar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
