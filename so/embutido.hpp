// A file carried inside the executable, generated at build time (cmake/embutir.cmake).
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel::so {

struct ArquivoEmbutido {
    const char* nome;
    const unsigned char* dados;
    std::size_t tamanho;

    std::string_view texto() const { return {reinterpret_cast<const char*>(dados), tamanho}; }
};

}  // namespace quorvel::so
