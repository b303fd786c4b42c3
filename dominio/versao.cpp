/*
 * Reads and orders version texts in two ways. The strict reader splits a text into three numbers
 * and its pre-release identifiers, and the comparison operator ranks the results. The looser
 * reader turns a dotted text into a list of numbers, and the check against a minimum compares two
 * such lists. Both readers work on views of the caller's text and return nothing at the first part
 * that breaks their rules.
 */
#include "dominio/versao.hpp"

#include <algorithm>
#include <charconv>

namespace quorvel::dominio {
namespace {

bool eh_digito(char c) {
    return c >= '0' && c <= '9';
}

// True for an empty text as well, so callers rule that out themselves.
bool so_digitos(std::string_view texto) {
    return std::all_of(texto.begin(), texto.end(), eh_digito);
}

// A number of the version's core: digits, no leading zero, within 64 bits.
std::optional<std::uint64_t> ler_numero(std::string_view texto) {
    if (texto.empty() || (texto.size() > 1 && texto.front() == '0') || !so_digitos(texto))
        return std::nullopt;
    std::uint64_t valor = 0;
    auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    // from_chars reports an error for a value above 64 bits, so an overlong number is refused and
    // not wrapped.
    if (erro != std::errc{} || fim != texto.data() + texto.size()) return std::nullopt;
    return valor;
}

// Dot-separated identifiers of ASCII letters, digits and "-", none empty; with `pre`, numeric
// ones without a leading zero.
std::optional<std::vector<std::string>> ler_identificadores(std::string_view texto, bool pre) {
    std::vector<std::string> lista;
    while (true) {
        const auto ponto = texto.find('.');
        const std::string_view parte = texto.substr(0, ponto);
        // Catches a leading, doubled or trailing dot: after "a." the remaining text is empty and
        // fails on the next turn.
        if (parte.empty()) return std::nullopt;
        for (char c : parte) {
            const bool valido =
                eh_digito(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
            if (!valido) return std::nullopt;
        }
        // "0" and "01a" pass, "01" does not; in build metadata "01" is accepted. Comparing numbers
        // by length relies on this rule.
        if (pre && parte.size() > 1 && parte.front() == '0' && so_digitos(parte))
            return std::nullopt;
        lista.emplace_back(parte);
        if (ponto == std::string_view::npos) return lista;
        texto.remove_prefix(ponto + 1);
    }
}

// Numeric identifiers (no leading zeros) compare by length, then digit by digit: any size.
std::strong_ordering comparar_identificador(const std::string& a, const std::string& b) {
    const bool na = so_digitos(a);
    const bool nb = so_digitos(b);
    if (na && nb) {
        // Without leading zeros the longer number is the larger: "9" is below "10", though it
        // would come after it byte by byte.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

std::optional<std::uint64_t> ler_parte(std::string_view parte) {
    // from_chars accepts no "+", so it is removed first. One is allowed: "+7" reads as 7, while
    // "+" and "++7" fail. Leading zeros are allowed here: "007" is also 7.
    if (parte.starts_with('+')) parte.remove_prefix(1);
    if (parte.empty() || !so_digitos(parte)) return std::nullopt;
    std::uint64_t valor = 0;
    auto [fim, erro] = std::from_chars(parte.data(), parte.data() + parte.size(), valor);
    if (erro != std::errc{} || fim != parte.data() + parte.size()) return std::nullopt;
    return valor;
}

}  // namespace

std::strong_ordering VersaoSemantica::operator<=>(const VersaoSemantica& outra) const {
    if (auto c = maior <=> outra.maior; c != 0) return c;
    if (auto c = menor <=> outra.menor; c != 0) return c;
    if (auto c = correcao <=> outra.correcao; c != 0) return c;
    // A pre-release comes before its release.
    if (pre_lancamento.empty() != outra.pre_lancamento.empty())
        return pre_lancamento.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    const std::size_t n = std::min(pre_lancamento.size(), outra.pre_lancamento.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (auto c = comparar_identificador(pre_lancamento[i], outra.pre_lancamento[i]); c != 0)
            return c;
    }
    // Everything shared is equal, so the shorter list is lower: 1.0.0-alpha comes before
    // 1.0.0-alpha.1. The result is equal just when the texts of all identifiers match, which
    // agrees with the defaulted ==.
    return pre_lancamento.size() <=> outra.pre_lancamento.size();
}

std::optional<VersaoSemantica> ler_versao(std::string_view texto) {
    // Build metadata must go first because it may contain "-": in "1.2.0+a-b" the hyphen would
    // otherwise be taken for the start of a pre-release.
    if (const auto mais = texto.find('+'); mais != std::string_view::npos) {
        if (!ler_identificadores(texto.substr(mais + 1), false)) return std::nullopt;
        texto = texto.substr(0, mais);
    }
    std::vector<std::string> pre;
    // The first hyphen separates; later ones belong to the identifiers, so "1.0.0-a-b" has the
    // single identifier "a-b".
    if (const auto hifen = texto.find('-'); hifen != std::string_view::npos) {
        auto lidos = ler_identificadores(texto.substr(hifen + 1), true);
        if (!lidos) return std::nullopt;
        pre = std::move(*lidos);
        texto = texto.substr(0, hifen);
    }
    auto ponto1 = texto.find('.');
    if (ponto1 == std::string_view::npos) return std::nullopt;
    auto ponto2 = texto.find('.', ponto1 + 1);
    if (ponto2 == std::string_view::npos) return std::nullopt;
    auto maior = ler_numero(texto.substr(0, ponto1));
    auto menor = ler_numero(texto.substr(ponto1 + 1, ponto2 - ponto1 - 1));
    auto correcao = ler_numero(texto.substr(ponto2 + 1));
    if (!maior || !menor || !correcao) return std::nullopt;
    return VersaoSemantica{*maior, *menor, *correcao, std::move(pre)};
}

std::optional<std::vector<std::uint64_t>> numeros_da_versao(std::string_view texto) {
    std::vector<std::uint64_t> numeros;
    while (true) {
        auto ponto = texto.find('.');
        auto numero = ler_parte(texto.substr(0, ponto));
        if (!numero) return std::nullopt;
        numeros.push_back(*numero);
        if (ponto == std::string_view::npos) return numeros;
        texto.remove_prefix(ponto + 1);
    }
}

bool versao_abaixo_da_minima(std::string_view atual, std::string_view minima) {
    auto a = numeros_da_versao(atual);
    auto m = numeros_da_versao(minima);
    if (!a || !m || a->size() != 3 || m->size() != 3) return false;
    // Vectors compare element by element as numbers, so 1.9.0 is below 1.10.0.
    return *a < *m;
}

}  // namespace quorvel::dominio
