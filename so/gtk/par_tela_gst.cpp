/*
 * Streams a screen area as VP8 video over WebRTC, with a data channel beside it, using one
 * GStreamer pipeline per peer. The factory starts GStreamer and a GLib loop thread at the first
 * request, and its peers share that loop for bus messages and silence checks. Frames pass a valve,
 * the encoder and the payloader into webrtcbin; control goes from offer to local description to
 * the applied answer. Events reach the owner from the loop's thread or GStreamer's. Closing raises
 * a flag that mutes them, then removes loop sources, signal handlers, channel and pipeline in that
 * order, because callbacks hold bare pointers to the peer.
 */
#include "so/gtk/par_tela_gst.hpp"

#define GST_USE_UNSTABLE_API
#include <fmt/format.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

namespace quorvel::so::gtk {

namespace {

// The GLib main loop of the factory, on its own thread.
class Laco {
  public:
    // Context and loop exist before the thread starts, since it uses both at once. The context is
    // private, so the peers don't depend on the application's main loop.
    Laco() {
        contexto_ = g_main_context_new();
        laco_ = g_main_loop_new(contexto_, FALSE);
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "par-tela");
            g_main_context_push_thread_default(contexto_);
            g_main_loop_run(laco_);
            g_main_context_pop_thread_default(contexto_);
        });
    }
    // The thread uses loop and context, so it must have ended before they are released. Destroying
    // this on the loop's own thread would make it join itself.
    ~Laco() {
        g_main_loop_quit(laco_);
        thread_.join();
        g_main_loop_unref(laco_);
        g_main_context_unref(contexto_);
    }
    GMainContext* contexto() const { return contexto_; }

    // Runs `tarefa` on the loop's thread and waits for it.
    void executar(std::function<void()> tarefa) {
        // On the loop's thread a queued task could not run while this call waited for it, so it is
        // run directly.
        if (g_main_context_is_owner(contexto_)) {
            tarefa();
            return;
        }
        // Lives on this stack frame; its address stays good for the loop because the function
        // doesn't return before feito is set.
        struct Pedido {
            std::function<void()> tarefa;
            std::promise<void> feito;
        } pedido{std::move(tarefa), {}};
        auto futuro = pedido.feito.get_future();
        g_main_context_invoke(
            contexto_,
            [](gpointer dados) -> gboolean {
                auto* p = static_cast<Pedido*>(dados);
                p->tarefa();
                p->feito.set_value();
                return G_SOURCE_REMOVE;
            },
            &pedido);
        futuro.wait();
    }

  private:
    GMainContext* contexto_ = nullptr;
    GMainLoop* laco_ = nullptr;
    std::thread thread_;
};

// Waits for a promise of webrtcbin; its reply (owned by the promise, which is returned).
GstPromise* esperar(GstPromise* promessa) {
    // The wait has no time limit. webrtcbin answers from a thread of its own, so waiting on that
    // thread would not end.
    gst_promise_wait(promessa);
    return promessa;
}

bool resposta_com_erro(GstPromise* promessa) {
    // The reply belongs to the promise and must be read before the unref. No reply counts as
    // success, since webrtcbin answers a description it accepted without a structure.
    const GstStructure* r = gst_promise_get_reply(promessa);
    return r && gst_structure_has_field(r, "error");
}

EstadoConexaoPar estado_da_conexao(GstWebRTCPeerConnectionState estado) {
    switch (estado) {
        case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
            return EstadoConexaoPar::nova;
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
            return EstadoConexaoPar::conectando;
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
            return EstadoConexaoPar::conectada;
        case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
            return EstadoConexaoPar::desconectada;
        case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
            return EstadoConexaoPar::falhou;
        case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
            return EstadoConexaoPar::fechada;
    }
    return EstadoConexaoPar::nova;
}

// How long the attendant may stay silent (no packet at all: RTCP reports, DTLS, SCTP) before a
// connected link counts as disconnected. The ICE agent of this GStreamer never notices a peer
// that went quiet, so the peer watches the traffic itself; the attendant's browser reports on
// the video it receives about once a second.
constexpr gint64 kSilencioUs = 3 * G_USEC_PER_SEC;
// With a check each 500 ms and a limit of 3 s, a silent peer is reported roughly 3 to 3.5 s after
// its last packet.
constexpr guint kVigiaMs = 500;

