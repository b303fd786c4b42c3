// A window of fixed size (the remote-support banner's kind: not resizable, no frame, always on
// top, never focused) in a real GTK window on the virtual screen (Xvfb): what the X server holds
// once it is mapped, its size hints (WM_NORMAL_HINTS) and its geometry, is the size asked, not
// what the web view inside would like to have. Runs after shell_gtk_test.cpp (file order), whose
// first test must be the first to start GTK in the process.
#include "so/gtk/shell_gtk.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>
#include <optional>
#include <string>

#include "testes/so/gtk/shell_teste.hpp"

// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace quorvel::so::gtk {
namespace {

struct Medida {
    int min_largura = 0, min_altura = 0, max_largura = 0, max_altura = 0;
    int x = 0, y = 0, largura = 0, altura = 0;
};

// The window titled `titulo` as the X server holds it, once mapped; none before.
std::optional<Medida> medir(const char* titulo) {
    GList* janelas = gtk_window_list_toplevels();
    GtkWidget* achada = nullptr;
    for (GList* i = janelas; i; i = i->next) {
        const char* t = gtk_window_get_title(GTK_WINDOW(i->data));
        if (t && std::strcmp(t, titulo) == 0) achada = GTK_WIDGET(i->data);
    }
    g_list_free(janelas);
    GdkWindow* gdk = achada ? gtk_widget_get_window(achada) : nullptr;
    if (!gdk) return std::nullopt;
    Display* d = GDK_WINDOW_XDISPLAY(gdk);
    const Window x = GDK_WINDOW_XID(gdk);
    XWindowAttributes atributos;
    if (!XGetWindowAttributes(d, x, &atributos) || atributos.map_state != IsViewable)
        return std::nullopt;
    XSizeHints dicas{};
    long fornecidas = 0;
    if (!XGetWMNormalHints(d, x, &dicas, &fornecidas)) return std::nullopt;
    Medida m;
    if (dicas.flags & PMinSize) {
        m.min_largura = dicas.min_width;
        m.min_altura = dicas.min_height;
    }
    if (dicas.flags & PMaxSize) {
        m.max_largura = dicas.max_width;
        m.max_altura = dicas.max_height;
    }
    Window filha = 0;
    XTranslateCoordinates(d, x, DefaultRootWindow(d), 0, 0, &m.x, &m.y, &filha);
    m.largura = atributos.width;
    m.altura = atributos.height;
    return m;
}

TEST(JanelaFixa, MapeadaNoTamanhoPedidoENaoNoDaPagina) {
    auto shell = abrir_shell_de_teste();
    ASSERT_TRUE(shell) << shell.erro();
    Shell& janelas = **shell;

    // A blank page: the web view asks for its 200 pixels of height whatever it shows. (Not the
    // program's scheme: an earlier test's shell in this process registered it.)
    ConteudoWeb conteudo;
    DefinicaoJanela definicao;
    definicao.rotulo = "faixa";
    definicao.titulo = "Faixa fixa";
    definicao.largura = 620;
    definicao.altura = 52;
    definicao.redimensionavel = false;
    definicao.centralizada = false;
    definicao.posicao = std::pair{373, 0};
    definicao.decorada = false;
    definicao.sempre_no_topo = true;
    definicao.recebe_foco = false;
    definicao.na_barra_de_tarefas = false;
    definicao.fechavel = false;
    definicao.minimizavel = false;
    definicao.maximizavel = false;
    ASSERT_TRUE(janelas.criar_janela(definicao, std::move(conteudo)));

    // Asked every 50 ms until the window is mapped and its page has had time to lay out.
    struct Espera {
        Shell* shell;
        std::optional<Medida> medida;
        int vistas = 0;
    } espera{&janelas, std::nullopt, 0};
    g_timeout_add(
        50,
        [](gpointer dados) -> gboolean {
            auto* e = static_cast<Espera*>(dados);
            e->medida = medir("Faixa fixa");
            // Measured again for a second after the first mapping: a late resize shows too.
            if (e->medida && ++e->vistas >= 20) {
                e->shell->sair(0);
                return G_SOURCE_REMOVE;
            }
            return G_SOURCE_CONTINUE;
        },
        &espera);
    sair_se_demorar(janelas, 60);
    ASSERT_EQ(janelas.executar([] {}), 0) << "a janela não apareceu";
    ASSERT_TRUE(espera.medida);
    const Medida& m = *espera.medida;
    EXPECT_EQ(m.min_largura, 620);
    EXPECT_EQ(m.min_altura, 52);
    EXPECT_EQ(m.max_largura, 620);
    EXPECT_EQ(m.max_altura, 52);
    EXPECT_EQ(m.largura, 620);
    EXPECT_EQ(m.altura, 52);
    EXPECT_EQ(m.x, 373);
    EXPECT_EQ(m.y, 0);
}

}  // namespace
}  // namespace quorvel::so::gtk
