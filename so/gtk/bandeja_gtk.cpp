/*
 * Puts the program's icon in the desktop's tray by one of two routes, chosen in criar_bandeja_gtk
 * by asking the desktop what it offers. IconeDeStatus talks to an X11 tray and reports clicks as
 * events, while Indicador publishes an AppIndicator, which here gives only the menu. Both keep
 * their own copy of the definition and build the same Menu from it. Choosing an item calls
 * ao_escolher with the item's id.
 */
#include "so/gtk/bandeja_gtk.hpp"

#include "so/gtk/imagem_gtk.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdlib>
#include <string>

// GtkStatusIcon is deprecated in GTK 3 but is still the only GTK object that speaks the X11
// system-tray protocol, with left clicks and a right-button menu.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace quorvel::so::gtk {

namespace {

// Whether an X11 system tray owns its selection on the default screen.
bool bandeja_x11_presente() {
    GdkDisplay* tela = gdk_display_get_default();
    if (!tela || !GDK_IS_X11_DISPLAY(tela)) return false;
    Display* x = GDK_DISPLAY_XDISPLAY(tela);
    // Each X screen has its own tray selection, named by number: screen 0 uses
    // "_NET_SYSTEM_TRAY_S0".
    std::string nome =
        "_NET_SYSTEM_TRAY_S" +
        std::to_string(gdk_x11_screen_get_screen_number(gdk_display_get_default_screen(tela)));
    // False asks for the atom to be created if it doesn't exist yet; the selection then simply has
    // no owner and the answer is no.
    Atom selecao = XInternAtom(x, nome.c_str(), False);
    return XGetSelectionOwner(x, selecao) != None;
}

// Whether a StatusNotifier host listens on the session bus (never starts a bus).
bool observador_sni_presente() {
    const char* endereco = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Either a non-empty address variable or a socket file named "bus" in the runtime folder is
    // enough. Without this test, asking GLib for the session bus could launch one.
    bool ha_barramento = (endereco && *endereco) ||
                         (runtime && *runtime &&
                          g_file_test((std::string(runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS));
    if (!ha_barramento) return false;
    GDBusConnection* conexao = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!conexao) return false;
    // The call waits at most 1000 ms for the bus to answer. A timeout or an error gives a null
    // reply, which counts as no host.
    GVariant* r = g_dbus_connection_call_sync(
        conexao, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    bool presente = false;
    if (r) {
        gboolean tem = FALSE;
        g_variant_get(r, "(b)", &tem);
        presente = tem;
        g_variant_unref(r);
    }
    g_object_unref(conexao);
    return presente;
}

// The menu shared by both kinds of icon; each item reports its id.
class Menu {
  public:
    explicit Menu(const DefinicaoBandeja& definicao) : ao_escolher_(definicao.ao_escolher) {
        menu_ = gtk_menu_new();
        // A new widget has a floating reference. Sinking it makes this object an owner, so the
        // menu stays valid until the destructor, whether or not an icon takes it.
        g_object_ref_sink(menu_);
        for (const auto& item : definicao.itens) {
            GtkWidget* widget = gtk_menu_item_new_with_label(item.rotulo.c_str());
            // The signal keeps the bare address of the Item. Holding each one through a unique_ptr
            // keeps that address fixed while the vector grows.
            ids_.push_back(std::make_unique<Item>(Item{this, item.id}));
            g_signal_connect(widget, "activate", G_CALLBACK(&Menu::ao_ativar), ids_.back().get());
            gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
        }
        gtk_widget_show_all(menu_);
    }
    ~Menu() {
        // Destroying the menu takes its items with it while `ids_` still exists, so no "activate"
        // can arrive with a freed Item. The reference held here keeps the menu itself valid until
        // the unref.
        gtk_widget_destroy(menu_);
        g_object_unref(menu_);
    }
    GtkWidget* widget() const { return menu_; }

  private:
    // What an "activate" signal needs to find its way back. It points at the Menu, which must
    // therefore stay at the same address for as long as its widgets live.
    struct Item {
        Menu* menu;
        std::string id;
    };
    static void ao_ativar(GtkMenuItem*, gpointer dados) {
        auto* item = static_cast<Item*>(dados);
        if (item->menu->ao_escolher_) item->menu->ao_escolher_(item->id);
    }
    GtkWidget* menu_;
    std::vector<std::unique_ptr<Item>> ids_;
    std::function<void(const std::string&)> ao_escolher_;
};

class IconeDeStatus : public BandejaGtk {
  public:
    explicit IconeDeStatus(DefinicaoBandeja definicao)
        : definicao_(std::move(definicao)), menu_(definicao_) {
        icone_ = gtk_status_icon_new();
        // An image that can't be decoded leaves the icon without a picture but still working. The
        // icon takes its own reference to the pixbuf, so ours is released at once.
        if (GdkPixbuf* imagem = imagem_de_png(definicao_.icone_png)) {
            gtk_status_icon_set_from_pixbuf(icone_, imagem);
            g_object_unref(imagem);
        }
        gtk_status_icon_set_name(icone_, definicao_.id.c_str());
        gtk_status_icon_set_title(icone_, definicao_.dica.c_str());
        gtk_status_icon_set_tooltip_text(icone_, definicao_.dica.c_str());
        g_signal_connect(icone_, "button-press-event", G_CALLBACK(&IconeDeStatus::ao_apertar),
                         this);
        g_signal_connect(icone_, "button-release-event", G_CALLBACK(&IconeDeStatus::ao_soltar),
                         this);
        g_signal_connect(icone_, "popup-menu", G_CALLBACK(&IconeDeStatus::ao_pedir_menu), this);
        gtk_status_icon_set_visible(icone_, TRUE);
    }
    ~IconeDeStatus() override {
        // Someone else may still hold a reference to the icon after the unref; without its
        // handlers it can no longer call into this object.
        g_signal_handlers_disconnect_by_data(icone_, this);
        g_object_unref(icone_);
    }
    bool valido() const { return icone_ != nullptr; }

  private:
    void avisar(EventoBandeja evento) {
        if (definicao_.ao_evento) definicao_.ao_evento(evento);
    }
    void abrir_menu(GdkEvent* evento) {
        // With an event the menu opens at the pointer. Without one it is placed next to the icon,
        // and button 0 tells GTK that no button press opened it.
        if (evento)
            gtk_menu_popup_at_pointer(GTK_MENU(menu_.widget()), evento);
        else
            gtk_menu_popup(GTK_MENU(menu_.widget()), nullptr, nullptr,
                           gtk_status_icon_position_menu, icone_, 0, gtk_get_current_event_time());
    }
    static gboolean ao_apertar(GtkStatusIcon*, GdkEventButton* evento, gpointer dados) {
        auto* eu = static_cast<IconeDeStatus*>(dados);
        // GDK sends the ordinary presses as well as the double one, so a double left click reports
        // pressed, click, pressed, double, click. This test comes before the button number, so a
        // double click of any button gives clique_duplo.
        if (evento->type == GDK_2BUTTON_PRESS || evento->type == GDK_3BUTTON_PRESS) {
            eu->avisar(EventoBandeja::clique_duplo);
        } else if (evento->button == 1) {
            eu->avisar(EventoBandeja::botao_esquerdo_apertado);
            if (eu->definicao_.menu_no_clique_esquerdo)
                eu->abrir_menu(reinterpret_cast<GdkEvent*>(evento));
        } else if (evento->button == 3) {
            eu->avisar(EventoBandeja::clique_direito);
            eu->abrir_menu(reinterpret_cast<GdkEvent*>(evento));
        } else {
            eu->avisar(EventoBandeja::clique_meio);
        }
        // TRUE marks the press as handled and stops its further processing, so the menu opened
        // above is not asked for again.
        return TRUE;
    }
    static gboolean ao_soltar(GtkStatusIcon*, GdkEventButton* evento, gpointer dados) {
        // The left button's click is reported on release, after the botao_esquerdo_apertado of its
        // press; the other buttons are reported in full on the press.
        if (evento->button == 1)
            static_cast<IconeDeStatus*>(dados)->avisar(EventoBandeja::clique_esquerdo);
        return TRUE;
    }
    // Serves requests for the menu that come without a button event to place it by, such as one
    // from the keyboard.
    static void ao_pedir_menu(GtkStatusIcon*, guint, guint, gpointer dados) {
        static_cast<IconeDeStatus*>(dados)->abrir_menu(nullptr);
    }

    DefinicaoBandeja definicao_;
    Menu menu_;
    GtkStatusIcon* icone_ = nullptr;
};

class Indicador : public BandejaGtk {
  public:
    explicit Indicador(DefinicaoBandeja definicao)
        : definicao_(std::move(definicao)), menu_(definicao_) {
        // Filled only once the image is on disk, unlike `pasta_`, which is set as soon as the
        // folder exists. After a failed write the indicator is created without an image, yet the
        // destructor still removes the folder.
        std::string pasta_icone;
        std::string nome_icone;
        if (!definicao_.icone_png.empty()) {
            if (char* pasta = g_dir_make_tmp("quorvel-bandeja-XXXXXX", nullptr)) {
                pasta_ = pasta;
                g_free(pasta);
                // The indicator finds its image by icon name within a folder, so the file must be
                // the id plus ".png" for the name given below to match it.
                std::string arquivo = pasta_ + "/" + definicao_.id + ".png";
                if (g_file_set_contents(
                        arquivo.c_str(), reinterpret_cast<const char*>(definicao_.icone_png.data()),
                        static_cast<gssize>(definicao_.icone_png.size()), nullptr)) {
                    pasta_icone = pasta_;
                    nome_icone = definicao_.id;
                }
            }
        }
        indicador_ = pasta_icone.empty()
                         ? app_indicator_new(definicao_.id.c_str(), nome_icone.c_str(),
                                             APP_INDICATOR_CATEGORY_APPLICATION_STATUS)
                         : app_indicator_new_with_path(definicao_.id.c_str(), nome_icone.c_str(),
                                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                       pasta_icone.c_str());
        if (!indicador_) return;
        app_indicator_set_title(indicador_, definicao_.dica.c_str());
        app_indicator_set_menu(indicador_, GTK_MENU(menu_.widget()));
        app_indicator_set_status(indicador_, APP_INDICATOR_STATUS_ACTIVE);
    }
    ~Indicador() override {
        // The indicator goes first, while its image and its menu still exist. The file is then
        // removed before the folder, because g_rmdir removes only an empty one.
        if (indicador_) g_object_unref(indicador_);
        if (!pasta_.empty()) {
            g_remove((pasta_ + "/" + definicao_.id + ".png").c_str());
            g_rmdir(pasta_.c_str());
        }
    }
    bool valido() const { return indicador_ != nullptr; }

  private:
    DefinicaoBandeja definicao_;
    Menu menu_;
    std::string pasta_;
    AppIndicator* indicador_ = nullptr;
};

}  // namespace

Resultado<std::unique_ptr<BandejaGtk>> criar_bandeja_gtk(DefinicaoBandeja definicao) {
    // The indicator is used only when no X11 tray exists and a StatusNotifier host answers. If
    // both are present the status icon wins, which keeps the click events, and it is also the
    // choice when neither is found.
    if (!bandeja_x11_presente() && observador_sni_presente()) {
        auto indicador = std::make_unique<Indicador>(std::move(definicao));
        if (!indicador->valido()) return falha("Não foi possível criar o ícone da bandeja.");
        return std::unique_ptr<BandejaGtk>(std::move(indicador));
    }
    auto icone = std::make_unique<IconeDeStatus>(std::move(definicao));
    if (!icone->valido()) return falha("Não foi possível criar o ícone da bandeja.");
    return std::unique_ptr<BandejaGtk>(std::move(icone));
}

}  // namespace quorvel::so::gtk
