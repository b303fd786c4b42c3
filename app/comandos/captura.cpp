/*
 * Fetches a client's NF-e documents from the distribution service, files them, and turns the
 * stored capture state into replies for the screen. A run goes from captura_executar to
 * executar_captura, which takes the client's turn, has preparar_captura make a connection from the
 * stored certificate and hands it to buscar_lotes. That loop passes the documents to arquivar and
 * records its position before asking again, so a later run resumes from there. The turns are a
 * list in Estado shared between threads; the listing commands read the capture data from the
 * database.
 */
#include "app/comandos/captura.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "app/estado/aplicacao.hpp"
#include "app/servicos/auditar.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/importacao_notas.hpp"
#include "base/relogio.hpp"
#include "cofre/cofre.hpp"
#include "dados/capturas.hpp"
#include "dados/certificados.hpp"
#include "dominio/calendario.hpp"
#include "dominio/json.hpp"
#include "dominio/recurso.hpp"
#include "dominio/texto.hpp"
#include "dominio/uf.hpp"
#include "integracoes/certificado_a1.hpp"
#include "integracoes/distribuicao.hpp"
#include "integracoes/resumos_nfe.hpp"

namespace quorvel::app {

namespace {

using dominio::ou_nulo;
using nlohmann::ordered_json;

// Seconds from `agora` until `proxima`; 0 when none or past (a distance beyond 64 bits, which
// the capture never stores, reads as the longest wait).
std::int64_t espera_ate(std::optional<std::int64_t> proxima, std::int64_t agora) {
    // With agora at 1000, a proxima of 1060 gives 60, while 1000 or 990 gives 0.
    if (!proxima) return 0;
    std::int64_t diferenca = 0;
    // Signed overflow is undefined, so the builtin reports it instead; the comparison then tells a
    // far future from a far past.
    if (__builtin_sub_overflow(*proxima, agora, &diferenca)) {
        return *proxima > agora ? std::numeric_limits<std::int64_t>::max() : 0;
    }
    return diferenca > 0 ? diferenca : 0;
}

ordered_json serializar_captura_cliente(const dados::LinhaCaptura& l, const dominio::Data& hoje,
                                        std::int64_t agora) {
    ordered_json validade = nullptr;
    // The validity stays null when either date is missing or ler_data can't read it; the client
    // still gets its row.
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

    // Both are read once, before the rows, so that all validities and waits in one reply are
    // measured from the same moment.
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
    // Without clienteId the optional is handed on empty, and listar_resumos_captura decides what
    // that selects.
    const auto [cliente_id] = *lidos;
    auto usuario = exigir_permissao(estado, dominio::Permissao::ver_notas);
    if (!usuario) return usuario.falha();

    auto linhas = dados::listar_resumos_captura(*estado.banco, cliente_id);
    if (!linhas) return linhas.falha();
    ordered_json resposta = ordered_json::array();
    for (const auto& linha : *linhas)
        resposta.push_back(serializar_resumo_captura(linha));
    return resposta;
}

namespace {

// Bounds the requests of a single run. Reaching it is no error: the run ends as ha_mais and a
// later one goes on from the last recorded NSU.
constexpr int kMaximoLotes = 20;
// Goes both into the batch record and into the result's espera_segundos. kTextoEsperaReceita
// states the same hour in words, so the two change together.
constexpr std::int64_t kEsperaSegundos = 3600;

constexpr std::string_view kTextoDemonstracao =
    "No modo demonstração o programa não consulta a Receita.";
constexpr std::string_view kTextoEmAndamento =
    "Já há uma busca de notas deste cliente em andamento. Aguarde terminar.";
constexpr std::string_view kTextoClienteInativo = "Cliente não encontrado ou inativo.";
constexpr std::string_view kTextoSemCertificado = "Este cliente não tem certificado A1 cadastrado.";
constexpr std::string_view kTextoSenhaIlegivel =
    "Não foi possível abrir a senha guardada. Cadastre o certificado de novo.";
constexpr std::string_view kTextoCertificadoAlheio =
    "O certificado guardado não é deste cliente. Cadastre de novo.";
// The date the certificate expired, as exibir_data writes it.
constexpr std::string_view kTextoCertificadoVenceuEm =
    "O certificado deste cliente venceu em {}. Cadastre o novo.";
// The minutes still to wait, rounded up.
constexpr std::string_view kTextoEsperaReceita =
    "A Receita só permite nova consulta deste cliente daqui a {} minutos (regra do serviço: 1 "
    "hora de espera).";

// Holds the client's place in the state's capturas_em_andamento for the life of the run; every
// way out (return, error, exception) takes it out again.
class VezDaCaptura {
  public:
    using Lista = base::Trava<std::vector<std::int64_t>>;

