/*
 * Checks the tax values of stored notes against the calculator and records a verdict per item, and
 * can reopen a month's notes. A run picks a limited batch of ids, converts each stored note to the
 * domain type, obtains its verdicts and stores them before moving on to the next one. An
 * interruption therefore keeps the notes already stored. Both commands turn the month into one
 * canonical text before querying, and both append their audit entry after the data.
 */
#include "app/comandos/conferencia.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/estado/estado.hpp"
#include "app/servicos/auditar.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/respostas.hpp"
#include "dados/notas.hpp"
#include "dominio/calendario.hpp"
#include "integracoes/calculadora.hpp"
#include "integracoes/conferencia.hpp"

namespace quorvel::app {

namespace {

using dominio::Permissao;
using nlohmann::ordered_json;

// What the conference reads of a stored note: an item has its group when both cst and
// cclasstrib are stored, its other values reading 0 where they are null.
dominio::NotaFiscal nota_para_conferir(const dados::NotaComItens& lida) {
    dominio::NotaFiscal nota;
    nota.chave = lida.nota.chave;
    nota.fato_gerador = lida.nota.fato_gerador;
    nota.uf = lida.nota.uf;
    nota.municipio = lida.nota.municipio;
    for (const auto& linha : lida.itens) {
        dominio::ItemNotaFiscal item;
        item.numero = static_cast<std::uint32_t>(linha.numero);
        item.ncm = linha.ncm;
        item.nbs = linha.nbs;
        if (linha.cst && linha.cclasstrib) {
            // Filled by position, rates and amounts alternating, so the order must match the
            // fields of GrupoIbsCbs; two values of the same type swapped here would still compile.
            item.ibscbs = dominio::GrupoIbsCbs{*linha.cst,
                                               *linha.cclasstrib,
                                               linha.base.value_or(0),
                                               linha.p_ibs_uf.value_or(0),
                                               linha.v_ibs_uf.value_or(0),
                                               linha.p_ibs_mun.value_or(0),
                                               linha.v_ibs_mun.value_or(0),
                                               linha.p_cbs.value_or(0),
                                               linha.v_cbs.value_or(0)};
        }
        nota.itens.push_back(std::move(item));
    }
    return nota;
}

// The verdicts of a note: every item's, from the calculator's objects when a request was made.
// The version is the calculator's when asked, else empty. A failure is the calculator's text.
Resultado<dados::ConferenciaNota> conferir_nota(Estado& estado, std::int64_t id,
                                                const dominio::NotaFiscal& nota) {
    dados::ConferenciaNota conferencia;
    conferencia.nota_id = id;
    std::vector<integracoes::ObjetoApi> objetos;
    // Without a request the calculator is never contacted, so such a note gets its verdicts even
    // while the calculator is unavailable.
    const auto pedido = integracoes::pedido_calculadora(nota);
    if (pedido) {
        auto pronta = calculadora_pronta(*estado.estado_calculadora);
        if (!pronta) return pronta.falha();
        auto corpo = integracoes::enviar_calculo(*pedido, pronta->porta);
        if (!corpo) return corpo.falha();
        auto lidos = integracoes::ler_resposta_calculo(*corpo);
        // The reader's own error is replaced by a fixed sentence for the user.
        if (!lidos) return falha(std::string(integracoes::kTextoCalculadoraInesperada));
        objetos = std::move(*lidos);
        conferencia.versao_calculadora = std::move(pronta->versao);
    }
    // Starts true and drops for good at the first verdict that is not ok: verdicts ok, not ok, ok
    // give "divergente".
    bool tudo_ok = true;
    for (const auto& item : nota.itens) {
        std::string veredito =
            pedido ? integracoes::conferir_item(item, objetos) : integracoes::veredito_sem_grupo();
        // Judged before the next line moves the text away. The item's number is stored with the
        // verdict to tie it to its item.
        tudo_ok = tudo_ok && integracoes::veredito_ok(veredito);
        conferencia.vereditos.emplace_back(item.numero, std::move(veredito));
    }
    conferencia.situacao = tudo_ok ? "ok" : "divergente";
    return conferencia;
}

}  // namespace

RespostaComando notas_conferir(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(opcional("clienteId", ler_inteiro<std::int64_t>()),
                                opcional("competencia", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [cliente_id, competencia] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::conferir_notas);
    if (!usuario) return usuario.falha();

    // A month is matched as read ("2026-7" is July); a text that is no month matches nothing.
    std::optional<std::string> mes = competencia;
    // A text that is no month stays in mes as typed, and so also reaches the audit entry as typed.
    if (competencia)
        if (const auto lido = dominio::ler_competencia(*competencia))
            mes = dominio::exibir_competencia(*lido);
    // One id beyond the batch is requested as a sign that more notes wait. With a batch of N, N +
    // 1 ids give restantes = 1 and the extra one is cut off below; N or fewer give 0.
    auto ids = dados::notas_pendentes(*estado.banco, cliente_id, mes, kNotasPorConferencia + 1);
    if (!ids) return ids.falha();
    const std::int64_t encontradas = static_cast<std::int64_t>(ids->size());
    const std::int64_t restantes =
        encontradas > kNotasPorConferencia ? encontradas - kNotasPorConferencia : 0;
    if (restantes > 0) ids->resize(kNotasPorConferencia);

    std::int64_t conferidas = 0;
    std::int64_t ok = 0;
    std::int64_t divergentes = 0;
    // Captures by reference, so each call reports the counters as they stand at that moment, both
    // at an interruption and at the end.
    auto detalhe = [&] {
        nlohmann::json d;
        d["competencia"] = mes ? nlohmann::json(*mes) : nlohmann::json(nullptr);
        d["conferidas"] = conferidas;
        d["divergentes"] = divergentes;
        return d;
    };
    for (const std::int64_t id : *ids) {
        auto lida = dados::obter_nota(*estado.banco, id);
        if (!lida) return lida.falha();
        // A note that is gone by the time it is read is skipped and enters none of the counters.
        if (!*lida) continue;
        auto conferencia = conferir_nota(estado, id, nota_para_conferir(**lida));
        if (!conferencia) {
            // The run stops here; the audit records how far it went, and a failure of that
            // append gives way to the calculator's sentence.
            auto d = detalhe();
            d["interrompida"] = true;
            (void)auditar(estado, usuario->login, "notas_conferidas", d);
            return conferencia.falha();
        }
        // Stored inside the loop, and the counters move only after the write succeeds, so
        // conferidas equals the notes stored and also ok plus divergentes.
        auto gravada = dados::gravar_conferencia(*estado.banco, *conferencia);
        if (!gravada) return gravada.falha();
        ++conferidas;
        // The conditional yields one of the two counters itself, not a copy, and the increment
        // applies to it.
        ++(conferencia->situacao == "ok" ? ok : divergentes);
    }

    auto auditado = auditar(estado, usuario->login, "notas_conferidas", detalhe());
    if (!auditado) return auditado.falha();
    ordered_json resposta;
    resposta["conferidas"] = conferidas;
    resposta["ok"] = ok;
    resposta["divergentes"] = divergentes;
    resposta["restantes"] = restantes;
    return resposta;
}

RespostaComando notas_reabrir(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(opcional("clienteId", ler_inteiro<std::int64_t>()),
                                obrigatorio("competencia", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [cliente_id, competencia] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::conferir_notas);
    if (!usuario) return usuario.falha();
    // Here the month is required and a text that is no month is refused, whereas notas_conferir
    // lets it through and finds nothing.
    const auto lido = dominio::ler_competencia(competencia);
    if (!lido) return falha(std::string(kTextoCompetenciaInvalida));
    const std::string mes = dominio::exibir_competencia(*lido);

    auto reabertas = dados::reabrir_notas(*estado.banco, cliente_id, mes);
    if (!reabertas) return reabertas.falha();
    nlohmann::json detalhe;
    // An absent client is recorded as an explicit null, so the entry shows that no client was
    // named.
    detalhe["cliente_id"] = cliente_id ? nlohmann::json(*cliente_id) : nlohmann::json(nullptr);
    detalhe["competencia"] = mes;
    // The number the query returns goes to the audit and to the answer alike, and an entry is
    // written even when it is 0.
    detalhe["notas"] = *reabertas;
    auto auditado = auditar(estado, usuario->login, "notas_reabertas", detalhe);
    if (!auditado) return auditado.falha();
    return ordered_json(*reabertas);
}

}  // namespace quorvel::app
