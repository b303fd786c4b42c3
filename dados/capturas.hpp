// The statements on the NF-e capture's tables: its listings (one row per client with its
// certificate and capture state for the capture screen; the summaries still waiting for their
// full note), and for the capture run, reading a client's NSU and waiting time, recording each
// batch (capturas), and storing the captured summaries (capturas_resumos) and events
// (capturas_eventos). This module is the only writer of those three tables.
//
// Contract: read-only functions run one statement each, outside any transaction; recording a
// batch is one upsert that never lowers ult_nsu or max_nsu. Each function takes one pooled
// connection (never two) and blocks; nothing here appends audit entries. Safe from several
// threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "dados/banco.hpp"
#include "dados/erro.hpp"

namespace quorvel::dados {

// One client of the capture screen: active clients and every client holding a certificate,
// those with a certificate first, each group by razao_social in byte order.
struct LinhaCaptura {
    std::int64_t cliente_id = 0;
    std::string cliente;
    std::string cliente_documento;
    std::optional<std::string> titular;
    std::optional<std::string> certificado_documento;
    std::optional<std::string> valido_de;
    std::optional<std::string> valido_ate;
    std::optional<std::string> cadastrado_por;
    std::int64_t ult_nsu = 0;
    std::int64_t max_nsu = 0;
    std::optional<std::int64_t> proxima_consulta;
    std::optional<std::int64_t> ultimo_cstat;
    std::optional<std::string> ultimo_motivo;
    std::optional<std::string> ultima_em;
    std::int64_t notas_importadas = 0;
    std::int64_t resumos_pendentes = 0;
};

Resultado<std::vector<LinhaCaptura>, ErroDados> listar_capturas(Banco& banco);

// A captured summary with its client's name.
struct LinhaResumoCaptura {
    std::string chave;
    std::int64_t cliente_id = 0;
    std::string cliente;
    std::string emitente_doc;
    std::string emitente_nome;
    std::string emitida_em;
    std::int64_t valor = 0;
    std::int64_t situacao = 0;
};

// Newest emitida_em first (compared as text), at most 1000; of one client or of all.
Resultado<std::vector<LinhaResumoCaptura>, ErroDados> listar_resumos_captura(
    Banco& banco, std::optional<std::int64_t> cliente_id);

// ---- The capture run ----

// Where a client's capture stands: the next NSU and the moment before which the service may not
// be asked (Unix seconds); none before the first capture.
struct EstadoCaptura {
    std::int64_t ult_nsu = 0;
    std::optional<std::int64_t> proxima_consulta;
};

Resultado<std::optional<EstadoCaptura>, ErroDados> ler_estado_captura(Banco& banco,
                                                                      std::int64_t cliente_id);

// One batch of a run as recorded in capturas.
struct LoteCaptura {
    std::int64_t cliente_id = 0;
    std::int64_t ult_nsu = 0;
    std::int64_t max_nsu = 0;
    std::optional<std::int64_t> proxima_consulta;
    std::int64_t cstat = 0;
    std::string motivo;
    std::string ultima_em;  // "AAAA-MM-DDTHH:MM:SSZ"
    std::int64_t notas_importadas = 0;
};

// Inserts the client's row, or moves it on: NSUs never go down, imported notes add up, the rest
// takes the batch's values.
Resultado<void, ErroDados> registrar_lote(Banco& banco, const LoteCaptura& lote);

// A captured NF-e summary as stored.
struct ResumoGuardado {
    std::string chave;
    std::int64_t cliente_id = 0;
    std::int64_t nsu = 0;
    std::string emitente_doc;
    std::string emitente_nome;
    std::string emitida_em;
    std::int64_t valor = 0;
    std::int64_t situacao = 1;
};

// Stores the summary unless the vault holds its note; a summary already stored takes only the
// new situacao.
Resultado<void, ErroDados> guardar_resumo(Banco& banco, const ResumoGuardado& resumo);

// Removes the summary of that key, if any.
Resultado<void, ErroDados> excluir_resumo(Banco& banco, std::string_view chave);

// A captured event as stored; nothing happens when the client has one at that NSU already.
struct EventoGuardado {
    std::int64_t cliente_id = 0;
    std::int64_t nsu = 0;
    std::optional<std::string> chave;
    std::optional<std::string> tp_evento;
    std::optional<std::string> descricao;
};

Resultado<void, ErroDados> guardar_evento(Banco& banco, const EventoGuardado& evento);

}  // namespace quorvel::dados
