#include "dados/honorarios.hpp"

#include <unordered_set>

#include "dados/lotes.hpp"
#include "dados/sqlite.hpp"
#include "dominio/busca.hpp"

namespace quorvel::dados {

namespace {

using dominio::Cobranca;
using dominio::Competencia;
using dominio::ContratoValidado;
using dominio::Data;

constexpr std::string_view kLerConfigPix =
    "SELECT chave_pix, recebedor, cidade FROM honorarios_config WHERE id = 1";

constexpr std::string_view kGravarConfigPix = R"(
INSERT INTO honorarios_config (id, chave_pix, recebedor, cidade, alterado_por)
VALUES (1, ?1, ?2, ?3, ?4)
ON CONFLICT (id) DO UPDATE SET chave_pix = excluded.chave_pix, recebedor = excluded.recebedor,
    cidade = excluded.cidade, alterado_por = excluded.alterado_por,
    alterado_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))";

constexpr std::string_view kRegistrarPagamento = R"(
UPDATE honorarios_cobrancas SET situacao = 'paga', pago_em = ?2, valor_pago = ?3, forma = ?4,
    observacao = ?5, baixado_por = ?6
WHERE id = ?1 AND situacao = 'aberta')";

constexpr std::string_view kCancelarCobranca = R"(
UPDATE honorarios_cobrancas SET situacao = 'cancelada', observacao = ?2
WHERE id = ?1 AND situacao = 'aberta')";

constexpr std::string_view kReabrirCobranca = R"(
UPDATE honorarios_cobrancas SET situacao = 'aberta', pago_em = NULL, valor_pago = NULL,
    forma = NULL, baixado_por = NULL, observacao = NULL
WHERE id = ?1 AND situacao = 'paga')";

constexpr std::string_view kContarContato = R"(
UPDATE honorarios_cobrancas SET contatos = contatos + 1, ultimo_contato_em = ?2
WHERE id = ?1 AND situacao = 'aberta')";

constexpr std::string_view kAplicarReajuste = R"(
UPDATE honorarios_contratos SET valor_mensal = ?3,
    atualizado_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
WHERE id = ?1 AND valor_mensal = ?2 AND ativo = 1)";

constexpr std::string_view kInserirReajuste = R"(
INSERT INTO honorarios_reajustes (contrato_id, valor_antes, valor_depois, percentual_ppm, motivo,
    feito_por)
VALUES (?1, ?2, ?3, ?4, ?5, ?6))";

constexpr std::string_view kListarReajustes = R"(
SELECT valor_antes, valor_depois, percentual_ppm, motivo, feito_por, feito_em
FROM honorarios_reajustes WHERE contrato_id = ?1 ORDER BY id DESC)";

// ---- Contracts ----

constexpr std::string_view kContratoColunas = R"(
SELECT k.id, k.cliente_id, c.razao_social AS cliente, k.valor_mensal, k.dia_vencimento,
       k.vence_mes_seguinte, k.inicio, k.multa_ppm, k.juros_mes_ppm, k.observacao, k.ativo,
       (SELECT MAX(r.feito_em) FROM honorarios_reajustes r WHERE r.contrato_id = k.id)
           AS ultimo_reajuste_em
FROM honorarios_contratos k JOIN clientes c ON c.id = k.cliente_id)";

constexpr std::string_view kLerContrato = " WHERE k.id = ?1";

constexpr std::string_view kListarContratos = R"(
WHERE ?1 = 0 OR c.razao_social LIKE ?2 ESCAPE '\' OR c.nome_fantasia LIKE ?2 ESCAPE '\'
ORDER BY k.ativo DESC, c.razao_social COLLATE NOCASE LIMIT ?3)";

constexpr std::string_view kInserirContrato = R"(
INSERT INTO honorarios_contratos (cliente_id, valor_mensal, dia_vencimento, vence_mes_seguinte,
    inicio, multa_ppm, juros_mes_ppm, observacao, criado_por)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9))";

constexpr std::string_view kAlterarContrato = R"(
UPDATE honorarios_contratos SET dia_vencimento = ?3, vence_mes_seguinte = ?4, inicio = ?5,
    multa_ppm = ?6, juros_mes_ppm = ?7, observacao = ?8,
    atualizado_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
WHERE id = ?1 AND cliente_id = ?2)";

constexpr std::string_view kDefinirContratoAtivo = R"(
UPDATE honorarios_contratos SET ativo = ?2, atualizado_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
WHERE id = ?1)";

