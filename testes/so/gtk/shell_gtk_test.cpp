// The window shell in a real GTK window with WebKitGTK, on the virtual screen the test runs on
// (Xvfb). The test runs under LC_ALL=C.UTF-8 and LANGUAGE=en_US:en, the least Portuguese a
// system can be; the window still speaks Brazilian Portuguese.
#include "so/gtk/shell_gtk.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <clocale>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "so/ambiente.hpp"
#include "testes/so/gtk/shell_teste.hpp"

namespace quorvel::so::gtk {
namespace {

// What the page reads of its own language: the web view's languages, the default locale of its
// dates and a date and a month written in that locale.
constexpr const char* kPagina = R"(<!doctype html>
<html><body><script>
const dia = new Date(2026, 11, 17);
window.webkit.messageHandlers.quorvel.postMessage([
  navigator.languages.join(','),
  new Intl.DateTimeFormat().resolvedOptions().locale,
  dia.toLocaleDateString(),
  dia.toLocaleDateString(undefined, { month: 'long' }),
].join('|'));
</script></body></html>)";

bool contem(const std::vector<std::string>& ambiente, const std::string& entrada) {
    return std::find(ambiente.begin(), ambiente.end(), entrada) != ambiente.end();
}

bool tem_nome(const std::vector<std::string>& ambiente, const std::string& nome) {
    return std::any_of(ambiente.begin(), ambiente.end(),
                       [&](const std::string& e) { return e.rfind(nome + "=", 0) == 0; });
}

TEST(JanelaGtk, FalaPortuguesDoBrasilSobUmSistemaEmCUtf8) {
    auto shell = abrir_shell_de_teste();
    ASSERT_TRUE(shell) << shell.erro();

    // GTK's own dialogs (printing, files) and the calendar of date fields.
    EXPECT_STREQ(g_dgettext("gtk30", "Print"), "Imprimir");
    std::tm dia{};
    dia.tm_year = 2026 - 1900;
    dia.tm_mon = 11;
    dia.tm_mday = 17;
    dia.tm_wday = 4;
    char texto[64];
    ASSERT_GT(std::strftime(texto, sizeof texto, "%B, %a", &dia), 0u);
    EXPECT_STREQ(texto, "dezembro, qui");
    // Numbers keep the system's locale.
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    // The programs the window starts get the environment as it was.
    const auto filhos = ambiente_para_filhos();
    EXPECT_TRUE(contem(filhos, "LC_ALL=C.UTF-8"));
    EXPECT_TRUE(contem(filhos, "LANG=C.UTF-8"));
    EXPECT_TRUE(contem(filhos, "LANGUAGE=en_US:en"));
    EXPECT_FALSE(tem_nome(filhos, "LC_MESSAGES"));
    EXPECT_FALSE(tem_nome(filhos, "LC_TIME"));

    // The page of a window.
    std::optional<std::string> lido;
    ConteudoWeb conteudo;
    conteudo.endereco_inicial = "quorvel://teste/";
    conteudo.servir = [](const PedidoEsquema&) {
        RespostaEsquema resposta;
        resposta.corpo = kPagina;
        return resposta;
    };
    Shell& janelas = **shell;
    conteudo.receber = [&](MensagemPagina mensagem) {
        lido = mensagem.corpo;
        mensagem.responder({true, "null"});
        janelas.sair(0);
    };
    DefinicaoJanela definicao;
    definicao.largura = 400;
    definicao.altura = 300;
    auto janela = janelas.criar_janela(definicao, std::move(conteudo));
    ASSERT_TRUE(janela) << janela.erro();
    // Only a page that never answers ends the loop this way.
    sair_se_demorar(janelas, 120);
    ASSERT_EQ(janelas.executar([] {}), 0) << "a página não respondeu";
    ASSERT_TRUE(lido);
    EXPECT_EQ(*lido, R"("pt-BR|pt-BR|17/12/2026|dezembro")");

    // A window asked to close goes as by its close button, and says so once when it is gone.
    DefinicaoJanela segunda;
    segunda.rotulo = "segunda";
    auto outra = janelas.criar_janela(segunda, {});
    ASSERT_TRUE(outra) << outra.erro();
    int avisos = 0;
    (*outra)->ao_destruir([&] {
        ++avisos;
        janelas.sair(0);
    });
    janelas.executar([&] { EXPECT_TRUE(janelas.janela("segunda")->fechar()); });
    EXPECT_EQ(avisos, 1);
    EXPECT_EQ(janelas.janela("segunda"), nullptr);
}

// A page that can't be loaded (a host that doesn't resolve) is reported to the program once, and
// the web view shows no error page of its own (in English under this system's locale): the
// window stays on a blank document.
TEST(JanelaGtk, PaginaQueNaoCarregaEAvisadaSemPaginaDeErro) {
    auto shell = abrir_shell_de_teste();
    ASSERT_TRUE(shell) << shell.erro();
    Shell& janelas = **shell;

    std::vector<std::string> falhas;
    ConteudoWeb conteudo;
    conteudo.endereco_inicial = "https://nao-existe.invalid/";
    conteudo.navegar = [](const std::string&, bool nova_janela) { return !nova_janela; };
    conteudo.falhou = [&](const std::string& endereco) {
        falhas.push_back(endereco);
        // A second later, what the page holds: the text of an error page, if the web view put
        // one there after the report.
        g_timeout_add(
            1000,
            [](gpointer dados) -> gboolean {
                static_cast<Shell*>(dados)->janela("falha")->executar_script(
                    "window.webkit.messageHandlers.quorvel.postMessage(document.body ? "
                    "document.body.innerText : '')");
                return G_SOURCE_REMOVE;
            },
            &janelas);
    };
    std::optional<std::string> texto_da_pagina;
    conteudo.receber = [&](MensagemPagina mensagem) {
        texto_da_pagina = mensagem.corpo;
        mensagem.responder({true, "null"});
        janelas.sair(0);
    };
    DefinicaoJanela definicao;
    definicao.rotulo = "falha";
    definicao.largura = 460;
    definicao.altura = 420;
    ASSERT_TRUE(janelas.criar_janela(definicao, std::move(conteudo)));
    sair_se_demorar(janelas, 120);
    ASSERT_EQ(janelas.executar([] {}), 0) << "the failure was never reported";
    ASSERT_EQ(falhas.size(), 1u);
    EXPECT_EQ(falhas[0], "https://nao-existe.invalid/");
    ASSERT_TRUE(texto_da_pagina);
    EXPECT_EQ(texto_da_pagina->find("Error"), std::string::npos) << *texto_da_pagina;
    EXPECT_EQ(texto_da_pagina->find("resolving"), std::string::npos) << *texto_da_pagina;
}

// Frames of a page that holds the program's message channel: the top page opens frames of its
// own origin, sandboxed or not, by address and as inline documents (srcdoc); each frame's script
// would tell the program "quadro". The top page says "carregou:<n>" when a frame's load event
// comes, "fim" once all frames by address had theirs and its worker answered.
constexpr const char* kPaginaComQuadros = R"(<!doctype html>
<html><body><script src="/topo.js"></script></body></html>)";
constexpr const char* kScriptDoTopo = R"(
const ponte = window.webkit.messageHandlers.quorvel;
const quadros = [
  { sandbox: 'allow-scripts', src: '/quadro.html' },
  { sandbox: 'allow-scripts allow-same-origin', src: '/quadro.html' },
  { src: '/quadro.html' },
  { sandbox: 'allow-scripts', srcdoc: '<script src="quorvel://teste/quadro.js"></script>' },
  { srcdoc: '<script src="quorvel://teste/quadro.js"></script>' },
];
// A worker of the page's own is no frame: it loads and answers.
let faltam = 4;
const trabalho = new Worker('/trabalho.js');
trabalho.onmessage = (e) => {
  ponte.postMessage('trabalho:' + e.data);
  if (--faltam === 0) ponte.postMessage('fim');
};
window.__quadros = [];
quadros.forEach((q, i) => {
  const quadro = document.createElement('iframe');
  window.__quadros.push(quadro);
  if (q.sandbox) quadro.setAttribute('sandbox', q.sandbox);
  quadro.addEventListener('load', () => {
    ponte.postMessage('carregou:' + i);
    if (q.src && --faltam === 0) ponte.postMessage('fim');
  });
  if (q.src) quadro.src = q.src;
  else quadro.srcdoc = q.srcdoc;
  document.body.appendChild(quadro);
});
)";
constexpr const char* kPaginaDoQuadro = R"(<!doctype html>
<html><body><script src="/quadro.js"></script></body></html>)";
constexpr const char* kScriptDoQuadro = R"(
try {
  window.webkit.messageHandlers.quorvel.postMessage('quadro:' + location.href);
} catch (e) {}
)";

