/*
 * Serialises the detail and hands it with the shared state's database and computer name to the
 * append, whose success value is dropped and whose failure goes back.
 */
#include "app/servicos/auditar.hpp"

#include <nlohmann/json.hpp>

#include "dados/auditoria.hpp"
#include "dominio/json.hpp"

namespace quorvel::app {

Resultado<void> auditar(Estado& estado, std::string_view login, std::string_view acao,
                        const nlohmann::json& detalhe) {
    auto registrado = dados::registrar_auditoria(*estado.banco, login, estado.computador, acao,
                                                 dominio::json_compacto(detalhe));
    if (!registrado) return registrado.falha();
    return {};
}

}  // namespace quorvel::app