constexpr std::string_view kClientesSemContrato = R"(
SELECT id, razao_social FROM clientes c
WHERE c.ativo = 1 AND NOT EXISTS (SELECT 1 FROM honorarios_contratos k WHERE k.cliente_id = c.id)
ORDER BY razao_social COLLATE NOCASE LIMIT ?1)";

constexpr std::string_view kContarClientesSemContrato = R"(
SELECT COUNT(*) FROM clientes c
WHERE c.ativo = 1 AND NOT EXISTS (SELECT 1 FROM honorarios_contratos k WHERE k.cliente_id = c.id))";

constexpr RegraUnica kUnicasContrato[] = {
    {"honorarios_contratos.cliente_id", kTextoClienteJaTemContrato}};

const MapaErros kErrosHonorarios{kUnicasContrato, {}};

// ---- Charges ----

constexpr std::string_view kCobrancaColunas = R"(
SELECT b.id, b.contrato_id, b.cliente_id, c.razao_social AS cliente, b.competencia, b.valor,
       b.vencimento, b.multa_ppm, b.juros_mes_ppm, b.situacao, b.pago_em, b.valor_pago, b.forma,
       b.observacao, b.contatos, b.ultimo_contato_em
FROM honorarios_cobrancas b JOIN clientes c ON c.id = b.cliente_id)";

constexpr std::string_view kBuscarCobranca = " WHERE b.id = ?1 LIMIT 1";

// The list's conditions, appended in this order to "WHERE 1 = 1".
constexpr std::string_view kFiltroTodas = " WHERE 1 = 1";
constexpr std::string_view kFiltroCompetencia = " AND b.competencia = ?";
constexpr std::string_view kFiltroCliente = " AND b.cliente_id = ?";
constexpr std::string_view kFiltroAberta = " AND b.situacao = 'aberta'";
constexpr std::string_view kFiltroVencida = " AND b.situacao = 'aberta' AND b.vencimento < ?";
constexpr std::string_view kFiltroPaga = " AND b.situacao = 'paga'";
constexpr std::string_view kFiltroCancelada = " AND b.situacao = ?";
constexpr std::string_view kOrdemCobrancas =
    " ORDER BY (b.situacao <> 'aberta'), b.vencimento, c.razao_social LIMIT ?";

constexpr std::string_view kContratosCandidatos = R"(
SELECT k.id, k.cliente_id, k.valor_mensal, k.dia_vencimento, k.vence_mes_seguinte, k.multa_ppm,
       k.juros_mes_ppm
FROM honorarios_contratos k JOIN clientes c ON c.id = k.cliente_id
WHERE k.ativo = 1 AND c.ativo = 1 AND k.inicio <= ?1)";

constexpr std::string_view kContratosComCobranca =
    "SELECT contrato_id FROM honorarios_cobrancas WHERE competencia = ?1";

constexpr FormaLote kInserirCobrancas{
    "INSERT INTO honorarios_cobrancas (contrato_id, cliente_id, competencia, valor, vencimento, "
    "multa_ppm, juros_mes_ppm) VALUES ",
    "(?, ?, ?, ?, ?, ?, ?)", " ON CONFLICT (contrato_id, competencia) DO NOTHING"};

Contrato ler_linha_contrato(const Comando& linha) {
    Contrato contrato;
    contrato.id = linha.inteiro(0);
    contrato.cliente_id = linha.inteiro(1);
    contrato.cliente = linha.texto(2);
    contrato.valor_mensal = linha.inteiro(3);
    contrato.dia_vencimento = linha.inteiro(4);
    contrato.vence_mes_seguinte = linha.inteiro(5) != 0;
    contrato.inicio = linha.texto(6);
    contrato.multa_ppm = linha.inteiro(7);
    contrato.juros_mes_ppm = linha.inteiro(8);
    contrato.observacao = linha.texto_opcional(9);
    contrato.ativo = linha.inteiro(10) != 0;
    contrato.ultimo_reajuste_em = linha.texto_opcional(11);
    return contrato;
}

Cobranca ler_linha_cobranca(const Comando& linha) {
    Cobranca cobranca;
    cobranca.id = linha.inteiro(0);
    cobranca.contrato_id = linha.inteiro(1);
    cobranca.cliente_id = linha.inteiro(2);
    cobranca.cliente = linha.texto(3);
    cobranca.competencia = linha.texto(4);
    cobranca.valor = linha.inteiro(5);
    cobranca.vencimento = linha.texto(6);
    cobranca.multa_ppm = linha.inteiro(7);
    cobranca.juros_mes_ppm = linha.inteiro(8);
    cobranca.situacao = linha.texto(9);
    cobranca.pago_em = linha.texto_opcional(10);
    cobranca.valor_pago = linha.inteiro_opcional(11);
    cobranca.forma = linha.texto_opcional(12);
    cobranca.observacao = linha.texto_opcional(13);
    cobranca.contatos = linha.inteiro(14);
    cobranca.ultimo_contato_em = linha.texto_opcional(15);
    return cobranca;
}

