/*
 * Exercises the obligations store on a temporary database: the model catalogue, monthly
 * generation, completion, the agenda and the summary. The base fixture writes models and clients;
 * generation crosses active clients with active models that fit their regime, state and month, and
 * makes one obligation for each pair. The fixtures for completion, agenda and summary insert
 * obligations directly, to choose states and dates freely. Today's date is passed in, so results
 * don't depend on the clock, apart from the moments the store stamps itself. Raw SQL checks stored
 * columns; the typed readers check what callers get.
 */
#include "dados/obrigacoes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/obrigacoes_teste.hpp"

namespace quorvel::dados {
namespace {

using dominio::Ajuste;
using dominio::Competencia;
using dominio::Data;
using dominio::Esfera;
using dominio::FiltroAgenda;
using dominio::ModeloEntrada;
using dominio::Periodicidade;
using dominio::Regime;
using dominio::Regra;
using dominio::Situacao;
using dominio::TipoRegra;
using testes::ClienteTeste;
using testes::ObrigacaoTeste;

// Unwraps a result or throws its debug text, which the test framework reports as a failure of that
// test. It lets set-up code and one-line expectations skip the check; tests that expect an error
// keep the Resultado itself and read erro().
template <class T>
T ok(Resultado<T, ErroDados> r) {
    if (!r) throw std::runtime_error(r.erro().depuracao());
    if constexpr (std::is_void_v<T>)
        return;
    else
        return std::move(r).valor();
}

// The base model the tests vary: due on day 20 of the following month, moved later when that isn't
// a working day. Competência 2026-02 thus falls due on 2026-03-20, a Friday, with no move. An
// empty ufs list means no restriction by state.
ModeloEntrada modelo_mensal(std::vector<Regime> regimes, std::vector<std::string> ufs = {}) {
    ModeloEntrada m;
    m.nome = "Modelo";
    m.esfera = Esfera::federal;
    m.periodicidade = Periodicidade::mensal;
    m.regra = {TipoRegra::dia, 20};
    m.meses_depois = 1;
    m.ajuste = Ajuste::posterga;
    m.regimes = std::move(regimes);
    m.ufs = std::move(ufs);
    return m;
}

// Shared fixture with one temporary database. Googletest builds a new object for each test, so
// ids, counters and rows don't carry over from one test to the next.
class ObrigacoesDados : public ::testing::Test {
  protected:
    Banco& banco() { return base_.banco(); }
    std::int64_t inteiro(std::string_view sql) { return testes::ler_inteiro(banco(), sql); }
    std::string texto(std::string_view sql) { return testes::ler_texto(banco(), sql); }

    // Writes a model under a fresh code, proprio_teste_1, proprio_teste_2 and so on, so that a
    // test can add several without a clash. The model is written active and only then switched
    // off, because gravar_modelo takes no argument for it.
    std::int64_t modelo(ModeloEntrada m, bool ativo = true) {
        const std::string codigo = "proprio_teste_" + std::to_string(++modelos_);
        const std::int64_t id = ok(gravar_modelo(banco(), std::nullopt, codigo, m));
        if (!ativo) ok(definir_modelo_ativo(banco(), id, false));
        return id;
    }
    // Inserts a client straight into the table, with the regime as stored text. The state and the
    // responsible member may be absent, which matters to generation: a model limited to some
    // states skips a client without one, and the responsible is copied to each new obligation.
    std::int64_t cliente(std::string regime, std::optional<std::string> uf = std::nullopt,
                         std::optional<std::int64_t> responsavel = std::nullopt,
                         bool ativo = true) {
        ClienteTeste c;
        c.regime = std::move(regime);
        c.uf = std::move(uf);
        c.responsavel_id = responsavel;
        c.ativo = ativo;
        return testes::inserir_cliente(banco(), c);
    }
    ResultadoGeracao gerar(Competencia c) { return ok(gerar_competencia(banco(), c)); }
    std::int64_t modelo_padrao(std::string_view codigo) {
        return inteiro("SELECT id FROM obrigacoes_modelos WHERE codigo = '" + std::string(codigo) +
                       "'");
    }

