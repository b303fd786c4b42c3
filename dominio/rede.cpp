/*
 * Turns a network role into its text and back through one switch, so the two directions cannot
 * disagree, and shortens a fingerprint for display.
 */
#include "dominio/rede.hpp"

#include "dominio/texto.hpp"

namespace quorvel::dominio {

namespace {

constexpr std::size_t kCaracteresExibidos = 16;
constexpr std::size_t kTamanhoGrupo = 4;

}  // namespace

std::string_view texto_do_papel(PapelRede papel) {
    switch (papel) {
        case PapelRede::servidor:
            return "servidor";
        case PapelRede::caixa:
            return "caixa";
        case PapelRede::sozinho:
            // A value outside the enum also ends up with this text.
            break;
    }
    return "sozinho";
}

std::optional<PapelRede> papel_do_texto(std::string_view texto) {
    for (auto papel : {PapelRede::sozinho, PapelRede::servidor, PapelRede::caixa})
        if (texto == texto_do_papel(papel)) return papel;
    return std::nullopt;
}

std::string impressao_curta(std::string_view impressao) {
    // Cutting whole characters, not bytes, keeps a multi-byte one from being split.
    const std::u32string todos = caracteres(impressao);
    const std::u32string_view inicio = std::u32string_view(todos).substr(0, kCaracteresExibidos);
    std::u32string curta;
    for (std::size_t i = 0; i < inicio.size(); ++i) {
        // Dashes go before indexes 4, 8 and 12, so none leads or trails.
        if (i > 0 && i % kTamanhoGrupo == 0) curta += U'-';
        const char32_t c = inicio[i];
        curta += (c >= U'a' && c <= U'z') ? c - U'a' + U'A' : c;
    }
    return para_utf8(curta);
}

}  // namespace quorvel::dominio
