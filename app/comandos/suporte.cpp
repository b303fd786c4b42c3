/*
 * Carries a remote support session between the interface, the state in EstadoSuporte and the
 * support service: finding a request, answering it, connecting, granting control and closing.
 * Replies are decoded by small readers that give none for a wrong shape, which the commands answer
 * with inesperada(). Calls made here wait for their turn in `chamadas`, and the session lock is
 * taken only in short blocks outside them. State may therefore change during a call, so accepting
 * checks its request again afterwards. sincronizar_suporte follows a change of state, once the
 * lock is free.
 */
#include "app/comandos/suporte.hpp"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/entrada_remota.hpp"
#include "app/servicos/sinalizacao_suporte.hpp"
#include "app/servicos/suporte.hpp"
#include "dominio/json.hpp"
#include "dominio/texto.hpp"
#include "dominio/uuid.hpp"
#include "plataforma/cliente.hpp"

namespace quorvel::app {

namespace {

using Objeto = nlohmann::ordered_json;

const char* const kPrefixoCanal = "suporte:";
// Bounds on what a reply may hand to the interface. Whatever goes past one is left out and doesn't
// make the reply fail. The last two count bytes, not characters.
constexpr std::size_t kMaximoIceServers = 8;
constexpr std::size_t kMaximoUrls = 8;
constexpr std::size_t kMaximoBytesUrl = 200;
constexpr std::size_t kMaximoBytesCredencial = 512;

RespostaComando inesperada() {
    return falha(std::string(plataforma::kTextoRespostaInesperada));
}

RespostaComando erro_sessao(ErroSessaoSuporte erro) {
    return falha(std::string(texto_erro_sessao(erro)));
}

// A member of a reply object: absent gives `ausente`; otherwise `ler` decides (none:
// unreadable).
template <class T, class F>
std::optional<T> membro(const nlohmann::json& objeto, const char* nome, T ausente, F ler) {
    // An absent key and an unreadable value stay apart: for `canal`, {} gives an empty string,
    // while {"canal":5} gives none and the whole reply is rejected. A null that is present also
    // goes to `ler`, so texto_json refuses it.
    auto i = objeto.find(nome);
    if (i == objeto.end()) return ausente;
    return ler(*i);
}

std::optional<std::string> texto_json(const nlohmann::json& v) {
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

std::optional<StatusPedido> status_json(const nlohmann::json& v) {
    if (!v.is_string()) return std::nullopt;
    return ler_status_pedido(v.get_ref<const std::string&>());
}

// ---- Request polling ----

struct PedidoLido {
    // Still the text as received; suporte_pendente turns it into a UUID and rejects the reply when
    // it can't.
    std::string id;
    StatusPedido status{};
    std::string atendente;
    std::optional<std::string> expira_em;
};

struct RespostaPendente {
    std::string canal;
    std::optional<PedidoLido> pedido;
};

std::optional<RespostaPendente> ler_resposta_pendente(const nlohmann::json& r) {
    if (!r.is_object()) return std::nullopt;
    RespostaPendente lida;
    auto canal = membro(r, "canal", std::string(), texto_json);
    if (!canal) return std::nullopt;
    lida.canal = std::move(*canal);
    auto p = r.find("pedido");
    // No request is an ordinary reply, so the channel is still returned. A request that is present
    // but malformed makes the whole reading fail.
    if (p == r.end() || p->is_null()) return lida;
    if (!p->is_object()) return std::nullopt;
    auto id = p->find("id");
    auto status = p->find("status");
    // A request must have these two members; the attendant falls back to an empty string and the
    // expiry to no value.
    if (id == p->end() || !id->is_string() || status == p->end()) return std::nullopt;
    auto lido_status = status_json(*status);
    if (!lido_status) return std::nullopt;
    auto atendente = membro(*p, "atendente", std::string(), texto_json);
    if (!atendente) return std::nullopt;
    // The outer optional says whether the member was readable, the inner one whether there is an
    // expiry. Absent or null gives a filled outer with an empty inner; a number leaves the outer
    // empty, and the reading fails.
    std::optional<std::optional<std::string>> expira =
        membro(*p, "expiraEm", std::optional<std::string>(),
               [](const nlohmann::json& v) -> std::optional<std::optional<std::string>> {
                   // The inner type is spelled out because a bare std::nullopt here would mean
                   // unreadable.
                   if (v.is_null()) return std::optional<std::string>();
                   if (!v.is_string()) return std::nullopt;
                   return std::optional<std::string>(v.get<std::string>());
               });
    if (!expira) return std::nullopt;
    lida.pedido =
        PedidoLido{id->get<std::string>(), *lido_status, std::move(*atendente), std::move(*expira)};
    return lida;
}

// Accepts ASCII letters and digits plus `extras`, whatever the locale. An empty text passes, so
// callers rule that out by themselves.
bool so_caracteres(std::string_view texto, std::string_view extras) {
    return std::all_of(texto.begin(), texto.end(), [extras](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               extras.find(c) != std::string_view::npos;
    });
}

std::string canal_realtime(std::string_view canal, std::string_view dispositivo) {
    // The service's channel is used only with this length, prefix and alphabet; otherwise one is
    // made from the device. "suporte:abc-1" is kept, while "suporte:a/b" or a channel missing from
    // the reply falls back.
    if (canal.size() >= 8 && canal.size() <= 80 && canal.starts_with(kPrefixoCanal) &&
        so_caracteres(canal, "-:"))
        return std::string(canal);
    return kPrefixoCanal + std::string(dispositivo);
}

// The realtime channel of the interface; null when the platform's address or key can't make one.
Objeto aviso_realtime(const ClientePlataforma& plataforma, std::string_view canal,
                      std::string_view dispositivo) {
    const std::string base = plataforma.base();
    const std::string chave = plataforma.chave_api();
    if (base.empty() || chave.empty()) return nullptr;
    std::string_view resto = base;
    std::string esquema;
    // The socket keeps the security of the base address: https becomes wss and http becomes ws.
    // The scheme is matched in lower case only.
    if (resto.starts_with("https://")) {
        esquema = "wss";
        resto.remove_prefix(8);
    } else if (resto.starts_with("http://")) {
        esquema = "ws";
        resto.remove_prefix(7);
    } else {
        return nullptr;
    }
    // A slash isn't among the accepted characters, so a base with a path or a trailing slash gives
    // null. The characters accepted in the key need no escaping, which is why it can be joined to
    // the query below as it stands.
    if (resto.empty() || !so_caracteres(resto, ".-:") || !so_caracteres(chave, ".-_"))
        return nullptr;
    Objeto aviso;
    aviso["url"] = esquema + "://" + std::string(resto) + "/realtime/v1/websocket?apikey=" + chave +
                   "&vsn=1.0.0";
    aviso["canal"] = canal_realtime(canal, dispositivo);
    return aviso;
}

Objeto resposta_pendente(bool disponivel, std::optional<std::string> motivo, Objeto pedido,
                         Objeto aviso) {
    // The four members are written every time, so the interface tests for null and not for a
    // missing key.
    Objeto r;
    r["disponivel"] = disponivel;
    r["motivo"] = dominio::ou_nulo(motivo);
    r["pedido"] = std::move(pedido);
    r["aviso"] = std::move(aviso);
    return r;
}

// ---- Acceptance ----

// One relay server for the interface, or none when the element has no usable address.
std::optional<Objeto> ler_ice_server(const nlohmann::json& elemento) {
    if (!elemento.is_object()) return std::nullopt;
    auto urls = elemento.find("urls");
    if (urls == elemento.end()) return std::nullopt;
    std::vector<std::string> candidatas;
    // WebRTC allows `urls` to be one string or a list; both become a list here. Items of a list
    // that aren't strings are skipped.
    if (urls->is_string()) {
        candidatas.push_back(urls->get<std::string>());
    } else if (urls->is_array()) {
        for (const auto& u : *urls)
            if (u.is_string()) candidatas.push_back(u.get<std::string>());
    } else {
        return std::nullopt;
    }
    Objeto lista = Objeto::array();
    for (const std::string& url : candidatas) {
        // Counts the addresses accepted so far, so rejected candidates don't use up places.
        if (lista.size() >= kMaximoUrls) break;
        if (url.size() > kMaximoBytesUrl) continue;
        if (!(url.starts_with("stun:") || url.starts_with("stuns:") || url.starts_with("turn:") ||
              url.starts_with("turns:")))
            continue;
        // Examined by character and not by byte, so that white space outside ASCII is found too.
        // An address with a blank or a control character is dropped, not trimmed.
        const std::u32string cs = dominio::caracteres(url);
        const bool limpa = std::none_of(cs.begin(), cs.end(), [](char32_t c) {
            return c <= 0x20 || (c >= 0x7F && c <= 0x9F) || dominio::e_espaco_branco(c);
        });
        if (limpa) lista.push_back(url);
    }
    if (lista.empty()) return std::nullopt;
    Objeto r;
    r["urls"] = std::move(lista);
    // A name or credential that is absent, not text or too long is left out, and the server is
    // still passed on without it.
    for (const char* nome : {"username", "credential"}) {
        auto i = elemento.find(nome);
        if (i != elemento.end() && i->is_string() &&
            i->get_ref<const std::string&>().size() <= kMaximoBytesCredencial)
            r[nome] = i->get<std::string>();
    }
    return r;
}

// ---- Control ----

struct RespostaControle {
    StatusPedido status{};
    bool controle = false;
};

std::optional<RespostaControle> ler_resposta_controle(const nlohmann::json& r) {
    // These point into `r`, which outlives them. The reply may be an object or a list of two in
    // the order status, control: {"status":s,"controle":true} and [s,true] read alike, and both
    // values are required.
    const nlohmann::json* status = nullptr;
    const nlohmann::json* controle = nullptr;
    if (r.is_object()) {
        auto s = r.find("status");
        auto c = r.find("controle");
        if (s == r.end() || c == r.end()) return std::nullopt;
        status = &*s;
        controle = &*c;
    } else if (r.is_array() && r.size() == 2) {
        status = &r[0];
        controle = &r[1];
    } else {
        return std::nullopt;
    }
    auto lido = status_json(*status);
    if (!lido || !controle->is_boolean()) return std::nullopt;
    return RespostaControle{*lido, controle->get<bool>()};
}

// The argument `id` of accepting or refusing: a request's UUID, else the not-available sentence.
Resultado<dominio::Uuid> id_do_pedido(const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_texto()));
    if (!lidos) return lidos.falha();
    auto id = dominio::ler_uuid(std::get<0>(*lidos));
    if (!id) return falha(std::string(kTextoPedidoIndisponivel));
    return *id;
}

InstanteSuporte agora(Estado& estado) {
    // Monotonic time: instants can be compared with one another and a change of the wall clock
    // doesn't move them, but they aren't dates.
    return estado.relogio.agora_monotonico();
}

Objeto situacao(Estado& estado) {
    return serializar_situacao_suporte(situacao_suporte(*estado.estado_suporte, agora(estado)));
}

nlohmann::json detalhe_atendimento(const dominio::Uuid& id) {
    return {{"atendimento", dominio::texto_uuid(id)}};
}

// Switches control off at once, tells the interface, then the support service (its answer
// ignored); audits only a control that was on. Never fails.
void retirar_controle(Aplicacao& app, Estado& estado) {
    EstadoSuporte& suporte = *estado.estado_suporte;
    bool estava = false;
    {
        // Done before waiting for a turn, so control is off here even when another call is in
        // progress or the service doesn't answer. `estava` keeps the earlier state for the audit.
        auto dados = travar_sessao(suporte);
        estava = retirar_controle_sessao(*dados);
    }
    sincronizar_suporte(app);
    std::optional<dominio::Uuid> id;
    {
        // A fresh look under the lock, because the session may have changed meanwhile. Only a
        // session under way has an id to report; without one the function ends here.
        auto dados = travar_sessao(suporte);
        if (dados->sessao_suporte.fase == FaseSuporte::em_andamento) id = dados->sessao_suporte.id;
    }
    if (!id) return;
    auto vez = suporte.chamadas.esperar_vez();
    (void)chamar_suporte(estado, AcaoSuporte::controle(*id, false));
    if (estava) auditar_suporte(estado, "suporte_controle_retirado", detalhe_atendimento(*id));
}

}  // namespace

