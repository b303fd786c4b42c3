// The human check that comes before every code sent to the partner's mobile phone: a small
// window of its own ("captcha") shows the maker's check page, which embeds a challenge of an
// outside provider and, once it is solved, goes to "/pronto?t=<token>" on its own host. The
// window's navigation rule lets it reach only the check host, the provider's host and blank
// pages, and picks the token out of that last address without loading it. The token goes with
// the code request; nothing is stored.
//
// confirmar_humano blocks its caller (a task of the blocking pool) until the token arrives, the
// user closes the window (or the dialog that asked for it: cancelar_confirmacao_humana), the
// page can't be loaded (no connection), another call takes the window over, or 180 seconds pass;
// the window's handlers run on the window system's thread and never wait. At most one check window
// exists: a new call closes the older call's window, which then ends as cancelled. Safe from
// several threads.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"

namespace quorvel::app {

class Aplicacao;

inline constexpr std::string_view kRotuloCaptcha = "captcha";
inline constexpr std::string_view kTituloCaptcha = "Confirmação de segurança — Telmaris";
inline constexpr std::string_view kTextoEnderecoConfirmacaoInvalido =
    "Endereço da confirmação inválido.";
inline constexpr std::string_view kTextoConfirmacaoNaoAbriu =
    "Não foi possível abrir a confirmação de segurança.";
inline constexpr std::string_view kTextoConfirmacaoCancelada =
    "Confirmação de segurança cancelada.";
inline constexpr std::string_view kTextoConfirmacaoDemorou =
    "A confirmação de segurança demorou demais. Tente de novo.";

// How long the window waits for the check to be solved.
inline constexpr std::chrono::seconds kPrazoCaptcha{180};
// Bytes a token may have.
inline constexpr std::size_t kMaximoToken = 2048;

// The token carried by a navigation target: "https" on the check host, path "/pronto", a query
// beginning with "t=" whose rest, percent-decoded, has 1 to 2048 printable ASCII characters and
// no space. None for any other address.
std::optional<std::string> token_da_navegacao(std::string_view endereco,
                                              std::string_view host_confirmacao);

// The window's allow rule for an address that carries no token: "https" to the check host or to
// the provider's host, and "about:" pages.
bool navegacao_permitida(std::string_view endereco, std::string_view host_confirmacao,
                         std::string_view host_desafio);

// The host of an address (lower case), or none when it has none.
std::optional<std::string> host_do_endereco(std::string_view endereco);

// Runs the check: the token; none when the platform's address is not "https" (no check is made
// then and no window opens); or the sentence for the user (cancelled, no connection, timed out,
// no window).
Resultado<std::optional<std::string>> confirmar_humano(Aplicacao& app);

// The dialog that asked for the check was closed: the check window goes at once and its call
// ends as cancelled (a token solved later never arrives). Nothing when no check window is open.
// From any thread (the window goes on the window system's thread, soon after).
void cancelar_confirmacao_humana(Aplicacao& app);

}  // namespace quorvel::app
