/*
 * Answers a page's request for a path from a table of brotli-compressed files built into the
 * program. A request goes through responder_da_interface, which finds an entry, decompresses it
 * into a fresh string and, for HTML, builds the policy. The path and type in an answer are views,
 * so it owns only its body and policy.
 */
#include "app/transporte/interface_embutida.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include "app/transporte/tabela_interface.hpp"

namespace quorvel::app {
namespace {

constexpr std::string_view kPagina = "/index.html";
constexpr std::string_view kTextoArquivoDanificado =
    "Um arquivo da interface está danificado. Reinstale o programa.";

// Copies no file bytes: the span points into the one block at dados(), so inicio and
// tamanho_comprimido must stay inside it.
ArquivoDaInterface arquivo_de(const tabela_interface::Entrada& entrada) {
    return {entrada.caminho,
            entrada.tipo,
            {tabela_interface::dados() + entrada.inicio, entrada.tamanho_comprimido},
            entrada.tamanho};
}

bool eh_pagina(std::string_view tipo) {
    return tipo.starts_with("text/html");
}

}  // namespace

std::optional<ArquivoDaInterface> procurar_arquivo_da_interface(std::string_view caminho) {
    auto entradas = tabela_interface::entradas();
    // A binary search, so the table must be sorted by caminho. It gives the first entry not below
    // the path, hence the equality test that follows.
    auto achada =
        std::ranges::lower_bound(entradas, caminho, {}, &tabela_interface::Entrada::caminho);
    if (achada == entradas.end() || achada->caminho != caminho) return std::nullopt;
    return arquivo_de(*achada);
}

Resultado<std::string> conteudo_do_arquivo(const ArquivoDaInterface& arquivo) {
    std::string corpo(arquivo.tamanho, '\0');
    // Goes in as the room in corpo and comes out as the bytes written. A stream that ends short of
    // the recorded size still decodes with success, so the sizes are compared too.
    std::size_t tamanho = corpo.size();
    auto resultado = BrotliDecoderDecompress(arquivo.comprimido.size(), arquivo.comprimido.data(),
                                             &tamanho, reinterpret_cast<uint8_t*>(corpo.data()));
    if (resultado != BROTLI_DECODER_RESULT_SUCCESS || tamanho != arquivo.tamanho) {
        return falha(std::string(kTextoArquivoDanificado));
    }
    return corpo;
}

std::string politica_da_pagina(std::string_view politica) {
    std::string resultado;
    std::size_t inicio = 0;
    while (inicio <= politica.size()) {
        auto fim = politica.find(';', inicio);
        if (fim == std::string_view::npos) fim = politica.size();
        auto diretiva = politica.substr(inicio, fim - inicio);
        resultado += diretiva;
        // A blank directive gives npos, cut here to its size because substr throws when it starts
        // past the end.
        auto espacos = std::min(diretiva.find_first_not_of(' '), diretiva.size());
        auto nome = diretiva.substr(espacos);
        // The name must end there or be followed by a space, so "script-src-elem" gets no hashes.
        // With one hash H, "img-src *; script-src 'self'" becomes "img-src *; script-src 'self'
        // H".
        if (nome == "script-src" || nome.starts_with("script-src ")) {
            for (auto hash : tabela_interface::hashes_de_scripts()) {
                resultado += ' ';
                resultado += hash;
            }
        }
        if (fim == politica.size()) break;
        resultado += ';';
        inicio = fim + 1;
    }
    return resultado;
}

Resultado<RespostaDaInterface> responder_da_interface(std::string_view caminho,
                                                      std::string_view politica) {
    std::optional<ArquivoDaInterface> arquivo;
    if (caminho.empty() || caminho == "/") {
        arquivo = procurar_arquivo_da_interface(kPagina);
    } else {
        std::string pedido(caminho);
        if (!pedido.starts_with('/')) pedido.insert(0, 1, '/');
        arquivo = procurar_arquivo_da_interface(pedido);
        if (!arquivo) arquivo = procurar_arquivo_da_interface(pedido + ".html");
        if (!arquivo) arquivo = procurar_arquivo_da_interface(pedido + "/index.html");
        if (!arquivo) arquivo = procurar_arquivo_da_interface(kPagina);
    }
    if (!arquivo) return falha(std::string(kTextoArquivoDanificado));
    auto corpo = conteudo_do_arquivo(*arquivo);
    if (!corpo) return corpo.falha();
    // caminho comes from the table entry and not from pedido, which is already gone here.
    RespostaDaInterface resposta{arquivo->caminho, arquivo->tipo, std::move(corpo).valor(), {}};
    if (eh_pagina(arquivo->tipo)) resposta.politica = politica_da_pagina(politica);
    return resposta;
}

std::vector<unsigned char> icone_do_programa() {
    auto arquivo = procurar_arquivo_da_interface("/icone.png");
    if (!arquivo) return {};
    auto bytes = conteudo_do_arquivo(*arquivo);
    if (!bytes) return {};
    return {bytes->begin(), bytes->end()};
}

}  // namespace quorvel::app