    testes::BancoTemporario base_;
    int modelos_ = 0;
};

// ---- Catalogue and models ----

TEST_F(ObrigacoesDados, CatalogoInseridoUmaVezEAjustesDoEscritorioSobrevivem) {
    EXPECT_EQ(ok(garantir_modelos_padrao(banco())), 18);
    EXPECT_EQ(ok(garantir_modelos_padrao(banco())), 0);
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM obrigacoes_modelos WHERE padrao = 1"), 18);
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM obrigacoes_modelos WHERE ufs <> ''"), 0);
    EXPECT_EQ(texto("SELECT group_concat(codigo) FROM obrigacoes_modelos WHERE ativo = 0"),
              "icms,iss");
    // A rule of last working day needs no number; it is stored with value 0, hence the 0 stuck to
    // the end of the text.
    EXPECT_EQ(texto("SELECT regra_tipo || regra_valor FROM obrigacoes_modelos "
                    "WHERE codigo = 'dctfweb'"),
              "ultimo_dia_util0");

    // The office renames das, changes its rule and switches icms on.
    const std::int64_t das = modelo_padrao("das");
    ModeloEntrada novo = modelo_mensal({Regime::simples_nacional});
    novo.nome = "DAS do escritório";
    novo.regra = {TipoRegra::dia_util, 3};
    // With an id the call updates that row and returns the same id. The code passed is not used,
    // which is why "das" can still be found below.
    ASSERT_EQ(ok(gravar_modelo(banco(), das, "ignorado", novo)), das);
    ASSERT_TRUE(ok(definir_modelo_ativo(banco(), modelo_padrao("icms"), true)));
    EXPECT_EQ(ok(garantir_modelos_padrao(banco())), 0);

    const auto modelos = ok(listar_modelos(banco()));
    const auto achar = [&](std::string_view codigo) {
        return *std::find_if(modelos.begin(), modelos.end(),
                             [&](const auto& m) { return m.codigo == codigo; });
    };
    const auto das_lido = achar("das");
    EXPECT_EQ(das_lido.campos.nome, "DAS do escritório");
    EXPECT_TRUE(das_lido.padrao);
    // Value 3 of a working-day rule with one month after gives the third working day of the next
    // month; the text follows the rule just written, not the catalogue's first one.
    EXPECT_EQ(das_lido.descricao_regra, "3º dia útil do mês seguinte");
    EXPECT_EQ(das_lido.base_legal, dominio::base_legal(true, "das"));
    EXPECT_TRUE(achar("icms").ativo);
}

TEST_F(ObrigacoesDados, CatalogoNaoTocaCodigoJaUsadoPeloEscritorio) {
    ok(gravar_modelo(banco(), std::nullopt, "das", modelo_mensal({Regime::mei})));
    EXPECT_EQ(ok(garantir_modelos_padrao(banco())), 17);
    EXPECT_EQ(inteiro("SELECT padrao FROM obrigacoes_modelos WHERE codigo = 'das'"), 0);
    EXPECT_EQ(texto("SELECT regimes FROM obrigacoes_modelos WHERE codigo = 'das'"), "mei");
    const auto modelos = ok(listar_modelos(banco()));
    for (const auto& m : modelos)
        if (m.codigo == "das") {
            // The code alone isn't enough: without the standard flag, "das" gets no legal basis.
            EXPECT_EQ(m.base_legal, std::nullopt);
        }
}

TEST_F(ObrigacoesDados, ListagemOrdenadaPorAtivoEsferaENome) {
    ok(garantir_modelos_padrao(banco()));
    ModeloEntrada proprio = modelo_mensal({Regime::lucro_real});
    proprio.nome = "alvará municipal";
    proprio.esfera = Esfera::municipal;
    modelo(proprio);
    proprio.nome = "Zeta estadual";
    proprio.esfera = Esfera::estadual;
    modelo(proprio, false);

    const auto modelos = ok(listar_modelos(banco()));
    std::vector<std::string> nomes;
    for (const auto& m : modelos)
        nomes.push_back(m.campos.nome);
    // Active rows come first, so "Zeta estadual", written switched off, falls behind "alvará
    // municipal" and lands between ICMS and ISS, the two that start switched off in the catalogue.
    // Within a sphere, names ignore letter case: "eSocial" comes before "FGTS Digital", which byte
    // order would reverse.
    const std::vector<std::string> esperado = {
        "DARF previdenciário (DCTFWeb)",
        "DAS (Simples Nacional)",
        "DAS-MEI",
        "DASN-SIMEI (MEI, anual)",
        "DCTFWeb",
        "DEFIS (Simples, anual)",
        "ECD (escrituração contábil digital)",
        "ECF (escrituração contábil fiscal)",
        "EFD-Contribuições",
        "EFD-Reinf",
        "IRPJ e CSLL trimestrais",
        "Opção do Simples pelo regime regular do IBS/CBS (1º semestre seguinte)",
        "Opção do Simples pelo regime regular do IBS/CBS (2º semestre)",
        "PIS/COFINS",
        "eSocial — folha do mês",
        "FGTS Digital",
        "alvará municipal",
        "ICMS (confira o dia do seu estado)",
        "Zeta estadual",
        "ISS (confira o dia do município)",
    };
    EXPECT_EQ(nomes, esperado);
    EXPECT_EQ(modelos.front().campos.regimes.size(), 5u);
    EXPECT_FALSE(modelos.back().ativo);
}

TEST_F(ObrigacoesDados, ListasGravadasComPedacoVazioOuInvalido) {
    // Raw SQL puts in lists with an empty piece between two commas. Reading drops the piece, so
    // 'SP,,RJ' gives two states, and regra_valor, left out of the insert, reads as 0.
    testes::executar_sql(banco(), R"(
INSERT INTO obrigacoes_modelos (codigo, nome, esfera, periodicidade, regra_tipo, meses_depois,
                                ajuste, regimes, ufs)
VALUES ('a', 'Lista com vazio', 'federal', 'mensal', 'dia', 1, 'antecipa', 'mei,,lucro_real',
        'SP,,RJ'))");
    const auto modelos = ok(listar_modelos(banco()));
    ASSERT_EQ(modelos.size(), 1u);
    EXPECT_EQ(modelos[0].campos.regimes, (std::vector<Regime>{Regime::mei, Regime::lucro_real}));
    EXPECT_EQ(modelos[0].campos.ufs, (std::vector<std::string>{"SP", "RJ"}));
    EXPECT_EQ(modelos[0].campos.regra, (Regra{TipoRegra::dia, 0}));

    // Pieces aren't trimmed: the space after the comma stays part of the name, which makes it
    // unknown and fails the whole listing. Of the two spaces in the expected message, one is the
    // message's own and one the name's.
    testes::executar_sql(banco(), "UPDATE obrigacoes_modelos SET regimes = 'mei, lucro_real'");
    auto falhou = listar_modelos(banco());
    ASSERT_FALSE(falhou);
    EXPECT_EQ(falhou.erro(), ErroDados::invalido("valor desconhecido no banco:  lucro_real"));
}

// A stored name the program doesn't know (a file edited by hand, the table's CHECK switched
// off) is refused, never read as some other value.
TEST_F(ObrigacoesDados, NomeGravadoDesconhecidoEhRecusado) {
    // One case per column read as an enumeration: coluna is spliced into the UPDATE, and erro is
    // the exact message, with the accepted names in order.
    struct Caso {
        const char* coluna;
        const char* erro;
    };
    const Caso casos[] = {
        {"esfera",
         "esfera desconhecida \"x\": use um destes: federal, estadual, municipal, "
         "trabalhista."},
        {"periodicidade",
         "periodicidade desconhecida \"x\": use um destes: mensal, trimestral, "
         "anual."},
        {"ajuste", "forma de ajuste desconhecida \"x\": use um destes: antecipa, posterga."},
        {"regra_tipo",
         "regra desconhecida \"x\": use um destes: dia, dia_util, "
         "ultimo_dia_util."},
    };
    testes::executar_sql(banco(), R"(
INSERT INTO obrigacoes_modelos (codigo, nome, esfera, periodicidade, regra_tipo, meses_depois,
                                ajuste, regimes, ufs)
VALUES ('a', 'Modelo', 'federal', 'mensal', 'dia', 1, 'antecipa', 'mei', ''))");
    for (const Caso& caso : casos) {
        testes::executar_sql(banco(), std::string(R"(
PRAGMA ignore_check_constraints = ON;
UPDATE obrigacoes_modelos SET )") + caso.coluna +
                                          R"( = 'x';
PRAGMA ignore_check_constraints = OFF;)");
        auto lido = listar_modelos(banco());
        ASSERT_FALSE(lido) << caso.coluna;
        EXPECT_EQ(lido.erro(), ErroDados::invalido(caso.erro)) << caso.coluna;
        // Puts valid names back in the four columns, so that the next round fails only for its own
        // column.
        testes::executar_sql(banco(),
                             "UPDATE obrigacoes_modelos SET esfera = 'federal', "
                             "periodicidade = 'mensal', ajuste = 'antecipa', "
                             "regra_tipo = 'dia'");
    }
    EXPECT_EQ(ok(listar_modelos(banco())).size(), 1u);
}

TEST_F(ObrigacoesDados, GravarModeloNovoAlteradoEInexistente) {
    ModeloEntrada m = modelo_mensal({Regime::mei, Regime::lucro_real}, {"RJ", "SP"});
    m.periodicidade = Periodicidade::anual;
    m.mes_referencia = 12;
    m.regra = {TipoRegra::ultimo_dia_util, 0};
    m.dias_alerta = 0;
    // An empty id inserts. The text checked next joins the columns, and its final "10" is ativo 1
    // followed by padrao 0: new models start active and aren't standard. A dias_alerta of 0 is
    // kept as a real value.
    const std::int64_t id = ok(gravar_modelo(banco(), std::nullopt, "proprio_x", m));
    EXPECT_EQ(texto("SELECT codigo || '|' || nome || '|' || periodicidade || '|' || "
                    "mes_referencia || '|' || regra_tipo || regra_valor || '|' || regimes || "
                    "'|' || ufs || '|' || dias_alerta || '|' || ativo || padrao "
                    "FROM obrigacoes_modelos"),
              "proprio_x|Modelo|anual|12|ultimo_dia_util0|mei,lucro_real|RJ,SP|0|10");

    // Taking values away must reach the row too: the month becomes NULL and the states ''. The
    // query wraps mes_referencia in ifnull because joining text with NULL gives NULL for the whole
    // line.
    m.periodicidade = Periodicidade::mensal;
    m.mes_referencia.reset();
    m.ufs.clear();
    m.nome = "Outro";
    EXPECT_EQ(ok(gravar_modelo(banco(), id, "proprio_y", m)), id);
    EXPECT_EQ(texto("SELECT codigo || '|' || nome || '|' || ifnull(mes_referencia, 'null') || "
                    "'|' || ufs || '|' FROM obrigacoes_modelos"),
              "proprio_x|Outro|null||");

    // An id that doesn't exist is an error when writing, not a reason to insert, while
    // definir_modelo_ativo answers false for it.
    EXPECT_EQ(gravar_modelo(banco(), id + 1, "c", m).erro(),
              ErroDados::invalido("modelo não encontrado"));
    EXPECT_FALSE(ok(definir_modelo_ativo(banco(), id + 1, false)));
    EXPECT_TRUE(ok(definir_modelo_ativo(banco(), id, false)));
    EXPECT_TRUE(ok(definir_modelo_ativo(banco(), id, false)));  // same value: still one row
    EXPECT_EQ(inteiro("SELECT ativo FROM obrigacoes_modelos"), 0);
}

// ---- Generation ----

TEST_F(ObrigacoesDados, GeracaoFiltraRegimeUfPeriodicidadeExcecoesEInativos) {
    const std::int64_t u1 = testes::inserir_usuario(banco(), "ana", "Ana");
    const std::int64_t m_simples = modelo(modelo_mensal({Regime::simples_nacional}));
    ModeloEntrada trimestral = modelo_mensal({Regime::lucro_real});
    // Quarterly models are generated in the month that ends a quarter: in this test March and
    // December, but not February or April.
    trimestral.periodicidade = Periodicidade::trimestral;
    trimestral.regra = {TipoRegra::ultimo_dia_util, 0};
    const std::int64_t m_trimestral = modelo(trimestral);
    ModeloEntrada anual = modelo_mensal({Regime::mei});
    // Yearly models go out only in their reference month. Competência 2025-12 with three months
    // after and day 31 gives 2026-03-31, a Tuesday, so the adjustment has nothing to move.
    anual.periodicidade = Periodicidade::anual;
    anual.mes_referencia = 12;
    anual.regra = {TipoRegra::dia, 31};
    anual.meses_depois = 3;
    anual.ajuste = Ajuste::antecipa;
    const std::int64_t m_anual = modelo(anual);
    const std::int64_t m_sp =
        modelo(modelo_mensal({Regime::simples_nacional, Regime::lucro_real}, {"SP"}));
    const std::int64_t m_desligado =
        modelo(modelo_mensal({Regime::mei, Regime::simples_nacional, Regime::lucro_real}), false);

    // Clients that lose pairs for different reasons: c_rj is outside SP, c_sem_uf has no state,
    // c_inativo is switched off, c_excecao is barred from m_sp alone, and the one of regime
    // pessoa_fisica fits no model.
    const std::int64_t c_sp = cliente("simples_nacional", "SP", u1);
    const std::int64_t c_rj = cliente("lucro_real", "RJ");
    const std::int64_t c_mei = cliente("mei");
    const std::int64_t c_inativo = cliente("simples_nacional", "SP", u1, false);
    const std::int64_t c_excecao = cliente("lucro_real", "SP");
    const std::int64_t c_sem_uf = cliente("simples_nacional");
    cliente("pessoa_fisica", "SP");
    testes::executar_sql(banco(),
                         "INSERT INTO obrigacoes_excecoes (cliente_id, modelo_id, motivo, "
                         "criado_por) VALUES (" +
                             std::to_string(c_excecao) + ", " + std::to_string(m_sp) +
                             ", 'sem movimento', 'ana')");

    // February: monthly models only.
    EXPECT_EQ(gerar({2026, 2}), (ResultadoGeracao{3, 0}));
    // March: the quarterly model too.
    EXPECT_EQ(gerar({2026, 3}), (ResultadoGeracao{5, 0}));
    // December: quarterly and the yearly model of reference month 12.
    EXPECT_EQ(gerar({2025, 12}), (ResultadoGeracao{6, 0}));
    // A second run for a month creates nothing and reports the six pairs as existing. The counts
    // add up from pairs: February has c_sp and c_sem_uf on m_simples and c_sp on m_sp; March adds
    // c_rj and c_excecao on the quarterly model; December adds c_mei on the yearly one.
    EXPECT_EQ(gerar({2025, 12}), (ResultadoGeracao{0, 6}));

    // Lists the pairs written for a month, ordered by both ids so the comparison is stable. A
    // database failure inside the block comes back as a failed result, which shows as its own
    // failure and not just as a short list.
    const auto pares = [&](std::string_view competencia) {
        std::vector<std::pair<std::int64_t, std::int64_t>> saida;
        auto lido = consultar([&] {
            auto con = banco().conexao();
            auto c = con.preparar(
                "SELECT cliente_id, modelo_id FROM obrigacoes WHERE competencia = ?1 "
                "ORDER BY cliente_id, modelo_id");
            c.com(competencia);
            while (c.passo())
                saida.emplace_back(c.inteiro(0), c.inteiro(1));
        });
        EXPECT_TRUE(lido);
        return saida;
    };
    using P = std::vector<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(pares("2025-12"), (P{{c_sp, m_simples},
                                   {c_sp, m_sp},
                                   {c_rj, m_trimestral},
                                   {c_mei, m_anual},
                                   {c_excecao, m_trimestral},
                                   {c_sem_uf, m_simples}}));
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM obrigacoes WHERE cliente_id = " +
                      std::to_string(c_inativo) + " OR modelo_id = " + std::to_string(m_desligado)),
              0);

