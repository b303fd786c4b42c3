#include "testes/apoio/honorarios_teste.hpp"

#include <stdexcept>
#include <utility>

#include "dados/sqlite.hpp"

namespace quorvel::testes {

namespace {

constexpr std::string_view kInserirContrato = R"(
INSERT INTO honorarios_contratos (cliente_id, valor_mensal, dia_vencimento, vence_mes_seguinte,
    inicio, multa_ppm, juros_mes_ppm, ativo, criado_por)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'teste'))";

constexpr std::string_view kInserirCobranca = R"(
INSERT INTO honorarios_cobrancas (contrato_id, cliente_id, competencia, valor, vencimento,
    multa_ppm, juros_mes_ppm, situacao, pago_em, valor_pago, forma, observacao)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12))";

template <class F>
auto executar(F&& corpo) {
    auto feito = dados::consultar(std::forward<F>(corpo));
    if (!feito) throw std::runtime_error(feito.erro().depuracao());
    return std::move(feito).valor();
}

std::int64_t gravar_contrato(dados::Comando& comando, dados::Conexao& con, const ContratoTeste& c) {
    comando.reiniciar();
    comando
        .com(c.cliente_id, c.valor_mensal, c.dia_vencimento, c.vence_mes_seguinte, c.inicio,
             c.multa_ppm, c.juros_mes_ppm, c.ativo)
        .executar();
    return con.ultimo_id();
}

std::int64_t gravar_cobranca(dados::Comando& comando, dados::Conexao& con, const CobrancaTeste& c) {
    comando.reiniciar();
    comando
        .com(c.contrato_id, c.cliente_id, c.competencia, c.valor, c.vencimento, c.multa_ppm,
             c.juros_mes_ppm, c.situacao, c.pago_em, c.valor_pago, c.forma, c.observacao)
        .executar();
    return con.ultimo_id();
}

}  // namespace

std::int64_t inserir_contrato(dados::Banco& banco, const ContratoTeste& contrato) {
    return executar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(kInserirContrato);
        return gravar_contrato(comando, con, contrato);
    });
}

std::vector<std::int64_t> inserir_contratos(dados::Banco& banco,
                                            std::span<const ContratoTeste> contratos) {
    return executar([&] {
        auto con = banco.conexao();
        dados::Transacao transacao(con);
        std::vector<std::int64_t> ids;
        {
            auto comando = con.preparar(kInserirContrato);
            for (const ContratoTeste& c : contratos)
                ids.push_back(gravar_contrato(comando, con, c));
        }
        transacao.confirmar();
        return ids;
    });
}

std::int64_t inserir_cobranca(dados::Banco& banco, const CobrancaTeste& cobranca) {
    return executar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(kInserirCobranca);
        return gravar_cobranca(comando, con, cobranca);
    });
}

void inserir_cobrancas(dados::Banco& banco, std::span<const CobrancaTeste> cobrancas) {
    executar([&] {
        auto con = banco.conexao();
        dados::Transacao transacao(con);
        {
            auto comando = con.preparar(kInserirCobranca);
            for (const CobrancaTeste& c : cobrancas)
                gravar_cobranca(comando, con, c);
        }
        transacao.confirmar();
    });
}

}  // namespace quorvel::testes
