/*
 * Reads and records the progress of the NF-e capture: the screen's listings, each client's
 * position, and the summaries and events a run brings in. Each function borrows one connection
 * inside consultar, runs one statement and returns the connection when the lambda ends. The writes
 * are built so that a batch fetched twice does little harm: positions only move forward, a known
 * summary only changes its situacao and a known event is ignored. The imported-note count is the
 * exception, since it adds up on every call.
 */
#include "dados/capturas.hpp"

#include <string_view>

#include "dados/sqlite.hpp"

namespace quorvel::dados {

namespace {

// The left joins keep clients that have no certificate or no capture yet; their missing counters
// read as 0 and their other columns stay NULL. The test k.cliente_id IS NULL gives 0 for a client
// with a certificate and 1 without, which puts certificate holders first. listar_capturas reads
// these columns by position, so a change of order here must be repeated there.
constexpr std::string_view kListarCapturas = R"(
SELECT c.id AS cliente_id, c.razao_social AS cliente, c.documento AS cliente_documento,
    k.titular, k.documento AS certificado_documento, k.valido_de, k.valido_ate, k.cadastrado_por,
    COALESCE(a.ult_nsu, 0) AS ult_nsu, COALESCE(a.max_nsu, 0) AS max_nsu, a.proxima_consulta,
    a.ultimo_cstat, a.ultimo_motivo, a.ultima_em,
    COALESCE(a.notas_importadas, 0) AS notas_importadas,
    (SELECT COUNT(*) FROM capturas_resumos r WHERE r.cliente_id = c.id) AS resumos_pendentes
FROM clientes c
LEFT JOIN certificados k ON k.cliente_id = c.id
LEFT JOIN capturas a ON a.cliente_id = c.id
WHERE c.ativo = 1 OR k.cliente_id IS NOT NULL
ORDER BY (k.cliente_id IS NULL), c.razao_social)";

// A NULL ?1 turns the client filter off, so one statement serves both the single-client and the
// full listing.
constexpr std::string_view kListarResumosCaptura = R"(
SELECT r.chave, r.cliente_id, c.razao_social AS cliente, r.emitente_doc, r.emitente_nome,
    r.emitida_em, r.valor, r.situacao
FROM capturas_resumos r JOIN clientes c ON c.id = r.cliente_id
WHERE (?1 IS NULL OR r.cliente_id = ?1) ORDER BY r.emitida_em DESC LIMIT 1000)";

constexpr std::string_view kLerEstadoCaptura =
    "SELECT ult_nsu, proxima_consulta FROM capturas WHERE cliente_id = ?1";

// In the update, a bare column name is the stored value and excluded is the batch's. With ult_nsu
// 120 and 7 notes stored, a batch with ult_nsu 100 and 3 notes leaves 120 and 10. proxima_consulta
// is overwritten even by NULL, so a batch without a waiting time clears the earlier one.
constexpr std::string_view kRegistrarLote = R"(
INSERT INTO capturas (cliente_id, ult_nsu, max_nsu, proxima_consulta, ultimo_cstat,
    ultimo_motivo, ultima_em, notas_importadas)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)
ON CONFLICT (cliente_id) DO UPDATE SET ult_nsu = max(ult_nsu, excluded.ult_nsu),
    max_nsu = max(max_nsu, excluded.max_nsu), proxima_consulta = excluded.proxima_consulta,
    ultimo_cstat = excluded.ultimo_cstat, ultimo_motivo = excluded.ultimo_motivo,
    ultima_em = excluded.ultima_em,
    notas_importadas = notas_importadas + excluded.notas_importadas)";

// The SELECT yields no row when notas already holds the key, so nothing is inserted or updated. On
// a conflict the row keeps the client, nsu and issuer data of its first capture.
constexpr std::string_view kGuardarResumo = R"(
INSERT INTO capturas_resumos (chave, cliente_id, nsu, emitente_doc, emitente_nome, emitida_em,
    valor, situacao)
SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8
WHERE NOT EXISTS (SELECT 1 FROM notas WHERE chave = ?1)
ON CONFLICT (chave) DO UPDATE SET situacao = excluded.situacao)";

constexpr std::string_view kExcluirResumo = "DELETE FROM capturas_resumos WHERE chave = ?1";

