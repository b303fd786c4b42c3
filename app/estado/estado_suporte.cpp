/*
 * Keeps the local support session: its phases, the switch that gives control and the gate for
 * remote input. Functions given DadosSessaoSuporte work under a lock the caller already holds;
 * those given EstadoSuporte take it through travar_sessao. No timer ends a session: a deadline
 * takes effect when a function that runs atualizar_sessao next looks at the record. A session goes
 * from aceitar_sessao to aplicar_status, which starts it; conferir_controle and liberar_controle
 * then bracket the grant of control, with `retiradas` linking the two, and admitir_entrada reads
 * the result for each input event.
 */
#include "app/estado/estado_suporte.hpp"

#include <nlohmann/json.hpp>
#include <utility>

#include "dominio/json.hpp"

namespace quorvel::app {

namespace {

const char* nome_fase(FaseSuporte fase) {
    switch (fase) {
        case FaseSuporte::aceito:
            return "aceito";
        case FaseSuporte::em_andamento:
            return "em_andamento";
        case FaseSuporte::livre:
            break;
    }
    return "livre";
}

// t − a, or zero when t is earlier than a.
std::chrono::steady_clock::duration decorrido(InstanteSuporte a, InstanteSuporte t) {
    return t > a ? t - a : std::chrono::steady_clock::duration::zero();
}

}  // namespace

// The returned views point at constant texts, so they stay valid after the call.
std::string_view texto_erro_sessao(ErroSessaoSuporte erro) {
    switch (erro) {
        case ErroSessaoSuporte::PedidoIndisponivel:
            return kTextoPedidoIndisponivel;
        case ErroSessaoSuporte::SessaoAberta:
            return kTextoSessaoAberta;
        case ErroSessaoSuporte::SemSessao:
            return kTextoSemSessaoSuporte;
        case ErroSessaoSuporte::TelaNaoControlavel:
            break;
    }
    return kTextoTelaNaoControlavel;
}

base::Trava<DadosSessaoSuporte>::Guarda travar_sessao(EstadoSuporte& estado) {
    bool envenenada = false;
    auto guarda = estado.dados_sessao.travar_sempre(envenenada);
    if (envenenada) {
        // An earlier holder failed midway: the session goes, nobody is told, the lock works.
        tomar_sessao(*guarda);
        // Cleared only after the reset, so the lock never counts as usable over a half-written
        // session.
        guarda.curar();
    }
    return guarda;
}

// Leaves `encerrado_por` and `retiradas` as they are: a caller that ends the session for a stated
// reason records it itself.
std::optional<dominio::Uuid> tomar_sessao(DadosSessaoSuporte& dados) {
    SessaoSuporte antiga = std::exchange(dados.sessao_suporte, SessaoSuporte{});
    if (antiga.fase == FaseSuporte::livre) return std::nullopt;
    return antiga.id;
}

void atualizar_sessao(DadosSessaoSuporte& dados, InstanteSuporte t) {
    SessaoSuporte& s = dados.sessao_suporte;
    switch (s.fase) {
        case FaseSuporte::livre:
            return;
        case FaseSuporte::aceito:
            // At exactly 240 s the session still stands; it goes at the first look after that.
            if (decorrido(s.aceito_em, t) > kPrazoAceito) s = SessaoSuporte{};
            return;
        case FaseSuporte::em_andamento:
            // The total limit comes first because it ends the session, while a late confirmation
            // only takes control away. Confirmed at 100 s, control survives a look at 145 s and is
            // off at 146 s. The phase stays, so a later confirmation renews the deadline, but
            // control needs a new grant.
            if (decorrido(s.iniciado_em, t) > kPrazoSessao)
                s = SessaoSuporte{};
            else if (decorrido(s.confirmado_em, t) > kPrazoConfirmacao)
                s.controle = false;
            return;
    }
}

SituacaoSuporte descrever_sessao(DadosSessaoSuporte& dados, InstanteSuporte t) {
    atualizar_sessao(dados, t);
    const SessaoSuporte& s = dados.sessao_suporte;
    SituacaoSuporte r;
    r.fase = nome_fase(s.fase);
    if (s.fase == FaseSuporte::livre) {
        r.encerrado_por = dados.encerrado_por;
        return r;
    }
    r.id = dominio::texto_uuid(s.id);
    r.atendente = s.atendente;
    r.controlavel = s.monitor.has_value();
    if (s.fase == FaseSuporte::em_andamento) {
        r.controle = s.controle;
        // Whole seconds, cut down: 59.9 s gives 59. decorrido is never negative, so the unsigned
        // conversion can't wrap.
        r.segundos = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(decorrido(s.iniciado_em, t)).count());
    }
    return r;
}

