// The support function "suporte-cliente" of the fake platform, shared by quorvel-plataforma-falsa
// and the tests that script their own server. It plays one attendant's request, by the body's
// "acao":
//   pendente   the waiting request (kIdPedidoSuporte from "Bia da Telmaris" at first, or the one
//              pedir() made) while it waits ("pedido"), the same id with "aceito" once accepted,
//              no request once refused or ended; the channel kCanalSuporte
//   aceitar    {"status":"aceito","iceServers":[one STUN server]}
//   oferta     {} (the offer is kept)
//   estado     "aceito" until an offer came, then "em_andamento" with kSdpRespostaSuporte (or,
//              once esperar_atendente() was called, "aceito" until the attendant's answer came
//              through responder_oferta(), then "em_andamento" with it); "encerrado" once ended
//   controle   {"status":"em_andamento","controle":<concedido>}
//   historico  one ended session (kHistoricoSuporte)
//   recusar, encerrar and anything else: {}
// Safe from the server's threads.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "testes/apoio/servidor_https_falso.hpp"

namespace quorvel::testes {

inline constexpr const char* kCaminhoSuporte = "/functions/v1/suporte-cliente";
inline constexpr const char* kIdPedidoSuporte = "0190b2c4-1a2b-7c3d-8e4f-5a6b7c8d9e0f";
inline constexpr const char* kCanalSuporte = "suporte:teste";
inline constexpr const char* kSdpRespostaSuporte =
    "v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n";

inline constexpr const char* kHistoricoSuporte =
    R"({"itens":[{"id":"0190b2c4-1a2b-7c3d-8e4f-5a6b7c8d9e0f","status":"encerrado",)"
    R"("atendente":"Bia da Telmaris","computador":"ESCRITORIO","pedidoEm":"2026-12-17T12:00:00.000Z",)"
    R"("iniciadoEm":"2026-12-17T12:01:00.000Z","encerradoEm":"2026-12-17T12:20:00.000Z",)"
    R"("encerradoPor":"cliente","controle":true}]})";

class SuporteFalso {
  public:
    // With `com_pedido` false the attendant never asked: "pendente" finds no request.
    explicit SuporteFalso(bool com_pedido = true)
        : fase_(com_pedido ? Fase::pedido : Fase::recusado) {}

    // A new request from the attendant, waiting under `id` (lowercase, hyphenated).
    void pedir(std::string id) {
        std::lock_guard<std::mutex> l(mutex_);
        id_ = std::move(id);
        fase_ = Fase::pedido;
    }

    // The attendant gives up: no request waits any more.
    void cancelar() {
        std::lock_guard<std::mutex> l(mutex_);
        if (fase_ == Fase::pedido) fase_ = Fase::encerrado;
    }

    // From now on the attendant answers each offer himself, through responder_oferta().
    void esperar_atendente() {
        std::lock_guard<std::mutex> l(mutex_);
        atendente_responde_ = true;
    }

    // The offer of the running session, once it came.
    std::optional<std::string> oferta() const {
        std::lock_guard<std::mutex> l(mutex_);
        return oferta_;
    }

    // The attendant's answer to the offer; false when no offer waits for one.
    bool responder_oferta(std::string sdp) {
        std::lock_guard<std::mutex> l(mutex_);
        if (fase_ != Fase::ofertado) return false;
        resposta_ = std::move(sdp);
        return true;
    }

    // The reply to a request for the support function; none for any other path.
    std::optional<RespostaFalsa> responder(const PedidoRecebido& p) {
        if (p.caminho != kCaminhoSuporte) return std::nullopt;
        const nlohmann::json corpo = nlohmann::json::parse(p.corpo, nullptr, false);
        const std::string acao = corpo.is_object() ? corpo.value("acao", "") : "";
        std::lock_guard<std::mutex> l(mutex_);
        nlohmann::json r = nlohmann::json::object();
        if (acao == "pendente") {
            r["canal"] = kCanalSuporte;
            r["pedido"] = nullptr;
            if (fase_ == Fase::pedido || fase_ == Fase::aceito)
                r["pedido"] = {{"id", id_},
                               {"status", fase_ == Fase::pedido ? "pedido" : "aceito"},
                               {"atendente", "Bia da Telmaris"},
                               {"expiraEm", "2026-12-17T15:05:00.000Z"}};
        } else if (acao == "aceitar") {
            fase_ = Fase::aceito;
            oferta_.reset();
            resposta_.reset();
            r = {{"status", "aceito"},
                 {"iceServers",
                  nlohmann::json::array({{{"urls", "stun:stun.telmaris.test:3478"}}})}};
        } else if (acao == "recusar") {
            fase_ = Fase::recusado;
        } else if (acao == "oferta") {
            if (fase_ == Fase::aceito) {
                fase_ = Fase::ofertado;
                oferta_ = corpo.value("sdp", "");
                if (!atendente_responde_) resposta_ = kSdpRespostaSuporte;
            }
        } else if (acao == "estado") {
            const bool respondido = fase_ == Fase::ofertado && resposta_;
            r["status"] = respondido                                         ? "em_andamento"
                          : fase_ == Fase::aceito || fase_ == Fase::ofertado ? "aceito"
                                                                             : "encerrado";
            if (respondido) r["resposta"] = *resposta_;
        } else if (acao == "controle") {
            r = {{"status", "em_andamento"}, {"controle", corpo.value("concedido", false)}};
        } else if (acao == "encerrar") {
            fase_ = Fase::encerrado;
        } else if (acao == "historico") {
            return RespostaFalsa::json(200, kHistoricoSuporte);
        }
        return RespostaFalsa::json(200, r.dump());
    }

  private:
    enum class Fase { pedido, aceito, ofertado, recusado, encerrado };
    mutable std::mutex mutex_;
    Fase fase_;
    std::string id_ = kIdPedidoSuporte;
    bool atendente_responde_ = false;
    std::optional<std::string> oferta_;
    std::optional<std::string> resposta_;
};

}  // namespace quorvel::testes
