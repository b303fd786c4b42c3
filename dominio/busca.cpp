/*
 * Prepares a typed search for LIKE: trimming and cutting are one step, escaping and wrapping in
 * '%' another, and the caller joins the two.
 */
#include "dominio/busca.hpp"

#include "dominio/texto.hpp"

namespace quorvel::dominio {

std::string texto_de_busca(std::string_view busca) {
    // Trimming comes first, so leading spaces do not use up the 80 characters.
    return primeiros_caracteres(aparar(busca), kLimiteBusca);
}

std::string escapar_caractere(std::string_view texto, char alvo, const char (&substituto)[3]) {
    std::string saida;
    saida.reserve(texto.size() + texto.size() / 4);
    for (char c : texto) {
        if (c == alvo)
            saida.append(substituto, 2);
        else
            saida += c;
    }
    return saida;
}

// For example, a\b% becomes a\\b\%, which LIKE reads as the four typed characters.
std::string escapar_like(std::string_view texto) {
    // The backslash goes first, so the backslashes added for '%' and '_' stay single.
    return escapar_caractere(escapar_caractere(escapar_caractere(texto, '\\', "\\\\"), '%', "\\%"),
                             '_', "\\_");
}

std::optional<std::string> padrao_contem(std::string_view texto) {
    if (texto.find('\0') != std::string_view::npos) return std::nullopt;
    return '%' + escapar_like(texto) + '%';
}

}  // namespace quorvel::dominio
