/*
 * Stores the obligation models and reads them back, turning rows of obrigacoes_modelos into
 * ModeloObrigacao and the edited fields into column values. Both the seeding of the standard
 * catalogue and gravar_modelo bind ?2 to ?11 through vincular_campos, so those numbers must mean
 * the same in the three statements that use them; ?12 differs. ler_modelo reads by column
 * position, so the select list and its indexes have to change together. The public functions take
 * a connection from Banco and run inside consultar.
 */
#include "dados/obrigacoes.hpp"

#include <limits>
#include <utility>

#include "dados/sqlite.hpp"

namespace quorvel::dados {

namespace {

using dominio::ModeloEntrada;
using dominio::ModeloObrigacao;
using dominio::Regra;
using dominio::TipoRegra;

// `ativo = 1` and `padrao = 1` are comparisons, so a stored number other than 1 reads as false.
// Active models come first, then the spheres in the CASE order.
constexpr std::string_view kListarModelos = R"(
SELECT id, ativo = 1, padrao = 1, codigo, nome, esfera, periodicidade, mes_referencia,
       regra_tipo, regra_valor, meses_depois, ajuste, regimes, dias_alerta, ufs
FROM obrigacoes_modelos
ORDER BY ativo DESC,
         CASE esfera WHEN 'federal' THEN 1 WHEN 'trabalhista' THEN 2 WHEN 'estadual' THEN 3
                     ELSE 4 END,
         nome COLLATE NOCASE)";

// A code already in the table is left as it stands, so edits made to a standard model survive
// later runs. Here ?12 is the active flag, and ufs is left to the column's default.
constexpr std::string_view kInserirModeloPadrao = R"(
INSERT INTO obrigacoes_modelos (codigo, nome, esfera, periodicidade, mes_referencia, regra_tipo,
                                regra_valor, meses_depois, ajuste, regimes, dias_alerta, ativo,
                                padrao)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 1)
ON CONFLICT (codigo) DO NOTHING)";

// Has no ON CONFLICT clause, so a repeated code fails on the unique constraint that the seeding
// statement relies on.
constexpr std::string_view kInserirModelo = R"(
INSERT INTO obrigacoes_modelos (codigo, nome, esfera, periodicidade, mes_referencia,
    regra_tipo, regra_valor, meses_depois, ajuste, regimes, dias_alerta, ufs)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) RETURNING id)";

// ?1 appears nowhere in this statement, so the code of a stored model can't change here. Numbering
// up to ?13 still gives ?1 a slot, which is why gravar_modelo can bind it in both cases.
constexpr std::string_view kAlterarModelo = R"(
UPDATE obrigacoes_modelos SET nome = ?2, esfera = ?3, periodicidade = ?4,
    mes_referencia = ?5, regra_tipo = ?6, regra_valor = ?7, meses_depois = ?8,
    ajuste = ?9, regimes = ?10, dias_alerta = ?11, ufs = ?12
    WHERE id = ?13 RETURNING id)";

constexpr std::string_view kDefinirModeloAtivo =
    "UPDATE obrigacoes_modelos SET ativo = ?2 WHERE id = ?1";

// A stored integer as an unsigned 32-bit value; `padrao` when out of that range.
std::uint32_t sem_sinal(std::int64_t valor, std::uint32_t padrao) {
    // Both ends are checked before the cast, which would otherwise wrap: 4294967295 is kept, while
    // -1 and 4294967296 give `padrao`.
    if (valor < 0 || valor > std::numeric_limits<std::uint32_t>::max()) return padrao;
    return static_cast<std::uint32_t>(valor);
}

// A text column that doesn't parse fails the whole model, while a number out of range falls back
// to a default.
Resultado<ModeloObrigacao, ErroDados> ler_modelo(const Comando& linha) {
    ModeloObrigacao modelo;
    modelo.id = linha.inteiro(0);
    modelo.ativo = linha.inteiro(1) != 0;
    modelo.padrao = linha.inteiro(2) != 0;
    modelo.codigo = linha.texto(3);
    ModeloEntrada& campos = modelo.campos;
    campos.nome = linha.texto(4);

    auto esfera = dominio::esfera_de_texto(linha.texto(5));
    if (!esfera) return falha_de(ErroDados::invalido(esfera.erro()));
    campos.esfera = *esfera;
    auto periodicidade = dominio::periodicidade_de_texto(linha.texto(6));
    if (!periodicidade) return falha_de(ErroDados::invalido(periodicidade.erro()));
    campos.periodicidade = *periodicidade;

    // A null or out-of-range value leaves the month unset. Whether it is a real month isn't
    // checked here.
    if (auto mes = linha.inteiro_opcional(7);
        mes && *mes >= 0 && *mes <= std::numeric_limits<std::uint32_t>::max())
        campos.mes_referencia = static_cast<std::uint32_t>(*mes);

    auto tipo = dominio::tipo_regra_de_texto(linha.texto(8));
    if (!tipo) return falha_de(ErroDados::invalido(tipo.erro()));
    campos.regra = Regra{*tipo, sem_sinal(linha.inteiro(9), 0)};
    campos.meses_depois = sem_sinal(linha.inteiro(10), 1);

    auto ajuste = dominio::ajuste_de_texto(linha.texto(11));
    if (!ajuste) return falha_de(ErroDados::invalido(ajuste.erro()));
    campos.ajuste = *ajuste;

    auto regimes = dominio::ler_regimes(linha.texto(12));
    if (!regimes) return falha_de(ErroDados::invalido(regimes.erro()));
    campos.regimes = std::move(*regimes);
    campos.dias_alerta = sem_sinal(linha.inteiro(13), 5);
    campos.ufs = dominio::ler_ufs(linha.texto(14));

    // The description is derived on each read and not stored, so it must come after the rule, the
    // months and the adjustment are filled in.
    modelo.descricao_regra =
        dominio::descricao_regra(campos.regra, campos.meses_depois, campos.ajuste);
    modelo.base_legal = dominio::base_legal(modelo.padrao, modelo.codigo);
    return modelo;
}

