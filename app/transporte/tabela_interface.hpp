// The table of the embedded interface files, generated when the program is built from the built
// interface (ui/scripts/embutir.mjs) and linked in from the library quorvel_ui_embutido. Read it
// through app/transporte/interface_embutida.hpp; this header only describes the generated data.
// Constant data; safe from several threads at once.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace quorvel::app::tabela_interface {

struct Entrada {
    std::string_view caminho;        // from the root of the built interface, starting with "/"
    std::string_view tipo;           // content type, from the file's extension
    std::size_t inicio;              // offset of the compressed bytes in dados()
    std::size_t tamanho_comprimido;  // brotli
    std::size_t tamanho;             // decompressed
};

// Every file, sorted by path in byte order.
std::span<const Entrada> entradas();
// "'sha256-…'" (Base64) of every script file, sorted.
std::span<const std::string_view> hashes_de_scripts();
// The compressed bytes of all files, one after the other.
const unsigned char* dados();

}  // namespace quorvel::app::tabela_interface