// Binds ?3 to ?8 of the contract statements (the terms an edit rewrites).
void vincular_termos(Comando& comando, const ContratoValidado& contrato) {
    comando.vincular(3, std::int64_t{contrato.dia_vencimento})
        .vincular(4, contrato.vence_mes_seguinte)
        .vincular(5, dominio::exibir_competencia(contrato.inicio))
        .vincular(6, contrato.multa_ppm)
        .vincular(7, contrato.juros_mes_ppm)
        .vincular(8, contrato.observacao);
}

struct NovaCobranca {
    std::int64_t contrato_id;
    std::int64_t cliente_id;
    std::int64_t valor;
    std::string vencimento;
    std::int64_t multa_ppm;
    std::int64_t juros_mes_ppm;
};

}  // namespace

const std::string_view sql_resumo_honorarios = R"(SELECT
(SELECT COUNT(*) FROM honorarios_contratos WHERE ativo = 1) AS contratos_ativos,
(SELECT COALESCE(SUM(valor_mensal), 0) FROM honorarios_contratos WHERE ativo = 1)
    AS mensalidade_total,
(SELECT COALESCE(SUM(valor), 0) FROM honorarios_cobrancas WHERE situacao = 'aberta') AS a_receber,
(SELECT COALESCE(SUM(valor), 0) FROM honorarios_cobrancas
 WHERE situacao = 'aberta' AND vencimento < ?1) AS vencido,
(SELECT COUNT(*) FROM honorarios_cobrancas
 WHERE situacao = 'aberta' AND vencimento < ?1) AS cobrancas_vencidas,
(SELECT COALESCE(SUM(valor_pago), 0) FROM honorarios_cobrancas
 WHERE situacao = 'paga' AND pago_em BETWEEN ?2 || '-01' AND ?2 || '-31') AS recebido_no_mes,
(SELECT COUNT(DISTINCT cliente_id) FROM honorarios_cobrancas
 WHERE situacao = 'aberta' AND vencimento < ?3) AS inadimplentes)";

Resultado<std::optional<ConfigPix>, ErroDados> ler_config_pix(Banco& banco) {
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(kLerConfigPix);
        std::optional<ConfigPix> config;
        if (comando.passo())
            config = ConfigPix{comando.texto(0), comando.texto(1), comando.texto(2)};
        return config;
    });
}

Resultado<std::optional<Contrato>, ErroDados> ler_contrato(Banco& banco, std::int64_t id) {
    static const std::string sql = std::string(kContratoColunas) + std::string(kLerContrato);
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(sql);
        comando.com(id);
        std::optional<Contrato> contrato;
        if (comando.passo()) contrato = ler_linha_contrato(comando);
        return contrato;
    });
}

Resultado<std::int64_t, ErroDados> inserir_contrato(Banco& banco, const ContratoValidado& contrato,
                                                    std::string_view login) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            auto comando = con.preparar(kInserirContrato);
            comando.vincular(1, contrato.cliente_id).vincular(2, contrato.valor_mensal);
            vincular_termos(comando, contrato);
            comando.vincular(9, login);
            comando.executar();
            return con.ultimo_id();
        },
        kErrosHonorarios);
}

Resultado<std::int64_t, ErroDados> alterar_contrato(Banco& banco, std::int64_t id,
                                                    const ContratoValidado& contrato) {
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(kAlterarContrato);
        comando.vincular(1, id).vincular(2, contrato.cliente_id);
        vincular_termos(comando, contrato);
        comando.executar();
        return con.mudancas();
    });
}

Resultado<std::int64_t, ErroDados> definir_contrato_ativo(Banco& banco, std::int64_t id,
                                                          bool ativo) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kDefinirContratoAtivo).com(id, ativo).executar();
        return con.mudancas();
    });
}

Resultado<std::vector<Contrato>, ErroDados> listar_contratos(Banco& banco, std::string_view busca) {
    static const std::string sql = std::string(kContratoColunas) + std::string(kListarContratos);
    // A search holding a NUL has no pattern: bound as NULL, it matches no row.
    const std::optional<std::string> padrao = dominio::padrao_contem(busca);
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(sql);
        comando.com(!busca.empty(), padrao, kLimiteContratos);
        std::vector<Contrato> contratos;
        while (comando.passo())
            contratos.push_back(ler_linha_contrato(comando));
        return contratos;
    });
}

