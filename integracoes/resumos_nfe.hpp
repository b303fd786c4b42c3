// What the capture keeps of the two other kinds of distributed document: an NF-e summary
// (resNFe: key, issuer, issue moment, total and situation of a note the client has not
// acknowledged yet) and an event (procEventoNFe, resEvento: the note's key, the event's type
// and description). Readers only; the capture run stores what they return.
//
// Pure functions; safe from several threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::integracoes {

struct ResumoNfe {
    std::string chave;  // 44 ASCII letters or digits
    std::string emitente_doc;
    std::string emitente_nome;
    std::string emitida_em;
    std::int64_t valor = 0;  // centavos
    std::uint8_t situacao = 1;
};

struct EventoNfe {
    std::optional<std::string> chave;
    std::optional<std::string> tp_evento;
    std::optional<std::string> descricao;
};

// None when the summary cannot be read.
std::optional<ResumoNfe> ler_resumo_nfe(std::string_view xml);

// The three fields are none when the XML does not parse.
EventoNfe ler_evento_nfe(std::string_view xml);

// A decimal amount as centavos: the digits after the point cut or padded to two, the sign
// applying to the whole amount; none when it is not an amount or does not fit 64 bits.
std::optional<std::int64_t> ler_valor_resumo(std::string_view texto);

}  // namespace quorvel::integracoes
