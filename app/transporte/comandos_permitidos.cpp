/*
 * Decides a call by intersecting two bit masks, one found from the window's label and one from the
 * call's key. An unknown label or key yields 0, so the intersection is empty and the call is
 * refused. The key's mask comes from a small table first, then from the command registry.
 */
#include "app/transporte/comandos_permitidos.hpp"

#include <algorithm>
#include <iterator>
#include <vector>

#include "app/comandos/registro.hpp"

namespace quorvel::app {
namespace {

enum Janelas : unsigned { principal = 1u, suporte = 2u };

struct Concessao {
    std::string_view chave;
    unsigned janelas;
};

// The grants beyond "every command to the main window".
constexpr Concessao kExtras[] = {
    {"plugin:event|emit", principal | suporte},   {"plugin:event|emit_to", principal | suporte},
    {"plugin:event|listen", principal | suporte}, {"plugin:event|unlisten", principal | suporte},
    {"plugin:window|set_title", principal},       {"plugin:window|start_dragging", suporte},
    {"suporte_encerrar", principal | suporte},    {"suporte_retirar_controle", principal | suporte},
    {"suporte_situacao", principal | suporte},
};

// The binary search below needs byte order; a misplaced entry stops the build.
static_assert(std::ranges::is_sorted(kExtras, {}, &Concessao::chave));

unsigned janela_de(std::string_view rotulo) {
    if (rotulo == kJanelaPrincipal) return principal;
    if (rotulo == kJanelaSuporte) return suporte;
    return 0;
}

unsigned janelas_da_chave(std::string_view chave) {
    auto extra = std::ranges::lower_bound(kExtras, chave, {}, &Concessao::chave);
    // lower_bound may stop at a greater key, hence the equality test. A table entry wins over the
    // registry: "suporte_situacao" gives 3, and the banner's 2 & 3 is nonzero.
    if (extra != std::end(kExtras) && extra->chave == chave) return extra->janelas;
    if (procurar_comando(chave)) return principal;
    return 0;
}

}  // namespace

bool comando_permitido(std::string_view janela, std::string_view chave) {
    return (janela_de(janela) & janelas_da_chave(chave)) != 0;
}

std::span<const std::string_view> comandos_da_interface() {
    // Built once, on the first call; being static, it keeps the returned span valid afterwards.
    static const std::vector<std::string_view> nomes = [] {
        std::vector<std::string_view> lista;
        for (const EntradaComando& entrada : registro_de_comandos())
            lista.push_back(entrada.nome);
        return lista;
    }();
    return nomes;
}

}  // namespace quorvel::app