RespostaComando suporte_pendente(Aplicacao& app, Estado& estado, const Argumentos&) {
    auto dispositivo = exigir_suporte_disponivel(estado);
    // Unavailable support is an ordinary answer with its reason in `motivo`, not a failure of the
    // command.
    if (!dispositivo) return resposta_pendente(false, dispositivo.erro(), nullptr, nullptr);
    EstadoSuporte& suporte = *estado.estado_suporte;
    // Held to the end of the command. Accepting and refusing take the same turn, so an older reply
    // can't be stored over a request they have just dealt with.
    auto vez = suporte.chamadas.esperar_vez();
    auto chamada = chamar_suporte(estado, AcaoSuporte::pendente());
    if (!chamada) return chamada.falha();
    auto lida = ler_resposta_pendente(*chamada);
    if (!lida) return inesperada();
    Objeto aviso = aviso_realtime(*estado.plataforma, lida->canal, *dispositivo);

    // Filled only for the status `pedido` and stored below in every case, so a request that was
    // withdrawn or already answered at the service disappears here as well.
    std::optional<PedidoPendente> novo;
    Objeto pedido = nullptr;
    if (lida->pedido) {
        const PedidoLido& p = *lida->pedido;
        auto id = dominio::ler_uuid(p.id);
        if (!id) return inesperada();
        const std::string atendente = nome_atendente(p.atendente);
        switch (p.status) {
            case StatusPedido::pedido:
                novo = PedidoPendente{atendente, *id};
                pedido["id"] = dominio::texto_uuid(*id);
                pedido["atendente"] = atendente;
                pedido["expiraEm"] =
                    p.expira_em ? Objeto(limpar_texto_suporte(*p.expira_em, 40)) : Objeto(nullptr);
                break;
            case StatusPedido::aceito:
            case StatusPedido::em_andamento:
                // The support service believes in a session this computer doesn't run: close it.
                if (id_sessao_atual(suporte) != id)
                    (void)chamar_suporte(estado, AcaoSuporte::com_id("encerrar", *id));
                break;
            default:
                break;
        }
    }
    {
        auto dados = travar_sessao(suporte);
        dados->pedido_pendente = novo;
    }
    sincronizar_suporte(app);
    return resposta_pendente(true, std::nullopt, std::move(pedido), std::move(aviso));
}

