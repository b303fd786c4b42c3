/*
 * Starts xdg-open on one address and returns without waiting for it.
 */
#include "so/abridor.hpp"

#include <thread>
#include <utility>

#include "so/processos.hpp"

namespace quorvel::so {

Resultado<void> abrir_no_sistema(const std::string& endereco) {
    if (endereco.empty() || endereco.front() == '-') return falha("Endereço inválido.");
    auto processo = Processo::iniciar("xdg-open", {endereco});
    if (!processo) return falha("Não foi possível iniciar o xdg-open: " + processo.erro());
    // The thread takes ownership of the process; how the opener ends is not reported to the
    // caller.
    std::thread([p = std::move(*processo)]() mutable { p.esperar(); }).detach();
    return {};
}

}  // namespace quorvel::so
