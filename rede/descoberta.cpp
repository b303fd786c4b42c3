/*
 * Turns raw mDNS answers into a list of servers. procurar_servidores runs the browse and passes
 * its answers to reunir_servidores, which groups them by full name, gathers the IPv4 addresses and
 * reads the TXT entries through valor_txt and versao_anunciada. A browse that could not run gives
 * an error, while one that heard nothing gives an empty list.
 */
#include "rede/descoberta.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <set>

#include "dominio/regras_texto.hpp"
#include "dominio/texto.hpp"

namespace quorvel::rede {

namespace {

// The most characters kept of each TXT value.
constexpr std::size_t kLimiteTxt = 60;

// The address as a number whose order is the order of its four octets; none for anything that
// isn't an IPv4 address in dotted decimal.
std::optional<std::uint32_t> ipv4(const std::string& texto) {
    in_addr endereco{};
    if (inet_pton(AF_INET, texto.c_str(), &endereco) != 1) return std::nullopt;
    return ntohl(endereco.s_addr);
}

std::string texto_ipv4(std::uint32_t numero) {
    in_addr endereco{};
    endereco.s_addr = htonl(numero);
    char texto[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &endereco, texto, sizeof texto);
    return texto;
}

// The entry's value cut and cleaned; bytes that aren't UTF-8 read as U+FFFD.
std::string valor_txt(const RespostaMdns& resposta, const std::string& chave) {
    auto achado = resposta.txt.find(chave);
    if (achado == resposta.txt.end()) return {};
    std::string valor = dominio::limitar_texto(achado->second, kLimiteTxt);
    if (!dominio::utf8_valido(valor)) valor = dominio::para_utf8(dominio::caracteres(valor));
    return valor;
}

}  // namespace

std::uint32_t versao_anunciada(std::string_view texto) {
    if (texto.starts_with('+')) texto.remove_prefix(1);
    std::uint32_t numero = 0;
    const auto fim = texto.data() + texto.size();
    // from_chars takes no sign for an unsigned type and reports overflow, and the end must be
    // reached: "+3" gives 3, while "++3", "-1", "3a" and "4294967296" give 0.
    auto [ponteiro, erro] = std::from_chars(texto.data(), fim, numero);
    if (texto.empty() || erro != std::errc{} || ponteiro != fim) return 0;
    return numero;
}

std::vector<ServidorEncontrado> reunir_servidores(const std::vector<RespostaMdns>& respostas) {
    struct Instancia {
        const RespostaMdns* ultima = nullptr;
        std::set<std::uint32_t> enderecos;
    };
    std::map<std::string, Instancia> instancias;  // byte order of the full names
    for (const auto& resposta : respostas) {
        auto& instancia = instancias[resposta.nome_completo];
        // Points into the caller's vector, which outlives this map; a later answer with the same
        // name replaces it, while the addresses accumulate.
        instancia.ultima = &resposta;
        for (const auto& endereco : resposta.enderecos)
            if (auto numero = ipv4(endereco)) instancia.enderecos.insert(*numero);
    }
    std::vector<ServidorEncontrado> servidores;
    for (const auto& [nome, instancia] : instancias) {
        // Happens when every address heard was IPv6 or unreadable; it also guarantees that begin()
        // below has an element.
        if (instancia.enderecos.empty()) continue;
        const auto& ultima = *instancia.ultima;
        servidores.push_back(ServidorEncontrado{
            .loja = valor_txt(ultima, "loja"),
            .computador = valor_txt(ultima, "pc"),
            .endereco =
                texto_ipv4(*instancia.enderecos.begin()) + ":" + std::to_string(ultima.porta),
            .versao = versao_anunciada(valor_txt(ultima, "v")),
        });
    }
    return servidores;
}

Resultado<std::vector<ServidorEncontrado>, FalhaMdns> procurar_servidores(
    NavegadorMdns& navegador) {
    auto respostas = navegador.procurar(kTipoServicoProcurado, kJanelaProcura);
    if (!respostas) return falha_de(respostas.erro());
    return reunir_servidores(*respostas);
}

}  // namespace quorvel::rede