// How long the closing waits for the attendant's side to close the data channel too.
constexpr std::chrono::milliseconds kEsperaCanalFechar{3000};

// The wait for a data channel to close, shared with its signal handler (which may still run on
// webrtcbin's thread after the waiter has given up).
struct EsperaCanal {
    std::mutex mutex;
    std::condition_variable pronto;
    // Guarded by mutex. The waiter tests this flag, not the notification, so a close that comes
    // before the wait begins still counts.
    bool fechado = false;

    // dados is a heap-allocated shared_ptr belonging to this signal connection, which keeps the
    // state alive even if the waiter has left.
    static void ao_fechar(GstWebRTCDataChannel*, gpointer dados) {
        auto& espera = **static_cast<std::shared_ptr<EsperaCanal>*>(dados);
        {
            std::lock_guard<std::mutex> l(espera.mutex);
            espera.fechado = true;
        }
        espera.pronto.notify_all();
    }
    // GLib calls this when it drops the closure, which it keeps alive while the handler runs.
    static void soltar(gpointer dados, GClosure*) {
        delete static_cast<std::shared_ptr<EsperaCanal>*>(dados);
    }
};

// iniciar comes first, and the other calls are meant for a peer for which it returned true. GLib
// and GStreamer hold the object's address as callback data, so it must stay in place until fechar
// has run.
class ParGst : public ParTela {
  public:
    ParGst(std::shared_ptr<Laco> laco, EventosPar eventos)
        : laco_(std::move(laco)), eventos_(std::move(eventos)) {}
    ~ParGst() override { fechar(); }