    // The search and the insertion happen under one hold of the lock, so two threads can't both
    // find the client absent. The result is empty when the client is listed and also when the lock
    // can't be taken; executar_captura gives both the same message.
    static std::optional<VezDaCaptura> tomar(Lista& andamento, std::int64_t cliente_id) {
        auto lista = andamento.travar();
        if (!lista) return std::nullopt;
        if (std::find((*lista)->begin(), (*lista)->end(), cliente_id) != (*lista)->end()) {
            return std::nullopt;
        }
        (*lista)->push_back(cliente_id);
        // The temporary is moved into the optional and destroyed while lista still holds the lock.
        // Its id is 0 by then, so its destructor returns before travar; otherwise it would lock
        // again on the same thread and remove the entry just added.
        return VezDaCaptura(andamento, cliente_id);
    }
    // The 0 left in the source marks an object that holds no place, so one of the two removes the
    // entry, not both.
    VezDaCaptura(VezDaCaptura&& outra) noexcept
        : andamento_(outra.andamento_), cliente_id_(std::exchange(outra.cliente_id_, 0)) {}
    // A copy's destructor would free the place while the original still relied on it, and a second
    // run for the client could start.
    VezDaCaptura(const VezDaCaptura&) = delete;
    VezDaCaptura& operator=(const VezDaCaptura&) = delete;
    VezDaCaptura& operator=(VezDaCaptura&&) = delete;
    ~VezDaCaptura() {
        if (cliente_id_ == 0) return;
        if (auto lista = andamento_.travar()) {
            std::erase((**lista), cliente_id_);
        }
    }