    // Due dates, responsible member copied from the client, default state.
    EXPECT_EQ(
        texto("SELECT vencimento FROM obrigacoes WHERE modelo_id = " + std::to_string(m_anual)),
        "2026-03-31");
    EXPECT_EQ(texto("SELECT group_concat(DISTINCT vencimento) FROM obrigacoes WHERE modelo_id = " +
                    std::to_string(m_simples) + " AND competencia = '2026-02'"),
              "2026-03-20");
    // The last working day of April 2026, the month after the quarter's end: the 30th is a
    // Thursday.
    EXPECT_EQ(texto("SELECT vencimento FROM obrigacoes WHERE competencia = '2026-03' AND "
                    "modelo_id = " +
                    std::to_string(m_trimestral) + " LIMIT 1"),
              "2026-04-30");
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM obrigacoes WHERE cliente_id = " + std::to_string(c_sp) +
                      " AND responsavel_id = " + std::to_string(u1)),
              6);
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM obrigacoes WHERE cliente_id = " +
                      std::to_string(c_sem_uf) + " AND responsavel_id IS NULL"),
              3);
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM obrigacoes WHERE situacao <> 'pendente' OR "
                      "entregue_em IS NOT NULL OR baixado_por IS NOT NULL"),
              0);

    // Later changes act only on new rows: an exception, a deactivation, another responsible.
    testes::executar_sql(banco(), "INSERT INTO obrigacoes_excecoes VALUES (" +
                                      std::to_string(c_sp) + ", " + std::to_string(m_simples) +
                                      ", 'x', 'ana', '2026-01-01')");
    testes::executar_sql(banco(),
                         "UPDATE clientes SET ativo = 0 WHERE id = " + std::to_string(c_sem_uf));
    testes::executar_sql(
        banco(), "UPDATE clientes SET responsavel_id = NULL WHERE id = " + std::to_string(c_sp));
    EXPECT_EQ(gerar({2026, 3}), (ResultadoGeracao{0, 3}));  // c_sp/m_sp, c_rj, c_excecao
    // Nothing was taken away: 3 + 5 + 6 rows from the first runs, including those whose client is
    // now switched off or excepted.
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM obrigacoes"), 14);
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM obrigacoes WHERE cliente_id = " + std::to_string(c_sp) +
                      " AND responsavel_id = " + std::to_string(u1)),
              6);
    EXPECT_EQ(gerar({2026, 4}), (ResultadoGeracao{1, 0}));  // c_sp/m_sp only
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM obrigacoes WHERE competencia = '2026-04' AND "
                      "responsavel_id IS NULL"),
              1);
}