// Only a repeated pair of client and nsu is ignored; a breach of another constraint still fails.
constexpr std::string_view kGuardarEvento = R"(
INSERT INTO capturas_eventos (cliente_id, nsu, chave, tp_evento, descricao)
VALUES (?1, ?2, ?3, ?4, ?5)
ON CONFLICT (cliente_id, nsu) DO NOTHING)";

}  // namespace

Resultado<std::vector<LinhaCaptura>, ErroDados> listar_capturas(Banco& banco) {
    return consultar([&] {
        auto con = banco.conexao();
        auto c = con.preparar(kListarCapturas);
        std::vector<LinhaCaptura> linhas;
        while (c.passo()) {
            LinhaCaptura l;
            // Columns are numbered from 0 in the order of kListarCapturas; the optional readers go
            // with the columns a left join can leave NULL.
            l.cliente_id = c.inteiro(0);
            l.cliente = c.texto(1);
            l.cliente_documento = c.texto(2);
            l.titular = c.texto_opcional(3);
            l.certificado_documento = c.texto_opcional(4);
            l.valido_de = c.texto_opcional(5);
            l.valido_ate = c.texto_opcional(6);
            l.cadastrado_por = c.texto_opcional(7);
            l.ult_nsu = c.inteiro(8);
            l.max_nsu = c.inteiro(9);
            l.proxima_consulta = c.inteiro_opcional(10);
            l.ultimo_cstat = c.inteiro_opcional(11);
            l.ultimo_motivo = c.texto_opcional(12);
            l.ultima_em = c.texto_opcional(13);
            l.notas_importadas = c.inteiro(14);
            l.resumos_pendentes = c.inteiro(15);
            linhas.push_back(std::move(l));
        }
        return linhas;
    });
}

Resultado<std::vector<LinhaResumoCaptura>, ErroDados> listar_resumos_captura(
    Banco& banco, std::optional<std::int64_t> cliente_id) {
    return consultar([&] {
        auto con = banco.conexao();
        auto c = con.preparar(kListarResumosCaptura);
        c.com(cliente_id);
        std::vector<LinhaResumoCaptura> linhas;
        while (c.passo()) {
            linhas.push_back({c.texto(0), c.inteiro(1), c.texto(2), c.texto(3), c.texto(4),
                              c.texto(5), c.inteiro(6), c.inteiro(7)});
        }
        return linhas;
    });
}

Resultado<std::optional<EstadoCaptura>, ErroDados> ler_estado_captura(Banco& banco,
                                                                      std::int64_t cliente_id) {
    return consultar([&]() -> std::optional<EstadoCaptura> {
        auto con = banco.conexao();
        auto c = con.preparar(kLerEstadoCaptura);
        c.com(cliente_id);
        // No row means no batch was ever recorded for this client, which is kept apart from a
        // query failure and from a stored ult_nsu of 0.
        if (!c.passo()) return std::nullopt;
        return EstadoCaptura{c.inteiro(0), c.inteiro_opcional(1)};
    });
}

Resultado<void, ErroDados> registrar_lote(Banco& banco, const LoteCaptura& l) {
    return consultar([&] {
        auto con = banco.conexao();
        // The values follow ?1 to ?8 of kRegistrarLote; ult_nsu and max_nsu have the same type, so
        // swapping them would compile unnoticed.
        con.preparar(kRegistrarLote)
            .com(l.cliente_id, l.ult_nsu, l.max_nsu, l.proxima_consulta, l.cstat, l.motivo,
                 l.ultima_em, l.notas_importadas)
            .executar();
    });
}

Resultado<void, ErroDados> guardar_resumo(Banco& banco, const ResumoGuardado& r) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kGuardarResumo)
            .com(r.chave, r.cliente_id, r.nsu, r.emitente_doc, r.emitente_nome, r.emitida_em,
                 r.valor, r.situacao)
            .executar();
    });
}

Resultado<void, ErroDados> excluir_resumo(Banco& banco, std::string_view chave) {
    return consultar([&] {
        auto con = banco.conexao();
        // Deleting a key that is not there changes no row and still counts as success.
        con.preparar(kExcluirResumo).com(chave).executar();
    });
}

Resultado<void, ErroDados> guardar_evento(Banco& banco, const EventoGuardado& e) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kGuardarEvento)
            .com(e.cliente_id, e.nsu, e.chave, e.tp_evento, e.descricao)
            .executar();
    });
}

}  // namespace quorvel::dados