// The document each frame holds, as the top page sees it ("fechado" when the frame's origin
// keeps it out).
constexpr const char* kScriptDoEstado = R"(
window.webkit.messageHandlers.quorvel.postMessage('estado:' + window.__quadros.map((q) => {
  try { return q.contentDocument ? q.contentDocument.URL : 'fechado'; } catch (e) { return 'fechado'; }
}).join(','));
)";

// What the pages of one window asked for and said, and how the loads of its frames' documents
// ended (seen on its web view).
struct PaginaComQuadros {
    Shell* shell = nullptr;
    std::vector<std::string> pedidos;
    std::vector<std::string> mensagens;
    std::vector<std::string> quadros_terminados;  // "<address> <finished|failed>"
    std::size_t quadros_esperados = 0;  // once this many loads ended, the top page is asked
    std::string rotulo;
    bool expirou = false;

    bool algum_quadro_falou() const {
        return std::any_of(mensagens.begin(), mensagens.end(),
                           [](const std::string& m) { return m.starts_with("\"quadro:"); });
    }
    bool pediu(const std::string& caminho) const {
        return std::find(pedidos.begin(), pedidos.end(), caminho) != pedidos.end();
    }
};

// The web view inside the window titled `titulo`.
WebKitWebView* web_da_janela(const char* titulo) {
    WebKitWebView* web = nullptr;
    GList* janelas = gtk_window_list_toplevels();
    for (GList* i = janelas; i; i = i->next) {
        const char* t = gtk_window_get_title(GTK_WINDOW(i->data));
        GtkWidget* filho = gtk_bin_get_child(GTK_BIN(i->data));
        if (t && std::string_view(t) == titulo && filho && WEBKIT_IS_WEB_VIEW(filho))
            web = WEBKIT_WEB_VIEW(filho);
    }
    g_list_free(janelas);
    return web;
}

