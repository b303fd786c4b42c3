/*
 * Turns requests for the test routes into calls on the two fakes, and their results back into JSON
 * replies. Path and method are compared route by route; a route that needs a body member reads it
 * first and answers 400 without touching the fake when it is missing. Nothing is kept here between
 * requests: the state lives in the fakes passed in.
 */
#include "testes/apoio/atendente_falso.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace quorvel::testes {

namespace {

using nlohmann::json;

// The text member `nome` of a JSON object body; none when the body is anything else.
std::optional<std::string> texto_do_corpo(const PedidoRecebido& pedido, const char* nome) {
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so ends in none below.
    const json corpo = json::parse(pedido.corpo, nullptr, false);
    if (!corpo.is_object()) return std::nullopt;
    auto it = corpo.find(nome);
    if (it == corpo.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

RespostaFalsa invalido() {
    return RespostaFalsa::json(400, R"({"erro":"corpo inválido"})");
}

}  // namespace

std::optional<RespostaFalsa> responder_atendente(SuporteFalso& suporte, TempoRealFalso& tempo_real,
                                                 const PedidoRecebido& pedido) {
    const std::string& caminho = pedido.caminho;
    const bool post = pedido.metodo == "POST";
    if (caminho == "/teste/suporte/pedido" && post) {
        auto id = texto_do_corpo(pedido, "id");
        if (!id) return invalido();
        suporte.pedir(*id);
        return RespostaFalsa::json(200, "{}");
    }
    if (caminho == "/teste/suporte/cancelar" && post) {
        suporte.cancelar();
        return RespostaFalsa::json(200, "{}");
    }
    if (caminho == "/teste/suporte/oferta" && !post) {
        auto oferta = suporte.oferta();
        // A default json() is null, so without an offer the member is still present, as
        // {"sdp":null}.
        return RespostaFalsa::json(200, json{{"sdp", oferta ? json(*oferta) : json()}}.dump());
    }
    if (caminho == "/teste/suporte/resposta" && post) {
        auto sdp = texto_do_corpo(pedido, "sdp");
        if (!sdp) return invalido();
        if (!suporte.responder_oferta(*sdp))
            return RespostaFalsa::json(409, R"({"erro":"nenhuma oferta espera resposta"})");
        return RespostaFalsa::json(200, "{}");
    }
    if (caminho == "/teste/tempo-real/aviso" && post) {
        auto evento = texto_do_corpo(pedido, "evento");
        if (!evento) return invalido();
        const auto entregues = tempo_real.avisar(kCanalSuporte, *evento);
        return RespostaFalsa::json(200, json{{"entregues", entregues}}.dump());
    }
    // A known path with the wrong method also ends here, just like an unknown path.
    return std::nullopt;
}

}  // namespace quorvel::testes