TEST_F(ObrigacoesDados, GeracaoEmLotesDe500) {
    const std::int64_t m = modelo(modelo_mensal({Regime::lucro_presumido}));
    // 1201 is two full batches of 500 and one of 201, so both boundaries and a partly filled last
    // batch are covered.
    std::vector<ClienteTeste> clientes(1201);
    for (auto& c : clientes)
        c.regime = "lucro_presumido";
    testes::inserir_clientes(banco(), clientes);
    EXPECT_EQ(gerar({2026, 5}), (ResultadoGeracao{1201, 0}));
    EXPECT_EQ(inteiro("SELECT COUNT(DISTINCT cliente_id) FROM obrigacoes WHERE modelo_id = " +
                      std::to_string(m)),
              1201);
    // Half of them exist already; the rest are written across the batch boundaries.
    testes::executar_sql(banco(),
                         "INSERT INTO obrigacoes (cliente_id, modelo_id, competencia, "
                         "vencimento) SELECT cliente_id, modelo_id, '2026-06', "
                         "'2026-07-20' FROM obrigacoes WHERE cliente_id % 2 = 0");
    // Client ids run from 1 to 1201 in a new database: 600 are even and were put in by hand, 601
    // are odd and still to create. A batch with rows of both kinds must count each kind correctly.
    EXPECT_EQ(gerar({2026, 6}), (ResultadoGeracao{601, 600}));
}

TEST_F(ObrigacoesDados, GeracoesConcorrentesSemDuplicatas) {
    modelo(modelo_mensal({Regime::simples_nacional}));
    modelo(modelo_mensal({Regime::simples_nacional, Regime::lucro_real}));
    ModeloEntrada outro = modelo_mensal({Regime::lucro_real});
    outro.regra = {TipoRegra::dia_util, 5};
    modelo(outro);
    std::vector<ClienteTeste> clientes(700);
    // Half of the clients have each regime, and each regime fits two of the three models, so a
    // month has 700 * 2 = 1400 pairs.
    for (std::size_t i = 0; i < clientes.size(); ++i)
        clientes[i].regime = i % 2 ? "simples_nacional" : "lucro_real";
    testes::inserir_clientes(banco(), clientes);
    const std::int64_t esperadas = 700 * 2;

    for (int rodada = 0; rodada < 3; ++rodada) {
        const Competencia competencia{2026, static_cast<std::uint32_t>(rodada + 1)};
        // The slots start as failures, so one that no thread filled is noticed. The vector keeps
        // its size while the threads run, and each thread writes only its own slot.
        std::vector<Resultado<ResultadoGeracao, ErroDados>> resultados(
            4, falha_de(ErroDados::consulta("não rodou")));
        std::vector<std::thread> threads;
        // competencia is copied into the thread; r refers to the vector's element, which outlives
        // the thread because of the join below.
        for (auto& r : resultados)
            threads.emplace_back([&, competencia] { r = gerar_competencia(banco(), competencia); });
        for (auto& t : threads)
            t.join();
        // Each thread sees all 1400 pairs, split in whatever way between created and existing, but
        // the created ones of the four must add up to 1400: a pair claimed by two threads would
        // raise the sum.
        std::int64_t criadas = 0;
        for (const auto& r : resultados) {
            ASSERT_TRUE(r) << r.erro().depuracao();
            EXPECT_EQ(r->criadas + r->ja_existiam, esperadas);
            criadas += r->criadas;
        }
        EXPECT_EQ(criadas, esperadas);
        EXPECT_EQ(inteiro("SELECT COUNT(*) FROM obrigacoes WHERE competencia = '" +
                          dominio::exibir_competencia(competencia) + "'"),
                  esperadas);
    }
}

TEST_F(ObrigacoesDados, GerarObrigacoesAtuaisSomaAnteriorEAtual) {
    cliente("mei", "MG");
    cliente("lucro_presumido", "SP");
    // 2026-01-05: previous competência 2025-12 (yearly models) and 2026-01.
    const auto r = ok(gerar_obrigacoes_atuais(banco(), Data{2026, 1, 5}));
    // No test code wrote the catalogue here: the call above adds the 18 models itself before
    // generating.
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM obrigacoes_modelos"), 18);
    // mei: das_mei x2, dasn_simei (12). lucro_presumido: dctfweb, esocial, fgts, darf, reinf,
    // pis_cofins, efd x2 months, irpj (12), ecd and ecf (12).
    EXPECT_EQ(r.criadas, 3 + 7 * 2 + 3);
    EXPECT_EQ(r.ja_existiam, 0);
    EXPECT_EQ(texto("SELECT group_concat(DISTINCT competencia) FROM (SELECT competencia FROM "
                    "obrigacoes ORDER BY competencia)"),
              "2025-12,2026-01");
    // 2026-05-31 is a Sunday, so the yearly due date at the end of May comes on Friday the 29th.
    EXPECT_EQ(texto("SELECT o.vencimento FROM obrigacoes o JOIN obrigacoes_modelos m ON "
                    "m.id = o.modelo_id WHERE m.codigo = 'dasn_simei'"),
              "2026-05-29");
    // The day within January makes no difference: the same two months are generated, and the 20
    // rows exist already.
    EXPECT_EQ(ok(gerar_obrigacoes_atuais(banco(), Data{2026, 1, 31})), (ResultadoGeracao{0, 20}));
}

// ---- Exceptions ----

TEST_F(ObrigacoesDados, ExcecoesOrdenadasPorNomeEmBytesERemocao) {
    ok(garantir_modelos_padrao(banco()));
    const std::int64_t c = cliente("simples_nacional");
    for (auto codigo : {"fgts", "das", "esocial"})
        testes::executar_sql(banco(),
                             "INSERT INTO obrigacoes_excecoes (cliente_id, modelo_id, "
                             "motivo, criado_por) VALUES (" +
                                 std::to_string(c) + ", " + std::to_string(modelo_padrao(codigo)) +
                                 ", 'motivo " + codigo + "', 'ana')");
    // Names compare by bytes here, so capitals come before small letters: "FGTS Digital" precedes
    // "eSocial". The model listing ignores case and has them the other way round.
    const auto excecoes = ok(listar_excecoes(banco(), c));
    ASSERT_EQ(excecoes.size(), 3u);
    EXPECT_EQ(excecoes[0].modelo, "DAS (Simples Nacional)");
    EXPECT_EQ(excecoes[0].motivo, "motivo das");
    EXPECT_EQ(excecoes[0].modelo_id, modelo_padrao("das"));
    EXPECT_EQ(excecoes[1].modelo, "FGTS Digital");
    EXPECT_EQ(excecoes[2].modelo, "eSocial — folha do mês");
    EXPECT_TRUE(ok(listar_excecoes(banco(), c + 100)).empty());

    ok(remover_excecao(banco(), c, modelo_padrao("fgts")));
    ok(remover_excecao(banco(), c, modelo_padrao("fgts")));  // nothing left: no error
    EXPECT_EQ(ok(listar_excecoes(banco(), c)).size(), 2u);
}

// ---- Completion ----