Resultado<ClientesSemContrato, ErroDados> listar_clientes_sem_contrato(Banco& banco) {
    return consultar([&]() -> Resultado<ClientesSemContrato, ErroDados> {
        auto con = banco.conexao();
        ClientesSemContrato resultado;
        {
            auto comando = con.preparar(kClientesSemContrato);
            comando.com(kLimiteContratos);
            while (comando.passo())
                resultado.clientes.emplace_back(comando.inteiro(0), comando.texto(1));
        }
        auto contagem = con.preparar(kContarClientesSemContrato);
        if (!contagem.passo()) return falha_de(ErroDados::consulta("a contagem não trouxe linha"));
        resultado.total = contagem.inteiro(0);
        return resultado;
    });
}

Resultado<std::optional<Cobranca>, ErroDados> buscar_cobranca(Banco& banco, std::int64_t id) {
    static const std::string sql = std::string(kCobrancaColunas) + std::string(kBuscarCobranca);
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(sql);
        comando.com(id);
        std::optional<Cobranca> cobranca;
        if (comando.passo()) cobranca = ler_linha_cobranca(comando);
        return cobranca;
    });
}

Resultado<ResultadoGeracao, ErroDados> gerar_cobrancas(Banco& banco,
                                                       const Competencia& competencia) {
    const std::string texto_competencia = dominio::exibir_competencia(competencia);
    return consultar([&] {
        auto con = banco.conexao();

        std::vector<NovaCobranca> novas;
        ResultadoGeracao resultado;
        {
            std::unordered_set<std::int64_t> existentes;
            auto existentes_do_mes = con.preparar(kContratosComCobranca);
            existentes_do_mes.com(texto_competencia);
            while (existentes_do_mes.passo())
                existentes.insert(existentes_do_mes.inteiro(0));

            auto candidatos = con.preparar(kContratosCandidatos);
            candidatos.com(texto_competencia);
            while (candidatos.passo()) {
                const auto vencimento = dominio::vencimento_da_cobranca(
                    competencia, candidatos.inteiro(3), candidatos.inteiro(4) != 0);
                if (!vencimento) continue;
                const std::int64_t contrato_id = candidatos.inteiro(0);
                if (existentes.contains(contrato_id)) {
                    ++resultado.ja_existiam;
                    continue;
                }
                novas.push_back({contrato_id, candidatos.inteiro(1), candidatos.inteiro(2),
                                 dominio::exibir_data(*vencimento), candidatos.inteiro(5),
                                 candidatos.inteiro(6)});
            }
        }

        Transacao transacao(con);
        const std::int64_t inseridas =
            inserir_em_lotes(con, kInserirCobrancas, novas.size(),
                             [&](Comando& comando, int posicao, std::size_t i) {
                                 const NovaCobranca& nova = novas[i];
                                 comando.vincular(posicao++, nova.contrato_id);
                                 comando.vincular(posicao++, nova.cliente_id);
                                 comando.vincular(posicao++, texto_competencia);
                                 comando.vincular(posicao++, nova.valor);
                                 comando.vincular(posicao++, nova.vencimento);
                                 comando.vincular(posicao++, nova.multa_ppm);
                                 comando.vincular(posicao++, nova.juros_mes_ppm);
                                 return posicao;
                             });
        transacao.confirmar();
        resultado.criadas = inseridas;
        resultado.ja_existiam += static_cast<std::int64_t>(novas.size()) - inseridas;
        return resultado;
    });
}

Resultado<void, ErroDados> percorrer_cobrancas(Banco& banco, const FiltroCobrancas& filtro,
                                               const Data& hoje,
                                               const std::function<void(Cobranca&&)>& cada) {
    ConsultaMontada consulta;
    consulta.acrescentar(kCobrancaColunas);
    consulta.acrescentar(kFiltroTodas);
    if (filtro.competencia) consulta.acrescentar(kFiltroCompetencia, *filtro.competencia);
    if (filtro.cliente_id) consulta.acrescentar(kFiltroCliente, *filtro.cliente_id);
    if (filtro.situacao) {
        switch (*filtro.situacao) {
            case SituacaoFiltro::aberta:
                consulta.acrescentar(kFiltroAberta);
                break;
            case SituacaoFiltro::vencida:
                consulta.acrescentar(kFiltroVencida, dominio::exibir_data(hoje));
                break;
            case SituacaoFiltro::paga:
                consulta.acrescentar(kFiltroPaga);
                break;
            case SituacaoFiltro::cancelada:
                consulta.acrescentar(kFiltroCancelada, std::string(dominio::kSituacaoCancelada));
                break;
        }
    }
    consulta.acrescentar(kOrdemCobrancas, kLimiteCobrancas);
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = preparar_montada(con, consulta);
        while (comando.passo())
            cada(ler_linha_cobranca(comando));
    });
}

