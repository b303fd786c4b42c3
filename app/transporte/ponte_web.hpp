// The bridge between the interface's pages and the program: what a window's web view shows (the
// embedded interface under the program's own origin) and how its page's calls reach the program.
//
// A call arrives as one message `{"comando":"…","args":{…}}` with the window label and the page
// origin that the shell took from the web view. It is checked in this order, and a refused call
// reaches no command code: the page must be one of the program's own pages (its origin equals the
// bridge's), the message must be readable, and the allow list
// (app/transporte/comandos_permitidos.hpp) must grant the call to that window. Then the window
// operations ("plugin:window|set_title", "plugin:window|start_dragging") and the event operations
// ("plugin:event|listen", "unlisten", "emit", "emit_to") are done here; everything else goes to the
// dispatcher. The reply is the text of one envelope, `{"ok":<value>}` or `{"erro":"<sentence>"}`,
// given exactly once.
//
// Events reach a page as a call of `window.__quorvel_evento(nome, carga)` in its window, and only
// when that window's page asked for them with "plugin:event|listen".
//
// A bridge is used on the window system's thread only (what the shell calls, and emitir*);
// native code on other threads posts to that thread first.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/comandos/despacho.hpp"
#include "app/estado/aplicacao.hpp"
#include "base/resultado.hpp"
#include "so/janela.hpp"

namespace quorvel::app {

class Aplicacao;

// The origin of the program's own pages inside its windows.
inline constexpr std::string_view kOrigemDaInterface = "quorvel://app";

inline constexpr std::string_view kTextoChamadaIlegivel =
    "A chamada não é um objeto JSON com o campo \"comando\" em texto.";

// "scheme://authority" of an address, as written; empty when it has none.
std::string origem_do_endereco(std::string_view endereco);

// What a link that leaves the program hands to the system's opener: a WhatsApp click-to-chat
// link unchanged, an e-mail link with only the fields a message needs (link_email_para_o_sistema);
// nullopt for any other address.
std::optional<std::string> link_para_o_sistema(std::string_view endereco);

class PonteWeb : public PonteJanelas, public std::enable_shared_from_this<PonteWeb> {
  public:
    // What the bridge uses of the world; tests replace it.
    struct Servicos {
        std::function<bool(Aplicacao&, Argumentos, Responder)> despachar =
            [](Aplicacao& app, Argumentos argumentos, Responder responder) {
                return despachar_comando(app, std::move(argumentos), std::move(responder));
            };
        std::function<Resultado<void>(const std::string&)>
            abrir_no_sistema;  // so::abrir_no_sistema
    };

    // A bridge whose own pages have the origin `origem` (kOrigemDaInterface in the windows).
    PonteWeb(Aplicacao& app, std::string origem);
    PonteWeb(Aplicacao& app, std::string origem, Servicos servicos);

    // The content of the window `rotulo`: the page at the own origin, the label announced to the
    // page before its scripts, and the handlers below, which keep the bridge alive (so the bridge
    // must be held by a std::shared_ptr).
    so::ConteudoWeb conteudo(std::string_view rotulo) override;

    // Answers a request for an address of the own origin from the embedded files, with the
    // content security policy on pages; any other address is not found.
    so::RespostaEsquema servir(const so::PedidoEsquema& pedido) const;

    // Handles one call of a page (see above).
    void receber(so::MensagemPagina mensagem);

    // Whether the window may go to `endereco`: only to the own origin, never to a new window.
    // A link for the system's opener is handed to it as link_para_o_sistema gives it (and the
    // window stays where it is).
    bool navegar(const std::string& endereco, bool nova_janela);

    // Delivers `evento` with `carga` (JSON text) to every window that listens to it.
    void emitir(std::string_view evento, std::string_view carga = "null") override;
    // The same, to the window `rotulo` only.
    void emitir_para(std::string_view rotulo, std::string_view evento,
                     std::string_view carga = "null");
    // Whether the page of window `rotulo` listens to `evento`.
    bool ouvindo(std::string_view rotulo, std::string_view evento) const;

  private:
    void operacao_da_janela(const so::MensagemPagina& mensagem, const Argumentos& argumentos);
    void operacao_de_evento(const so::MensagemPagina& mensagem, const Argumentos& argumentos);

    Aplicacao& app_;
    std::string origem_;
    Servicos servicos_;
    std::map<std::string, std::set<std::string, std::less<>>, std::less<>> ouvintes_;
};

// The envelope texts.
std::string envelope_ok(std::string_view valor_json);
std::string envelope_erro(std::string_view frase);

}  // namespace quorvel::app
