// The commands of the tax-reform simulator: compute the scenarios for what is on the screen
// (simulador_calcular), compute again and keep them for a client (simulacao_salvar), list a
// client's saved simulations and open one. Also the JSON form of the simulator's input (read
// from arguments and from stored text, written back in full) and of its result.
//
// The input's reductions may come from a tax classification: then the classification list is
// asked first (the calculator's, or the built-in one in demonstration mode). Commands run as
// tasks; they keep nothing between calls. Safe from several threads.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "app/comandos/manipulador.hpp"
#include "app/servicos/argumentos.hpp"
#include "base/resultado.hpp"
#include "dominio/simulador.hpp"

namespace quorvel::app {

inline constexpr std::string_view kTextoSimulacaoEstacao =
    "Nesta estação a simulação é só para consulta. Salve no servidor do escritório.";
inline constexpr std::string_view kTextoSimulacaoNaoEncontrada = "Simulação não encontrada.";

// The simulator's input: an object of its nine keys (parametros may be left out and then takes
// the defaults; when given, all six of its keys), unknown keys refused, integers only.
Leitor<dominio::Entrada> ler_entrada();

nlohmann::ordered_json serializar_entrada(const dominio::Entrada& entrada);
nlohmann::ordered_json serializar_resultado(const dominio::ResultadoCenarios& resultado);

// The checks of the input, in order: the classification code (its form, then the list), then
// the values. The validated input with its reductions as applied, or the first sentence.
Resultado<dominio::EntradaValidada> validar_entrada(Estado& estado, dominio::Entrada entrada,
                                                    const std::optional<std::string>& cclasstrib);

RespostaComando simulador_calcular(Aplicacao& app, Estado& estado, const Argumentos& argumentos);
RespostaComando simulacao_salvar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);
RespostaComando simulacoes_listar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);
RespostaComando simulacao_abrir(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