class BaixaDados : public ObrigacoesDados {
  protected:
    void SetUp() override {
        m_ = modelo(modelo_mensal({Regime::simples_nacional}));
        c_ = cliente("simples_nacional");
    }
    // Inserts a row as if it had been there already, filling the columns that go with its state. A
    // row that isn't pending is signed "bia", so a later change by "ana" can be told apart. An id
    // of 0 stands for the fixture's own client or model, as generated ids start at 1.
    std::int64_t obrigacao(std::string competencia, std::string situacao = "pendente",
                           std::int64_t cliente_id = 0, std::int64_t modelo_id = 0) {
        ObrigacaoTeste o;
        o.cliente_id = cliente_id ? cliente_id : c_;
        o.modelo_id = modelo_id ? modelo_id : m_;
        o.competencia = std::move(competencia);
        o.situacao = std::move(situacao);
        if (o.situacao == "entregue") o.entregue_em = "2026-05-25T12:00:00.000Z";
        if (o.situacao == "dispensada") o.observacao = "antes";
        if (o.situacao != "pendente") o.baixado_por = "bia";
        return testes::inserir_obrigacao(banco(), o);
    }
    // situacao|entregue_em set|baixado_por|protocolo|observacao
    std::string colunas(std::int64_t id) {
        // NULL columns become '-', since joining with NULL would blank the whole text. entregue_em
        // is reduced to present or not: its value comes from the clock.
        return texto(
            "SELECT situacao || '|' || (entregue_em IS NOT NULL) || '|' || "
            "ifnull(baixado_por, '-') || '|' || ifnull(protocolo, '-') || '|' || "
            "ifnull(observacao, '-') FROM obrigacoes WHERE id = " +
            std::to_string(id));
    }
    static dominio::Baixa baixa(Situacao s, std::optional<std::string> protocolo = std::nullopt,
                                std::optional<std::string> observacao = std::nullopt,
                                bool nao_gerar_mais = false) {
        return dominio::Baixa{s, std::move(protocolo), std::move(observacao), nao_gerar_mais};
    }
    std::int64_t m_ = 0;
    std::int64_t c_ = 0;
};

TEST_F(BaixaDados, ColunasDeCadaSituacao) {
    const std::int64_t id = obrigacao("2026-03");
    // The steps run on one row in this order, so each also proves that the one before leaves
    // nothing behind: delivery drops the note "começou", dismissal drops the moment and REC-1, and
    // going back to pendente clears even who closed it.
    const struct {
        dominio::Baixa baixa;
        std::string colunas;
    } passos[] = {
        {baixa(Situacao::em_andamento, std::nullopt, "começou"), "em_andamento|0|ana|-|começou"},
        {baixa(Situacao::entregue, "REC-1"), "entregue|1|ana|REC-1|-"},
        {baixa(Situacao::dispensada, std::nullopt, "sem funcionários"),
         "dispensada|0|ana|-|sem funcionários"},
        {baixa(Situacao::entregue, "REC-2", "obs"), "entregue|1|ana|REC-2|obs"},
        {baixa(Situacao::pendente), "pendente|0|-|-|-"},
    };
    for (const auto& passo : passos) {
        ok(gravar_baixa(banco(), id, passo.baixa, "ana"));
        EXPECT_EQ(colunas(id), passo.colunas);
    }
    // Dismissing without nao_gerar_mais records no exception, so later months are still generated.
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM obrigacoes_excecoes"), 0);

    // Delivering again writes a new moment.
    ok(gravar_baixa(banco(), id, baixa(Situacao::entregue), "ana"));
    // Backdates the moment, so the check doesn't depend on two deliveries falling in different
    // milliseconds. The table has a single row, so no WHERE is needed.
    testes::executar_sql(banco(), "UPDATE obrigacoes SET entregue_em = '2000-01-01T00:00:00.000Z'");
    ok(gravar_baixa(banco(), id, baixa(Situacao::entregue), "ana"));
    const std::string momento = texto("SELECT entregue_em FROM obrigacoes");
    EXPECT_NE(momento, "2000-01-01T00:00:00.000Z");
    EXPECT_TRUE(std::regex_match(momento, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
        << momento;

    EXPECT_EQ(gravar_baixa(banco(), id + 99, baixa(Situacao::entregue), "ana").erro(),
              ErroDados::invalido("obrigação não encontrada"));
}

TEST_F(BaixaDados, NaoGerarMaisDispensaAsSeguintesAbertasECriaExcecao) {
    // March is the one dismissed first. The others each test a limit: February is earlier, April
    // is pending, May is delivered, June is started but open, and the last two belong to another
    // client or another model.
    const std::int64_t fev = obrigacao("2026-02");
    const std::int64_t mar = obrigacao("2026-03");
    const std::int64_t abr = obrigacao("2026-04");
    const std::int64_t mai = obrigacao("2026-05", "entregue");
    const std::int64_t jun = obrigacao("2026-06", "em_andamento");
    const std::int64_t outro_cliente =
        obrigacao("2026-04", "pendente", cliente("simples_nacional"));
    const std::int64_t outro_modelo =
        obrigacao("2026-04", "pendente", c_, modelo(modelo_mensal({Regime::simples_nacional})));

    // One call changes several rows: March itself, the later open months of the same client and
    // model, with the same author and reason, and the exception that stops new ones.
    ok(gravar_baixa(banco(), mar,
                    baixa(Situacao::dispensada, std::nullopt, "cliente sem funcionários", true),
                    "ana"));
    EXPECT_EQ(colunas(mar), "dispensada|0|ana|-|cliente sem funcionários");
    EXPECT_EQ(colunas(abr), "dispensada|0|ana|-|cliente sem funcionários");
    EXPECT_EQ(colunas(jun), "dispensada|0|ana|-|cliente sem funcionários");
    EXPECT_EQ(colunas(fev), "pendente|0|-|-|-");
    EXPECT_EQ(colunas(mai), "entregue|1|bia|-|-");
    EXPECT_EQ(texto("SELECT entregue_em FROM obrigacoes WHERE id = " + std::to_string(mai)),
              "2026-05-25T12:00:00.000Z");
    EXPECT_EQ(colunas(outro_cliente), "pendente|0|-|-|-");
    EXPECT_EQ(colunas(outro_modelo), "pendente|0|-|-|-");
    EXPECT_EQ(texto("SELECT cliente_id || '|' || modelo_id || '|' || motivo || '|' || criado_por "
                    "FROM obrigacoes_excecoes"),
              std::to_string(c_) + "|" + std::to_string(m_) + "|cliente sem funcionários|ana");
    const std::string criado_em = texto("SELECT criado_em FROM obrigacoes_excecoes");

    // Generation creates every pair of the two clients and two models but the excepted one.
    EXPECT_EQ(gerar({2026, 7}), (ResultadoGeracao{3, 0}));
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM obrigacoes WHERE competencia = '2026-07' AND "
                      "cliente_id = " +
                      std::to_string(c_) + " AND modelo_id = " + std::to_string(m_)),
              0);

    // Again with another reason by someone else: only the reason changes.
    ok(gravar_baixa(banco(), fev, baixa(Situacao::dispensada, std::nullopt, "encerrou", true),
                    "bia"));
    EXPECT_EQ(texto("SELECT motivo || '|' || criado_por || '|' || criado_em FROM "
                    "obrigacoes_excecoes"),
              "encerrou|ana|" + criado_em);
    EXPECT_EQ(colunas(fev), "dispensada|0|bia|-|encerrou");
    EXPECT_EQ(colunas(abr), "dispensada|0|ana|-|cliente sem funcionários");  // already closed
}

