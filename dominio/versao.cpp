#include "dominio/versao.hpp"

#include <charconv>

namespace quorvel::dominio {
namespace {

std::optional<int> ler_numero(std::string_view texto) {
    if (texto.empty() || (texto.size() > 1 && texto.front() == '0')) return std::nullopt;
    for (char c : texto) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    int valor = 0;
    auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    if (erro != std::errc{} || fim != texto.data() + texto.size()) return std::nullopt;
    return valor;
}

std::optional<std::uint64_t> ler_parte(std::string_view parte) {
    if (parte.starts_with('+')) parte.remove_prefix(1);
    if (parte.empty()) return std::nullopt;
    for (char c : parte) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t valor = 0;
    auto [fim, erro] = std::from_chars(parte.data(), parte.data() + parte.size(), valor);
    if (erro != std::errc{} || fim != parte.data() + parte.size()) return std::nullopt;
    return valor;
}

}  // namespace

std::optional<VersaoSemantica> ler_versao(std::string_view texto) {
    auto ponto1 = texto.find('.');
    if (ponto1 == std::string_view::npos) return std::nullopt;
    auto ponto2 = texto.find('.', ponto1 + 1);
    if (ponto2 == std::string_view::npos) return std::nullopt;
    auto maior = ler_numero(texto.substr(0, ponto1));
    auto menor = ler_numero(texto.substr(ponto1 + 1, ponto2 - ponto1 - 1));
    auto correcao = ler_numero(texto.substr(ponto2 + 1));
    if (!maior || !menor || !correcao) return std::nullopt;
    return VersaoSemantica{*maior, *menor, *correcao};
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
    return *a < *m;
}

}  // namespace quorvel::dominio