// Binds ?2 to ?12 of the model statements (the fields after the code).
void vincular_campos(Comando& comando, const ModeloEntrada& modelo) {
    // Stops at ?11, leaving ?12 to the caller. For ultimo_dia_util the rule value is written as 0,
    // so a number left in `valor` doesn't reach the table.
    comando.vincular(2, modelo.nome)
        .vincular(3, dominio::texto_de_esfera(modelo.esfera))
        .vincular(4, dominio::texto_de_periodicidade(modelo.periodicidade))
        .vincular(5, modelo.mes_referencia ? std::optional<std::int64_t>(*modelo.mes_referencia)
                                           : std::nullopt)
        .vincular(6, dominio::texto_de_tipo_regra(modelo.regra.tipo))
        .vincular(
            7,
            std::int64_t{modelo.regra.tipo == TipoRegra::ultimo_dia_util ? 0 : modelo.regra.valor})
        .vincular(8, std::int64_t{modelo.meses_depois})
        .vincular(9, dominio::texto_de_ajuste(modelo.ajuste))
        .vincular(10, dominio::escrever_regimes(modelo.regimes))
        .vincular(11, std::int64_t{modelo.dias_alerta});
}

}  // namespace

// One unreadable row fails the whole list, and with it the generation runs that start from it.
Resultado<std::vector<ModeloObrigacao>, ErroDados> listar_modelos(Banco& banco) {
    return consultar([&]() -> Resultado<std::vector<ModeloObrigacao>, ErroDados> {
        auto con = banco.conexao();
        auto comando = con.preparar(kListarModelos);
        std::vector<ModeloObrigacao> modelos;
        while (comando.passo()) {
            auto modelo = ler_modelo(comando);
            if (!modelo) return modelo.falha();
            modelos.push_back(std::move(*modelo));
        }
        return modelos;
    });
}

// Opens no transaction, so a failure midway keeps the models already inserted; the next run skips
// those by code and adds the rest.
Resultado<std::int64_t, ErroDados> garantir_modelos_padrao(Banco& banco) {
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(kInserirModeloPadrao);
        std::int64_t inseridos = 0;
        for (const dominio::ModeloPadrao& padrao : dominio::catalogo_padrao()) {
            // The one prepared statement serves the whole catalogue, and SQLite refuses new
            // bindings on a statement that has run until it is reset.
            comando.reiniciar();
            comando.vincular(1, padrao.codigo);
            vincular_campos(comando, padrao.campos);
            comando.vincular(12, padrao.ativo);
            comando.executar();
            // Adds 1 for a new model and 0 for a code that was already there, so a repeated run
            // returns 0.
            inseridos += con.mudancas();
        }
        return inseridos;
    });
}

Resultado<std::int64_t, ErroDados> gravar_modelo(Banco& banco, std::optional<std::int64_t> id,
                                                 std::string_view codigo,
                                                 const ModeloEntrada& modelo) {
    return consultar([&]() -> Resultado<std::int64_t, ErroDados> {
        auto con = banco.conexao();
        auto comando = con.preparar(id ? kAlterarModelo : kInserirModelo);
        comando.vincular(1, codigo);
        vincular_campos(comando, modelo);
        comando.vincular(12, dominio::escrever_ufs(modelo.ufs));
        if (id) comando.vincular(13, *id);
        // With an id, no row back means that the UPDATE matched nothing.
        if (!comando.passo()) return falha_de(ErroDados::invalido("modelo não encontrado"));
        // The id is copied out before executar moves the statement past its RETURNING row and lets
        // it finish.
        const std::int64_t gravado = comando.inteiro(0);
        comando.executar();
        return gravado;
    });
}

// SQLite counts matched rows even when the value stays the same, so setting the current state
// again returns true and an unknown id returns false. Obligations already generated aren't
// touched.
Resultado<bool, ErroDados> definir_modelo_ativo(Banco& banco, std::int64_t id, bool ativo) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kDefinirModeloAtivo).com(id, ativo).executar();
        return con.mudancas() == 1;
    });
}

}  // namespace quorvel::dados