Resultado<PedidoPendente, ErroSessaoSuporte> conferir_pedido(const DadosSessaoSuporte& dados,
                                                             const dominio::Uuid& id) {
    // An open session is reported before an unknown request. One past its deadline still counts as
    // open here until atualizar_sessao has run on the record.
    if (dados.sessao_suporte.fase != FaseSuporte::livre)
        return falha_de(ErroSessaoSuporte::SessaoAberta);
    if (dados.pedido_pendente && dados.pedido_pendente->id == id) return *dados.pedido_pendente;
    return falha_de(ErroSessaoSuporte::PedidoIndisponivel);
}

void aceitar_sessao(DadosSessaoSuporte& dados, const PedidoPendente& pedido, InstanteSuporte t) {
    // `pedido` must not refer to the record's own pending request: this destroys that one before
    // its fields are copied below.
    dados.pedido_pendente.reset();
    dados.encerrado_por.reset();
    SessaoSuporte s;
    s.fase = FaseSuporte::aceito;
    s.atendente = pedido.atendente;
    s.id = pedido.id;
    s.aceito_em = t;
    dados.sessao_suporte = std::move(s);
}

void aplicar_status(DadosSessaoSuporte& dados, const dominio::Uuid& id, StatusPedido status,
                    InstanteSuporte t) {
    SessaoSuporte& s = dados.sessao_suporte;
    // A late answer about an earlier session must not touch the present one.
    if (s.fase == FaseSuporte::livre || s.id != id) return;
    switch (status) {
        case StatusPedido::aceito:
            return;
        case StatusPedido::em_andamento:
            // Only the first report sets the start. Reports at 0, 5 and 10 s leave `iniciado_em`
            // at 0 and move `confirmado_em` to 10, so confirmations never stretch the total limit.
            if (s.fase == FaseSuporte::aceito) {
                s.fase = FaseSuporte::em_andamento;
                s.iniciado_em = t;
                s.controle = false;
            }
            s.confirmado_em = t;
            return;
        default:
            s = SessaoSuporte{};
            return;
    }
}

bool retirar_controle_sessao(DadosSessaoSuporte& dados) {
    SessaoSuporte& s = dados.sessao_suporte;
    if (s.fase != FaseSuporte::em_andamento) return false;
    // Counted even with control off, because a grant may be under way: it began at 3, finds 4 and
    // is dropped by liberar_controle.
    ++dados.retiradas;
    return std::exchange(s.controle, false);
}

Resultado<void, ErroSessaoSuporte> trocar_monitor(DadosSessaoSuporte& dados,
                                                  std::optional<MonitorCapturado> monitor) {
    SessaoSuporte& s = dados.sessao_suporte;
    if (s.fase == FaseSuporte::livre) return falha_de(ErroSessaoSuporte::SemSessao);
    // Sharing the same monitor again keeps control. Before the session runs there is no control to
    // lose, so the monitor is just stored.
    if (s.fase == FaseSuporte::em_andamento && s.monitor != monitor) {
        s.controle = false;
        ++dados.retiradas;
    }
    s.monitor = monitor;
    return {};
}

std::optional<dominio::Uuid> id_sessao_atual(EstadoSuporte& estado) {
    auto dados = travar_sessao(estado);
    if (dados->sessao_suporte.fase == FaseSuporte::livre) return std::nullopt;
    return dados->sessao_suporte.id;
}