RespostaComando suporte_aceitar(Aplicacao& app, Estado& estado, const Argumentos& argumentos) {
    auto id = id_do_pedido(argumentos);
    if (!id) return id.falha();
    EstadoSuporte& suporte = *estado.estado_suporte;
    auto vez = suporte.chamadas.esperar_vez();
    {
        // Checked first so that a request this computer doesn't hold is not accepted at the
        // service.
        auto dados = travar_sessao(suporte);
        if (auto conferido = conferir_pedido(*dados, *id); !conferido)
            return erro_sessao(conferido.erro());
    }
    auto chamada = chamar_suporte(estado, AcaoSuporte::com_id("aceitar", *id));
    if (!chamada) return chamada.falha();
    const nlohmann::json& r = *chamada;
    auto lido_status = status_da_resposta(r);
    if (!lido_status) return inesperada();
    // The list may be absent, but another type is refused here, while the session state is still
    // unchanged.
    auto ice = r.find("iceServers");
    if (ice != r.end() && !ice->is_array()) return inesperada();
    // A readable status other than accepted means that the request is gone, which gets its own
    // sentence instead of the one for an unexpected reply.
    if (*lido_status != StatusPedido::aceito)
        return erro_sessao(ErroSessaoSuporte::PedidoIndisponivel);

    PedidoPendente pedido;
    {
        // The lock was free during the call, so the request is checked again. Check and acceptance
        // share this one lock, which leaves no gap between them; the copy in `pedido` serves the
        // audit once the lock is released.
        auto dados = travar_sessao(suporte);
        auto conferido = conferir_pedido(*dados, *id);
        if (!conferido) return erro_sessao(conferido.erro());
        pedido = *conferido;
        aceitar_sessao(*dados, pedido, agora(estado));
    }
    auditar_suporte(estado, "suporte_aceito",
                    {{"atendente", pedido.atendente}, {"atendimento", dominio::texto_uuid(*id)}});
    sincronizar_suporte(app);

    Objeto servidores = Objeto::array();
    // This limit counts positions, not usable servers: of ten elements the last two aren't looked
    // at, even when an earlier one was dropped.
    if (ice != r.end())
        for (std::size_t i = 0; i < ice->size() && i < kMaximoIceServers; ++i)
            if (auto servidor = ler_ice_server((*ice)[i]))
                servidores.push_back(std::move(*servidor));
    Objeto resposta;
    resposta["iceServers"] = std::move(servidores);
    return resposta;
}

