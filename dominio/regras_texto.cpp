#include "dominio/regras_texto.hpp"

#include "dominio/texto.hpp"

namespace quorvel::dominio {

std::string limpar_texto(std::string_view texto) {
    const std::string juntado = juntar_espacos(texto);
    std::string saida;
    saida.reserve(juntado.size());
    for (std::size_t i = 0; i < juntado.size(); ++i) {
        const auto b = static_cast<unsigned char>(juntado[i]);
        if (b < 0x20 || b == 0x7F) continue;
        // U+0080..U+009F are the two bytes C2 80..C2 9F.
        if (b == 0xC2 && i + 1 < juntado.size()) {
            const auto b2 = static_cast<unsigned char>(juntado[i + 1]);
            if (b2 >= 0x80 && b2 <= 0x9F) {
                ++i;
                continue;
            }
        }
        saida += juntado[i];
    }
    return saida;
}

Resultado<std::optional<std::string>> texto_opcional(std::string_view texto) {
    std::string limpo = limpar_texto(texto);
    if (contar_caracteres(limpo) > limite_texto_opcional) return falha("Texto grande demais.");
    if (limpo.empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(limpo));
}

}  // namespace quorvel::dominio