Resultado<InicioControle, ErroSessaoSuporte> conferir_controle(EstadoSuporte& estado,
                                                               InstanteSuporte agora) {
    auto dados = travar_sessao(estado);
    atualizar_sessao(*dados, agora);
    const SessaoSuporte& s = dados->sessao_suporte;
    if (s.fase != FaseSuporte::em_andamento) return falha_de(ErroSessaoSuporte::SemSessao);
    if (!s.monitor) return falha_de(ErroSessaoSuporte::TelaNaoControlavel);
    // Id and count are read under one lock, so they describe the same moment.
    return InicioControle{s.id, dados->retiradas};
}

// Repeats the checks of conferir_controle, since the lock was free in between and the session may
// have lapsed, ended or been replaced.
Resultado<bool, ErroSessaoSuporte> liberar_controle(EstadoSuporte& estado,
                                                    const InicioControle& inicio,
                                                    InstanteSuporte agora) {
    auto dados = travar_sessao(estado);
    atualizar_sessao(*dados, agora);
    SessaoSuporte& s = dados->sessao_suporte;
    if (s.fase != FaseSuporte::em_andamento) return falha_de(ErroSessaoSuporte::SemSessao);
    // A session without a shared monitor is refused before its id is compared.
    if (!s.monitor) return falha_de(ErroSessaoSuporte::TelaNaoControlavel);
    if (s.id != inicio.id) return falha_de(ErroSessaoSuporte::SemSessao);
    // The user withdrew control (or shared something else) while the grant was on its way.
    if (dados->retiradas != inicio.retiradas) return false;
    s.controle = true;
    return true;
}

// A sliding one-second window: with `agora` at 10.0 s, an instant of 9.0 s is dropped and one of
// 9.1 s still counts.
std::optional<MonitorCapturado> admitir_entrada(EstadoSuporte& estado, InstanteSuporte agora) {
    auto dados = travar_sessao(estado);
    atualizar_sessao(*dados, agora);
    const SessaoSuporte& s = dados->sessao_suporte;
    if (s.fase != FaseSuporte::em_andamento || !s.controle || !s.monitor) return std::nullopt;
    auto& fila = dados->entradas_admitidas;
    // Instants at least one whole second old go; one later than `agora` stops the trimming.
    while (!fila.empty() && fila.front() <= agora &&
           agora - fila.front() >= std::chrono::seconds(1))
        fila.pop_front();
    // Refused events are not stored, so a flood does not prolong its own refusal.
    if (fila.size() >= kEntradasPorSegundo) return std::nullopt;
    fila.push_back(agora);
    return s.monitor;
}

bool controle_ativo(EstadoSuporte& estado, InstanteSuporte agora) {
    auto dados = travar_sessao(estado);
    atualizar_sessao(*dados, agora);
    const SessaoSuporte& s = dados->sessao_suporte;
    return s.fase == FaseSuporte::em_andamento && s.controle;
}

SituacaoSuporte situacao_suporte(EstadoSuporte& estado, InstanteSuporte agora) {
    // The inner function releases the session lock before the emergency key's lock is taken, so
    // the two are never held together here.
    SituacaoSuporte s = [&] {
        auto dados = travar_sessao(estado);
        return descrever_sessao(*dados, agora);
    }();
    if (auto tecla = estado.tecla_emergencia.travar()) s.tecla_emergencia = **tecla != nullptr;
    return s;
}

nlohmann::ordered_json serializar_situacao_suporte(const SituacaoSuporte& s) {
    // The ordered type keeps insertion order, so the order of these assignments is the order of
    // the output.
    nlohmann::ordered_json json;
    json["fase"] = s.fase;
    json["id"] = dominio::ou_nulo(s.id);
    json["atendente"] = dominio::ou_nulo(s.atendente);
    json["controle"] = s.controle;
    json["controlavel"] = s.controlavel;
    json["segundos"] = s.segundos;
    json["teclaEmergencia"] = s.tecla_emergencia;
    json["encerradoPor"] = dominio::ou_nulo(s.encerrado_por);
    return json;
}

void acompanhar_suporte(so::Execucao& execucao, std::function<void()> passo) {
    execucao.repetir(kIntervaloSuporte, kIntervaloSuporte, std::move(passo));
}

}  // namespace quorvel::app