RespostaComando suporte_recusar(Aplicacao& app, Estado& estado, const Argumentos& argumentos) {
    auto id = id_do_pedido(argumentos);
    if (!id) return id.falha();
    EstadoSuporte& suporte = *estado.estado_suporte;
    auto vez = suporte.chamadas.esperar_vez();
    PedidoPendente pedido;
    {
        auto dados = travar_sessao(suporte);
        auto conferido = conferir_pedido(*dados, *id);
        if (!conferido) return erro_sessao(conferido.erro());
        // Copied out before the reset below, since the audit needs the attendant's name after the
        // request is gone.
        pedido = *conferido;
        // Dropped before the support service hears of it.
        dados->pedido_pendente.reset();
    }
    auto chamada = chamar_suporte(estado, AcaoSuporte::com_id("recusar", *id));
    if (!chamada) return chamada.falha();
    auditar_suporte(estado, "suporte_recusado",
                    {{"atendente", pedido.atendente}, {"atendimento", dominio::texto_uuid(*id)}});
    sincronizar_suporte(app);
    return Objeto(nullptr);
}

RespostaComando suporte_oferta(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("sdp", ler_texto()));
    if (!lidos) return lidos.falha();
    if (auto relatada = relatar_oferta(estado, std::move(std::get<0>(*lidos))); !relatada)
        return relatada.falha();
    return Objeto(nullptr);
}

