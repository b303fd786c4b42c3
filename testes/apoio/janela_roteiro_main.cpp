// The program with its real window, driven by a script for tests of what only the web view of
// the window shows (layout at the window's size, the drawing of native fields, tooltips). It is
// the program itself (same start-up, same bridge, same embedded interface) plus two things:
// the script named by QV_ROTEIRO runs in the main window's page, and the page's messages that
// are objects with the key "qvTeste" ({"qvTeste":"<action>",…}) are answered here instead of
// reaching the bridge:
//   relatar {texto}        writes the text as one line on the standard output;
//   fim {}                 ends the program with code 0;
//   ponteiro {x, y}        moves the mouse pointer to that point of the page;
//   dica {}                {"dica": true} while the web view holds a tooltip of its own;
//   foto {nome, x, y, l, a} keeps that area of the window as drawn now (and writes it as
//                          <nome>.png in the folder QV_FOTOS when it is set);
//   diferenca {a, b}       the share (0 to 1) of pixels that differ between two photos of the
//                          same size, the best of the shifts by one pixel;
//   escuro {nome}          the lowest luminance (0 to 255) in a photo;
//   tamanho {l, a}         resizes the main window (the page's size follows).
// Never shipped: it exists for the tests under testes/app/inicio.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/estado/aplicacao.hpp"
#include "app/inicio/processo.hpp"
#include "app/transporte/ponte_web.hpp"
#include "so/gtk/dispositivos_x11.hpp"
#include "so/gtk/shell_gtk.hpp"

