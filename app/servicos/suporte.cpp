/*
 * Talks to the support service and keeps this computer in line with the support session. Requests
 * are built as an AcaoSuporte and sent by chamar_suporte, which first checks that support is
 * available here. Code that changes the session releases its lock and then calls
 * sincronizar_suporte, which derives held input, the emergency key, the banner window and the
 * interface's event from the session's state. Ending a session does the local work first and tells
 * the service last, so the local end doesn't wait for the network. Window work is posted to the
 * shell, not done in place.
 */
#include "app/servicos/suporte.hpp"

#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>

#include "app/estado/aplicacao.hpp"
#include "app/servicos/auditar.hpp"
#include "app/servicos/compartilhamento_nativo.hpp"
#include "app/servicos/entrada_remota.hpp"
#include "dominio/json.hpp"
#include "dominio/texto.hpp"
#include "plataforma/cliente.hpp"
#include "plataforma/sessao.hpp"

namespace quorvel::app {

namespace {

// Indexed by the value of StatusPedido: ler_status_pedido and nome_status_pedido cast between
// position and enumerator, so the order here must follow the enumeration's.
constexpr const char* kStatusSuporte[] = {"pedido",   "aceito",    "em_andamento", "encerrado",
                                          "recusado", "cancelado", "expirado"};

bool e_controle(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

// Optional members that aren't set are left out, not sent as null: com_id("estado", id) gives only
// acao, dispositivoId and id.
nlohmann::json montar_corpo(std::string_view dispositivo, const AcaoSuporte& acao) {
    // nlohmann::json keeps its members in ascending byte order of their names.
    nlohmann::json corpo = nlohmann::json::object();
    corpo["dispositivoId"] = dispositivo;
    corpo["acao"] = acao.acao;
    if (acao.versao) corpo["versao"] = *acao.versao;
    if (acao.id) corpo["id"] = *acao.id;
    if (acao.sdp) corpo["sdp"] = *acao.sdp;
    if (acao.concedido) corpo["concedido"] = *acao.concedido;
    return corpo;
}

// A member of an item: absent gives `ausente`; a value of another kind makes the reply unreadable
// (nullopt).
std::optional<std::optional<std::string>> texto_ou_nulo(const nlohmann::json& item,
                                                        const char* nome) {
    auto i = item.find(nome);
    // The inner optional is spelled out because a plain nullopt would set the outer one, which
    // means an unreadable reply.
    if (i == item.end() || i->is_null()) return std::optional<std::string>{};
    if (!i->is_string()) return std::nullopt;
    return std::optional<std::string>{i->get<std::string>()};
}

// The values as the service sent them; serializar_item cleans and shortens the texts. An absent
// attendant stays empty here and gets its default name there.
struct ItemHistorico {
    std::string id, status, atendente;
    std::optional<std::string> computador;  // absent or null reads as the empty text
    std::optional<std::string> pedido_em, iniciado_em, encerrado_em, encerrado_por;
    bool controle = false;
};

// Only id and status are required, but a member of the wrong kind refuses the item, and
// ler_historico_suporte then refuses the whole reply.
std::optional<ItemHistorico> ler_item(const nlohmann::json& item) {
    if (!item.is_object()) return std::nullopt;
    auto id = item.find("id");
    auto status = item.find("status");
    if (id == item.end() || !id->is_string() || status == item.end() || !status->is_string())
        return std::nullopt;
    ItemHistorico r;
    r.id = id->get<std::string>();
    r.status = status->get<std::string>();
    // Only a listed status gets past this line, which is why serializar_item can write it without
    // cleaning it.
    if (!ler_status_pedido(r.status)) return std::nullopt;
    if (auto i = item.find("atendente"); i != item.end()) {
        if (!i->is_string()) return std::nullopt;
        r.atendente = i->get<std::string>();
    }
    // Pairs each name with the member of r it fills. The pointers are good for the whole loop, as
    // r is local and isn't moved meanwhile.
    for (auto [nome, destino] :
         {std::pair{"computador", &r.computador}, std::pair{"pedidoEm", &r.pedido_em},
          std::pair{"iniciadoEm", &r.iniciado_em}, std::pair{"encerradoEm", &r.encerrado_em},
          std::pair{"encerradoPor", &r.encerrado_por}}) {
        auto lido = texto_ou_nulo(item, nome);
        if (!lido) return std::nullopt;
        *destino = std::move(*lido);
    }
    if (auto c = item.find("controle"); c != item.end()) {
        if (!c->is_boolean()) return std::nullopt;
        r.controle = c->get<bool>();
    }
    return r;
}

// None stays none and becomes null in the output, while a text made only of control characters
// becomes an empty text.
std::optional<std::string> limpo(const std::optional<std::string>& texto, std::size_t n) {
    if (!texto) return std::nullopt;
    return limpar_texto_suporte(*texto, n);
}

// ordered_json keeps the order of insertion, so the order of these lines is the order of the
// members in the output.
nlohmann::ordered_json serializar_item(const ItemHistorico& item) {
    nlohmann::ordered_json j;
    j["id"] = limpar_texto_suporte(item.id, 40);
    j["status"] = item.status;
    j["atendente"] = nome_atendente(item.atendente);
    j["computador"] = limpar_texto_suporte(item.computador.value_or(""), 60);
    j["pedidoEm"] = dominio::ou_nulo(limpo(item.pedido_em, 40));
    j["iniciadoEm"] = dominio::ou_nulo(limpo(item.iniciado_em, 40));
    j["encerradoEm"] = dominio::ou_nulo(limpo(item.encerrado_em, 40));
    j["encerradoPor"] = dominio::ou_nulo(limpo(item.encerrado_por, 20));
    j["controle"] = item.controle;
    return j;
}

// Whether the interface must hear of the change: the passing seconds and the emergency key don't
// count.
bool mudou_para_a_interface(const SituacaoSuporte& a, const SituacaoSuporte& b) {
    return a.fase != b.fase || a.id != b.id || a.atendente != b.atendente ||
           a.controle != b.controle || a.controlavel != b.controlavel;
}

// The window is looked up on each run, so running this twice with the same state changes nothing.
// x counts only when the banner is created; one that is already open isn't moved.
void trocar_faixa(Aplicacao& app, bool rodando, double x) {
    so::JanelaApp* faixa = app.shell.janela(kRotuloFaixaSuporte);
    if (faixa && !rodando) {
        app.shell.destruir_janela(kRotuloFaixaSuporte);
    } else if (!faixa && rodando) {
        auto ponte = app.ponte();
        auto criada = app.shell.criar_janela(
            definicao_faixa(x), ponte ? ponte->conteudo(kRotuloFaixaSuporte) : so::ConteudoWeb{});
        // The user ends the session with the banner's button, never by closing the banner.
        if (criada) (*criada)->ao_pedir_fechar([] { return false; });
    }
}

}  // namespace

// The match is exact, case included, and the position becomes the enumerator: "em_andamento" is at
// index 2, so it gives the StatusPedido of value 2.
std::optional<StatusPedido> ler_status_pedido(std::string_view texto) {
    for (std::size_t i = 0; i < std::size(kStatusSuporte); ++i)
        if (texto == kStatusSuporte[i]) return static_cast<StatusPedido>(i);
    return std::nullopt;
}

std::string_view nome_status_pedido(StatusPedido status) {
    return kStatusSuporte[static_cast<std::size_t>(status)];
}

AcaoSuporte AcaoSuporte::pendente() {
    AcaoSuporte a;
    a.acao = "pendente";
    a.versao = "1.0.0";
    return a;
}

AcaoSuporte AcaoSuporte::com_id(std::string acao, const dominio::Uuid& id) {
    AcaoSuporte a;
    a.acao = std::move(acao);
    a.id = dominio::texto_uuid(id);
    return a;
}

AcaoSuporte AcaoSuporte::oferta(const dominio::Uuid& id, std::string sdp) {
    AcaoSuporte a = com_id("oferta", id);
    a.sdp = std::move(sdp);
    return a;
}

AcaoSuporte AcaoSuporte::controle(const dominio::Uuid& id, bool concedido) {
    AcaoSuporte a = com_id("controle", id);
    a.concedido = concedido;
    return a;
}

AcaoSuporte AcaoSuporte::historico() {
    AcaoSuporte a;
    a.acao = "historico";
    return a;
}

// Gives the device's id, which the request body needs, so a request can't be built by
// chamar_suporte without passing these checks. The demonstration and the `caixa` role are refused
// before the device is looked at.
Resultado<std::string> exigir_suporte_disponivel(Estado& estado) {
    if (estado.demonstracao) return falha(std::string(kTextoSuporteDemonstracao));
    if (papel_atual(*estado.estado_rede) == PapelRede::caixa)
        return falha(std::string(kTextoSuporteEstacao));
    std::string dispositivo = estado.plataforma->dispositivo();
    if (dispositivo.empty()) return falha(std::string(plataforma::kTextoSemDispositivo));
    return dispositivo;
}

// Uses the same montar_corpo as chamar_suporte, so this text and the request sent have the same
// members.
std::string corpo_suporte(std::string_view dispositivo, const AcaoSuporte& acao) {
    return dominio::json_compacto(montar_corpo(dispositivo, acao));
}

// Doesn't take the `chamadas` turn itself: relatar_oferta, consultar_atendimento and
// encerrar_suporte take it before calling.
Resultado<nlohmann::json> chamar_suporte(Estado& estado, const AcaoSuporte& acao) {
    auto dispositivo = exigir_suporte_disponivel(estado);
    if (!dispositivo) return dispositivo.falha();
    try {
        return plataforma::chamar_funcao_plataforma(*estado.plataforma, kFuncaoSuporte,
                                                    montar_corpo(*dispositivo, acao));
    } catch (const std::exception&) {
        // A body that could not be written.
        return falha(std::string(plataforma::kTextoRespostaInesperada));
    }
}

// The limit counts kept characters, so control characters don't use it up. They are dropped
// without a space in their place: "a\nb" gives "ab". Trimming comes after the cut, so a space left
// at the end by the cut goes too: "ab cd" with n = 3 gives "ab".
std::string limpar_texto_suporte(std::string_view texto, std::size_t n) {
    std::u32string mantidos;
    for (char32_t c : dominio::caracteres(texto)) {
        if (mantidos.size() >= n) break;
        if (!e_controle(c)) mantidos.push_back(c);
    }
    return dominio::aparar(dominio::para_utf8(mantidos));
}

std::string nome_atendente(std::string_view texto) {
    std::string nome = limpar_texto_suporte(texto, 60);
    return nome.empty() ? std::string("Atendente") : nome;
}

Resultado<nlohmann::ordered_json> ler_historico_suporte(const nlohmann::json& resposta) {
    const auto inesperada = [] { return falha(std::string(plataforma::kTextoRespostaInesperada)); };
    if (!resposta.is_object()) return inesperada();
    std::vector<ItemHistorico> itens;
    if (auto lista = resposta.find("itens"); lista != resposta.end()) {
        if (!lista->is_array()) return inesperada();
        // The whole list is read before the limit is applied, so an unreadable item beyond
        // kItensHistorico still refuses the reply.
        for (const auto& bruto : *lista) {
            auto item = ler_item(bruto);
            if (!item) return inesperada();
            itens.push_back(std::move(*item));
        }
    }
    nlohmann::ordered_json r = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < itens.size() && i < kItensHistorico; ++i)
        r.push_back(serializar_item(itens[i]));
    return r;
}

void auditar_suporte(Estado& estado, std::string_view acao, const nlohmann::json& detalhe) {
    std::string login(kAtorSemLogin);
    // The guard lives only as long as this if statement, so the management session is no longer
    // locked when auditar runs.
    if (auto sessao = estado.sessao_gerencia.travar(); sessao && **sessao)
        login = (**sessao)->login;
    try {
        (void)auditar(estado, login, acao, detalhe);
    } catch (const std::exception&) {
        // An audit entry that can't be written is lost; the command's result stays.
    }
}

double posicao_faixa(const std::vector<so::Monitor>& monitores) {
    const so::Monitor* primario = so::monitor_primario(monitores);
    if (!primario) return 0;
    // The floor of 0.5 also keeps a scale of zero out of the divisions below.
    const double s = std::max(primario->escala, 0.5);
    // The area is divided by the scale before the banner's width is taken off. For a monitor 2560
    // wide at scale 1.25 with its left edge at 0, a banner 400 wide would start at (2048 - 400) *
    // 0.5 = 824. A banner wider than the monitor starts at its left edge, not before it.
    return std::max((primario->area.largura / s - kLarguraFaixa) * 0.5, 0.0) +
           primario->area.esquerda / s;
}

so::DefinicaoJanela definicao_faixa(double x) {
    so::DefinicaoJanela d;
    d.rotulo = std::string(kRotuloFaixaSuporte);
    d.titulo = std::string(kTituloFaixaSuporte);
    d.largura = kLarguraFaixa;
    d.altura = kAlturaFaixa;
    d.redimensionavel = false;
    d.centralizada = false;
    d.posicao = std::pair{static_cast<int>(x), 0};
    d.decorada = false;
    d.sempre_no_topo = true;
    // The banner appears while someone is working, so it must not take the keyboard from the
    // window in use.
    d.recebe_foco = false;
    d.na_barra_de_tarefas = false;
    d.fechavel = false;
    d.minimizavel = false;
    d.maximizavel = false;
    return d;
}

// Call it without the session lock, which it takes twice itself. It works from the state it finds,
// not from what changed, so calling it again is harmless.
void sincronizar_suporte(Aplicacao& app) {
    auto estado = app.estado();
    if (!estado) return;
    EstadoSuporte& suporte = *estado->estado_suporte;
    const InstanteSuporte t = estado->relogio.agora_monotonico();

    bool rodando = false;
    bool controle = false;
    {
        auto dados = travar_sessao(suporte);
        // Brought up to t before it is read, so the phase and control used below are those of this
        // instant.
        atualizar_sessao(*dados, t);
        rodando = dados->sessao_suporte.fase == FaseSuporte::em_andamento;
        controle = rodando && dados->sessao_suporte.controle;
    }

    // Without control nobody is left to send the release of a key or button still held down, so it
    // is let go here.
    if (!controle) {
        bool envenenada = false;
        auto presas = suporte.entradas_presas.travar_sempre(envenenada);
        if (!presas->vazia()) soltar_entradas_presas(*presas, *app.dispositivos.injetor);
    }

    if (auto guarda = suporte.tecla_emergencia.travar()) {
        std::unique_ptr<so::GuardaTecla>& tecla = **guarda;
        if (!rodando) {
            tecla.reset();  // ends the thread and waits for it, under the lock
        } else if (!tecla) {
            // The ending is handed to app.execucao and not run on the key's own thread:
            // encerrar_suporte comes back to this function, whose reset waits for that thread, and
            // it would wait for itself.
            tecla = app.dispositivos.tecla->registrar([&app] {
                app.execucao.bloqueante([&app] { encerrar_suporte(app, kPorTeclaEmergencia); });
            });
        }
    }

    const double x = rodando ? posicao_faixa(app.dispositivos.monitores->listar()) : 0;
    app.shell.postar([&app, rodando, x] { trocar_faixa(app, rodando, x); });

    SituacaoSuporte agora;
    {
        auto dados = travar_sessao(suporte);
        agora = descrever_sessao(*dados, t);
    }
    // The seconds change on each call and aren't compared, so the stored situation keeps a fixed
    // zero.
    agora.segundos = 0;
    bool mudou = false;
    if (auto ultima = suporte.ultima_situacao.travar()) {
        // The first situation counts as a change. Comparing and storing under one lock keeps two
        // simultaneous calls from both announcing the same change.
        mudou = !**ultima || mudou_para_a_interface(***ultima, agora);
        **ultima = agora;
    } else {
        return;
    }
    if (mudou)
        app.shell.postar([&app] {
            // The bridge is looked up when the posted work runs, and may be absent then.
            if (auto ponte = app.ponte()) ponte->emitir(kEventoSuporteMudou);
        });
}

// A call that finds no session still synchronises and stops the program's own sharing, but sends
// nothing to the service and writes no audit entry.
void encerrar_suporte(Aplicacao& app, std::string_view por) {
    auto estado = app.estado();
    if (!estado) return;
    EstadoSuporte& suporte = *estado->estado_suporte;
    std::optional<dominio::Uuid> id;
    {
        auto dados = travar_sessao(suporte);
        id = tomar_sessao(*dados);
        // Told to the interface with the end itself, so the page can say who ended it.
        if (id) dados->encerrado_por = std::string(por);
    }
    sincronizar_suporte(app);
    // The program's own sharing stops its picture now, whoever ended the session (the banner
    // window, the emergency key, a page that was reloaded), not at its next poll.
    std::shared_ptr<CompartilhamentoNativo> compartilhamento;
    {
        bool envenenada = false;
        auto guarda = suporte.compartilhamento.travar_sempre(envenenada);
        // The shared pointer is copied so that encerrar runs outside the lock and the object stays
        // alive even if the state lets go of it meanwhile.
        compartilhamento = *guarda;
    }
    if (compartilhamento) compartilhamento->encerrar();
    if (!id) return;
    // The service's result is ignored: the session has already ended here, and the audit entry is
    // written even when the call fails.
    auto vez = suporte.chamadas.esperar_vez();
    (void)chamar_suporte(*estado, AcaoSuporte::com_id("encerrar", *id));
    auditar_suporte(*estado, "suporte_encerrado",
                    {{"atendimento", dominio::texto_uuid(*id)}, {"por", std::string(por)}});
}

void chamar_atencao_suporte(Aplicacao& app) {
    auto estado = app.estado();
    if (!estado) return;
    bool existe = false;
    {
        auto dados = travar_sessao(*estado->estado_suporte);
        // Either a request still waiting or a session in a phase other than `livre` is enough;
        // otherwise the window is left where it is.
        existe =
            dados->pedido_pendente.has_value() || dados->sessao_suporte.fase != FaseSuporte::livre;
    }
    if (!existe) return;
    app.shell.postar([&app] {
        if (so::JanelaApp* janela = app.shell.janela(app.contexto.janela.rotulo))
            so::trazer_para_frente(*janela);
    });
}

}  // namespace quorvel::app