RespostaComando suporte_estado(Aplicacao& app, Estado& estado, const Argumentos&) {
    auto lido = consultar_atendimento(app, estado);
    if (!lido) return lido.falha();
    Objeto resposta;
    resposta["status"] = nome_status_pedido(lido->status);
    // An absent answer is written as null, so a successful reply has both members.
    resposta["resposta"] = lido->resposta ? Objeto(*lido->resposta) : Objeto(nullptr);
    return resposta;
}

RespostaComando suporte_captura(Aplicacao& app, Estado& estado, const Argumentos& argumentos) {
    // Built once and shared by later calls. The four members are required, and the sizes are read
    // as unsigned 32-bit integers.
    static const Leitor<CapturaTela> ler_captura = ler_registro<CapturaTela>(
        "CapturaTela", ChavesDesconhecidas::Recusar, FormaLista::Recusar,
        {
            obrigatorio("superficie", &CapturaTela::superficie, ler_texto()),
            obrigatorio("rotulo", &CapturaTela::rotulo, ler_texto()),
            obrigatorio("largura", &CapturaTela::largura, ler_inteiro<std::uint32_t>()),
            obrigatorio("altura", &CapturaTela::altura, ler_inteiro<std::uint32_t>()),
        });
    auto lidos = argumentos.ler(obrigatorio("captura", ler_captura));
    if (!lidos) return lidos.falha();
    auto controlavel = descrever_captura(app, estado, std::get<0>(*lidos));
    if (!controlavel) return controlavel.falha();
    Objeto resposta;
    resposta["controlavel"] = *controlavel;
    return resposta;
}

