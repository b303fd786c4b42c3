// The screen-sharing peer (so/par_tela.hpp) over GStreamer: ximagesrc captures the monitor's
// area of the X screen named by DISPLAY (the pointer drawn) at the asked frame rate, vp8enc
// encodes it for real time, and webrtcbin carries it as one send-only VP8 track beside the data
// channel, with ICE through libnice. STUN and TURN servers are taken from the request (the first
// STUN server, every TURN server).
//
// The factory starts one GLib main loop on a thread of its own ("par-tela") on first use; it
// watches the pipelines' buses there. webrtcbin runs its own operations on threads of its own.
// The factory and its peers are safe from several threads.
#pragma once

#include <memory>
#include <string>

#include "so/par_tela.hpp"

namespace quorvel::so::gtk {

std::shared_ptr<FabricaParTela> fabrica_par_tela_gst();

// The pipeline's description up to the encoder, for the capture of `area` at `quadros` frames a
// second (the benchmark runs the same one bare).
std::string descricao_captura(const Retangulo& area, int quadros);

// A STUN or TURN address of the support service in GStreamer's form ("stun://host:port",
// "turn://user:password@host:port?transport=udp"); empty for any other.
std::string endereco_ice_gst(const std::string& url, const std::string& usuario,
                             const std::string& credencial);

}  // namespace quorvel::so::gtk
