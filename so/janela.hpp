// The window system as the application sees it: windows showing the web interface, the tray icon
// with its menu, running code on the window system's thread, and the event loop.
// ShellGtk (so/gtk) shows real windows; ShellSemTela keeps them in memory for the command driver
// and the tests.
//
// Threads: postar() and sair() may be called from any thread. Everything else, and every handler
// the shell calls (close requests, tray events, scheme requests, page messages), runs on the
// window system's thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/resultado.hpp"

namespace quorvel::so {

// How a window is first created.
struct DefinicaoJanela {
    std::string rotulo = "main";
    std::string titulo = "Quorvel";
    int largura = 1280;
    int altura = 800;
    int largura_minima = 0;
    int altura_minima = 0;
    bool redimensionavel = true;
    bool centralizada = true;
    bool visivel = true;
    std::vector<unsigned char> icone_png;  // empty: the window system's default
    // Where the window opens, in logical pixels from the top left of the desktop (instead of
    // centred); none: where the window system puts it.
    std::optional<std::pair<int, int>> posicao;
    bool decorada = true;         // title bar and frame
    bool sempre_no_topo = false;  // above other windows
    bool recebe_foco = true;      // neither the window nor its page takes the keyboard focus
    bool na_barra_de_tarefas = true;
    bool fechavel = true;  // false: the window system offers no way to close it
    bool minimizavel = true;
    bool maximizavel = true;
};

// A request of the window's page for the program's own scheme (quorvel://).
struct PedidoEsquema {
    std::string rotulo;    // the window whose web view asked
    std::string endereco;  // the whole address asked for
    std::string caminho;   // its path, "/" at least
};

struct RespostaEsquema {
    int status = 200;
    std::string tipo = "text/html; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> cabecalhos;
    std::string corpo;
};

// The reply to one page message: when ok, a text the page's promise resolves with; else the
// promise is rejected with this error text.
struct RespostaPagina {
    bool ok = false;
    std::string conteudo;
};

// One message the page sent to the program. The window label and the page's origin are taken
// from the web view that received it, never from the message. `responder` must be called exactly
// once, from any thread; the shell delivers the reply on its own thread.
struct MensagemPagina {
    std::string rotulo;
    std::string origem;
    std::string corpo;
    std::function<void(RespostaPagina)> responder;
};

// What a window's page shows and how its messages reach the program. Each member may be left
// empty: no address shows a blank page, no `servir` answers every quorvel:// request with 404,
// no `receber` refuses every message, no `navegar` keeps the page on the first address's origin
// and refuses new windows.
struct ConteudoWeb {
    std::string endereco_inicial;
    // Run in the top frame of every page the window loads, before the page's own scripts.
    std::string script_inicial;
    std::function<RespostaEsquema(const PedidoEsquema&)> servir;
    std::function<void(MensagemPagina)> receber;
    // Asked before the page goes to another address (`nova_janela`: it asked for a new window,
    // which is never opened inside the program): true lets the window go there.
    std::function<bool(const std::string& endereco, bool nova_janela)> navegar;
    // Called when the window's page can't be loaded (no connection, a host that doesn't
    // resolve, a refused certificate); the window then shows no error page of the web view's
    // own. A navigation the program refused, or one cut short by another, is no failure. Empty:
    // the web view shows its own error page.
    std::function<void(const std::string& endereco)> falhou;
};

class JanelaApp {
  public:
    virtual ~JanelaApp() = default;
    virtual const std::string& rotulo() const = 0;
    // Each of these reports whether the window system did it.
    virtual bool mostrar() = 0;
    virtual bool desminimizar() = 0;
    virtual bool focar() = 0;
    virtual bool esconder() = 0;
    virtual bool definir_titulo(const std::string& titulo) = 0;
    // Starts moving the window with the mouse button that is held down.
    virtual bool comecar_arraste() = 0;
    // Runs `codigo` in the top frame of the window's page, without waiting for its end.
    virtual bool executar_script(const std::string& codigo) = 0;
    // Asked at each request to close the window: true lets it close, false keeps it open.
    // Without a handler the window closes.
    virtual void ao_pedir_fechar(std::function<bool()> decidir) = 0;
    // Asks the window to close, as its close button does (the close handler decides); returns at
    // once, the window goes later on the window system's thread. False when it can't be asked.
    virtual bool fechar() = 0;
    // Called once, on the window system's thread, when the window is gone for good (closed by
    // the user or by fechar(), or destroyed); it replaces an earlier one.
    virtual void ao_destruir(std::function<void()> avisar) = 0;
};

// Shows a window, takes it out of the minimised state and focuses it, in this order; each step is
// tried even when an earlier one fails.
inline void trazer_para_frente(JanelaApp& janela) {
    janela.mostrar();
    janela.desminimizar();
    janela.focar();
}

// What happened to the tray icon.
enum class EventoBandeja {
    clique_esquerdo,  // left button released over the icon
    botao_esquerdo_apertado,
    clique_direito,
    clique_meio,
    clique_duplo,
    ponteiro,  // entering, moving over or leaving the icon
};

struct ItemMenu {
    std::string id;
    std::string rotulo;
};

struct DefinicaoBandeja {
    std::string id;
    std::string dica;
    std::vector<unsigned char> icone_png;  // empty: no image of ours
    std::vector<ItemMenu> itens;
    bool menu_no_clique_esquerdo = false;
    std::function<void(const std::string& id)> ao_escolher;
    std::function<void(EventoBandeja)> ao_evento;
};

class Shell {
  public:
    virtual ~Shell() = default;

    // Creates a window showing `conteudo`.
    virtual Resultado<JanelaApp*> criar_janela(const DefinicaoJanela& definicao,
                                               ConteudoWeb conteudo) = 0;
    // The window with this label, or null (also after it was closed).
    virtual JanelaApp* janela(std::string_view rotulo) = 0;
    // Destroys the window with this label at once, without a close request; false when there is
    // none (or the shell can't).
    virtual bool destruir_janela(std::string_view rotulo) {
        (void)rotulo;
        return false;
    }
    // Creates the tray icon and its menu; an error text when the window system can't. A desktop
    // without a tray is not an error: the icon then shows wherever a tray appears.
    virtual Resultado<void> criar_bandeja(DefinicaoBandeja definicao) = 0;

    // Runs `tarefa` on the window system's thread, in order of posting.
    virtual void postar(std::function<void()> tarefa) = 0;
    // Ends the event loop; executar() then returns `codigo`.
    virtual void sair(int codigo) = 0;
    // Runs the event loop on the calling thread: first `ao_iniciar`, then events until sair()
    // or until the last window has closed (code 0). Returns the exit code.
    virtual int executar(std::function<void()> ao_iniciar) = 0;
    // One running program per `id` (a valid application id), where the desktop session has a
    // message bus: pedir_frente asks the process that answers for `id` to bring its window to
    // the front (true when one was asked); atender_pedidos_de_frente makes this process the one
    // that answers, `trazer_a_frente` then running on the window system's thread. Shells without
    // a desktop do neither. Call both on the window system's thread.
    virtual bool pedir_frente(const std::string& id) {
        (void)id;
        return false;
    }
    virtual void atender_pedidos_de_frente(const std::string& id,
                                           std::function<void()> trazer_a_frente) {
        (void)id;
        (void)trazer_a_frente;
    }
};

}  // namespace quorvel::so
