#include "so/gtk/shell_gtk.hpp"

#include "so/gtk/imagem_gtk.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "so/ambiente.hpp"
#include "so/baixados.hpp"
#include "so/gtk/bandeja_gtk.hpp"

namespace quorvel::so::gtk {

namespace {

constexpr const char* kEsquema = "quorvel";
constexpr const char* kCanal = "quorvel";
// The language of every page: dates, months and the web view's own texts in Brazilian Portuguese.
constexpr const char* kIdiomasDaPagina[] = {"pt-BR", nullptr};

// scheme://host[:port] of an address; empty when it has none.
std::string origem_de(const char* endereco) {
    if (!endereco) return {};
    GUri* uri = g_uri_parse(endereco, G_URI_FLAGS_NONE, nullptr);
    if (!uri) return {};
    std::string origem;
    const char* host = g_uri_get_host(uri);
    if (g_uri_get_scheme(uri) && host) {
        origem = std::string(g_uri_get_scheme(uri)) + "://" + host;
        if (int porta = g_uri_get_port(uri); porta > 0) origem += ":" + std::to_string(porta);
    }
    g_uri_unref(uri);
    return origem;
}

// A download the page started (a link with the download attribute): saved in the user's
// download folder under a safe, free name; nothing else of the page picks the place.
gboolean decidir_destino(WebKitDownload* download, const gchar* sugerido, gpointer) {
    const char* pasta = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const std::filesystem::path base = pasta ? pasta : g_get_home_dir();
    std::error_code erro;
    std::filesystem::create_directories(base, erro);
    const auto destino = destino_de_download(base, sugerido ? sugerido : "");
    gchar* uri = g_filename_to_uri(destino.c_str(), nullptr, nullptr);
    if (!uri) {
        webkit_download_cancel(download);
        return TRUE;
    }
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

void ao_iniciar_download(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(&decidir_destino), nullptr);
}

// A "blob:" address made by the page itself: blob:<origin>/<id>.
bool blob_da_origem(std::string_view endereco, const std::string& origem) {
    constexpr std::string_view kBlob = "blob:";
    if (origem.empty() || !endereco.starts_with(kBlob)) return false;
    endereco.remove_prefix(kBlob.size());
    return endereco.starts_with(origem) && endereco.size() > origem.size() &&
           endereco[origem.size()] == '/';
}

void rodar_protegido(const std::function<void()>& tarefa) {
    try {
        tarefa();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel: erro na tarefa da janela: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "quorvel: erro desconhecido na tarefa da janela\n");
    }
}

class ShellGtk;

class JanelaGtk : public JanelaApp {
  public:
    JanelaGtk(ShellGtk& shell, const DefinicaoJanela& definicao, ConteudoWeb conteudo);
    ~JanelaGtk() override;

    const std::string& rotulo() const override { return rotulo_; }
    bool mostrar() override;
    bool desminimizar() override;
    bool focar() override;
    bool esconder() override;
    bool definir_titulo(const std::string& titulo) override;
    bool comecar_arraste() override;
    bool executar_script(const std::string& codigo) override;
    void ao_pedir_fechar(std::function<bool()> decidir) override { decidir_ = std::move(decidir); }
    bool fechar() override;
    void ao_destruir(std::function<void()> avisar) override { avisar_ = std::move(avisar); }

    WebKitWebView* web() const { return web_; }
    const ConteudoWeb& conteudo() const { return conteudo_; }
    void destruir() {
        if (janela_) gtk_widget_destroy(janela_);
    }

  private:
    static gboolean ao_delete(GtkWidget*, GdkEvent*, gpointer eu);
    static void ao_destroy(GtkWidget*, gpointer eu);
    static gboolean ao_mensagem(WebKitUserContentManager*, JSCValue* valor,
                                WebKitScriptMessageReply* resposta, gpointer eu);
    static gboolean ao_decidir(WebKitWebView*, WebKitPolicyDecision* decisao,
                               WebKitPolicyDecisionType tipo, gpointer eu);
    static gboolean ao_falhar(WebKitWebView*, WebKitLoadEvent, gchar* endereco, GError* erro,
                              gpointer eu);
    bool navegacao_permitida(const std::string& endereco, bool nova_janela) const;