void anotar_fim_do_quadro(WebKitWebResource* recurso, const char* como, PaginaComQuadros* pagina) {
    pagina->quadros_terminados.push_back(std::string(webkit_web_resource_get_uri(recurso)) + " " +
                                         como);
    if (pagina->quadros_terminados.size() == pagina->quadros_esperados)
        pagina->shell->janela(pagina->rotulo)->executar_script(kScriptDoEstado);
}

// Follows the loads of the frames' documents (the top page's own files aside).
void seguir_quadros(WebKitWebView* web, PaginaComQuadros& pagina) {
    g_signal_connect(
        web, "resource-load-started",
        G_CALLBACK(
            +[](WebKitWebView*, WebKitWebResource* recurso, WebKitURIRequest*, gpointer dados) {
                const std::string uri = webkit_web_resource_get_uri(recurso);
                if (uri == "quorvel://teste/" || uri == "quorvel://teste/topo.js" ||
                    uri == "quorvel://teste/trabalho.js")
                    return;
                g_signal_connect(
                    recurso, "finished", G_CALLBACK(+[](WebKitWebResource* r, gpointer d) {
                        anotar_fim_do_quadro(r, "finished", static_cast<PaginaComQuadros*>(d));
                    }),
                    dados);
                g_signal_connect(
                    recurso, "failed", G_CALLBACK(+[](WebKitWebResource* r, GError*, gpointer d) {
                        anotar_fim_do_quadro(r, "failed", static_cast<PaginaComQuadros*>(d));
                    }),
                    dados);
            }),
        &pagina);
}

