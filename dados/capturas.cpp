#include "dados/capturas.hpp"

#include <string_view>

#include "dados/sqlite.hpp"

namespace quorvel::dados {

namespace {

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

constexpr std::string_view kListarResumosCaptura = R"(
SELECT r.chave, r.cliente_id, c.razao_social AS cliente, r.emitente_doc, r.emitente_nome,
    r.emitida_em, r.valor, r.situacao
FROM capturas_resumos r JOIN clientes c ON c.id = r.cliente_id
WHERE (?1 IS NULL OR r.cliente_id = ?1) ORDER BY r.emitida_em DESC LIMIT 1000)";

}  // namespace

Resultado<std::vector<LinhaCaptura>, ErroDados> listar_capturas(Banco& banco) {
    return consultar([&] {
        auto con = banco.conexao();
        auto c = con.preparar(kListarCapturas);
        std::vector<LinhaCaptura> linhas;
        while (c.passo()) {
            LinhaCaptura l;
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

}  // namespace quorvel::dados
