/*
 * Answers two read-only listings by turning database rows into JSON arrays whose objects keep a
 * fixed key order. Each command reads its arguments, passes the permission guard and only then
 * queries the database; the first step that fails ends the command with its own failure. The
 * client listing takes today's date and the current time once, before its loop, so all its rows
 * are judged against the same moment.
 */
#include "app/captura.hpp"

#include <nlohmann/json.hpp>

#include <limits>

#include "app/autorizar.hpp"
#include "base/relogio.hpp"
#include "dados/capturas.hpp"
#include "dominio/calendario.hpp"
#include "integracoes/certificado_a1.hpp"

namespace quorvel::app {

namespace {

using nlohmann::ordered_json;

// An empty optional becomes JSON null, so the key stays in the object instead of going missing.
// Both branches name ordered_json because the conditional needs one common type.
template <class T>
ordered_json ou_nulo(const std::optional<T>& valor) {
    return valor ? ordered_json(*valor) : ordered_json(nullptr);
}

// Seconds from `agora` until `proxima`; 0 when none or past (a distance beyond 64 bits, which
// the capture never stores, reads as the longest wait).
std::int64_t espera_ate(std::optional<std::int64_t> proxima, std::int64_t agora) {
    if (!proxima) return 0;
    std::int64_t diferenca = 0;
    // With `proxima` 1000 and `agora` 940 the wait is 60; with `proxima` 900 the difference is -40
    // and the answer 0. A plain subtraction could overflow, which is undefined for signed
    // integers, so on overflow the comparison alone tells a far future from a far past.
    if (__builtin_sub_overflow(*proxima, agora, &diferenca)) {
        return *proxima > agora ? std::numeric_limits<std::int64_t>::max() : 0;
    }
    return diferenca > 0 ? diferenca : 0;
}

ordered_json serializar_captura_cliente(const dados::LinhaCaptura& l, const dominio::Data& hoje,
                                        std::int64_t agora) {
    // Stays null unless both ends of the validity are present and both parse as dates; a
    // half-filled or unreadable pair yields no validity name.
    ordered_json validade = nullptr;
    if (l.valido_de && l.valido_ate) {
        const auto de = dominio::ler_data(*l.valido_de);
        const auto ate = dominio::ler_data(*l.valido_ate);
        if (de && ate) {
            validade =
                integracoes::nome_da_validade(integracoes::validade_certificado(*de, *ate, hoje));
        }
    }
    ordered_json j;
    j["cliente_id"] = l.cliente_id;
    j["cliente"] = l.cliente;
    j["cliente_documento"] = l.cliente_documento;
    j["titular"] = ou_nulo(l.titular);
    j["certificado_documento"] = ou_nulo(l.certificado_documento);
    j["valido_de"] = ou_nulo(l.valido_de);
    j["valido_ate"] = ou_nulo(l.valido_ate);
    j["cadastrado_por"] = ou_nulo(l.cadastrado_por);
    j["ult_nsu"] = l.ult_nsu;
    j["max_nsu"] = l.max_nsu;
    j["proxima_consulta"] = ou_nulo(l.proxima_consulta);
    j["ultimo_cstat"] = ou_nulo(l.ultimo_cstat);
    j["ultimo_motivo"] = ou_nulo(l.ultimo_motivo);
    j["ultima_em"] = ou_nulo(l.ultima_em);
    j["notas_importadas"] = l.notas_importadas;
    j["resumos_pendentes"] = l.resumos_pendentes;
    j["validade"] = std::move(validade);
    j["espera_segundos"] = espera_ate(l.proxima_consulta, agora);
    return j;
}

ordered_json serializar_resumo_captura(const dados::LinhaResumoCaptura& r) {
    ordered_json j;
    j["chave"] = r.chave;
    j["cliente_id"] = r.cliente_id;
    j["cliente"] = r.cliente;
    j["emitente_doc"] = r.emitente_doc;
    j["emitente_nome"] = r.emitente_nome;
    j["emitida_em"] = r.emitida_em;
    j["valor"] = r.valor;
    j["situacao"] = r.situacao;
    return j;
}

}  // namespace

RespostaComando captura_listar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_permissao(estado, dominio::Permissao::ver_notas);
    if (!usuario) return usuario.falha();

    // The day decides the certificate's validity and the Unix time the seconds to wait; both come
    // from the same clock in `estado`.
    const auto hoje = dominio::data_de_hoje(estado.relogio);
    const std::int64_t agora = base::agora_unix(estado.relogio);
    auto linhas = dados::listar_capturas(*estado.banco);
    if (!linhas) return linhas.falha();
    ordered_json resposta = ordered_json::array();
    for (const auto& linha : *linhas)
        resposta.push_back(serializar_captura_cliente(linha, hoje, agora));
    return resposta;
}

RespostaComando captura_resumos(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(opcional("clienteId", ler_inteiro<std::int64_t>()));
    if (!lidos) return lidos.falha();
    const auto [cliente_id] = *lidos;
    auto usuario = exigir_permissao(estado, dominio::Permissao::ver_notas);
    if (!usuario) return usuario.falha();

    auto linhas = dados::listar_resumos_captura(*estado.banco, cliente_id);
    if (!linhas) return linhas.falha();
    // Starts as an explicit array so that an empty result is answered as [] and not as null.
    ordered_json resposta = ordered_json::array();
    for (const auto& linha : *linhas)
        resposta.push_back(serializar_resumo_captura(linha));
    return resposta;
}

}  // namespace quorvel::app
