// The realtime service of the fake platform: Phoenix-style channel sockets on the platform's own
// address, path kCaminhoTempoReal (where the program's realtime channel points). A socket joins a
// topic with "phx_join" and is answered "ok"; "heartbeat" on the topic "phoenix" is answered
// "ok"; a message for a topic the socket has not joined is answered with the error "unmatched
// topic", and text that is no JSON object is ignored. avisar()
// broadcasts a notice to the sockets that joined a channel, as the platform does when a support
// request is made or changes.
//
// Safe from any thread; the sockets' own messages are handled on the server's thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "testes/apoio/servidor_https_falso.hpp"

namespace quorvel::testes {

inline constexpr const char* kCaminhoTempoReal = "/realtime/v1/websocket";

class TempoRealFalso {
  public:
    // A service serving its sockets on `servidor`'s kCaminhoTempoReal; the server's routes hold
    // it for as long as they may be called.
    static std::shared_ptr<TempoRealFalso> servir(ServidorHttpsFalso& servidor);
    ~TempoRealFalso();

    // Sends the broadcast notice `evento` ("pedido", "mudou") on the channel `canal` (the topic
    // "realtime:" + canal) to every open socket that joined it; how many were sent.
    std::size_t avisar(const std::string& canal, const std::string& evento);

  private:
    TempoRealFalso();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel::testes