// A frame inside a window that holds the message channel neither loads nor calls the program:
// the page's policy (frame-src 'none') stops frames before they ask for anything, and without
// that policy the window itself lets no document into a frame.
TEST(JanelaGtk, QuadrosDaPaginaNaoCarregamNemFalamComOPrograma) {
    auto shell = abrir_shell_de_teste();
    ASSERT_TRUE(shell) << shell.erro();
    Shell& janelas = **shell;
    for (const char* politica : {"default-src 'self'; frame-src 'none'", ""}) {
        SCOPED_TRACE(politica);
        const bool com_politica = *politica;
        PaginaComQuadros pagina;
        pagina.shell = &janelas;
        ConteudoWeb conteudo;
        conteudo.endereco_inicial = "quorvel://teste/";
        conteudo.servir = [&, politica](const PedidoEsquema& pedido) {
            pagina.pedidos.push_back(pedido.caminho);
            RespostaEsquema resposta;
            if (pedido.caminho == "/") {
                resposta.corpo = kPaginaComQuadros;
                if (*politica)
                    resposta.cabecalhos.emplace_back("Content-Security-Policy", politica);
            } else if (pedido.caminho == "/quadro.html") {
                resposta.corpo = kPaginaDoQuadro;
            } else {
                resposta.tipo = "text/javascript";
                resposta.corpo = pedido.caminho == "/topo.js"       ? kScriptDoTopo
                                 : pedido.caminho == "/trabalho.js" ? "postMessage('pronto');"
                                                                    : kScriptDoQuadro;
            }
            return resposta;
        };
        conteudo.receber = [&](MensagemPagina mensagem) {
            pagina.mensagens.push_back(mensagem.corpo);
            mensagem.responder({true, "null"});
            // Under the policy each frame by address is refused with a load event of its own;
            // by the top page's "fim" every one of them had its turn.
            if (com_politica && mensagem.corpo == R"("fim")") janelas.sair(0);
            // Without it, once the frames' loads ended the top page says what each frame holds.
            if (mensagem.corpo.starts_with("\"estado:")) janelas.sair(0);
        };
        DefinicaoJanela definicao;
        definicao.rotulo = com_politica ? "com-politica" : "sem-politica";
        definicao.titulo = definicao.rotulo;
        pagina.rotulo = definicao.rotulo;
        definicao.largura = 400;
        definicao.altura = 300;
        ASSERT_TRUE(janelas.criar_janela(definicao, std::move(conteudo)));
        // Without the policy the frames' document loads end without a load event in the page:
        // the web view tells when each ends.
        WebKitWebView* web = web_da_janela(definicao.titulo.c_str());
        ASSERT_NE(web, nullptr);
        pagina.quadros_esperados = com_politica ? 0 : 3;
        if (!com_politica) seguir_quadros(web, pagina);
        // Only a page that never settles ends the loop this way.
        const guint guarda = g_timeout_add_seconds(
            120,
            [](gpointer dados) -> gboolean {
                auto* p = static_cast<PaginaComQuadros*>(dados);
                p->expirou = true;
                p->shell->sair(2);
                return G_SOURCE_REMOVE;
            },
            &pagina);
        janelas.executar([] {});
        if (!pagina.expirou) g_source_remove(guarda);
        std::string visto;
        for (const auto& m : pagina.mensagens)
            visto += "message " + m + "\n";
        for (const auto& p : pagina.pedidos)
            visto += "request " + p + "\n";
        for (const auto& q : pagina.quadros_terminados)
            visto += "frame load " + q + "\n";
        ASSERT_FALSE(pagina.expirou) << "the page never settled\n" << visto;
        EXPECT_FALSE(pagina.algum_quadro_falou()) << visto;
        EXPECT_FALSE(pagina.pediu("/quadro.js")) << visto;
        if (com_politica) {
            EXPECT_FALSE(pagina.pediu("/quadro.html")) << "no frame asks for its page\n" << visto;
            EXPECT_NE(
                std::find(pagina.mensagens.begin(), pagina.mensagens.end(), R"("trabalho:pronto")"),
                pagina.mensagens.end())
                << visto;
        } else {
            // The frames of the program's own origin stayed on their empty first document (the
            // sandboxed ones keep theirs out of the top page's sight).
            EXPECT_NE(std::find(pagina.mensagens.begin(), pagina.mensagens.end(),
                                R"("estado:fechado,about:blank,about:blank,fechado,about:blank")"),
                      pagina.mensagens.end())
                << visto;
        }
    }
}

// A window that takes no messages from its page (the human check, whose page comes from outside)
// gives its page no message channel: the page finds nothing to call.
TEST(JanelaGtk, JanelaSemMensagensNaoTemCanal) {
    auto shell = abrir_shell_de_teste();
    ASSERT_TRUE(shell) << shell.erro();
    Shell& janelas = **shell;

    std::optional<std::string> relato;
    ConteudoWeb conteudo;
    conteudo.endereco_inicial = "quorvel://teste/";
    conteudo.servir = [](const PedidoEsquema&) {
        RespostaEsquema resposta;
        // What the page finds, told by going to an address the window turns down.
        resposta.corpo = R"(<!doctype html><html><body><script>
const canais = window.webkit && window.webkit.messageHandlers;
location.href = 'quorvel://teste/relato?' +
    [typeof window.webkit, typeof (canais && canais.quorvel)].join(',');
</script></body></html>)";
        return resposta;
    };
    conteudo.navegar = [&](const std::string& endereco, bool) {
        if (endereco == "quorvel://teste/") return true;
        relato = endereco;
        janelas.sair(0);
        return false;
    };
    DefinicaoJanela definicao;
    definicao.rotulo = "verificacao";
    definicao.largura = 460;
    definicao.altura = 420;
    ASSERT_TRUE(janelas.criar_janela(definicao, std::move(conteudo)));
    sair_se_demorar(janelas, 120);
    ASSERT_EQ(janelas.executar([] {}), 0) << "the page never told what it found";
    ASSERT_TRUE(relato);
    EXPECT_EQ(*relato, "quorvel://teste/relato?undefined,undefined");
}

}  // namespace
}  // namespace quorvel::so::gtk
