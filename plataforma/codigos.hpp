// The codes the platform sends to the partner's mobile phone (by WhatsApp): the request that
// makes it send one, and the verification that turns a right code into the account session.
// Both run under the client's trava_pedidos, like every exchange that touches the session. The
// system keeps nothing between a request and its verification.
//
// Blocking (HTTP, vault, database); safe from several threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"
#include "plataforma/cliente.hpp"

namespace quorvel::dados {
class Banco;
}

namespace quorvel::plataforma {

inline constexpr std::string_view kTextoCelularInvalido =
    "Digite o celular do sócio com DDD e WhatsApp, ex.: (11) 98765-4321.";
inline constexpr std::string_view kTextoMuitosPedidos =
    "Muitos pedidos de código. Aguarde alguns minutos.";
inline constexpr std::string_view kTextoCodigoNaoEnviado =
    "Não foi possível mandar o código pelo WhatsApp agora. Confira o número e tente de novo em "
    "instantes.";

// Asks the platform to send a code to the number (as typed or stored); `captcha` is the
// human-check token, when there is one. Nothing on success, else the sentence.
Resultado<void> pedir_codigo_plataforma(ClientePlataforma& cliente, std::string_view celular,
                                        const std::optional<std::string>& captcha);

// A wrong code, with the platform's status when the platform refused it (none when the code was
// refused before any request).
struct FalhaVerificacao {
    ErroPlataforma erro;
    std::optional<std::uint16_t> status;
};

// Verifies the code for the number (platform form); the new session, not stored. The caller
// holds trava_pedidos.
Resultado<Sessao, FalhaVerificacao> verificar_codigo_plataforma(const ClientePlataforma& cliente,
                                                                std::string_view celular,
                                                                std::string_view codigo);

// Verifies the code and stores the new session, replacing any earlier one.
Resultado<void> confirmar_codigo_plataforma(ClientePlataforma& cliente, dados::Banco& banco,
                                            std::string_view celular, std::string_view codigo);

}  // namespace quorvel::plataforma
