// The one reader of a command message, `{"id":…,"comando":"…","args":{…}}`, for every entry that
// takes commands from outside: the driver's standard input lines, the window's bridge and,
// through the bridge, the driver's HTTP mode. They read alike and answer alike.
//
// Rules. The text must be at most kLimiteMensagemComando bytes and one JSON object, read
// strictly (dominio/json.hpp: no NUL byte, no repeated key, at most 127 levels, at most
// dominio::kMaximoValoresJson values), with a text "comando". "args" absent or null is an
// empty object; a repeated key or excessive depth inside "args" is the command's own argument
// error (the command answers it, naming itself), while the same fault anywhere else refuses the
// whole message. "id" may be any JSON value (absent: null); it is kept as its compact text only,
// so it is never copied value by value. Any other member is ignored.
//
// Pure; safe from several threads at once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/servicos/argumentos.hpp"

namespace quorvel::app {

// The most bytes a message may have: a driver line (without its line break) or an HTTP body.
inline constexpr std::size_t kLimiteMensagemComando = 64 * 1024 * 1024;

inline constexpr std::string_view kTextoMensagemLonga =
    "A mensagem passa do limite de 64 MiB e foi descartada.";
inline constexpr std::string_view kTextoMensagemValoresDemais =
    "A mensagem tem valores JSON demais (no máximo 1000000) e foi descartada.";

struct MensagemComando {
    std::string id = "null";               // the id's compact JSON text
    std::optional<Argumentos> argumentos;  // the call; none when the message is refused
    std::string recusa;                    // why it was refused (empty when it was not)
};

// Reads one message; `texto_ilegivel` is the entry's sentence for a text that is no JSON object
// with a text "comando".
MensagemComando ler_mensagem_comando(std::string_view texto, std::string_view texto_ilegivel);

}  // namespace quorvel::app