    // Builds and starts the pipeline; false when the capture can't start.
    bool iniciar(const PedidoPar& pedido) {
        // The names par and valvula are looked up below, and valvula is set in descricao_captura,
        // so text and lookups must change together. max-bundle puts video and data channel on one
        // transport.
        const std::string descricao =
            descricao_captura(pedido.area, pedido.quadros_por_segundo) +
            " ! rtpvp8pay pt=96 picture-id-mode=15-bit"
            " ! application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000"
            " ! webrtcbin name=par bundle-policy=max-bundle";
        GError* erro = nullptr;
        pipeline_ = gst_parse_launch(descricao.c_str(), &erro);
        // The parser can report an error and still return a pipeline; only a null pipeline counts
        // as failure.
        if (erro) g_error_free(erro);
        if (!pipeline_) return false;
        // The parser returns a floating reference; sinking it makes it ours, for fechar to
        // release.
        gst_object_ref_sink(pipeline_);
        // Both lookups return references of our own. When this function gives up early, they are
        // released by fechar, which the destructor calls.
        webrtc_ = gst_bin_get_by_name(GST_BIN(pipeline_), "par");
        valvula_ = gst_bin_get_by_name(GST_BIN(pipeline_), "valvula");
        if (!webrtc_ || !valvula_) return false;
        configurar_ice(pedido.servidores);

        // Connected before the pipeline starts, so that no change of state goes unseen.
        g_signal_connect(webrtc_, "notify::ice-gathering-state", G_CALLBACK(&ao_mudar_coleta),
                         this);
        g_signal_connect(webrtc_, "notify::connection-state", G_CALLBACK(&ao_mudar_conexao), this);
        // Run on the loop's thread, so neither callback can be dispatched before both sources are
        // stored. The watch keeps its own reference to the bus.
        laco_->executar([this] {
            GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline_));
            vigia_ = gst_bus_create_watch(bus);
            g_source_set_callback(vigia_, G_SOURCE_FUNC(&ao_mensagem_bus), this, nullptr);
            g_source_attach(vigia_, laco_->contexto());
            gst_object_unref(bus);
            silencio_ = g_timeout_source_new(kVigiaMs);
            g_source_set_callback(silencio_, &vigiar_silencio, this, nullptr);
            g_source_attach(silencio_, laco_->contexto());
        });

        if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return false;
        // The capture opens the display on the way to playing: wait until it did.
        GstState atual = GST_STATE_NULL;
        // Waits up to 5 s. Only a reported failure stops here: a live source answers that it has
        // no preroll, and a timeout passes as well.
        if (gst_element_get_state(pipeline_, &atual, nullptr, 5 * GST_SECOND) ==
            GST_STATE_CHANGE_FAILURE)
            return false;

        // One send-only track: the transceiver of the linked pad.
        GArray* transceptores = nullptr;
        g_signal_emit_by_name(webrtc_, "get-transceivers", &transceptores);
        if (!transceptores || transceptores->len == 0) {
            if (transceptores) g_array_unref(transceptores);
            return false;
        }
        // The direction goes into the offer, so it has to be set before criar_oferta.
        for (guint i = 0; i < transceptores->len; ++i)
            g_object_set(g_array_index(transceptores, GstWebRTCRTPTransceiver*, i), "direction",
                         GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
        g_array_unref(transceptores);

        GstStructure* opcoes =
            gst_structure_new("opcoes", "ordered", G_TYPE_BOOLEAN, TRUE, nullptr);
        // webrtcbin refuses a channel while it is still in the null state, hence after the start.
        // It must also exist before the offer, or the offer would have no section for it.
        g_signal_emit_by_name(webrtc_, "create-data-channel", pedido.rotulo_canal.c_str(), opcoes,
                              &canal_);
        gst_structure_free(opcoes);
        if (!canal_) return false;
        g_signal_connect(canal_, "on-open", G_CALLBACK(&ao_abrir_canal), this);
        g_signal_connect(canal_, "on-close", G_CALLBACK(&ao_fechar_canal), this);
        g_signal_connect(canal_, "on-message-string", G_CALLBACK(&ao_mensagem_canal), this);
        return true;
    }

    // Two steps that each block for an answer: webrtcbin writes the offer, then takes it as its
    // local description, which starts the gathering of ICE candidates.
    Resultado<void> criar_oferta() override {
        if (fechado_) return falha("O compartilhamento já terminou.");
        GstPromise* criada = gst_promise_new();
        g_signal_emit_by_name(webrtc_, "create-offer", nullptr, criada);
        esperar(criada);
        GstWebRTCSessionDescription* oferta = nullptr;
        // The structure gives out a copy, so oferta outlives the promise and is freed separately.
        // It stays null if the reply is missing or has no offer.
        if (const GstStructure* r = gst_promise_get_reply(criada))
            gst_structure_get(r, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &oferta, nullptr);
        gst_promise_unref(criada);
        if (!oferta) return falha("Não foi possível criar a oferta do compartilhamento.");
        GstPromise* definida = gst_promise_new();
        g_signal_emit_by_name(webrtc_, "set-local-description", oferta, definida);
        esperar(definida);
        const bool erro = resposta_com_erro(definida);
        gst_promise_unref(definida);
        gst_webrtc_session_description_free(oferta);
        if (erro) return falha("Não foi possível criar a oferta do compartilhamento.");
        return {};
    }

    bool coleta_completa() override {
        if (fechado_) return false;
        GstWebRTCICEGatheringState estado = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
        g_object_get(webrtc_, "ice-gathering-state", &estado, nullptr);
        return estado == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE;
    }

    // Empty after closing and while no local description is set. The property hands out a copy,
    // which is freed here.
    std::string descricao_local() override {
        if (fechado_) return {};
        GstWebRTCSessionDescription* descricao = nullptr;
        g_object_get(webrtc_, "local-description", &descricao, nullptr);
        if (!descricao) return {};
        gchar* texto = gst_sdp_message_as_text(descricao->sdp);
        std::string sdp = texto ? texto : "";
        g_free(texto);
        gst_webrtc_session_description_free(descricao);
        return sdp;
    }

    Resultado<void> aplicar_resposta(const std::string& sdp) override {
        if (fechado_) return falha("O compartilhamento já terminou.");
        GstSDPMessage* mensagem = nullptr;
        if (gst_sdp_message_new_from_text(sdp.c_str(), &mensagem) != GST_SDP_OK || !mensagem)
            return falha("A resposta do atendente não pôde ser lida.");
        // The description takes over mensagem, so freeing resposta further down frees both.
        GstWebRTCSessionDescription* resposta =
            gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, mensagem);
        GstPromise* definida = gst_promise_new();
        g_signal_emit_by_name(webrtc_, "set-remote-description", resposta, definida);
        esperar(definida);
        const bool erro = resposta_com_erro(definida);
        gst_promise_unref(definida);
        gst_webrtc_session_description_free(resposta);
        if (erro) return falha("A resposta do atendente não pôde ser aplicada.");
        return {};
    }

    bool tem_descricao_remota() override {
        if (fechado_) return false;
        GstWebRTCSessionDescription* descricao = nullptr;
        g_object_get(webrtc_, "remote-description", &descricao, nullptr);
        if (!descricao) return false;
        gst_webrtc_session_description_free(descricao);
        return true;
    }

    bool canal_aberto() override {
        if (fechado_ || !canal_) return false;
        GstWebRTCDataChannelState estado = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
        g_object_get(canal_, "ready-state", &estado, nullptr);
        return estado == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN;
    }

    bool enviar(const std::string& texto) override {
        // Also covers a closed peer and a missing channel. A true result means the text was
        // accepted for sending, not that it arrived.
        if (!canal_aberto()) return false;
        GError* erro = nullptr;
        const bool ok = gst_webrtc_data_channel_send_string_full(canal_, texto.c_str(), &erro);
        if (erro) g_error_free(erro);
        return ok;
    }

    void parar_captura() override {
        if (fechado_ || !valvula_) return;
        // The valve discards frames from here on, while connection and data channel stay up.
        // Nothing in this class opens it again.
        g_object_set(valvula_, "drop", TRUE, nullptr);
    }

    // May be called repeatedly, and the destructor does so too: the lock makes a second caller
    // wait, and it then finds no pipeline and returns. After a failed iniciar some members are
    // still null, hence the checks.
    void fechar() override {
        std::lock_guard<std::mutex> l(fechamento_);
        // Raised before anything is taken down, so that callbacks arriving from now on return at
        // once.
        if (fechado_.exchange(true) && !pipeline_) return;
        if (vigia_) {
            // Destroyed on the loop's thread, so no handler of the loop runs past this point.
            laco_->executar([this] {
                g_source_destroy(vigia_);
                g_source_destroy(silencio_);
            });
            // Destroying a source only detaches it from the loop; these give back the references
            // held since its creation.
            g_source_unref(vigia_);
            g_source_unref(silencio_);
            vigia_ = silencio_ = nullptr;
        }
        if (webrtc_) g_signal_handlers_disconnect_by_data(webrtc_, this);
        if (canal_) {
            // Removes just the handlers registered with this peer's address; the one fechar_canal
            // adds for its wait carries other data.
            g_signal_handlers_disconnect_by_data(canal_, this);
            fechar_canal();
            g_object_unref(canal_);
            canal_ = nullptr;
        }
        // GStreamer requires an element to be in the null state before its last reference goes.
        if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
        if (valvula_) gst_object_unref(valvula_);
        if (webrtc_) gst_object_unref(webrtc_);
        if (pipeline_) gst_object_unref(pipeline_);
        valvula_ = webrtc_ = pipeline_ = nullptr;
    }

  private:
    // Closes an open data channel as a browser's peer connection does when it closes: its stream
    // is reset, so the attendant's channel closes too. Waits (a moment at most) until his side
    // has answered, so that the reset leaves before the transport is taken down.
    void fechar_canal() {
        GstWebRTCDataChannelState estado = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
        g_object_get(canal_, "ready-state", &estado, nullptr);
        if (estado != GST_WEBRTC_DATA_CHANNEL_STATE_OPEN) return;
        auto espera = std::make_shared<EsperaCanal>();
        // Connected before the close is requested, so the signal can't slip by. The closure owns a
        // separate copy of the shared_ptr, which soltar deletes.
        const gulong ligacao = g_signal_connect_data(
            canal_, "on-close", G_CALLBACK(&EsperaCanal::ao_fechar),
            new std::shared_ptr<EsperaCanal>(espera), &EsperaCanal::soltar, GConnectFlags{});
        gst_webrtc_data_channel_close(canal_);
        {
            std::unique_lock<std::mutex> l(espera->mutex);
            // Returns early once fechado is set; after the time limit the closing goes on
            // regardless.
            espera->pronto.wait_for(l, kEsperaCanalFechar, [&] { return espera->fechado; });
        }
        g_signal_handler_disconnect(canal_, ligacao);
    }

    // webrtcbin has a single STUN property but accepts many TURN servers. From STUN a, STUN b and
    // TURN c it gets a and c: the first usable STUN wins. Addresses that endereco_ice_gst can't
    // convert are skipped.
    void configurar_ice(const std::vector<ServidorIce>& servidores) {
        bool com_stun = false;
        for (const ServidorIce& s : servidores) {
            for (const std::string& url : s.urls) {
                const std::string endereco = endereco_ice_gst(url, s.usuario, s.credencial);
                if (endereco.empty()) continue;
                if (endereco.starts_with("stun://")) {
                    if (com_stun) continue;
                    g_object_set(webrtc_, "stun-server", endereco.c_str(), nullptr);
                    com_stun = true;
                } else {
                    gboolean aceito = FALSE;
                    g_signal_emit_by_name(webrtc_, "add-turn-server", endereco.c_str(), &aceito);
                }
            }
        }
    }

    // Signalled for each step of the gathering, but only its completion is passed on. It runs on
    // the thread that changed the property, not on the caller's.
    static void ao_mudar_coleta(GstElement*, GParamSpec*, gpointer dados) {
        auto* par = static_cast<ParGst*>(dados);
        if (par->fechado_) return;
        GstWebRTCICEGatheringState estado = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
        g_object_get(par->webrtc_, "ice-gathering-state", &estado, nullptr);
        if (estado == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE && par->eventos_.coleta_completa)
            par->eventos_.coleta_completa();
    }

    static void ao_mudar_conexao(GstElement*, GParamSpec*, gpointer dados) {
        auto* par = static_cast<ParGst*>(dados);
        if (par->fechado_) return;
        GstWebRTCPeerConnectionState estado = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
        g_object_get(par->webrtc_, "connection-state", &estado, nullptr);
        // The silence check reports through this same function from the loop's thread, so it must
        // cope with calls from different threads.
        if (par->eventos_.conexao) par->eventos_.conexao(estado_da_conexao(estado));
    }

    static void ao_abrir_canal(GstWebRTCDataChannel*, gpointer dados) {
        auto* par = static_cast<ParGst*>(dados);
        if (!par->fechado_ && par->eventos_.canal_aberto) par->eventos_.canal_aberto();
    }

    static void ao_fechar_canal(GstWebRTCDataChannel*, gpointer dados) {
        auto* par = static_cast<ParGst*>(dados);
        if (!par->fechado_ && par->eventos_.canal_fechado) par->eventos_.canal_fechado();
    }

    static void ao_mensagem_canal(GstWebRTCDataChannel*, gchar* texto, gpointer dados) {
        auto* par = static_cast<ParGst*>(dados);
        if (!par->fechado_ && texto && par->eventos_.mensagem) par->eventos_.mensagem(texto);
    }

    // Every packet that arrives from the attendant.
    static GstPadProbeReturn ao_receber(GstPad*, GstPadProbeInfo*, gpointer dados) {
        // Runs on a streaming thread for each packet or packet list, hence the atomic store and
        // nothing slower.
        static_cast<ParGst*>(dados)->ouvido_em_.store(g_get_monotonic_time());
        return GST_PAD_PROBE_OK;
    }

    // Puts the probe on the receiving ends of the transport that have none yet.
    void sondar_recepcao() {
        // The transport's elements appear inside webrtcbin as the connection is set up, so the
        // search is repeated at each check.
        GstIterator* it = gst_bin_iterate_recurse(GST_BIN(webrtc_));
        GValue item = G_VALUE_INIT;
        // Any other result, such as a resync because the bin changed meanwhile, ends this pass;
        // the next check searches again.
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            auto* e = GST_ELEMENT(g_value_get_object(&item));
            GstElementFactory* f = gst_element_get_factory(e);
            if (f &&
                std::string_view(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f))) == "nicesrc" &&
                !sondados_.contains(e)) {
                if (GstPad* pad = gst_element_get_static_pad(e, "src")) {
                    gst_pad_add_probe(pad,
                                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                                   GST_PAD_PROBE_TYPE_BUFFER_LIST),
                                      &ao_receber, this, nullptr);
                    gst_object_unref(pad);
                    // Noted only once its pad has the probe; a second probe on the same element
                    // would be redundant.
                    sondados_.insert(e);
                }
            }
            // Drops the reference to this element before the iterator stores the next one.
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
    }

    // On the loop, twice a second: a connected link silent for too long is disconnected, and
    // connected again once the attendant is heard.
    static gboolean vigiar_silencio(gpointer dados) {
        auto* par = static_cast<ParGst*>(dados);
        if (par->fechado_) return G_SOURCE_CONTINUE;
        par->sondar_recepcao();
        GstWebRTCPeerConnectionState estado = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
        g_object_get(par->webrtc_, "connection-state", &estado, nullptr);
        const gint64 agora = g_get_monotonic_time();
        if (estado != GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED) {
            // Outside the connected state the clock keeps restarting, so silence is measured from
            // the moment of connection and not from an old packet.
            par->ouvido_em_.store(agora);
            return G_SOURCE_CONTINUE;
        }
        // With the last packet at 10.0 s, a check at 13.0 s is not yet over the limit and one at
        // 13.5 s reports the disconnection. A packet at 14.2 s brings the link back at the next
        // check.
        const bool calado = agora - par->ouvido_em_.load() > kSilencioUs;
        // Only a change is reported, not each check.
        if (calado != par->calado_) {
            par->calado_ = calado;
            if (par->eventos_.conexao)
                par->eventos_.conexao(calado ? EstadoConexaoPar::desconectada
                                             : EstadoConexaoPar::conectada);
        }
        return G_SOURCE_CONTINUE;
    }

    static gboolean ao_mensagem_bus(GstBus*, GstMessage* mensagem, gpointer dados) {
        auto* par = static_cast<ParGst*>(dados);
        if (par->fechado_) return G_SOURCE_CONTINUE;
        const auto tipo = GST_MESSAGE_TYPE(mensagem);
        if (tipo != GST_MESSAGE_ERROR && tipo != GST_MESSAGE_EOS) return G_SOURCE_CONTINUE;
        // An error from inside webrtcbin means the connection failed; an error from elsewhere in
        // the pipeline, or the end of the stream, means the capture stopped.
        const bool da_conexao =
            par->webrtc_ && GST_MESSAGE_SRC(mensagem) &&
            gst_object_has_as_ancestor(GST_MESSAGE_SRC(mensagem), GST_OBJECT(par->webrtc_));
        if (da_conexao) {
            if (par->eventos_.conexao) par->eventos_.conexao(EstadoConexaoPar::falhou);
        } else if (!par->capturou_fim_.exchange(true) && par->eventos_.captura_terminada) {
            par->eventos_.captura_terminada();
        }
        return G_SOURCE_CONTINUE;
    }

    // Shared with the factory, so the loop lasts as long as any peer, even if the factory goes
    // first.
    std::shared_ptr<Laco> laco_;
    EventosPar eventos_;
    // Monotonic time in microseconds, written by the packet probe and by the silence check.
    std::atomic<gint64> ouvido_em_{0};
    bool calado_ = false;             // on the loop's thread only
    std::set<GstElement*> sondados_;  // likewise
    // Created and destroyed together with vigia_, so fechar tests only that one.
    GSource* silencio_ = nullptr;
    std::mutex fechamento_;
    // Read without a lock by callbacks on several threads, and set only in fechar.
    std::atomic<bool> fechado_{false};
    std::atomic<bool> capturou_fim_{false};
    // Null until iniciar finds them and again after fechar; each non-null one holds a reference.
    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
    GstElement* valvula_ = nullptr;
    GstWebRTCDataChannel* canal_ = nullptr;
    GSource* vigia_ = nullptr;
};

