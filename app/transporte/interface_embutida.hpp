// The web interface carried inside the program: its files, looked up by path, and the answer the
// window shell gives to a page's request for a path. Nothing is ever read from the disk.
//
// Every file is stored compressed (brotli) and is decompressed here, per request. A path outside
// the table answers the page itself ("/index.html"): the interface has no router and decides by
// itself what to show. An HTML page is answered with its content security policy: the configured
// policy (app/estado/contexto.hpp) with the hashes of the interface's script files added to
// script-src.
//
// Constant tables and pure functions; safe from several threads at once.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"

namespace quorvel::app {

struct ArquivoDaInterface {
    std::string_view caminho;  // "/index.html", "/assets/…"
    std::string_view tipo;     // content type
    std::span<const unsigned char> comprimido;
    std::size_t tamanho;  // decompressed
};

struct RespostaDaInterface {
    std::string_view caminho;  // the file answered, after the fall-backs
    std::string_view tipo;
    std::string corpo;
    std::string politica;  // the Content-Security-Policy header; empty except for HTML pages
};

// The file stored under exactly `caminho`, if any.
std::optional<ArquivoDaInterface> procurar_arquivo_da_interface(std::string_view caminho);

// The file's bytes, decompressed; fails only if the stored bytes are damaged.
Resultado<std::string> conteudo_do_arquivo(const ArquivoDaInterface& arquivo);

// The program's icon (the interface's /icone.png) for the window and the tray; empty when the
// interface carries none.
std::vector<unsigned char> icone_do_programa();

// The answer to a request for `caminho` (the path of the address, without query): "" and "/"
// mean the page; a miss tries `caminho` + ".html", then `caminho` + "/index.html", then the
// page. `politica` is the configured policy of the context.
Resultado<RespostaDaInterface> responder_da_interface(std::string_view caminho,
                                                      std::string_view politica);

// The policy of an HTML page: `politica` with the script files' hashes added to script-src.
std::string politica_da_pagina(std::string_view politica);

}  // namespace quorvel::app
