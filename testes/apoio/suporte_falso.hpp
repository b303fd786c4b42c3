// The support function "suporte-cliente" of the fake platform, shared by quorvel-plataforma-falsa
// and the tests that script their own server: by the body's "acao", "historico" lists one ended
// session (kHistoricoSuporte) and every other action answers {}.
#pragma once

#include <optional>
#include <string>

#include "testes/apoio/servidor_https_falso.hpp"

namespace quorvel::testes {

inline constexpr const char* kCaminhoSuporte = "/functions/v1/suporte-cliente";

inline constexpr const char* kHistoricoSuporte =
    R"({"itens":[{"id":"0190b2c4-1a2b-7c3d-8e4f-5a6b7c8d9e0f","status":"encerrado",)"
    R"("atendente":"Bia da Telmaris","computador":"ESCRITORIO","pedidoEm":"2026-12-17T12:00:00.000Z",)"
    R"("iniciadoEm":"2026-12-17T12:01:00.000Z","encerradoEm":"2026-12-17T12:20:00.000Z",)"
    R"("encerradoPor":"cliente","controle":true}]})";

// The reply to a request for the support function; none for any other path.
inline std::optional<RespostaFalsa> resposta_suporte_falsa(const PedidoRecebido& p) {
    if (p.caminho != kCaminhoSuporte) return std::nullopt;
    const bool historico = p.corpo.find(R"("acao":"historico")") != std::string::npos;
    return RespostaFalsa::json(200, historico ? kHistoricoSuporte : "{}");
}

}  // namespace quorvel::testes