namespace {

using Foto = std::shared_ptr<GdkPixbuf>;
std::map<std::string, Foto> fotos;

// The web view of the program's main window (the first toplevel that holds one).
GtkWidget* procurar_web_view(GtkWidget* widget) {
    if (std::string_view(G_OBJECT_TYPE_NAME(widget)) == "WebKitWebView") return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* filhos = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* achado = nullptr;
    for (GList* f = filhos; f && !achado; f = f->next)
        achado = procurar_web_view(GTK_WIDGET(f->data));
    g_list_free(filhos);
    return achado;
}

GtkWidget* web_view() {
    GList* janelas = gtk_window_list_toplevels();
    GtkWidget* achado = nullptr;
    for (GList* j = janelas; j && !achado; j = j->next)
        achado = procurar_web_view(GTK_WIDGET(j->data));
    g_list_free(janelas);
    return achado;
}

int luminancia(const guchar* p) {
    return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
}

// Share of the pixels of `a` whose colour differs from `b`'s pixel displaced by (dx, dy).
double diferenca(GdkPixbuf* a, GdkPixbuf* b, int dx, int dy) {
    const int largura = gdk_pixbuf_get_width(a), altura = gdk_pixbuf_get_height(a);
    const int passo_a = gdk_pixbuf_get_rowstride(a), passo_b = gdk_pixbuf_get_rowstride(b);
    const int canais_a = gdk_pixbuf_get_n_channels(a), canais_b = gdk_pixbuf_get_n_channels(b);
    const guchar* pa = gdk_pixbuf_get_pixels(a);
    const guchar* pb = gdk_pixbuf_get_pixels(b);
    long diferentes = 0, total = 0;
    for (int y = 1; y + 1 < altura; ++y)
        for (int x = 1; x + 1 < largura; ++x) {
            const guchar* ca = pa + y * passo_a + x * canais_a;
            const guchar* cb = pb + (y + dy) * passo_b + (x + dx) * canais_b;
            int maior = 0;
            for (int c = 0; c < 3; ++c)
                maior = std::max(maior, std::abs(ca[c] - cb[c]));
            ++total;
            if (maior > 48) ++diferentes;
        }
    return total ? double(diferentes) / double(total) : 1.0;
}

nlohmann::json tratar(const nlohmann::json& pedido) {
    const std::string acao = pedido.value("qvTeste", "");
    if (acao == "relatar") {
        std::printf("%s\n", pedido.value("texto", "").c_str());
        std::fflush(stdout);
        return nullptr;
    }
    if (acao == "fim") {
        std::fflush(stdout);
        std::_Exit(0);
    }
    GtkWidget* vista = web_view();
    if (!vista) return {{"erro", "sem web view"}};
    if (acao == "ponteiro") {
        gint ox = 0, oy = 0;
        gdk_window_get_origin(gtk_widget_get_window(vista), &ox, &oy);
        GdkDisplay* tela = gtk_widget_get_display(vista);
        GdkDevice* ponteiro = gdk_seat_get_pointer(gdk_display_get_default_seat(tela));
        gdk_device_warp(ponteiro, gtk_widget_get_screen(vista), ox + pedido.value("x", 0),
                        oy + pedido.value("y", 0));
        gdk_display_flush(tela);
        return nullptr;
    }
    if (acao == "dica") return {{"dica", bool(gtk_widget_get_has_tooltip(vista))}};
    if (acao == "tamanho") {
        gtk_window_resize(GTK_WINDOW(gtk_widget_get_toplevel(vista)), pedido.value("l", 1366),
                          pedido.value("a", 768));
        return nullptr;
    }
    if (acao == "foto") {
        GdkPixbuf* foto = gdk_pixbuf_get_from_window(gtk_widget_get_window(vista),
                                                     pedido.value("x", 0), pedido.value("y", 0),
                                                     pedido.value("l", 1), pedido.value("a", 1));
        if (!foto) return {{"erro", "sem foto"}};
        const std::string nome = pedido.value("nome", "foto");
        fotos[nome] = Foto(foto, g_object_unref);
        if (const char* pasta = std::getenv("QV_FOTOS"))
            gdk_pixbuf_save(foto, (std::string(pasta) + "/" + nome + ".png").c_str(), "png",
                            nullptr, nullptr);
        return nullptr;
    }
    if (acao == "diferenca") {
        auto a = fotos.find(pedido.value("a", "")), b = fotos.find(pedido.value("b", ""));
        if (a == fotos.end() || b == fotos.end()) return {{"erro", "foto desconhecida"}};
        GdkPixbuf* pa = a->second.get();
        GdkPixbuf* pb = b->second.get();
        if (gdk_pixbuf_get_width(pa) != gdk_pixbuf_get_width(pb) ||
            gdk_pixbuf_get_height(pa) != gdk_pixbuf_get_height(pb))
            return {{"erro", "fotos de tamanhos diferentes"}};
        double menor = 1.0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                menor = std::min(menor, diferenca(pa, pb, dx, dy));
        return {{"diferenca", menor}};
    }
    if (acao == "escuro") {
        auto f = fotos.find(pedido.value("nome", ""));
        if (f == fotos.end()) return {{"erro", "foto desconhecida"}};
        GdkPixbuf* p = f->second.get();
        int menor = 255;
        for (int y = 0; y < gdk_pixbuf_get_height(p); ++y)
            for (int x = 0; x < gdk_pixbuf_get_width(p); ++x)
                menor = std::min(
                    menor, luminancia(gdk_pixbuf_get_pixels(p) + y * gdk_pixbuf_get_rowstride(p) +
                                      x * gdk_pixbuf_get_n_channels(p)));
        return {{"escuro", menor}};
    }
    return {{"erro", "ação desconhecida: " + acao}};
}

std::string ler(const char* caminho) {
    std::ifstream arquivo(caminho);
    std::stringstream texto;
    texto << arquivo.rdbuf();
    return texto.str();
}

}  // namespace

int main(int argc, char** argv) {
    const char* roteiro = std::getenv("QV_ROTEIRO");
    if (!roteiro) {
        std::fprintf(stderr, "QV_ROTEIRO: o roteiro a rodar na página\n");
        return 2;
    }
    const std::string script = ler(roteiro);
    quorvel::app::OpcoesProcesso opcoes;
    opcoes.criar_shell = [&argc, &argv] { return quorvel::so::gtk::criar_shell_gtk(argc, argv); };
    opcoes.dispositivos = [] { return quorvel::so::gtk::dispositivos_x11(); };
    opcoes.conteudo = [script](quorvel::app::Aplicacao& app) {
        auto ponte = std::make_shared<quorvel::app::PonteWeb>(
            app, std::string(quorvel::app::kOrigemDaInterface));
        app.definir_ponte(ponte);
        auto conteudo = ponte->conteudo(app.contexto.janela.rotulo);
        conteudo.script_inicial += "\n;" + script;
        conteudo.receber = [anterior = conteudo.receber](quorvel::so::MensagemPagina mensagem) {
            auto pedido = nlohmann::json::parse(mensagem.corpo, nullptr, false);
            if (!pedido.is_object() || !pedido.contains("qvTeste"))
                return anterior(std::move(mensagem));
            auto resposta = tratar(pedido);
            mensagem.responder({true, resposta.dump()});
        };
        return conteudo;
    };
    quorvel::app::executar_processo(argc, argv, std::move(opcoes));
}