Resultado<std::vector<Cobranca>, ErroDados> listar_cobrancas(Banco& banco,
                                                             const FiltroCobrancas& filtro,
                                                             const Data& hoje) {
    std::vector<Cobranca> cobrancas;
    auto lidas = percorrer_cobrancas(banco, filtro, hoje, [&](Cobranca&& cobranca) {
        cobrancas.push_back(std::move(cobranca));
    });
    if (!lidas) return lidas.falha();
    return cobrancas;
}

Resultado<ResumoHonorarios, ErroDados> resumo_honorarios(Banco& banco, const Data& hoje) {
    const std::string texto_hoje = dominio::exibir_data(hoje);
    const std::string mes = texto_hoje.substr(0, 7);
    const std::string ha_30_dias =
        dominio::exibir_data(dominio::dias_para_data(dominio::data_para_dias(hoje) - 30));
    return consultar([&]() -> Resultado<ResumoHonorarios, ErroDados> {
        auto con = banco.conexao();
        auto comando = con.preparar(sql_resumo_honorarios);
        comando.com(texto_hoje, mes, ha_30_dias);
        if (!comando.passo()) return falha_de(ErroDados::consulta("o resumo não trouxe linha"));
        return ResumoHonorarios{comando.inteiro(0), comando.inteiro(1), comando.inteiro(2),
                                comando.inteiro(3), comando.inteiro(4), comando.inteiro(5),
                                comando.inteiro(6)};
    });
}

Resultado<void, ErroDados> gravar_config_pix(Banco& banco, const ConfigPix& config,
                                             std::string_view login) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kGravarConfigPix)
            .com(config.chave_pix, config.recebedor, config.cidade, login)
            .executar();
    });
}

namespace {

// Runs one conditional change of a charge; the rows it changed.
template <class... A>
Resultado<std::int64_t, ErroDados> mudar_cobranca(Banco& banco, std::string_view sql,
                                                  const A&... valores) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(sql).com(valores...).executar();
        return con.mudancas();
    });
}

}  // namespace

Resultado<std::int64_t, ErroDados> registrar_pagamento(Banco& banco, std::int64_t id,
                                                       const Data& pago_em, std::int64_t valor_pago,
                                                       dominio::FormaPagamento forma,
                                                       const std::optional<std::string>& observacao,
                                                       std::string_view login) {
    return mudar_cobranca(banco, kRegistrarPagamento, id, dominio::exibir_data(pago_em), valor_pago,
                          dominio::kNomesFormaPagamento[static_cast<std::size_t>(forma)],
                          observacao, login);
}

Resultado<std::int64_t, ErroDados> cancelar_cobranca(Banco& banco, std::int64_t id,
                                                     std::string_view motivo) {
    return mudar_cobranca(banco, kCancelarCobranca, id, motivo);
}

Resultado<std::int64_t, ErroDados> reabrir_cobranca(Banco& banco, std::int64_t id) {
    return mudar_cobranca(banco, kReabrirCobranca, id);
}

Resultado<std::int64_t, ErroDados> contar_contato(Banco& banco, std::int64_t id, const Data& hoje) {
    return mudar_cobranca(banco, kContarContato, id, dominio::exibir_data(hoje));
}

Resultado<bool, ErroDados> gravar_reajuste(Banco& banco, std::int64_t contrato_id,
                                           std::int64_t valor_antes, std::int64_t valor_depois,
                                           std::int64_t percentual_ppm, std::string_view motivo,
                                           std::string_view login) {
    return consultar([&] {
        auto con = banco.conexao();
        Transacao transacao(con);
        con.preparar(kAplicarReajuste).com(contrato_id, valor_antes, valor_depois).executar();
        if (con.mudancas() != 1) return false;  // rolled back when dropped
        con.preparar(kInserirReajuste)
            .com(contrato_id, valor_antes, valor_depois, percentual_ppm, motivo, login)
            .executar();
        transacao.confirmar();
        return true;
    });
}

Resultado<std::vector<Reajuste>, ErroDados> listar_reajustes(Banco& banco,
                                                             std::int64_t contrato_id) {
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(kListarReajustes);
        comando.com(contrato_id);
        std::vector<Reajuste> reajustes;
        while (comando.passo())
            reajustes.push_back({comando.inteiro(0), comando.inteiro(1), comando.inteiro(2),
                                 comando.texto(3), comando.texto(4), comando.texto(5)});
        return reajustes;
    });
}

}  // namespace quorvel::dados
