/*
 * Inserts simulations and reads them back, either as a client's list of headers or as one complete
 * record. Each function takes a connection inside consultar, binds its values and copies the
 * columns into plain structs before the connection goes back. Both header queries share
 * ler_cabecalho, so they must select the same columns in the same order.
 */
#include "dados/simulacoes.hpp"

#include <string_view>

#include "dados/sqlite.hpp"

namespace quorvel::dados {

namespace {

constexpr std::string_view kInserirSimulacao = R"(
INSERT INTO simulacoes (cliente_id, criado_por, entrada, resultado, indicado_2027, indicado_2033,
    cclasstrib, versao_calculadora)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) RETURNING id)";

// Leaves out the input and result texts, which only obter_simulacao reads, so a list stays light.
constexpr std::string_view kListarSimulacoes = R"(
SELECT id, cliente_id, criado_por, criado_em, indicado_2027, indicado_2033, cclasstrib, versao_calculadora
FROM simulacoes WHERE cliente_id = ?1 ORDER BY id DESC LIMIT 50)";

constexpr std::string_view kObterSimulacao = R"(
SELECT id, cliente_id, criado_por, criado_em, indicado_2027, indicado_2033, cclasstrib, versao_calculadora
FROM simulacoes WHERE id = ?1)";

constexpr std::string_view kObterTextosSimulacao =
    "SELECT entrada, resultado FROM simulacoes WHERE id = ?1";

// The two empty lists mean no uniqueness or trigger sentence is recognised: a trigger's refusal
// comes back as Consulta, and only a broken foreign key becomes Invalido.
const MapaErros kErrosSimulacoes{{}, {}, kTextoClienteNaoEncontradoSimulacao};

// Fills the struct by position. Several neighbouring fields are strings, so a swapped column would
// still compile and put its text in the wrong field.
SimulacaoSalva ler_cabecalho(const Comando& c) {
    return {c.inteiro(0), c.inteiro(1), c.texto(2),          c.texto(3),
            c.texto(4),   c.texto(5),   c.texto_opcional(6), c.texto_opcional(7)};
}

}  // namespace

Resultado<std::int64_t, ErroDados> inserir_simulacao(Banco& banco, const NovaSimulacao& n) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            auto comando = con.preparar(kInserirSimulacao);
            comando.com(n.cliente_id, n.criado_por, n.entrada, n.resultado, n.indicado_2027,
                        n.indicado_2033, n.cclasstrib, n.versao_calculadora);
            // The insert happens on this step, which also delivers the RETURNING row. An unknown
            // client makes it throw ErroSql.
            comando.passo();
            return comando.inteiro(0);
        },
        kErrosSimulacoes);
}

Resultado<std::vector<SimulacaoSalva>, ErroDados> listar_simulacoes(Banco& banco,
                                                                    std::int64_t cliente_id) {
    return consultar([&] {
        std::vector<SimulacaoSalva> linhas;
        auto con = banco.conexao();
        auto comando = con.preparar(kListarSimulacoes);
        comando.com(cliente_id);
        // A client without simulations, or an unknown one, gives an empty list and not a failure.
        while (comando.passo())
            linhas.push_back(ler_cabecalho(comando));
        return linhas;
    });
}

Resultado<std::optional<SimulacaoCompleta>, ErroDados> obter_simulacao(Banco& banco,
                                                                       std::int64_t id) {
    return consultar([&]() -> std::optional<SimulacaoCompleta> {
        auto con = banco.conexao();
        SimulacaoCompleta s;
        {
            // The inner block finalizes the first statement before the second is prepared.
            auto comando = con.preparar(kObterSimulacao);
            comando.com(id);
            if (!comando.passo()) return std::nullopt;
            s.cabecalho = ler_cabecalho(comando);
        }
        auto comando = con.preparar(kObterTextosSimulacao);
        comando.com(id);
        // This is a second, separate query; saved rows never change, so its texts belong to the
        // header read above.
        if (!comando.passo()) return std::nullopt;
        s.entrada = comando.texto(0);
        s.resultado = comando.texto(1);
        return s;
    });
}

}  // namespace quorvel::dados
