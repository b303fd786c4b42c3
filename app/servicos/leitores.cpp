/*
 * Collects the name of each entry in kRegimes, in that order, for the generic enumeration reader.
 */
#include "app/servicos/leitores.hpp"

#include <string>
#include <vector>

namespace quorvel::app {

Leitor<dominio::Regime> ler_regime() {
    std::vector<std::string> nomes;
    for (dominio::Regime regime : dominio::kRegimes)
        nomes.emplace_back(dominio::nome_do_regime(regime));
    return ler_enumeracao<dominio::Regime>(std::move(nomes));
}

}  // namespace quorvel::app