class FabricaGst : public FabricaParTela {
  public:
    std::unique_ptr<ParTela> criar(const PedidoPar& pedido, EventosPar eventos) override {
        // An empty area would put the last pixel before the first in the capture's coordinates.
        if (pedido.area.largura <= 0 || pedido.area.altura <= 0) return nullptr;
        // Neither GStreamer nor the loop's thread is started until the first peer is asked for.
        std::call_once(inicio_, [this] {
            gst_init(nullptr, nullptr);
            laco_ = std::make_shared<Laco>();
        });
        auto par = std::make_unique<ParGst>(laco_, std::move(eventos));
        // A peer that started halfway is cleaned up by its destructor.
        if (!par->iniciar(pedido)) return nullptr;
        return par;
    }

  private:
    std::once_flag inicio_;
    std::shared_ptr<Laco> laco_;
};

}  // namespace

// The valve sits ahead of conversion and encoding, so shutting it spares that work too. The leaky
// queue holds two frames and drops the oldest, so a slow encoder loses frames instead of adding
// delay. At 15 frames a second the key frame distance is 30.
std::string descricao_captura(const Retangulo& area, int quadros) {
    // The end coordinates are inclusive: left 1920 and width 1280 end at 3199. The sum is made in
    // 64 bits so it can't overflow.
    const std::int64_t fim_x = static_cast<std::int64_t>(area.esquerda) + area.largura - 1;
    const std::int64_t fim_y = static_cast<std::int64_t>(area.topo) + area.altura - 1;
    // The encoder works for real time: the fastest speed, a steady rate, a key frame each 2 s
    // (the attendant also asks for one when he joins).
    return fmt::format(
        "ximagesrc name=captura startx={} starty={} endx={} endy={} use-damage=false "
        "show-pointer=true ! video/x-raw,framerate={}/1 ! valve name=valvula drop=false "
        "! videoconvert ! queue max-size-buffers=2 leaky=downstream "
        "! vp8enc deadline=1 cpu-used=16 threads=4 end-usage=cbr target-bitrate=2000000 "
        "keyframe-max-dist={} error-resilient=partitions",
        area.esquerda, area.topo, fim_x, fim_y, quadros, 2 * quadros);
}

