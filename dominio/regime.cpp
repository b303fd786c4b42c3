/*
 * Keeps the names in a table indexed by the numeric code; the reverse lookup walks kRegimes
 * through that same table, so one list serves both directions.
 */
#include "dominio/regime.hpp"

#include <string>

namespace quorvel::dominio {

namespace {
// Position is the code: simples_hibrido = 2 is the third entry, so reordering here would rename
// stored values.
constexpr std::array<std::string_view, 7> kNomes = {
    "mei",        "simples_nacional", "simples_hibrido", "lucro_presumido",
    "lucro_real", "imune_isenta",     "pessoa_fisica",
};
}  // namespace

std::string_view nome_do_regime(Regime regime) {
    const auto codigo = static_cast<std::size_t>(regime);
    return codigo < kNomes.size() ? kNomes[codigo] : std::string_view();
}

Resultado<Regime> regime_do_nome(std::string_view nome) {
    for (Regime regime : kRegimes) {
        if (nome_do_regime(regime) == nome) return regime;
    }
    std::string texto = "regime desconhecido \"";
    texto.append(nome);
    texto += "\": use um destes: ";
    for (std::size_t i = 0; i < kNomes.size(); ++i) {
        if (i > 0) texto += ", ";
        texto.append(kNomes[i]);
    }
    texto += '.';
    return falha(std::move(texto));
}

}  // namespace quorvel::dominio
