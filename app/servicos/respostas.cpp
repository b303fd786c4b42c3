/*
 * Fills JSON replies: the date goes into an object the caller already holds, while the generation
 * counts come back as a new object.
 */
#include "app/servicos/respostas.hpp"

#include <nlohmann/json.hpp>

namespace quorvel::app {

void serializar_campo_hoje(nlohmann::ordered_json& objeto, const dominio::Data& hoje) {
    objeto["hoje"] = dominio::exibir_data(hoje);
}

nlohmann::ordered_json serializar_geracao(const dados::ResultadoGeracao& resultado) {
    nlohmann::ordered_json objeto;
    objeto["criadas"] = resultado.criadas;
    objeto["ja_existiam"] = resultado.ja_existiam;
    return objeto;
}

}  // namespace quorvel::app