RespostaComando suporte_controle(Aplicacao& app, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("concedido", ler_booleano()));
    if (!lidos) return lidos.falha();
    // Withdrawing needs no session and is never refused; the checks below are only for granting.
    if (!std::get<0>(*lidos)) {
        retirar_controle(app, estado);
        return situacao(estado);
    }
    EstadoSuporte& suporte = *estado.estado_suporte;
    // Identifies the session that was checked. Its id goes to the service, and the whole value
    // goes back to liberar_controle, because the lock isn't held in between.
    auto inicio = conferir_controle(suporte, agora(estado));
    if (!inicio) return erro_sessao(inicio.erro());
    // Declared outside the block so that the turn ends before control is released.
    std::optional<RespostaControle> lida;
    {
        auto vez = suporte.chamadas.esperar_vez();
        auto chamada = chamar_suporte(estado, AcaoSuporte::controle(inicio->id, true));
        if (!chamada) return chamada.falha();
        lida = ler_resposta_controle(*chamada);
        if (!lida) return inesperada();
    }
    // The service has to confirm both the session and the control; with either missing, nothing is
    // released here.
    if (lida->status != StatusPedido::em_andamento || !lida->controle)
        return erro_sessao(ErroSessaoSuporte::SemSessao);
    // The reverse of retirar_controle: the service agrees first and this computer follows. If a
    // call fails in either direction, this side is the one left without control.
    auto liberado = liberar_controle(suporte, *inicio, agora(estado));
    if (!liberado) return erro_sessao(liberado.erro());
    // False is also a success, only without an audit entry; the reply is the same.
    if (*liberado)
        auditar_suporte(estado, "suporte_controle_liberado", detalhe_atendimento(inicio->id));
    sincronizar_suporte(app);
    return situacao(estado);
}

RespostaComando suporte_retirar_controle(Aplicacao& app, Estado& estado, const Argumentos&) {
    // The same path as suporte_controle with `concedido` false.
    retirar_controle(app, estado);
    return situacao(estado);
}

RespostaComando suporte_historico(Aplicacao&, Estado& estado, const Argumentos&) {
    if (auto usuario = exigir_permissao(estado, dominio::Permissao::acessar_gerencia); !usuario)
        return usuario.falha();
    // Here unavailable support is a failure, unlike in suporte_pendente, which reports it inside a
    // normal reply.
    if (auto disponivel = exigir_suporte_disponivel(estado); !disponivel) return disponivel.falha();
    EstadoSuporte& suporte = *estado.estado_suporte;
    nlohmann::json resposta;
    {
        // The turn covers only the call; the history is decoded after it has been given up, so
        // others don't wait for that.
        auto vez = suporte.chamadas.esperar_vez();
        auto chamada = chamar_suporte(estado, AcaoSuporte::historico());
        if (!chamada) return chamada.falha();
        resposta = std::move(*chamada);
    }
    return ler_historico_suporte(resposta);
}

RespostaComando suporte_encerrar(Aplicacao& app, Estado& estado, const Argumentos&) {
    encerrar_suporte(app, kPorCliente);
    // Read after the closing, so the reply shows the situation it left behind.
    return serializar_situacao_suporte(
        situacao_suporte(*estado.estado_suporte, estado.relogio.agora_monotonico()));
}

RespostaComando suporte_entrada(Aplicacao& app, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("mensagem", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [mensagem] = *lidos;
    // The reply is null whatever the message led to, so the interface learns nothing from it about
    // the effect.
    executar_entrada(*estado.estado_suporte, *app.dispositivos.injetor, mensagem,
                     estado.relogio.agora_monotonico());
    return nlohmann::ordered_json(nullptr);
}

RespostaComando suporte_atencao(Aplicacao& app, Estado&, const Argumentos&) {
    chamar_atencao_suporte(app);
    return nlohmann::ordered_json(nullptr);
}

}  // namespace quorvel::app
