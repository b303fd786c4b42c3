#include "integracoes/provedores_openssl.hpp"

#include <openssl/err.h>
#include <openssl/provider.h>

namespace quorvel::integracoes {

bool carregar_provedores_openssl() {
    // The providers stay loaded until the process ends.
    static const bool carregados = [] {
        const bool padrao = OSSL_PROVIDER_load(nullptr, "default") != nullptr;
        const bool legado = OSSL_PROVIDER_load(nullptr, "legacy") != nullptr;
        ERR_clear_error();
        return padrao && legado;
    }();
    return carregados;
}

}  // namespace quorvel::integracoes