    ShellGtk& shell_;
    std::string rotulo_;
    ConteudoWeb conteudo_;
    std::string origem_inicial_;
    std::function<bool()> decidir_;
    std::function<void()> avisar_;
    GtkWidget* janela_ = nullptr;
    WebKitWebView* web_ = nullptr;
};

// The application `id` registered on the session bus; null without a bus or a valid id.
GApplication* registrar_aplicacao(const std::string& id) {
    if (!g_application_id_is_valid(id.c_str())) return nullptr;
    // Only a bus that is there: without one, GIO would try to launch a bus of its own.
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    const bool ha_barramento =
        g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr ||
        (runtime != nullptr &&
         g_file_test((std::string(runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS));
    if (!ha_barramento) return nullptr;
    GApplication* aplicacao = g_application_new(id.c_str(), static_cast<GApplicationFlags>(0));
    GError* erro = nullptr;
    if (!g_application_register(aplicacao, nullptr, &erro)) {
        g_clear_error(&erro);
        g_object_unref(aplicacao);
        return nullptr;
    }
    return aplicacao;
}

class ShellGtk : public Shell {
  public:
    ShellGtk() {
        // The web context lives as long as the process and takes its scheme and handlers once;
        // its requests go to the shell of the moment.
        atual_ = this;
        static const bool preparado = [] {
            WebKitWebContext* contexto = webkit_web_context_get_default();
            webkit_web_context_set_preferred_languages(contexto, kIdiomasDaPagina);
            webkit_web_context_register_uri_scheme(contexto, kEsquema, &ShellGtk::servir_esquema,
                                                   nullptr, nullptr);
            WebKitSecurityManager* seguranca = webkit_web_context_get_security_manager(contexto);
            webkit_security_manager_register_uri_scheme_as_secure(seguranca, kEsquema);
            webkit_security_manager_register_uri_scheme_as_cors_enabled(seguranca, kEsquema);
            g_signal_connect(contexto, "download-started", G_CALLBACK(&ao_iniciar_download),
                             nullptr);
            return true;
        }();
        (void)preparado;
    }

    ~ShellGtk() override {
        if (atual_ == this) atual_ = nullptr;
    }

    Resultado<JanelaApp*> criar_janela(const DefinicaoJanela& definicao,
                                       ConteudoWeb conteudo) override {
        if (janelas_.count(definicao.rotulo))
            return falha("Já existe uma janela chamada " + definicao.rotulo + ".");
        auto janela = std::make_unique<JanelaGtk>(*this, definicao, std::move(conteudo));
        JanelaApp* p = janela.get();
        janelas_.emplace(definicao.rotulo, std::move(janela));
        return p;
    }

    JanelaApp* janela(std::string_view rotulo) override {
        auto i = janelas_.find(rotulo);
        return i == janelas_.end() ? nullptr : i->second.get();
    }

    bool destruir_janela(std::string_view rotulo) override {
        auto i = janelas_.find(rotulo);
        if (i == janelas_.end()) return false;
        // Its "destroy" handler takes it out of the list (fechada).
        i->second->destruir();
        return true;
    }

    Resultado<void> criar_bandeja(DefinicaoBandeja definicao) override {
        auto bandeja = criar_bandeja_gtk(std::move(definicao));
        if (!bandeja) return bandeja.falha();
        bandejas_.push_back(std::move(*bandeja));
        return {};
    }

    void postar(std::function<void()> tarefa) override {
        auto* t = new std::function<void()>(std::move(tarefa));
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer dados) -> gboolean {
                rodar_protegido(*static_cast<std::function<void()>*>(dados));
                return G_SOURCE_REMOVE;
            },
            t, [](gpointer dados) { delete static_cast<std::function<void()>*>(dados); });
    }

    void sair(int codigo) override {
        {
            std::lock_guard<std::mutex> l(saida_mutex_);
            if (!saida_) saida_ = codigo;
        }
        g_idle_add_full(
            G_PRIORITY_HIGH,
            [](gpointer) -> gboolean {
                if (gtk_main_level() > 0) gtk_main_quit();
                return G_SOURCE_REMOVE;
            },
            nullptr, nullptr);
    }

    bool pedir_frente(const std::string& id) override {
        GApplication* outra = registrar_aplicacao(id);
        if (!outra) return false;
        const bool remota = g_application_get_is_remote(outra);
        if (remota) {
            g_application_activate(outra);
            // The request is on its way only once the connection is flushed.
            if (GDBusConnection* barramento = g_application_get_dbus_connection(outra))
                g_dbus_connection_flush_sync(barramento, nullptr, nullptr);
        }
        g_object_unref(outra);
        return remota;
    }

    void atender_pedidos_de_frente(const std::string& id,
                                   std::function<void()> trazer_a_frente) override {
        if (unica_) return;
        unica_ = registrar_aplicacao(id);
        if (!unica_) return;
        if (g_application_get_is_remote(unica_)) {
            g_clear_object(&unica_);
            return;
        }
        trazer_a_frente_ = std::move(trazer_a_frente);
        g_signal_connect(unica_, "activate", G_CALLBACK(&ShellGtk::ao_ativar), this);
    }

    static void ao_ativar(GApplication*, gpointer dados) {
        auto* shell = static_cast<ShellGtk*>(dados);
        if (shell->trazer_a_frente_) rodar_protegido(shell->trazer_a_frente_);
    }

    int executar(std::function<void()> ao_iniciar) override {
        postar(std::move(ao_iniciar));
        gtk_main();
        std::lock_guard<std::mutex> l(saida_mutex_);
        return saida_.value_or(0);
    }

    // The window closed for good.
    void fechada(const std::string& rotulo) {
        auto i = janelas_.find(rotulo);
        if (i == janelas_.end()) return;
        // The GtkWindow is being destroyed; its JanelaGtk goes once GTK is done with it.
        JanelaGtk* janela = i->second.release();
        janelas_.erase(i);
        postar([janela] { delete janela; });
        if (janelas_.empty()) sair(0);
    }

    JanelaGtk* janela_da_web(WebKitWebView* web) {
        for (auto& [rotulo, janela] : janelas_)
            if (janela->web() == web) return janela.get();
        return nullptr;
    }

  private:
    static void servir_esquema(WebKitURISchemeRequest* pedido, gpointer);
    static inline ShellGtk* atual_ = nullptr;  // the shell whose windows are on screen

    std::map<std::string, std::unique_ptr<JanelaGtk>, std::less<>> janelas_;
    std::vector<std::unique_ptr<BandejaGtk>> bandejas_;
    GApplication* unica_ = nullptr;  // answering for this data folder, for life
    std::function<void()> trazer_a_frente_;
    std::mutex saida_mutex_;
    std::optional<int> saida_;
};

JanelaGtk::JanelaGtk(ShellGtk& shell, const DefinicaoJanela& definicao, ConteudoWeb conteudo)
    : shell_(shell), rotulo_(definicao.rotulo), conteudo_(std::move(conteudo)) {
    origem_inicial_ = origem_de(conteudo_.endereco_inicial.c_str());

    WebKitUserContentManager* gerente = webkit_user_content_manager_new();
    // Only a window whose page calls the program gets the message channel: another window's
    // page (one from outside) finds no window.webkit.messageHandlers.quorvel at all.
    if (conteudo_.receber) {
        webkit_user_content_manager_register_script_message_handler_with_reply(gerente, kCanal,
                                                                               nullptr);
        g_signal_connect(gerente, "script-message-with-reply-received::quorvel",
                         G_CALLBACK(&JanelaGtk::ao_mensagem), this);
    }
    if (!conteudo_.script_inicial.empty()) {
        WebKitUserScript* script = webkit_user_script_new(
            conteudo_.script_inicial.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(gerente, script);
        webkit_user_script_unref(script);
    }
    web_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                        webkit_web_context_get_default(), "user-content-manager",
                                        gerente, nullptr));
    g_object_unref(gerente);
    g_signal_connect(web_, "decide-policy", G_CALLBACK(&JanelaGtk::ao_decidir), this);
    if (conteudo_.falhou)
        g_signal_connect(web_, "load-failed", G_CALLBACK(&JanelaGtk::ao_falhar), this);