TEST_F(BaixaDados, FalhaNoMeioNaoDeixaNadaPelaMetade) {
    const std::int64_t mar = obrigacao("2026-03");
    const std::int64_t abr = obrigacao("2026-04");
    // The trigger refuses the exception's insert. The rows of March and April must then stay
    // pending, whichever write came first, so the whole completion has to run in one transaction.
    testes::executar_sql(banco(), R"(
CREATE TRIGGER recusar_excecao BEFORE INSERT ON obrigacoes_excecoes
BEGIN SELECT RAISE(ABORT, 'recusada'); END)");
    auto r = gravar_baixa(banco(), mar, baixa(Situacao::dispensada, std::nullopt, "motivo", true),
                          "ana");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.erro().tipo(), ErroDados::Tipo::Consulta);
    EXPECT_EQ(colunas(mar), "pendente|0|-|-|-");
    EXPECT_EQ(colunas(abr), "pendente|0|-|-|-");
}

TEST_F(BaixaDados, BuscarObrigacao) {
    const std::int64_t id = obrigacao("2026-03", "em_andamento");
    const auto lida = ok(buscar_obrigacao(banco(), id));
    ASSERT_TRUE(lida);
    EXPECT_EQ(lida->cliente_id, c_);
    EXPECT_EQ(lida->modelo_id, m_);
    EXPECT_EQ(lida->competencia, "2026-03");
    EXPECT_EQ(lida->situacao, "em_andamento");
    // An absent id is an empty optional inside a successful result; gravar_baixa treats the same
    // case as an error.
    EXPECT_FALSE(ok(buscar_obrigacao(banco(), id + 1)));
}

// ---- Agenda ----

class AgendaDados : public ObrigacoesDados {
  protected:
    // Seven rows around a fixed today, named by client letter and number. a1, a2 and b1 are late,
    // b2 is due today, g1 and g2 are past due but closed, and a3 is still to come. One client and
    // one model are switched off, and their rows must still list.
    void SetUp() override {
        ana_ = testes::inserir_usuario(banco(), "ana", "Ana Souza");
        bia_ = testes::inserir_usuario(banco(), "bia", "Bia Lima");
        ModeloEntrada m = modelo_mensal({Regime::simples_nacional});
        m.nome = "DAS";
        das_ = modelo(m);
        m.nome = "FGTS";
        m.esfera = Esfera::trabalhista;
        fgts_ = modelo(m, false);  // switched off: its obligations still list

        ClienteTeste c;
        c.razao_social = "alfa comércio";
        c.nome_fantasia = "Loja Ômega";
        c.documento = "11222333000181";
        alfa_ = testes::inserir_cliente(banco(), c);
        // Resets the entry, so Beta doesn't inherit Alfa's trade name and document; a search for
        // "Ômega" would otherwise find both.
        c = {};
        c.razao_social = "Beta 50% Serviços";
        beta_ = testes::inserir_cliente(banco(), c);
        c = {};
        c.razao_social = "Gama_Ltda";
        c.ativo = false;
        gama_ = testes::inserir_cliente(banco(), c);

        // Today is 2026-03-10.
        add("a1", alfa_, das_, "2026-03-09", "pendente", ana_);
        add("a2", alfa_, fgts_, "2026-03-09", "em_andamento", bia_);
        add("b1", beta_, das_, "2026-03-09", "pendente");
        add("b2", beta_, das_, "2026-03-10", "pendente", ana_, "2026-02");
        add("g1", gama_, das_, "2026-03-01", "entregue", ana_);
        add("g2", gama_, fgts_, "2026-02-20", "dispensada", bia_);
        add("a3", alfa_, das_, "2026-04-20", "pendente", std::nullopt, "2026-03");
    }
    // Inserts a row and remembers its id under a short name, so expected lists read as names. A
    // delivered row gets a fixed moment, 2026-03-01T15:00Z, whatever its due date; the summary
    // tests count on it.
    void add(std::string nome, std::int64_t cliente, std::int64_t modelo, std::string vencimento,
             std::string situacao, std::optional<std::int64_t> responsavel = std::nullopt,
             std::string competencia = "2026-01") {
        ObrigacaoTeste o;
        o.cliente_id = cliente;
        o.modelo_id = modelo;
        o.vencimento = std::move(vencimento);
        o.competencia = std::move(competencia);
        o.situacao = std::move(situacao);
        o.responsavel_id = responsavel;
        if (o.situacao == "entregue") o.entregue_em = "2026-03-01T15:00:00.000Z";
        if (o.situacao == "dispensada") o.observacao = "sem movimento";
        ids_[testes::inserir_obrigacao(banco(), o)] = std::move(nome);
    }
    // Turns the listed rows into their short names, in order. at() throws for an id that add()
    // didn't record, so an unexpected row ends the test instead of passing unnoticed.
    std::vector<std::string> listar(const FiltroAgenda& filtro) {
        std::vector<std::string> nomes;
        for (const LinhaAgenda& l : ok(listar_agenda(banco(), filtro, hoje_)))
            nomes.push_back(ids_.at(l.id));
        return nomes;
    }

    using V = std::vector<std::string>;
    const Data hoje_{2026, 3, 10};
    std::int64_t ana_ = 0, bia_ = 0, das_ = 0, fgts_ = 0, alfa_ = 0, beta_ = 0, gama_ = 0;
    std::map<std::int64_t, std::string> ids_;
};

TEST_F(AgendaDados, FiltroVazioListaTudoNaOrdem) {
    // Ordered by due date, then client name without regard to case, then model name: on 2026-03-09
    // "alfa comércio" comes before "Beta", and its DAS before its FGTS.
    EXPECT_EQ(listar({}), (V{"g2", "g1", "a1", "a2", "b1", "b2", "a3"}));

    const auto linhas = ok(listar_agenda(banco(), {}, hoje_));
    const LinhaAgenda& a2 = linhas[3];
    EXPECT_EQ(a2.cliente, "alfa comércio");
    EXPECT_EQ(a2.documento, "11222333000181");
    EXPECT_EQ(a2.obrigacao, "FGTS");
    EXPECT_EQ(a2.esfera, "trabalhista");
    EXPECT_EQ(a2.competencia, "2026-01");
    EXPECT_EQ(a2.responsavel_id, bia_);
    EXPECT_EQ(a2.responsavel, "Bia Lima");
    EXPECT_EQ(a2.situacao, "em_andamento");
    EXPECT_TRUE(a2.atrasada);
    const LinhaAgenda& g2 = linhas[0];
    EXPECT_EQ(g2.observacao, "sem movimento");
    // Late needs both an open state and a due date before today. The due dates of g2 and g1 are
    // past, but closed rows aren't late; a3 is open but due later.
    EXPECT_FALSE(g2.atrasada);
    const LinhaAgenda& g1 = linhas[1];
    EXPECT_EQ(g1.entregue_em, "2026-03-01T15:00:00.000Z");
    EXPECT_FALSE(g1.atrasada);
    const LinhaAgenda& a3 = linhas[6];
    // Absent values come as empty optionals, not as empty text or id 0, and a row without a
    // responsible member still lists.
    EXPECT_EQ(a3.responsavel_id, std::nullopt);
    EXPECT_EQ(a3.responsavel, std::nullopt);
    EXPECT_EQ(a3.entregue_em, std::nullopt);
    EXPECT_FALSE(a3.atrasada);
    std::vector<bool> atrasadas;
    for (const auto& l : linhas)
        atrasadas.push_back(l.atrasada);
    EXPECT_EQ(atrasadas, (std::vector<bool>{false, false, true, true, true, false, false}));
}