std::string endereco_ice_gst(const std::string& url, const std::string& usuario,
                             const std::string& credencial) {
    // A user or password may hold characters that divide the address: a:b@c becomes a%3Ab%40c.
    auto escapar = [](const std::string& texto) {
        gchar* e = g_uri_escape_string(texto.c_str(), nullptr, FALSE);
        std::string r = e ? e : "";
        g_free(e);
        return r;
    };
    // The colon is part of each prefix, so turn: doesn't match a turns: address and the order
    // doesn't matter.
    for (const auto& [prefixo, esquema, com_credencial] :
         {std::tuple{"stun:", "stun://", false}, std::tuple{"turn:", "turn://", true},
          std::tuple{"turns:", "turns://", true}}) {
        std::string_view u = url;
        if (!u.starts_with(prefixo)) continue;
        u.remove_prefix(std::string_view(prefixo).size());
        if (u.starts_with("//")) u.remove_prefix(2);
        if (u.empty()) return {};
        if (!com_credencial) {
            // GStreamer's STUN address has no query.
            return esquema + std::string(u.substr(0, u.find('?')));
        }
        return esquema + escapar(usuario) + ":" + escapar(credencial) + "@" + std::string(u);
    }
    // An unknown scheme gives an empty text, which configurar_ice skips.
    return {};
}

std::shared_ptr<FabricaParTela> fabrica_par_tela_gst() {
    return std::make_shared<FabricaGst>();
}

}  // namespace quorvel::so::gtk