    janela_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(janela_), definicao.titulo.c_str());
    if (GdkPixbuf* icone = imagem_de_png(definicao.icone_png)) {
        gtk_window_set_icon(GTK_WINDOW(janela_), icone);
        g_object_unref(icone);
    }
    gtk_window_set_default_size(GTK_WINDOW(janela_), definicao.largura, definicao.altura);
    if (definicao.largura_minima > 0 || definicao.altura_minima > 0)
        gtk_widget_set_size_request(janela_, definicao.largura_minima, definicao.altura_minima);
    gtk_window_set_resizable(GTK_WINDOW(janela_), definicao.redimensionavel);
    if (definicao.posicao)
        gtk_window_move(GTK_WINDOW(janela_), definicao.posicao->first, definicao.posicao->second);
    else if (definicao.centralizada)
        gtk_window_set_position(GTK_WINDOW(janela_), GTK_WIN_POS_CENTER);
    gtk_window_set_decorated(GTK_WINDOW(janela_), definicao.decorada);
    gtk_window_set_keep_above(GTK_WINDOW(janela_), definicao.sempre_no_topo);
    gtk_window_set_accept_focus(GTK_WINDOW(janela_), definicao.recebe_foco);
    gtk_window_set_focus_on_map(GTK_WINDOW(janela_), definicao.recebe_foco);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(janela_), !definicao.na_barra_de_tarefas);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(janela_), !definicao.na_barra_de_tarefas);
    gtk_window_set_deletable(GTK_WINDOW(janela_), definicao.fechavel);
    if (!definicao.minimizavel || !definicao.maximizavel) {
        // A window that can be neither minimised nor maximised: the window manager offers only
        // what a utility window has.
        gtk_window_set_type_hint(GTK_WINDOW(janela_), GDK_WINDOW_TYPE_HINT_UTILITY);
    }
    if (!definicao.redimensionavel) {
        // GTK gives a window that isn't resizable the size its child asks for, and a web view
        // asks for 200 pixels of height whatever its page: it asks for the window's size.
        gtk_widget_set_size_request(GTK_WIDGET(web_), definicao.largura, definicao.altura);
    }
    if (!definicao.recebe_foco) gtk_widget_set_can_focus(GTK_WIDGET(web_), FALSE);
    gtk_container_add(GTK_CONTAINER(janela_), GTK_WIDGET(web_));
    g_signal_connect(janela_, "delete-event", G_CALLBACK(&JanelaGtk::ao_delete), this);
    g_signal_connect(janela_, "destroy", G_CALLBACK(&JanelaGtk::ao_destroy), this);

    webkit_web_view_load_uri(web_, conteudo_.endereco_inicial.empty()
                                       ? "about:blank"
                                       : conteudo_.endereco_inicial.c_str());
    gtk_widget_show(GTK_WIDGET(web_));
    if (definicao.visivel) gtk_widget_show(janela_);
}

