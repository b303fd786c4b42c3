// The program's own screen sharing against a bare GStreamer pipeline on the same X screen, in
// the same run: 30 s each of a 1920 × 1080 monitor at 15 frames a second. "Compartilhamento" is
// the whole peer (capture, VP8, webrtcbin with its data channel) connected to a receiving
// webrtcbin in this process that only unpacks the frames; "PipelineNua" is `ximagesrc !
// videoconvert ! vp8enc` with the same settings into a fakesink. Each reports the process's
// processor time (cpu) and the frames per second that came out (quadros_por_segundo).
//
// Needs an X screen of at least 1920 × 1080 at $DISPLAY, for instance:
//   xvfb-run -s "-screen 0 1920x1080x24" build/bench/bench_compartilhamento
#define GST_USE_UNSTABLE_API
#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "so/gtk/par_tela_gst.hpp"
#include "so/par_tela.hpp"

namespace {

using namespace std::chrono_literals;

constexpr quorvel::so::Retangulo kMonitor{0, 0, 1920, 1080};
constexpr auto kDuracao = 30s;

std::atomic<std::uint64_t> quadros{0};

GstPadProbeReturn contar(GstPad*, GstPadProbeInfo*, gpointer) {
    ++quadros;
    return GST_PAD_PROBE_OK;
}

// Counts the buffers that leave the element named `nome` of `bin`.
void contar_saida(GstElement* bin, const char* nome) {
    GstElement* e = gst_bin_get_by_name(GST_BIN(bin), nome);
    GstPad* pad = gst_element_get_static_pad(e, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &contar, nullptr, nullptr);
    gst_object_unref(pad);
    gst_object_unref(e);
}

bool tem_tela() {
    return g_getenv("DISPLAY") != nullptr;
}

void reportar(benchmark::State& state, std::chrono::duration<double> passado) {
    state.counters["quadros_por_segundo"] = static_cast<double>(quadros.load()) / passado.count();
}

void PipelineNua(benchmark::State& state) {
    if (!tem_tela()) {
        state.SkipWithError("sem DISPLAY");
        return;
    }
    gst_init(nullptr, nullptr);
    for (auto _ : state) {
        const std::string descricao =
            quorvel::so::gtk::descricao_captura(kMonitor, 15) + " ! fakesink name=fim sync=false";
        GstElement* pipeline = gst_parse_launch(descricao.c_str(), nullptr);
        contar_saida(pipeline, "fim");
        quadros = 0;
        const auto inicio = std::chrono::steady_clock::now();
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        std::this_thread::sleep_for(kDuracao);
        reportar(state, std::chrono::steady_clock::now() - inicio);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
}

// The attendant's side, reduced to what a connection needs: answers the offer and unpacks the
// VP8 frames it receives into a fakesink.
class Receptor {
  public:
    Receptor() {
        pipeline_ = gst_pipeline_new(nullptr);
        webrtc_ = gst_element_factory_make("webrtcbin", "r");
        gst_object_ref(webrtc_);
        gst_bin_add(GST_BIN(pipeline_), webrtc_);
        gst_util_set_object_arg(G_OBJECT(webrtc_), "bundle-policy", "max-bundle");
        g_signal_connect(webrtc_, "pad-added", G_CALLBACK(&ao_receber_faixa), this);
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    }
    ~Receptor() {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(webrtc_);
        gst_object_unref(pipeline_);
    }

    std::string responder(const std::string& oferta) {
        GstSDPMessage* sdp = nullptr;
        gst_sdp_message_new_from_text(oferta.c_str(), &sdp);
        auto* descricao = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, sdp);
        GstPromise* p = gst_promise_new();
        g_signal_emit_by_name(webrtc_, "set-remote-description", descricao, p);
        gst_promise_wait(p);
        gst_promise_unref(p);
        gst_webrtc_session_description_free(descricao);

        p = gst_promise_new();
        g_signal_emit_by_name(webrtc_, "create-answer", nullptr, p);
        gst_promise_wait(p);
        GstWebRTCSessionDescription* resposta = nullptr;
        gst_structure_get(gst_promise_get_reply(p), "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION,
                          &resposta, nullptr);
        gst_promise_unref(p);
        p = gst_promise_new();
        g_signal_emit_by_name(webrtc_, "set-local-description", resposta, p);
        gst_promise_wait(p);
        gst_promise_unref(p);
        gst_webrtc_session_description_free(resposta);

        for (;;) {
            GstWebRTCICEGatheringState estado{};
            g_object_get(webrtc_, "ice-gathering-state", &estado, nullptr);
            if (estado == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) break;
            std::this_thread::sleep_for(20ms);
        }
        GstWebRTCSessionDescription* local = nullptr;
        g_object_get(webrtc_, "local-description", &local, nullptr);
        gchar* texto = gst_sdp_message_as_text(local->sdp);
        std::string r = texto;
        g_free(texto);
        gst_webrtc_session_description_free(local);
        return r;
    }

  private:
    static void ao_receber_faixa(GstElement*, GstPad* pad, gpointer dados) {
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
        auto* self = static_cast<Receptor*>(dados);
        GstElement* saida = gst_parse_bin_from_description(
            "queue ! rtpvp8depay ! fakesink name=quadros sync=false", TRUE, nullptr);
        gst_bin_add(GST_BIN(self->pipeline_), saida);
        gst_element_sync_state_with_parent(saida);
        GstPad* entrada = gst_element_get_static_pad(saida, "sink");
        gst_pad_link(pad, entrada);
        gst_object_unref(entrada);
        contar_saida(saida, "quadros");
    }

    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
};

void Compartilhamento(benchmark::State& state) {
    if (!tem_tela()) {
        state.SkipWithError("sem DISPLAY");
        return;
    }
    gst_init(nullptr, nullptr);
    auto fabrica = quorvel::so::gtk::fabrica_par_tela_gst();
    for (auto _ : state) {
        std::mutex m;
        std::condition_variable cv;
        bool coleta = false;
        quorvel::so::EventosPar eventos;
        eventos.coleta_completa = [&] {
            std::lock_guard<std::mutex> l(m);
            coleta = true;
            cv.notify_all();
        };
        auto par = fabrica->criar({kMonitor, 15, {}, "kx-suporte"}, eventos);
        if (!par) {
            state.SkipWithError("a captura não começou");
            return;
        }
        (void)par->criar_oferta();
        {
            std::unique_lock<std::mutex> l(m);
            cv.wait_for(l, 10s, [&] { return coleta || par->coleta_completa(); });
        }
        Receptor receptor;
        const std::string resposta = receptor.responder(par->descricao_local());
        quadros = 0;
        const auto inicio = std::chrono::steady_clock::now();
        (void)par->aplicar_resposta(resposta);
        std::this_thread::sleep_for(kDuracao);
        reportar(state, std::chrono::steady_clock::now() - inicio);
        par->fechar();
    }
}

BENCHMARK(PipelineNua)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(Compartilhamento)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
