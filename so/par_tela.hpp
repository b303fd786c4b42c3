// The screen-sharing peer where the web view has none: one WebRTC peer connection that captures
// one monitor of the desktop (15 frames a second, the cursor drawn), sends it as the one
// send-only video track and carries one ordered data channel created by this side. The caller
// decides everything else (when to offer, what to send, when to end); the peer only does and
// reports. The GStreamer implementation lives in so/gtk (par_tela_gst.hpp); the tests of the
// session's rules use a fake; a program without a desktop gets the absent one, which captures
// nothing.
//
// Events (EventosPar) arrive on the peer's own threads, never while a member of ParTela is
// running on the caller's thread holds a lock of the peer; a handler may call the peer's
// members. Every member of ParTela may be called from any thread, except that `fechar` must not
// be called from inside an event handler.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/resultado.hpp"
#include "so/entrada_remota.hpp"

namespace quorvel::so {

// A relay or address-discovery server for the connection, as the support service hands it over.
struct ServidorIce {
    std::vector<std::string> urls;  // "stun:…", "stuns:…", "turn:…", "turns:…"
    std::string usuario;
    std::string credencial;
    bool operator==(const ServidorIce&) const = default;
};

enum class EstadoConexaoPar { nova, conectando, conectada, desconectada, falhou, fechada };

struct EventosPar {
    // The gathering of local candidates is complete.
    std::function<void()> coleta_completa;
    std::function<void()> canal_aberto;
    std::function<void(std::string texto)> mensagem;
    std::function<void()> canal_fechado;
    std::function<void(EstadoConexaoPar)> conexao;
    // The capture stopped by itself (the display went away, an error of the pipeline).
    std::function<void()> captura_terminada;
};

struct PedidoPar {
    Retangulo area;  // the monitor, in pixels of the X screen
    int quadros_por_segundo = 15;
    std::vector<ServidorIce> servidores;
    std::string rotulo_canal;
};

class ParTela {
  public:
    // Closes whatever is still open.
    virtual ~ParTela() = default;
    // Creates the offer and sets it as the local description; candidates are gathered from then
    // on. The failure's text otherwise.
    virtual Resultado<void> criar_oferta() = 0;
    virtual bool coleta_completa() = 0;
    // The local description's SDP with every candidate gathered so far; empty when there is none.
    virtual std::string descricao_local() = 0;
    // Sets the attendant's answer as the remote description; the failure's text otherwise.
    virtual Resultado<void> aplicar_resposta(const std::string& sdp) = 0;
    virtual bool tem_descricao_remota() = 0;
    virtual bool canal_aberto() = 0;
    // Sends one text message when the channel is open; false otherwise.
    virtual bool enviar(const std::string& texto) = 0;
    // Stops the picture at once; the connection and its channel stay.
    virtual void parar_captura() = 0;
    // Closes the data channel the way a browser's peer connection does (the attendant sees it
    // close; the closing waits a moment at most for his side), then the connection, and frees
    // the capture. No event is reported afterwards.
    virtual void fechar() = 0;
};

class FabricaParTela {
  public:
    virtual ~FabricaParTela() = default;
    // Starts capturing and builds the peer with its channel and its track; null when the capture
    // can't start (no desktop, no such area).
    virtual std::unique_ptr<ParTela> criar(const PedidoPar& pedido, EventosPar eventos) = 0;
};

// The peer of a program without a desktop: nothing can be captured.
std::shared_ptr<FabricaParTela> par_tela_ausente();

}  // namespace quorvel::so
