// The statements on the NF-e capture's state (capturas) and its listings: one row per client
// with its certificate and capture state for the capture screen, the summaries still waiting
// for their full note (capturas_resumos), and, for the capture run, reading a client's NSU and
// waiting time and recording each batch. This module is the only writer of capturas.
//
// Contract: read-only functions run one statement each, outside any transaction; recording a
// batch is one upsert that never lowers ult_nsu or max_nsu. Each function takes one pooled
// connection (never two) and blocks; nothing here appends audit entries. Safe from several
// threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

}  // namespace quorvel::dados
