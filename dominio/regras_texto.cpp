/*
 * Cleans, shortens and formats text by chaining the helpers of dominio/texto.hpp with one local
 * byte filter, sem_controles. What differs between the functions is mainly the order and choice of
 * these steps.
 */
#include "dominio/regras_texto.hpp"

#include "dominio/texto.hpp"

namespace quorvel::dominio {

namespace {

// The text without the control characters U+0000..U+001F and U+007F..U+009F, except the line
// feed when `manter_quebra` is set.
std::string sem_controles(std::string_view texto, bool manter_quebra) {
    std::string saida;
    saida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const auto b = static_cast<unsigned char>(texto[i]);
        if ((b < 0x20 && !(manter_quebra && b == '\n')) || b == 0x7F) continue;
        // U+0080..U+009F are the two bytes C2 80..C2 9F.
        if (b == 0xC2 && i + 1 < texto.size()) {
            // C2 A0 is kept whole, while C2 85 loses both bytes; dropping only one would leave
            // broken UTF-8.
            const auto b2 = static_cast<unsigned char>(texto[i + 1]);
            if (b2 >= 0x80 && b2 <= 0x9F) {
                ++i;
                continue;
            }
        }
        saida += texto[i];
    }
    return saida;
}

}  // namespace

std::string limpar_texto(std::string_view texto) {
    // Folding comes first so that a tab or line feed turns into a space; filtering first would
    // glue "a\tb" into "ab".
    return sem_controles(juntar_espacos(texto), false);
}

std::string limpar_texto_com_linhas(std::string_view texto) {
    return sem_controles(aparar(texto), true);
}

std::string limitar_texto(std::string_view texto, std::size_t n) {
    // Control characters go before the cut, so they use up none of the n.
    return primeiros_caracteres(sem_controles(texto, false), n);
}

std::string limpar_texto_ate(std::string_view texto, std::size_t n) {
    return primeiros_caracteres(limpar_texto(texto), n);
}

Resultado<std::optional<std::string>> texto_opcional(std::string_view texto) {
    std::string limpo = limpar_texto(texto);
    // Measured after the clean-up, so surplus spaces do not count; exactly 300 passes.
    if (contar_caracteres(limpo) > kLimiteTextoOpcional) return falha("Texto grande demais.");
    if (limpo.empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(limpo));
}

std::string telefone_para_exibir(std::string_view numero) {
    std::string digitos;
    for (char c : numero)
        if (c >= '0' && c <= '9') digitos += c;
    // The length is tested too, so an 11-digit number from area code 55 keeps its first two
    // digits.
    if ((digitos.size() == 12 || digitos.size() == 13) && digitos.starts_with("55"))
        digitos.erase(0, 2);
    if (digitos.size() != 10 && digitos.size() != 11) return std::string(numero);
    // The last four digits follow the dash, leaving four before it for 10 digits and five for 11.
    std::string local = digitos.substr(2);
    return "(" + digitos.substr(0, 2) + ") " + local.substr(0, local.size() - 4) + "-" +
           local.substr(local.size() - 4);
}

std::string resumir_texto(const std::optional<std::string>& texto, std::size_t n) {
    if (!texto) return {};
    return primeiros_caracteres(juntar_espacos(*texto), n);
}

}  // namespace quorvel::dominio
