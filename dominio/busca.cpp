#include "dominio/busca.hpp"

#include "dominio/texto.hpp"

namespace quorvel::dominio {

std::string texto_de_busca(std::string_view busca) {
    return primeiros_caracteres(aparar(busca), kLimiteBusca);
}

std::string escapar_like(std::string_view texto) {
    // One pass gives the same text as the three replacements in turn (backslashes first).
    std::string saida;
    saida.reserve(texto.size() + texto.size() / 4);
    for (char c : texto) {
        if (c == '\\' || c == '%' || c == '_') saida += '\\';
        saida += c;
    }
    return saida;
}

std::optional<std::string> padrao_contem(std::string_view texto) {
    if (texto.find('\0') != std::string_view::npos) return std::nullopt;
    return '%' + escapar_like(texto) + '%';
}

}  // namespace quorvel::dominio