TEST_F(AgendaDados, CadaFiltro) {
    const auto com = [](auto mudar) {
        FiltroAgenda f;
        mudar(f);
        return f;
    };
    // Late only: `de` ignored, `ate` still bounds; due today is not late.
    EXPECT_EQ(listar(com([](FiltroAgenda& f) {
                  f.so_atrasadas = true;
                  f.de = "2026-03-10";
              })),
              (V{"a1", "a2", "b1"}));
    EXPECT_EQ(listar(com([](FiltroAgenda& f) {
                  f.so_atrasadas = true;
                  f.ate = "2026-03-08";
              })),
              V{});
    EXPECT_EQ(listar(com([](FiltroAgenda& f) {
                  f.de = "2026-03-09";
                  f.ate = "2026-03-10";
              })),
              (V{"a1", "a2", "b1", "b2"}));
    // An inverted range is simply empty; it isn't refused and its ends aren't swapped.
    EXPECT_EQ(listar(com([](FiltroAgenda& f) {
                  f.de = "2026-04-01";
                  f.ate = "2026-03-01";
              })),
              V{});
    EXPECT_EQ(listar(com([](FiltroAgenda& f) { f.de = "2026-04"; })), (V{"a3"}));  // plain text
    // A list of states that is set but empty matches nothing, unlike the unset optional, which
    // doesn't filter.
    EXPECT_EQ(listar(com([](FiltroAgenda& f) { f.situacoes.emplace(); })), V{});
    EXPECT_EQ(listar(com([](FiltroAgenda& f) {
                  f.situacoes = {Situacao::dispensada, Situacao::entregue};
              })),
              (V{"g2", "g1"}));
    EXPECT_EQ(listar(com([this](FiltroAgenda& f) { f.responsavel_id = ana_; })),
              (V{"g1", "a1", "b2"}));
    EXPECT_EQ(listar(com([](FiltroAgenda& f) { f.esfera = Esfera::trabalhista; })),
              (V{"g2", "a2"}));
    EXPECT_EQ(listar(com([this](FiltroAgenda& f) { f.cliente_id = beta_; })), (V{"b1", "b2"}));
    // Conditions add up: Alfa has three rows, two of them pending (a1 and a3), and only a1 is
    // Ana's.
    EXPECT_EQ(listar(com([this](FiltroAgenda& f) {
                  f.cliente_id = alfa_;
                  f.situacoes = {Situacao::pendente};
                  f.responsavel_id = ana_;
              })),
              (V{"a1"}));
}

TEST_F(AgendaDados, Busca) {
    const auto buscar = [&](std::string texto) {
        FiltroAgenda f;
        f.busca = std::move(texto);
        return listar(f);
    };
    EXPECT_EQ(buscar("   "), listar({}));
    EXPECT_EQ(buscar("ALFA"), (V{"a1", "a2", "a3"}));   // razão social, ASCII case folded
    EXPECT_EQ(buscar(" ômega "), V{});                  // LIKE folds ASCII only
    EXPECT_EQ(buscar("Ômega"), (V{"a1", "a2", "a3"}));  // nome fantasia
    EXPECT_EQ(buscar("fgts"), (V{"g2", "a2"}));         // the model's name
    EXPECT_EQ(buscar("11222333"), V{});                 // not the document
    EXPECT_EQ(buscar("%"), (V{"b1", "b2"}));            // literal percent sign
    EXPECT_EQ(buscar("a_c"), V{});  // a literal underscore ("a c" is in "alfa comércio")
    EXPECT_EQ(buscar("a_l"), (V{"g2", "g1"}));
    // The length is given because the string constructor would otherwise stop at the NUL and
    // produce an empty search, which lists everything.
    EXPECT_EQ(buscar(std::string("\0", 1)), V{});  // a NUL matches nothing
    EXPECT_EQ(buscar(std::string("\0alfa", 5)), V{});
}

TEST_F(AgendaDados, BuscaCortadaEm80Caracteres) {
    ClienteTeste c;
    c.razao_social = std::string(80, 'k');
    const std::int64_t k = testes::inserir_cliente(banco(), c);
    add("k1", k, das_, "2026-05-01", "pendente");
    FiltroAgenda f;
    // Trimmed and cut to its first 80 characters, the search is exactly the name; the rest, which
    // would match nothing, is dropped.
    f.busca = "  " + std::string(80, 'k') + "resto que não existe no nome";
    EXPECT_EQ(listar(f), (V{"k1"}));
    // One character longer than the name: it can match only because the last one is cut.
    f.busca = std::string(81, 'k');
    EXPECT_EQ(listar(f), (V{"k1"}));
    // Eighty characters, the last one different: the limit doesn't cut below 80.
    f.busca = std::string(79, 'k') + "j";
    EXPECT_EQ(listar(f), V{});
}

