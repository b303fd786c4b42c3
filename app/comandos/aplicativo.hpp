// The application-wide commands that the shell answers itself: the application information, the
// external links, signing out, and the update and remote-support statuses. All run at once on the
// window system's thread and need no signed-in user.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/comandos/manipulador.hpp"

namespace quorvel::app {

// Links the program hands to the system's opener (settings of the build): WhatsApp click-to-chat
// in its short and its API form, and e-mail to the maker's contact address.
inline constexpr std::string_view kPrefixoWhatsappCurto = "https://wa.me/";
inline constexpr std::string_view kPrefixoWhatsappApi = "https://api.whatsapp.com/send?";
inline constexpr std::string_view kEmailContato = "mailto:contato@telmaris.com.br";

inline constexpr std::string_view kTextoEnderecoRecusado =
    "Este endereço não pode ser aberto pelo programa.";

// {"versao":"1.0.0","demonstracao":…}
RespostaComando info_app(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Argument `url`: hands an allowed link to the system's opener; null once it was started.
RespostaComando abrir_externo(Aplicacao& app, const Argumentos& argumentos);

// Ends the signed-in session (if any); null.
RespostaComando gestao_sair(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

RespostaComando atualizacao_situacao(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

RespostaComando suporte_situacao(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Whether `url` may be opened: 1 to 2048 bytes, no control or white-space character, and it
// starts with a WhatsApp prefix, equals the contact e-mail link, or is that link followed by "?".
bool endereco_externo_permitido(std::string_view url);

// A "mailto:" link as the mail program gets it: of its header fields only those a message needs
// (subject, body, cc, bcc; names compared without regard to case, also when percent-encoded) are
// kept, each written "name=value" with the name in lower case and every character of the value
// other than letters, digits, "-._~!$'()*+,:@/?" and valid percent escapes percent-encoded; any
// other field (attach, attachment, to, ...) and a fragment are left out, and so is the "?" when
// no field is left. The address is kept as written. nullopt when `url` is no "mailto:" link.
std::optional<std::string> link_email_para_o_sistema(std::string_view url);

}  // namespace quorvel::app
