// Saved simulations of the tax-reform simulator (table simulacoes): one row per save, never
// changed or deleted (the table's triggers refuse both). The input and the result are stored as
// the JSON texts the simulator wrote; this module neither reads nor checks them.
// Safe from several threads (each call takes its own pooled connection).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/resultado.hpp"
#include "dados/banco.hpp"
#include "dados/erro.hpp"

namespace quorvel::dados {

inline constexpr std::string_view kTextoClienteNaoEncontradoSimulacao = "cliente não encontrado";

struct NovaSimulacao {
    std::int64_t cliente_id = 0;
    std::string criado_por;
    std::string entrada;
    std::string resultado;
    std::string indicado_2027;
    std::string indicado_2033;
    std::optional<std::string> cclasstrib;
    std::optional<std::string> versao_calculadora;
};

// The header of a saved simulation.
struct SimulacaoSalva {
    std::int64_t id = 0;
    std::int64_t cliente_id = 0;
    std::string criado_por;
    std::string criado_em;
    std::string indicado_2027;
    std::string indicado_2033;
    std::optional<std::string> cclasstrib;
    std::optional<std::string> versao_calculadora;
};

struct SimulacaoCompleta {
    SimulacaoSalva cabecalho;
    std::string entrada;
    std::string resultado;
};

// The new row's id; Invalido("cliente não encontrado") when the client does not exist.
Resultado<std::int64_t, ErroDados> inserir_simulacao(Banco& banco, const NovaSimulacao& nova);

// The client's 50 newest simulations, highest id first.
Resultado<std::vector<SimulacaoSalva>, ErroDados> listar_simulacoes(Banco& banco,
                                                                    std::int64_t cliente_id);

// One simulation with its texts; none when the id does not exist.
Resultado<std::optional<SimulacaoCompleta>, ErroDados> obter_simulacao(Banco& banco,
                                                                       std::int64_t id);

}  // namespace quorvel::dados