TEST_F(AgendaDados, NoMaximo1000Linhas) {
    std::vector<ObrigacaoTeste> muitas;
    // One row over the limit. Each gets a month and a due day of its own: the months keep the
    // client and model from repeating within one, and the days, one apart, make the order certain.
    for (int i = 0; i < 1001; ++i) {
        ObrigacaoTeste o;
        o.cliente_id = beta_;
        o.modelo_id = fgts_;
        o.competencia = dominio::exibir_competencia(dominio::somar_meses(2000, 1, i));
        o.vencimento = dominio::exibir_data(dominio::dias_para_data(10'000 + i));
        muitas.push_back(o);
    }
    testes::inserir_obrigacoes(banco(), muitas);
    FiltroAgenda f;
    f.cliente_id = beta_;
    const auto linhas = ok(listar_agenda(banco(), f, hoje_));
    ASSERT_EQ(linhas.size(), 1000u);
    EXPECT_EQ(linhas.front().vencimento, dominio::exibir_data(dominio::dias_para_data(10'000)));
    // The limit cuts from the end, so the latest dates go: counting from day 10'000, day 10'999 is
    // the 1000th row.
    EXPECT_EQ(linhas.back().vencimento, dominio::exibir_data(dominio::dias_para_data(10'999)));
}

TEST_F(AgendaDados, ConsultaMontadaRepeteACondicaoDoIndiceParcial) {
    FiltroAgenda f;
    f.so_atrasadas = true;
    f.situacoes = {Situacao::pendente, Situacao::em_andamento};
    f.busca = "x";
    // Checks the text of the query, since the partial index depends on it: SQLite matches such an
    // index while preparing, from the condition as written. The two open states therefore appear
    // as literals, besides the IN (?, ?) that the filter's own list adds.
    const ConsultaMontada c = montar_consulta_agenda(f, "2026-03-10");
    EXPECT_NE(c.sql.find("(o.situacao IN ('pendente', 'em_andamento') AND o.vencimento < ?\n) "
                         "AS atrasada"),
              std::string::npos);
    // The late ones' search matches each client's and model's names once.
    EXPECT_NE(c.sql.find(" AND o.situacao IN ('pendente', 'em_andamento') AND o.vencimento < ? "
                         "AND o.situacao IN (?, ?) AND (o.cliente_id IN (SELECT id FROM clientes "
                         "WHERE razao_social LIKE ? ESCAPE '\\' OR nome_fantasia LIKE ? ESCAPE "
                         "'\\') OR o.modelo_id IN (SELECT id FROM obrigacoes_modelos WHERE nome "
                         "LIKE ? ESCAPE '\\')) ORDER BY o.vencimento, c.razao_social COLLATE "
                         "NOCASE, m.nome LIMIT ?"),
              std::string::npos)
        << c.sql;
    using Valor = std::variant<std::int64_t, std::string>;
    // Positions follow the question marks of the text: today for the atrasada column, today again
    // for the late condition, the two states, the pattern for the two client names and the model
    // name, and last the row limit. Moving a clause in the SQL must move its value too.
    EXPECT_EQ(c.parametros,
              (std::vector<Valor>{std::string("2026-03-10"), std::string("2026-03-10"),
                                  std::string("pendente"), std::string("em_andamento"),
                                  std::string("%x%"), std::string("%x%"), std::string("%x%"),
                                  std::int64_t{1000}}));
}

// ---- Summary ----

class ResumoDados : public AgendaDados {};

TEST_F(ResumoDados, JanelasDeHojeMais7EMais8) {
    // Besides the agenda's rows: today is 2026-03-10, so +7 is 03-17 and +8 is 03-18.
    add("h7", beta_, das_, "2026-03-17", "em_andamento", std::nullopt, "2026-03");
    add("h8", beta_, das_, "2026-03-18", "pendente", ana_, "2026-04");
    add("h1", alfa_, das_, "2026-03-11", "pendente", bia_, "2026-05");
    add("x7", alfa_, das_, "2026-03-17", "entregue", ana_, "2026-06");
    const auto r = ok(resumo_obrigacoes(banco(), hoje_, ana_));
    EXPECT_EQ(r.atrasadas, 3);         // a1, a2, b1
    EXPECT_EQ(r.vencem_hoje, 1);       // b2
    // Today isn't part of the next seven days: b2 counts only as due today, and the window holds
    // 03-11 to 03-17. x7 is due inside it but already delivered.
    EXPECT_EQ(r.proximos_7_dias, 2);   // h1, h7
    EXPECT_EQ(r.entregues_no_mes, 2);  // g1 and x7 (delivered 2026-03-01T15:00Z)
    EXPECT_EQ(r.minhas_atrasadas, 1);  // a1
    EXPECT_EQ(r.sem_responsavel, 3);   // b1, a3, h7

    EXPECT_EQ(ok(resumo_obrigacoes(banco(), hoje_, bia_)).minhas_atrasadas, 1);  // a2
    // Without a user there are no rows of one's own; the late b1, which has no responsible, isn't
    // counted in their place.
    EXPECT_EQ(ok(resumo_obrigacoes(banco(), hoje_, std::nullopt)).minhas_atrasadas, 0);
}

// The month's deliveries are counted from the moment the office's month began, 03:00 UTC of its
// first day: a delivery at 21:30 on the office's 31st of July is July's.
TEST_F(ResumoDados, EntreguesDesdeOInicioDoMesNoEscritorio) {
    add("d1", alfa_, das_, "2026-07-20", "entregue", ana_, "2026-07");
    const std::pair<const char*, std::int64_t> casos[] = {
        {"2026-08-01T00:30:00.000Z", 0},  // 21:30 of 07-31 in the office
        {"2026-08-01T02:59:59.999Z", 0},
        {"2026-08-01T03:00:00.000Z", 1},  // 00:00 of 08-01 in the office
    };
    for (const auto& [entregue_em, em_agosto] : casos) {
        SCOPED_TRACE(entregue_em);
        testes::executar_sql(banco(), std::string("UPDATE obrigacoes SET entregue_em = '") +
                                          entregue_em + "' WHERE competencia = '2026-07'");
        EXPECT_EQ(ok(resumo_obrigacoes(banco(), Data{2026, 8, 10}, ana_)).entregues_no_mes,
                  em_agosto);
        // For July the count is 1 even with the moment 2026-08-01T03:00Z, which is August in the
        // office: only the start of the month limits the count, not its end.
        EXPECT_EQ(ok(resumo_obrigacoes(banco(), Data{2026, 7, 31}, ana_)).entregues_no_mes, 1);
    }
}

TEST_F(ResumoDados, FimDeAnoETabelaVazia) {
    // A second database, as the fixture's own already has the agenda's rows. An SQL sum over no
    // rows is NULL, but the summary must still come out as zeros.
    testes::BancoTemporario vazio;
    EXPECT_EQ(ok(resumo_obrigacoes(vazio.banco(), hoje_, std::nullopt)), ResumoObrigacoes{});

    // Seven days after 2026-12-28 is 2027-01-04, so j4 is inside the window and j5 is one day out,
    // across the change of year.
    const Data natal{2026, 12, 28};
    add("j4", alfa_, das_, "2027-01-04", "pendente", std::nullopt, "2026-11");
    add("j5", alfa_, das_, "2027-01-05", "pendente", std::nullopt, "2026-12");
    const auto r = ok(resumo_obrigacoes(banco(), natal, std::nullopt));
    EXPECT_EQ(r.proximos_7_dias, 1);
    EXPECT_EQ(r.atrasadas, 5);  // a1, a2, b1, b2, a3
    EXPECT_EQ(r.entregues_no_mes, 0);
}

// SQLite uses a partial index only when the query repeats its condition; INDEXED BY makes the
// statement fail to prepare ("no query solution") when the index can't serve it.
TEST_F(ResumoDados, CondicoesServemAosIndicesParciais) {
    // Returns an empty text when the statement prepares, or the cause when it doesn't. The
    // statement isn't run: choosing the index is part of preparing, so no values need to be bound.
    const auto prepara = [&](std::string sql) {
        auto preparado = consultar([&] {
            auto con = banco().conexao();
            con.preparar(sql);
        });
        return preparado ? std::string() : preparado.erro().causa();
    };
    // Replaces each occurrence and counts them. The count matters: if the SQL's layout changed,
    // nothing would be replaced and the unmodified query would prepare, so the test would pass
    // without forcing an index. The search resumes after the inserted text, so it can't match
    // inside it.
    const auto trocar = [](std::string sql, const std::string& de, const std::string& para) {
        std::size_t trocas = 0;
        for (std::size_t p = sql.find(de); p != std::string::npos;
             p = sql.find(de, p + para.size())) {
            sql.replace(p, de.size(), para);
            ++trocas;
        }
        return std::pair(sql, trocas);
    };

    auto [abertas, n_abertas] =
        trocar(std::string(kResumirObrigacoes), "FROM obrigacoes\n WHERE situacao IN",
               "FROM obrigacoes INDEXED BY obrigacoes_abertas\n WHERE situacao IN");
    // Two passes here; the unassigned count names the index itself.
    EXPECT_EQ(n_abertas, 2u);
    EXPECT_EQ(prepara(abertas), "");
    EXPECT_EQ(prepara(std::string(kResumirObrigacoes)), "");
    auto [entregues, n_entregues] =
        trocar(std::string(kResumirObrigacoes), "FROM obrigacoes\n WHERE situacao = 'entregue'",
               "FROM obrigacoes INDEXED BY obrigacoes_entregues\n WHERE "
               "situacao = 'entregue'");
    EXPECT_EQ(n_entregues, 1u);
    EXPECT_EQ(prepara(entregues), "");
    // The check itself refuses an index the condition doesn't match.
    EXPECT_NE(prepara(trocar(std::string(kResumirObrigacoes), "FROM obrigacoes\n",
                             "FROM obrigacoes INDEXED BY obrigacoes_entregues\n")
                          .first),
              "");

    // The late ones, with or without a search, name the open obligations' index themselves.
    FiltroAgenda f;
    f.so_atrasadas = true;
    // A search adds an OR over subqueries, and the index must still serve the query with it. No
    // name needs to match "empresa", since the query is only prepared.
    for (const char* busca : {"", "empresa"}) {
        f.busca = busca;
        const std::string agenda = montar_consulta_agenda(f, "2026-03-10").sql;
        EXPECT_NE(agenda.find("FROM obrigacoes o INDEXED BY obrigacoes_abertas"), std::string::npos)
            << busca;
        EXPECT_EQ(prepara(agenda), "") << busca;
    }
}

}  // namespace
}  // namespace quorvel::dados
