/*
 * Serves the commands of a screen sharing that the program runs itself, and supplies that sharing
 * with the callbacks it needs. suporte_tela_iniciar turns the chosen monitor and the relay servers
 * into a request, starts a CompartilhamentoNativo and leaves it in `compartilhamento` of the
 * support state. The commands for events, control, polling and the end fetch it from there through
 * sessao_atual, and answer an empty list or null when there is none. In the other direction, the
 * running session reaches the support service, the input injector and the interface through the
 * functions that `portas` builds.
 */
#include "app/comandos/suporte_tela.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "app/servicos/compartilhamento_nativo.hpp"
#include "app/servicos/entrada_remota.hpp"
#include "app/servicos/sinalizacao_suporte.hpp"
#include "app/servicos/suporte.hpp"

namespace quorvel::app {

namespace {

using Objeto = nlohmann::ordered_json;

// A relay server as the interface passes it on: `urls` a text or a list of texts.
struct ServidorLido {
    // Kept as JSON because both shapes are legal; ler_urls has checked the shape before
    // servidor_ice reads it.
    nlohmann::json urls;
    std::string username;
    std::string credential;
};

// Accepts "a" and ["a","b"], refuses ["a",1]. An empty list passes too, since all_of holds on an
// empty range, and gives a server without addresses.
Leitor<nlohmann::json> ler_urls() {
    return Leitor<nlohmann::json>([](const nlohmann::json& v) -> Lido<nlohmann::json> {
        if (v.is_string()) return v;
        if (v.is_array() &&
            std::all_of(v.begin(), v.end(), [](const nlohmann::json& u) { return u.is_string(); }))
            return v;
        return falha_de(ErroLeitura("esperava um texto ou uma lista de textos"));
    });
}

// Brings both shapes of `urls` to one list. Needs a value that ler_urls accepted: get<std::string>
// throws on an element that is not a text.
so::ServidorIce servidor_ice(const ServidorLido& lido) {
    so::ServidorIce s;
    if (lido.urls.is_string()) {
        s.urls.push_back(lido.urls.get<std::string>());
    } else {
        for (const auto& u : lido.urls)
            s.urls.push_back(u.get<std::string>());
    }
    s.usuario = lido.username;
    s.credencial = lido.credential;
    return s;
}

// What the session asks of the program, answered as the commands of the web view's road are.
PortasCompartilhamento portas(Aplicacao& app, std::shared_ptr<Estado> estado) {
    // The callbacks outlive the command that builds them. Those that use the state hold a copy of
    // the shared pointer, which keeps it alive; `app` is held by reference and must outlive the
    // session.
    PortasCompartilhamento p;
    p.descrever = [&app, estado](std::uint32_t indice, std::int32_t largura, std::int32_t altura) {
        // The label carries the monitor's place in the list: indice 1 gives "screen:1:0".
        CapturaTela captura{"monitor", fmt::format("screen:{}:0", indice),
                            static_cast<std::uint32_t>(largura),
                            static_cast<std::uint32_t>(altura)};
        return descrever_captura(app, *estado, captura);
    };
    p.ofertar = [estado](std::string sdp) { return relatar_oferta(*estado, std::move(sdp)); };
    p.consultar = [&app, estado]() -> Resultado<PortasCompartilhamento::Estado> {
        auto lido = consultar_atendimento(app, *estado);
        if (!lido) return lido.falha();
        return PortasCompartilhamento::Estado{std::string(nome_status_pedido(lido->status)),
                                              lido->resposta};
    };
    // The time is read at each message, not when the callbacks are built.
    p.entrada = [&app, estado](const std::string& mensagem) {
        executar_entrada(*estado->estado_suporte, *app.dispositivos.injetor, mensagem,
                         estado->relogio.agora_monotonico());
    };
    p.soltar_entradas = [&app, estado] {
        soltar_entradas_do_atendente(*estado->estado_suporte, *app.dispositivos.injetor);
    };
    // Posted to the shell instead of emitted on the calling thread's spot; `ponte` is looked up
    // when the posted task runs, and without one the event is dropped.
    p.avisar = [&app] {
        app.shell.postar([&app] {
            if (auto ponte = app.ponte()) ponte->emitir(kEventoSuporteMudou);
        });
    };
    return p;
}

// Copies the pointer under the lock and releases it on return, so callers use the session
// unlocked, and their copy keeps it alive if suporte_tela_iniciar swaps in another meanwhile. Null
// when no sharing was ever started.
std::shared_ptr<CompartilhamentoNativo> sessao_atual(Estado& estado) {
    bool envenenada = false;
    auto guarda = estado.estado_suporte->compartilhamento.travar_sempre(envenenada);
    return *guarda;
}

}  // namespace

RespostaComando suporte_tela_monitores(Aplicacao& app, Estado&, const Argumentos&) {
    Objeto lista = Objeto::array();
    for (const so::Monitor& m : app.dispositivos.monitores->listar()) {
        Objeto item;
        item["nome"] = m.nome;
        item["largura"] = m.area.largura;
        item["altura"] = m.area.altura;
        lista.push_back(std::move(item));
    }
    return lista;
}

RespostaComando suporte_tela_iniciar(Aplicacao& app, Estado& estado, const Argumentos& argumentos) {
    static const Leitor<ServidorLido> ler_servidor = ler_registro<ServidorLido>(
        "ServidorIce", ChavesDesconhecidas::Ignorar, FormaLista::Recusar,
        {
            obrigatorio("urls", &ServidorLido::urls, ler_urls()),
            facultativo("username", &ServidorLido::username, ler_texto()),
            facultativo("credential", &ServidorLido::credential, ler_texto()),
        });
    auto lidos = argumentos.ler(obrigatorio("iceServers", ler_lista(ler_servidor)),
                                obrigatorio("monitor", ler_inteiro<std::uint32_t>()));
    if (!lidos) return lidos.falha();
    const auto& [servidores, indice] = *lidos;

    PedidoCompartilhamento pedido;
    const auto monitores = app.dispositivos.monitores->listar();
    // The list is read afresh, so an index taken from an earlier listing may no longer fit: with
    // two monitors, 0 and 1 pass and 2 answers null. The indexing below relies on this check.
    if (indice >= monitores.size() || !app.dispositivos.par_tela) return Objeto(nullptr);
    pedido.area = monitores[indice].area;
    pedido.indice = indice;
    for (const ServidorLido& s : servidores)
        pedido.servidores.push_back(servidor_ice(s));

    // The callbacks need shared ownership of the state, which the `estado` reference cannot give
    // them.
    auto estado_compartilhado = app.estado();
    if (!estado_compartilhado) return Objeto(nullptr);
    auto iniciada = CompartilhamentoNativo::iniciar(*app.dispositivos.par_tela,
                                                    agenda_da_execucao(app.execucao),
                                                    portas(app, estado_compartilhado), pedido);
    if (!iniciada) {
        if (iniciada.erro().sem_tela) return Objeto(nullptr);
        return falha(iniciada.erro().texto);
    }
    // The swap comes after a successful start, so a failed one leaves the older session in place.
    // The older pointer is carried out of the block so that encerrar runs with the lock released.
    std::shared_ptr<CompartilhamentoNativo> anterior;
    {
        bool envenenada = false;
        auto guarda = estado.estado_suporte->compartilhamento.travar_sempre(envenenada);
        if (envenenada) guarda.curar();
        anterior = std::exchange(*guarda, *iniciada);
    }
    // One session at a time: an older one still running ends now.
    if (anterior) anterior->encerrar();
    Objeto resposta;
    resposta["controlavel"] = (*iniciada)->controlavel();
    return resposta;
}

RespostaComando suporte_tela_eventos(Aplicacao&, Estado& estado, const Argumentos&) {
    Objeto eventos = Objeto::array();
    if (auto sessao = sessao_atual(estado)) {
        for (const EventoTela& e : sessao->tirar_eventos()) {
            Objeto item;
            item["t"] = e.t;
            // The key is left out when there is no reason, so the interface must test for its
            // presence.
            if (!e.motivo.empty()) item["motivo"] = e.motivo;
            eventos.push_back(std::move(item));
        }
    }
    Objeto resposta;
    resposta["eventos"] = std::move(eventos);
    return resposta;
}

RespostaComando suporte_tela_controle(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("concedido", ler_booleano()));
    if (!lidos) return lidos.falha();
    if (auto sessao = sessao_atual(estado)) sessao->avisar_controle(std::get<0>(*lidos));
    return Objeto(nullptr);
}

// The answer is null with or without a session, so it does not tell whether a poll was made.
RespostaComando suporte_tela_conferir(Aplicacao&, Estado& estado, const Argumentos&) {
    if (auto sessao = sessao_atual(estado)) sessao->conferir();
    return Objeto(nullptr);
}

// The ended session stays in the support state, where suporte_tela_eventos can still collect its
// last events.
RespostaComando suporte_tela_encerrar(Aplicacao&, Estado& estado, const Argumentos&) {
    if (auto sessao = sessao_atual(estado)) sessao->encerrar();
    return Objeto(nullptr);
}

}  // namespace quorvel::app