  private:
    VezDaCaptura(Lista& andamento, std::int64_t cliente_id)
        : andamento_(andamento), cliente_id_(cliente_id) {}
    // The list must outlive this object; it belongs to the Estado that the run works on.
    Lista& andamento_;
    std::int64_t cliente_id_;
};

// "AAAA-MM-DDTHH:MM:SSZ" of Unix seconds (not negative).
std::string momento_utc(std::int64_t agora) {
    // For 90061 this is 3661, on day 1: 3661 / 3600 = 1, 3661 / 60 % 60 = 1 and 3661 % 60 = 1,
    // hence T01:01:01Z. A negative agora would give a negative remainder and malformed fields.
    const std::int64_t segundos = agora % 86'400;
    char hora[16];
    std::snprintf(hora, sizeof hora, "T%02d:%02d:%02dZ", static_cast<int>(segundos / 3600),
                  static_cast<int>(segundos / 60 % 60), static_cast<int>(segundos % 60));
    return dominio::exibir_data(dominio::dias_para_data(agora / 86'400)) + hora;
}

// What the run needs once the client and its certificate have passed.
struct PreparoCaptura {
    std::string documento;
    // Empty when the client has no UF or uf_por_sigla doesn't know it. That doesn't stop the run;
    // montar_envelope receives it empty.
    std::optional<std::string> codigo_uf;
    integracoes::ClienteDistribuicao cliente;
};

// A refusal here ends the run before buscar_lotes, so no batch is recorded and no audit entry is
// written.
Resultado<PreparoCaptura> preparar_captura(Estado& estado,
                                           const integracoes::ConfiguracaoServicos& servicos,
                                           std::int64_t cliente_id) {
    auto cliente = dados::ler_cliente_captura(*estado.banco, cliente_id);
    if (!cliente) return cliente.falha();
    // The outer result carries a database failure, the inner optional an unknown client. Unknown
    // and inactive clients get the same text.
    if (!*cliente || !(*cliente)->ativo) return falha(std::string(kTextoClienteInativo));
    auto guardado = dados::ler_certificado_protegido(*estado.banco, cliente_id);
    if (!guardado) return guardado.falha();
    if (!*guardado) return falha(std::string(kTextoSemCertificado));

    auto pfx = cofre::abrir_do_cofre((*guardado)->pfx_cifrado);
    if (!pfx) return falha(pfx.erro().texto());
    auto senha = cofre::abrir_do_cofre((*guardado)->senha_cifrada);
    if (!senha) return falha(senha.erro().texto());
    // A view over the opened bytes, not a copy, so it must not be used after they are zeroed
    // below.
    const std::string_view texto_senha(reinterpret_cast<const char*>(senha->data()), senha->size());
    if (!dominio::utf8_valido(texto_senha)) return falha(std::string(kTextoSenhaIlegivel));

    auto certificado = integracoes::ler_certificado_a1(*pfx, texto_senha);
    // Zeroed before the result is examined, so a failed read passes here too. A plain memset could
    // be optimised away on a buffer that isn't read again.
    sodium_memzero(senha->data(), senha->size());
    if (!certificado) {
        return falha(std::string(integracoes::exibir_erro_certificado(certificado.erro())));
    }
    const auto hoje = dominio::data_de_hoje(estado.relogio);
    // An expired certificate is the one validity that stops the run; the other values pass.
    if (integracoes::validade_certificado(certificado->valido_de, certificado->valido_ate, hoje) ==
        integracoes::Validade::vencido) {
        return falha(
            fmt::format(kTextoCertificadoVenceuEm, dominio::exibir_data(certificado->valido_ate)));
    }
    // A certificate that names no document is refused like one of another holder. That test comes
    // first because the comparison dereferences the optional.
    if (!certificado->documento ||
        !integracoes::documento_confere(*certificado->documento, (*cliente)->documento)) {
        return falha(std::string(kTextoCertificadoAlheio));
    }
    auto distribuicao = integracoes::cliente_distribuicao(certificado->pem, servicos);
    // Zeroed whether or not the connection client could be built. That client is used after this
    // point, so it must not depend on this buffer.
    sodium_memzero(certificado->pem.data(), certificado->pem.size());
    if (!distribuicao) return distribuicao.falha();

    PreparoCaptura p{(*cliente)->documento, std::nullopt, std::move(*distribuicao)};
    if ((*cliente)->uf) {
        if (auto uf = dominio::uf_por_sigla(*(*cliente)->uf)) p.codigo_uf = std::string(uf->codigo);
    }
    return p;
}

// Files one document of a batch and counts it.
Resultado<void> arquivar(Estado& estado, const std::string& login, std::int64_t cliente_id,
                         const integracoes::DocumentoDistribuido& d, ResultadoCaptura& r,
                         std::int64_t& notas_do_lote) {
    using integracoes::TipoDocumento;
    // A storage failure returns at once and buscar_lotes leaves the batch unrecorded. A summary
    // that can't be read or a type not handled merely counts in ignorados, and the batch goes on.
    switch (d.tipo) {
        case TipoDocumento::ProcNFe: {
            auto importada = importar_nota_xml(*estado.banco, estado.pasta_dados, d.xml, login);
            if (!importada) return importada.falha();
            using Tipo = ResultadoImportacao::Tipo;
            if (importada->tipo == Tipo::Importada || importada->tipo == Tipo::JaEstava) {
                // A new note raises the run's total and the batch's own count, which goes into the
                // batch record; a note already held raises ja_estavam alone.
                if (importada->tipo == Tipo::Importada) {
                    ++r.notas_importadas;
                    ++notas_do_lote;
                } else {
                    ++r.ja_estavam;
                }
                // The vault now holds the full note, so its summary is no longer pending. Doing
                // this for JaEstava too clears a summary left by a run that stopped between the
                // import and this deletion.
                if (auto e = dados::excluir_resumo(*estado.banco, importada->chave); !e) {
                    return e.falha();
                }
            } else {
                // Other import outcomes leave a stored summary where it is, so the note stays
                // listed as pending.
                ++r.ignorados;
            }
            return {};
        }
        case TipoDocumento::ResNFe: {
            const auto resumo = integracoes::ler_resumo_nfe(d.xml);
            if (!resumo) {
                ++r.ignorados;
                return {};
            }
            dados::ResumoGuardado g{resumo->chave,
                                    cliente_id,
                                    static_cast<std::int64_t>(d.nsu),
                                    resumo->emitente_doc,
                                    resumo->emitente_nome,
                                    resumo->emitida_em,
                                    resumo->valor,
                                    resumo->situacao};
            if (auto e = dados::guardar_resumo(*estado.banco, g); !e) return e.falha();
            ++r.resumos;
            return {};
        }
        case TipoDocumento::ProcEventoNFe:
        case TipoDocumento::ResEvento: {
            // Events have no unreadable case here: what ler_evento_nfe returns is stored and
            // counted.
            auto evento = integracoes::ler_evento_nfe(d.xml);
            dados::EventoGuardado g{cliente_id, static_cast<std::int64_t>(d.nsu),
                                    std::move(evento.chave), std::move(evento.tp_evento),
                                    std::move(evento.descricao)};
            if (auto e = dados::guardar_evento(*estado.banco, g); !e) return e.falha();
            ++r.eventos;
            return {};
        }
        case TipoDocumento::Outro:
            break;
    }
    // Outro arrives here through its break; the handled types return inside the switch.
    ++r.ignorados;
    return {};
}

// The batches, from the client's stored NSU; each batch recorded before the next.
Resultado<ResultadoCaptura> buscar_lotes(Estado& estado, const std::string& login,
                                         std::int64_t cliente_id, const PreparoCaptura& p,
                                         std::int64_t agora) {
    auto estado_captura = dados::ler_estado_captura(*estado.banco, cliente_id);
    if (!estado_captura) return estado_captura.falha();
    // Without a stored state the capture starts from NSU 0.
    std::int64_t nsu = *estado_captura ? (*estado_captura)->ult_nsu : 0;
    // Checked before any request goes out. The comparison is strict, so a run at the exact moment
    // of proxima_consulta may proceed.
    if (*estado_captura && (*estado_captura)->proxima_consulta &&
        agora < *(*estado_captura)->proxima_consulta) {
        // Wide arithmetic: a moment far ahead (written by hand) must not overflow.
        const auto minutos = static_cast<std::int64_t>(
            (static_cast<__int128>(*(*estado_captura)->proxima_consulta) - agora + 59) / 60);
        // Adding 59 before the division rounds up: 61 seconds left give 120 / 60 = 2 minutes, 60
        // give 119 / 60 = 1, and 1 gives 1.
        return falha(fmt::format(kTextoEsperaReceita, minutos));
    }

    ResultadoCaptura r;
    // Stands when the loop uses up kMaximoLotes without a break; the two endings below replace it.
    r.fim = "ha_mais";
    for (int lote = 0; lote < kMaximoLotes; ++lote) {
        // Asks from the position the previous pass left. A failure from here on returns without
        // the counts in r, but batches already recorded keep their progress.
        auto envelope = integracoes::montar_envelope(p.documento, p.codigo_uf, nsu, true);
        if (!envelope) {
            return falha(std::string(integracoes::exibir_erro_distribuicao(envelope.erro())));
        }
        auto texto = integracoes::consultar_distribuicao(p.cliente, *envelope);
        if (!texto) return texto.falha();
        auto resposta = integracoes::ler_resposta(*texto);
        if (!resposta) {
            return falha(std::string(integracoes::exibir_erro_distribuicao(resposta.erro())));
        }
        ++r.lotes;
        std::int64_t notas_do_lote = 0;
        for (const auto& documento : resposta->documentos) {
            if (auto a = arquivar(estado, login, cliente_id, documento, r, notas_do_lote); !a) {
                return a.falha();
            }
        }

        const auto ult = static_cast<std::int64_t>(resposta->ult_nsu);
        // The position must not move back when a reply carries a lower number: with nsu at 120 and
        // ult at 0 it stays 120.
        const std::int64_t nova_nsu = std::max(nsu, ult);
        // Continuar asks again at once, Esperar sets the wait and Parar ends the run as rejeitada.
        // Starting from Parar makes a cstat not named below end the run.
        enum class Decisao { Continuar, Esperar, Parar } decisao = Decisao::Parar;
        if (resposta->cstat == 137 || resposta->cstat == 656) {
            decisao = Decisao::Esperar;
        } else if (resposta->cstat == 138) {
            // Another request needs both progress and something left. From nsu 100, ult 150 with
            // max 200 continues; ult 200 with max 200 waits; ult 100 with max 200 waits too, since
            // the next request would repeat this one.
            decisao = ult > nsu && resposta->ult_nsu < resposta->max_nsu ? Decisao::Continuar
                                                                         : Decisao::Esperar;
        }

        dados::LoteCaptura registro;
        registro.cliente_id = cliente_id;
        registro.ult_nsu = nova_nsu;
        registro.max_nsu = static_cast<std::int64_t>(resposta->max_nsu);
        // Stays empty for Continuar and Parar. The agora of the whole run is used, so its batches
        // also share the same ultima_em.
        if (decisao == Decisao::Esperar) registro.proxima_consulta = agora + kEsperaSegundos;
        registro.cstat = resposta->cstat;
        registro.motivo = resposta->motivo;
        registro.ultima_em = momento_utc(agora);
        // The count of this batch, not the running total in r.
        registro.notas_importadas = notas_do_lote;
        // Must follow the filing. Recorded first, the position could pass documents not yet stored
        // if the run broke off in between; in this order the worst case is a batch fetched twice,
        // whose notes can then count as ja_estavam.
        if (auto g = dados::registrar_lote(*estado.banco, registro); !g) return g.falha();

        r.cstat = resposta->cstat;
        r.motivo = resposta->motivo;
        nsu = nova_nsu;
        if (decisao == Decisao::Esperar) {
            r.fim = "em_dia";
            r.espera_segundos = kEsperaSegundos;
            break;
        }
        if (decisao == Decisao::Parar) {
            r.fim = "rejeitada";
            break;
        }
    }
    return r;
}

}  // namespace

nlohmann::ordered_json serializar_resultado_captura(const ResultadoCaptura& r) {
    nlohmann::ordered_json j;
    j["fim"] = r.fim;
    j["lotes"] = r.lotes;
    j["notas_importadas"] = r.notas_importadas;
    j["ja_estavam"] = r.ja_estavam;
    j["resumos"] = r.resumos;
    j["eventos"] = r.eventos;
    j["ignorados"] = r.ignorados;
    j["cstat"] = r.cstat;
    j["motivo"] = r.motivo;
    // Stays 0 unless fim is em_dia, the one ending that sets it.
    j["espera_segundos"] = r.espera_segundos;
    return j;
}

Resultado<ResultadoCaptura> executar_captura(Estado& estado,
                                             const integracoes::ConfiguracaoServicos& servicos,
                                             const std::string& login, std::int64_t cliente_id) {
    if (estado.demonstracao) return falha(std::string(kTextoDemonstracao));
    // Held until the function returns, audit included. Two runs for one client would otherwise
    // start from the same stored NSU and fetch the same batches.
    auto vez = VezDaCaptura::tomar(estado.capturas_em_andamento, cliente_id);
    if (!vez) return falha(std::string(kTextoEmAndamento));

    auto preparo = preparar_captura(estado, servicos, cliente_id);
    if (!preparo) return preparo.falha();
    const std::int64_t agora = base::agora_unix(estado.relogio);

    auto resultado = buscar_lotes(estado, login, cliente_id, *preparo, agora);
    nlohmann::json detalhe;
    detalhe["cliente_id"] = cliente_id;
    if (resultado) {
        detalhe["lotes"] = resultado->lotes;
        detalhe["notas"] = resultado->notas_importadas;
        detalhe["resumos"] = resultado->resumos;
        detalhe["eventos"] = resultado->eventos;
        detalhe["cstat"] = resultado->cstat;
        detalhe["fim"] = resultado->fim;
    } else {
        // A search that failed is audited as well, with the error in place of the counts; this
        // includes a refusal because the wait isn't over.
        detalhe["erro"] = resultado.erro();
    }
    // If the entry can't be written, that failure replaces the result, although the batches are
    // already recorded.
    if (auto auditado = auditar(estado, login, "captura_executada", detalhe); !auditado) {
        return auditado.falha();
    }
    return resultado;
}

RespostaComando captura_executar(Aplicacao& app, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("clienteId", ler_inteiro<std::int64_t>()));
    if (!lidos) return lidos.falha();
    const auto [cliente_id] = *lidos;
    // The permission is checked before the release gate, so a user without it gets that refusal
    // even while the gate is closed.
    auto usuario = exigir_escrita(estado, dominio::Permissao::capturar_notas);
    if (!usuario) return usuario.falha();
    if (auto liberado = dominio::recurso_em_breve(); !liberado) return liberado.falha();

    auto resultado = executar_captura(estado, app.servicos, usuario->login, cliente_id);
    if (!resultado) return resultado.falha();
    return serializar_resultado_captura(*resultado);
}

}  // namespace quorvel::app