JanelaGtk::~JanelaGtk() {
    if (janela_) {
        g_signal_handlers_disconnect_by_data(janela_, this);
        gtk_widget_destroy(janela_);
    }
}

bool JanelaGtk::mostrar() {
    if (!janela_) return false;
    gtk_widget_show(janela_);
    return true;
}

bool JanelaGtk::desminimizar() {
    if (!janela_) return false;
    gtk_window_deiconify(GTK_WINDOW(janela_));
    return true;
}

bool JanelaGtk::focar() {
    if (!janela_) return false;
    gtk_window_present(GTK_WINDOW(janela_));
    return true;
}

bool JanelaGtk::esconder() {
    if (!janela_) return false;
    gtk_widget_hide(janela_);
    return true;
}

bool JanelaGtk::definir_titulo(const std::string& titulo) {
    if (!janela_) return false;
    gtk_window_set_title(GTK_WINDOW(janela_), titulo.c_str());
    return true;
}

bool JanelaGtk::comecar_arraste() {
    if (!janela_) return false;
    GdkDisplay* tela = gtk_widget_get_display(janela_);
    GdkSeat* assento = tela ? gdk_display_get_default_seat(tela) : nullptr;
    GdkDevice* ponteiro = assento ? gdk_seat_get_pointer(assento) : nullptr;
    if (!ponteiro) return false;
    int x = 0, y = 0;
    gdk_device_get_position(ponteiro, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(janela_), GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
    return true;
}

bool JanelaGtk::executar_script(const std::string& codigo) {
    if (!web_) return false;
    webkit_web_view_evaluate_javascript(web_, codigo.c_str(), static_cast<gssize>(codigo.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    return true;
}

bool JanelaGtk::fechar() {
    if (!janela_) return false;
    // Queues the same delete event the close button sends.
    gtk_window_close(GTK_WINDOW(janela_));
    return true;
}

gboolean JanelaGtk::ao_delete(GtkWidget*, GdkEvent*, gpointer dados) {
    auto* eu = static_cast<JanelaGtk*>(dados);
    bool fechar = true;
    if (eu->decidir_) {
        try {
            fechar = eu->decidir_();
        } catch (...) {
            fechar = true;
        }
    }
    return fechar ? FALSE : TRUE;
}

void JanelaGtk::ao_destroy(GtkWidget*, gpointer dados) {
    auto* eu = static_cast<JanelaGtk*>(dados);
    eu->janela_ = nullptr;
    eu->web_ = nullptr;
    if (auto avisar = std::exchange(eu->avisar_, nullptr)) rodar_protegido(avisar);
    eu->shell_.fechada(eu->rotulo_);
}

namespace {

// One page message waiting for its reply. The reply goes back on the GTK thread; a message
// dropped without a reply is answered with an error, so the page's promise always settles.
struct RespostaPendente {
    Shell* shell;
    WebKitScriptMessageReply* resposta;
    JSCContext* contexto;
    bool respondida = false;

    void enviar(RespostaPagina r) {
        if (std::exchange(respondida, true)) return;
        auto* resposta_ = resposta;
        auto* contexto_ = contexto;
        shell->postar([resposta_, contexto_, r = std::move(r)] {
            if (r.ok) {
                JSCValue* valor = jsc_value_new_string(contexto_, r.conteudo.c_str());
                webkit_script_message_reply_return_value(resposta_, valor);
                g_object_unref(valor);
            } else {
                webkit_script_message_reply_return_error_message(resposta_, r.conteudo.c_str());
            }
            webkit_script_message_reply_unref(resposta_);
            g_object_unref(contexto_);
        });
    }

    ~RespostaPendente() {
        if (!respondida) enviar({false, "A mensagem ficou sem resposta."});
    }
};

}  // namespace

gboolean JanelaGtk::ao_mensagem(WebKitUserContentManager*, JSCValue* valor,
                                WebKitScriptMessageReply* resposta, gpointer dados) {
    auto* eu = static_cast<JanelaGtk*>(dados);
    if (!eu->conteudo_.receber || !eu->web_) {
        webkit_script_message_reply_return_error_message(resposta, "Mensagem recusada.");
        return TRUE;
    }
    char* json = jsc_value_to_json(valor, 0);
    std::string corpo = json ? json : "null";
    g_free(json);

    auto pendente = std::make_shared<RespostaPendente>();
    pendente->shell = &eu->shell_;
    pendente->resposta = webkit_script_message_reply_ref(resposta);
    pendente->contexto = JSC_CONTEXT(g_object_ref(jsc_value_get_context(valor)));

    MensagemPagina mensagem{eu->rotulo_, origem_de(webkit_web_view_get_uri(eu->web_)),
                            std::move(corpo),
                            [pendente](RespostaPagina r) { pendente->enviar(std::move(r)); }};
    rodar_protegido([&] { eu->conteudo_.receber(std::move(mensagem)); });
    return TRUE;
}

bool JanelaGtk::navegacao_permitida(const std::string& endereco, bool nova_janela) const {
    if (conteudo_.navegar) return conteudo_.navegar(endereco, nova_janela);
    if (nova_janela) return false;
    if (endereco == "about:blank") return true;
    return !origem_inicial_.empty() && origem_de(endereco.c_str()) == origem_inicial_;
}

gboolean JanelaGtk::ao_falhar(WebKitWebView*, WebKitLoadEvent, gchar* endereco, GError* erro,
                              gpointer eu) {
    auto* janela = static_cast<JanelaGtk*>(eu);
    // A load the program refused (decide-policy) or one replaced by the next is not a failure.
    const bool interrompida =
        erro && (g_error_matches(erro, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                 erro->domain == WEBKIT_POLICY_ERROR);
    if (!interrompida) {
        const std::string alvo = endereco ? endereco : "";
        rodar_protegido([&] { janela->conteudo_.falhou(alvo); });
    }
    // Handled: the web view's own error page (in the system's language) is never shown.
    return TRUE;
}

gboolean JanelaGtk::ao_decidir(WebKitWebView*, WebKitPolicyDecision* decisao,
                               WebKitPolicyDecisionType tipo, gpointer dados) {
    auto* eu = static_cast<JanelaGtk*>(dados);
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // The channel is there in every frame of the page and its messages don't say which
        // frame sent them: in a window that has it, no document loads into a frame.
        if (eu->conteudo_.receber && !webkit_response_policy_decision_is_main_frame_main_resource(
                                         WEBKIT_RESPONSE_POLICY_DECISION(decisao))) {
            webkit_policy_decision_ignore(decisao);
            return TRUE;
        }
        return FALSE;
    }
    if (tipo != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        tipo != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* navegacao = WEBKIT_NAVIGATION_POLICY_DECISION(decisao);
    WebKitNavigationAction* acao =
        webkit_navigation_policy_decision_get_navigation_action(navegacao);
    WebKitURIRequest* pedido = webkit_navigation_action_get_request(acao);
    const char* uri = webkit_uri_request_get_uri(pedido);
    // The page's own download links (an object address of its origin) become downloads.
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri &&
        blob_da_origem(uri, eu->origem_inicial_)) {
        webkit_policy_decision_download(decisao);
        return TRUE;
    }
    bool permitir = false;
    rodar_protegido([&] {
        permitir = eu->navegacao_permitida(uri ? uri : "",
                                           tipo == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
    });
    if (permitir && tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        webkit_policy_decision_use(decisao);
    else
        webkit_policy_decision_ignore(decisao);
    return TRUE;
}

void ShellGtk::servir_esquema(WebKitURISchemeRequest* pedido, gpointer) {
    JanelaGtk* janela =
        atual_ ? atual_->janela_da_web(webkit_uri_scheme_request_get_web_view(pedido)) : nullptr;
    RespostaEsquema resposta{404, "text/plain; charset=utf-8", {}, "Não encontrado."};
    if (janela && janela->conteudo().servir) {
        const char* caminho = webkit_uri_scheme_request_get_path(pedido);
        PedidoEsquema p{janela->rotulo(), webkit_uri_scheme_request_get_uri(pedido),
                        caminho && *caminho ? caminho : "/"};
        rodar_protegido([&] { resposta = janela->conteudo().servir(p); });
    }
    GBytes* bytes = g_bytes_new(resposta.corpo.data(), resposta.corpo.size());
    GInputStream* fluxo = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* r =
        webkit_uri_scheme_response_new(fluxo, static_cast<gint64>(resposta.corpo.size()));
    webkit_uri_scheme_response_set_status(r, static_cast<guint>(resposta.status), nullptr);
    webkit_uri_scheme_response_set_content_type(r, resposta.tipo.c_str());
    SoupMessageHeaders* cabecalhos = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(cabecalhos, "Content-Type", resposta.tipo.c_str());
    for (const auto& [nome, valor] : resposta.cabecalhos)
        soup_message_headers_append(cabecalhos, nome.c_str(), valor.c_str());
    webkit_uri_scheme_response_set_http_headers(r, cabecalhos);
    webkit_uri_scheme_request_finish_with_response(pedido, r);
    g_object_unref(r);
    g_object_unref(fluxo);
    g_bytes_unref(bytes);
}

}  // namespace

Resultado<std::unique_ptr<Shell>> criar_shell_gtk(int& argc, char**& argv) {
    // GTK reads the locale when it starts: its dialogs and the web view's then speak Portuguese.
    preparar_idioma_portugues();
    // X11 only (Xwayland in a Wayland session): remote support grabs its key, lists the monitors
    // and injects input through X11, and the windows must live on the same display.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv))
        return falha("não foi possível abrir a tela (nenhuma tela disponível)");
    return std::unique_ptr<Shell>(std::make_unique<ShellGtk>());
}

}  // namespace quorvel::so::gtk
