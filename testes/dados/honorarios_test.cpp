/*
 * Runs the fee contract and monthly charge functions against a real SQLite database held by the
 * fixture. Tests put clients, contracts and charges in through the helpers, call the function,
 * then compare its return value or read the rows back with plain SQL. Contracts come first, since
 * generation copies their terms into one charge per contract and month. Counts just past the batch
 * and list limits, threads and a trigger that refuses a row cover what small data would hide.
 * Dates are passed in as arguments, so what is overdue doesn't depend on the day of the run.
 */
#include "dados/honorarios.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "dados/sqlite.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/honorarios_teste.hpp"
#include "testes/apoio/obrigacoes_teste.hpp"
#include "testes/apoio/usuarios_teste.hpp"

namespace quorvel::dados {
namespace {

using dominio::Competencia;
using dominio::Data;
using testes::ClienteTeste;
using testes::CobrancaTeste;
using testes::ContratoTeste;

// Unwraps a result or throws its debug text, which gtest reports as a failure of the running test.
// A test that expects an error must call the function directly and inspect the result. The
// constexpr branch lets it also serve results that carry no value.
template <class T>
T ok(Resultado<T, ErroDados> r) {
    if (!r) throw std::runtime_error(r.erro().depuracao());
    if constexpr (std::is_void_v<T>)
        return;
    else
        return std::move(r).valor();
}

// gtest builds a new fixture object for each test, so `bd` is not shared and row counts start from
// zero.
class HonorariosDados : public ::testing::Test {
  protected:
    Banco& banco() { return bd.banco(); }
    std::int64_t inteiro(const std::string& sql) { return testes::ler_inteiro(banco(), sql); }
    std::string texto(const std::string& sql) { return testes::ler_texto(banco(), sql); }
    std::int64_t cliente(std::string razao = "", bool ativo = true,
                         std::optional<std::string> fantasia = std::nullopt) {
        ClienteTeste c;
        c.razao_social = std::move(razao);
        c.ativo = ativo;
        c.nome_fantasia = std::move(fantasia);
        return testes::inserir_cliente(banco(), c);
    }
    // The id argument overwrites whatever client the model carries, so callers fill in just the
    // contract fields they care about.
    std::int64_t contrato(std::int64_t cliente_id, ContratoTeste c = {}) {
        c.cliente_id = cliente_id;
        return testes::inserir_contrato(banco(), c);
    }
    // `n` active clients with a contract each.
    std::vector<std::int64_t> contratos(std::size_t n, ContratoTeste modelo = {}) {
        // Clients go in first because each contract needs its own: a second contract for the same
        // client is refused. `lista[i]` is paired with `clientes[i]`, and the returned ids are the
        // contracts', not the clients'.
        const auto clientes = testes::inserir_clientes(banco(), std::vector<ClienteTeste>(n));
        std::vector<ContratoTeste> lista(n, modelo);
        for (std::size_t i = 0; i < n; ++i)
            lista[i].cliente_id = clientes[i];
        return testes::inserir_contratos(banco(), lista);
    }
    // Throws when generation fails, so the tests of failure and of concurrent runs call
    // gerar_cobrancas themselves.
    ResultadoGeracao gerar(Competencia competencia) {
        return ok(gerar_cobrancas(banco(), competencia));
    }

    testes::BancoTemporario bd;
};

// ---- Generation ----

TEST_F(HonorariosDados, GeracaoCopiaOContratoEPulaEncerradosInativosENaoIniciados) {
    // Day 31 with payment in the following month: the March charge falls due in April, which has
    // 30 days, so the date is cut to 2025-04-30.
    const std::int64_t ativo = contrato(cliente(), {.valor_mensal = 45'000,
                                                    .dia_vencimento = 31,
                                                    .vence_mes_seguinte = true,
                                                    .inicio = "2025-03",
                                                    .multa_ppm = 15'000,
                                                    .juros_mes_ppm = 5'000});
    // Starts one month after the generated one, so March skips it and April takes it.
    contrato(cliente(), {.inicio = "2025-04"});
    contrato(cliente(), {.ativo = false});
    // The contract itself is active here; it is the inactive client that keeps it out.
    contrato(cliente("", false));
    // Due in the month of the charge itself. March has 31 days, so day 31 stays as it is, and the
    // other terms come from the helper's defaults.
    const std::int64_t mesmo_mes =
        contrato(cliente(), {.dia_vencimento = 31, .vence_mes_seguinte = false});

    // The first number counts charges created, the second those that already existed. The three
    // skipped contracts appear in neither.
    EXPECT_EQ(gerar({2025, 3}), (ResultadoGeracao{2, 0}));
    // In SQL, joining text with a NULL gives NULL, and group_concat drops NULLs, so an unset
    // column would make its whole row vanish from the text. The ordered subquery fixes the order
    // of the rows.
    EXPECT_EQ(texto("SELECT group_concat(contrato_id || ' ' || competencia || ' ' || valor || ' ' "
                    "|| vencimento || ' ' || multa_ppm || ' ' || juros_mes_ppm || ' ' || "
                    "situacao || ' ' || contatos, '; ') FROM (SELECT * FROM honorarios_cobrancas "
                    "ORDER BY contrato_id)"),
              std::to_string(ativo) + " 2025-03 45000 2025-04-30 15000 5000 aberta 0; " +
                  std::to_string(mesmo_mes) + " 2025-03 100000 2025-03-31 20000 10000 aberta 0");
    // The same month again creates nothing; April also takes the contract that starts then.
    EXPECT_EQ(gerar({2025, 3}), (ResultadoGeracao{0, 2}));
    // The two from March plus the contract that starts in April; the inactive contract and the
    // inactive client's stay out.
    EXPECT_EQ(gerar({2025, 4}), (ResultadoGeracao{3, 0}));
}

TEST_F(HonorariosDados, GeracaoEmLotesDe500) {
    // 1201 rows make two full batches of 500 and a last one of 201, so both a full and a partial
    // batch are covered.
    contratos(1201);
    EXPECT_EQ(gerar({2025, 5}), (ResultadoGeracao{1201, 0}));
    // Half exist already: the rest go across the batch boundaries.
    testes::executar_sql(banco(),
                         "INSERT INTO honorarios_cobrancas (contrato_id, cliente_id, competencia, "
                         "valor, vencimento) SELECT contrato_id, cliente_id, '2025-06', 1, "
                         "'2025-07-10' FROM honorarios_cobrancas WHERE contrato_id % 2 = 0");
    // Ids run from 1 to 1201 in the new table: 600 are even and already have their June charge,
    // 601 are odd and get one now.
    EXPECT_EQ(gerar({2025, 6}), (ResultadoGeracao{601, 600}));
    EXPECT_EQ(gerar({2025, 6}), (ResultadoGeracao{0, 1201}));
    // 1201 for May and 1201 for June; the repeated June run added none.
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM honorarios_cobrancas"), 2402);
}

TEST_F(HonorariosDados, SemContratoNadaAGerar) {
    EXPECT_EQ(gerar({2025, 5}), (ResultadoGeracao{0, 0}));
}

TEST_F(HonorariosDados, FalhaNumLoteSeguinteNaoDeixaNenhumaLinha) {
    // Index 1050 is the 1051st contract. With batches of 500 it belongs to the third, after 1000
    // rows have already gone in.
    const auto ids = contratos(1100);
    // A rule of the test refuses one row of the third batch.
    testes::ConexaoCrua crua(bd.arquivo());
    // RAISE(ABORT) undoes the failing statement but leaves the transaction open. The zero count at
    // the end therefore needs the earlier batches to be rolled back with it.
    crua.executar(
        "CREATE TRIGGER recusa BEFORE INSERT ON honorarios_cobrancas WHEN NEW.contrato_id "
        "= " +
        std::to_string(ids[1050]) + " BEGIN SELECT RAISE(ABORT, 'recusada'); END");
    auto r = gerar_cobrancas(banco(), {2025, 5});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.erro().tipo(), ErroDados::Tipo::Consulta);
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM honorarios_cobrancas"), 0);
}

TEST_F(HonorariosDados, GeracoesConcorrentesSemDuplicatas) {
    contratos(1300);
    for (std::uint32_t mes = 1; mes <= 3; ++mes) {
        // Each slot starts as a failure, so a thread that never stored its result would be caught
        // by the assertion below.
        std::vector<Resultado<ResultadoGeracao, ErroDados>> resultados(
            4, falha_de(ErroDados::consulta("não rodou")));
        std::vector<std::thread> threads;
        // Each thread writes to its own element and the vector isn't resized while they run, so no
        // lock is needed. `mes` is captured by copy because the loop changes it.
        for (auto& r : resultados)
            threads.emplace_back([&, mes] { r = gerar_cobrancas(banco(), {2025, mes}); });
        // Join before the assertions: they can return from the test early, and destroying a thread
        // that is still joinable ends the process.
        for (auto& t : threads)
            t.join();
        std::int64_t criadas = 0;
        for (const auto& r : resultados) {
            ASSERT_TRUE(r) << r.erro().depuracao();
            // Whatever the interleaving, each run accounts for the 1300 contracts, either as
            // created by itself or as found.
            EXPECT_EQ(r->criadas + r->ja_existiam, 1300);
            criadas += r->criadas;
        }
        // Summed over the four runs, each charge is claimed as created exactly once. A run that
        // counted another's rows as its own would push this above 1300.
        EXPECT_EQ(criadas, 1300);
    }
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM honorarios_cobrancas"), 3 * 1300);
}

// ---- Contracts ----

TEST_F(HonorariosDados, ContratoInseridoLidoEUmPorCliente) {
    const std::int64_t c = cliente("Padaria Sol");
    dominio::ContratoValidado v{c, 150'000, 5, false, {2025, 2}, 1'000, 2'000, "nota"};
    const std::int64_t id = ok(inserir_contrato(banco(), v, "ana"));
    const auto lido = ok(ler_contrato(banco(), id));
    ASSERT_TRUE(lido);
    EXPECT_EQ(lido->cliente, "Padaria Sol");
    EXPECT_EQ(lido->inicio, "2025-02");
    EXPECT_EQ(lido->observacao, "nota");
    EXPECT_TRUE(lido->ativo);
    EXPECT_FALSE(lido->vence_mes_seguinte);
    // No adjustment has been recorded yet. The last part of this test adds two and reads the field
    // again.
    EXPECT_EQ(lido->ultimo_reajuste_em, std::nullopt);
    EXPECT_EQ(texto("SELECT criado_por FROM honorarios_contratos"), "ana");
    // An unknown id is an empty value inside a successful result, not an error.
    EXPECT_EQ(ok(ler_contrato(banco(), id + 1)), std::nullopt);

    // Deactivating the contract doesn't free the client for a new one; the insert that follows is
    // still refused, with its own message.
    ok(definir_contrato_ativo(banco(), id, false));
    auto repetido = inserir_contrato(banco(), v, "ana");
    ASSERT_FALSE(repetido);
    EXPECT_EQ(repetido.erro().texto(),
              "Os dados gravados estão inválidos: este cliente já tem contrato de honorários");
    v.cliente_id = 9999;  // no such client: the foreign key refuses it
    // Unlike the repeated contract, a missing client has no message of its own and comes back as a
    // general query error.
    auto sem_cliente = inserir_contrato(banco(), v, "ana");
    ASSERT_FALSE(sem_cliente);
    EXPECT_EQ(sem_cliente.erro().tipo(), ErroDados::Tipo::Consulta);

    testes::executar_sql(
        banco(),
        "INSERT INTO honorarios_reajustes (contrato_id, valor_antes, valor_depois, "
        "percentual_ppm, motivo, feito_por, feito_em) VALUES (" +
            std::to_string(id) + ", 1, 2, 3, 'x', 'ana', '2025-01-02T00:00:00.000Z'), (" +
            std::to_string(id) + ", 1, 2, 3, 'x', 'ana', '2025-03-02T00:00:00.000Z')");
    // Of the two adjustments, January and March, the later one is shown.
    EXPECT_EQ(ok(ler_contrato(banco(), id))->ultimo_reajuste_em, "2025-03-02T00:00:00.000Z");
}

TEST_F(HonorariosDados, BuscaDeContratosEscapaCuringas) {
    // Names come in pairs in which one would match by mistake if the search text were used as a
    // LIKE pattern: an unescaped "50%" would also find "Loja 500".
    contrato(cliente("Loja 50% Off"));
    contrato(cliente("Loja 500"));
    // In LIKE, "_" stands for one arbitrary character, so unescaped "a_b" would also find "axb
    // Ltda".
    contrato(cliente("a_b Ltda"));
    contrato(cliente("axb Ltda"));
    // A backslash typed by the user must match itself and not act as an escape for what follows.
    contrato(cliente("Barra \\ Ltda"));
    // Case is folded for ASCII letters only. "joão" finds "JOãO", whose accented letter is already
    // lower case, but not "JOÃO".
    contrato(cliente("JOãO Bar"));
    contrato(cliente("JOÃO Bar"));
    // The search also looks at the trade name, while the result still shows the company name.
    contrato(cliente("Razão Qualquer", true, "Fantasia Zeta"));
    const auto nomes = [&](std::string_view busca) {
        std::vector<std::string> saida;
        for (const auto& c : ok(listar_contratos(banco(), busca)))
            saida.push_back(c.cliente);
        return saida;
    };
    EXPECT_EQ(nomes("50%"), std::vector<std::string>{"Loja 50% Off"});
    EXPECT_EQ(nomes("a_b"), std::vector<std::string>{"a_b Ltda"});
    EXPECT_EQ(nomes("\\"), std::vector<std::string>{"Barra \\ Ltda"});
    EXPECT_EQ(nomes("joão"), std::vector<std::string>{"JOãO Bar"});
    EXPECT_EQ(nomes("zeta"), std::vector<std::string>{"Razão Qualquer"});
    EXPECT_EQ(nomes("").size(), 8u);
    // The explicit length keeps the NUL inside the search text. Were it cut there, the search
    // would be "Loja" and find two contracts; with it, nothing matches.
    EXPECT_EQ(nomes(std::string("Loja\0", 5)).size(), 0u);
}

TEST_F(HonorariosDados, ListaDeContratosAtivosPrimeiroESemContrato) {
    // The active contracts come first, by name, so "Alfa" ends up last although its name sorts
    // before the others.
    const std::int64_t b = contrato(cliente("beta"));
    contrato(cliente("Alfa"), {.ativo = false});
    contrato(cliente("gama"));
    cliente("Zé sem contrato");
    cliente("ana sem contrato");
    cliente("inativo sem contrato", false);
    std::vector<std::string> ordem;
    for (const auto& c : ok(listar_contratos(banco(), "")))
        ordem.push_back(c.cliente);
    EXPECT_EQ(ordem, (std::vector<std::string>{"beta", "gama", "Alfa"}));
    EXPECT_EQ(ok(listar_contratos(banco(), ""))[0].id, b);

    // The inactive client is left out. "Alfa" is missing too: an inactive contract still counts as
    // having one.
    const auto sem = ok(listar_clientes_sem_contrato(banco()));
    ASSERT_EQ(sem.clientes.size(), 2u);
    // This order ignores case, since in byte order "Z" comes before "a". The list of charges, by
    // contrast, sorts names by byte.
    EXPECT_EQ(sem.clientes[0].second, "ana sem contrato");
    EXPECT_EQ(sem.clientes[1].second, "Zé sem contrato");
    EXPECT_EQ(sem.total, 2);
}

TEST_F(HonorariosDados, ListasDeContratosLimitadasA1000) {
    contratos(1001);
    testes::inserir_clientes(banco(), std::vector<ClienteTeste>(1002));
    EXPECT_EQ(ok(listar_contratos(banco(), "")).size(), 1000u);
    // The list stops at 1000, but `total` counts the 1002 clients without a contract, so a caller
    // can tell that some are not shown.
    const auto sem = ok(listar_clientes_sem_contrato(banco()));
    EXPECT_EQ(sem.clientes.size(), 1000u);
    EXPECT_EQ(sem.total, 1002);
}

TEST_F(HonorariosDados, AlterarSoNoClienteDoContrato) {
    const std::int64_t c = cliente();
    const std::int64_t id = contrato(c, {.valor_mensal = 70'000, .ativo = false});
    // Carries a value of 1 that must not be stored: the change leaves the monthly value at 70000
    // and the contract inactive, and writes the due day and the start.
    dominio::ContratoValidado v{c, 1, 20, false, {2025, 9}, 0, 0, std::nullopt};
    EXPECT_EQ(ok(alterar_contrato(banco(), id, v)), 1);
    EXPECT_EQ(texto("SELECT valor_mensal || ' ' || dia_vencimento || ' ' || vence_mes_seguinte || "
                    "' ' || inicio || ' ' || ativo FROM honorarios_contratos"),
              "70000 20 0 2025-09 0");
    // The id is still right but the client no longer matches, so no row is changed and the count
    // is 0, without an error.
    v.cliente_id = cliente();
    EXPECT_EQ(ok(alterar_contrato(banco(), id, v)), 0);
    EXPECT_EQ(ok(definir_contrato_ativo(banco(), id, false)), 1);  // same value still counts
    EXPECT_EQ(ok(definir_contrato_ativo(banco(), id + 1, true)), 0);
}

// ---- Charges ----

class CobrancasDados : public HonorariosDados {
  protected:
    // The names differ in the case of their first letter so that the tests can tell byte order
    // from order that ignores case. The base fixture, database included, is already built when
    // this runs.
    CobrancasDados() {
        a = cliente("Beta");
        b = cliente("alfa");
        ka = contrato(a);
        kb = contrato(b);
    }
    // Picks the contract from the client: `a` gets `ka` and anything else gets `kb`, so pass only
    // `a` or `b`.
    std::int64_t cobranca(std::int64_t cliente_id, CobrancaTeste c) {
        c.cliente_id = cliente_id;
        c.contrato_id = cliente_id == a ? ka : kb;
        return testes::inserir_cobranca(banco(), c);
    }
    // "Today" defaults to 2025-04-15, which decides the open charges that count as overdue.
    std::vector<std::int64_t> ids(const FiltroCobrancas& filtro, Data hoje = {2025, 4, 15}) {
        std::vector<std::int64_t> saida;
        for (const auto& c : ok(listar_cobrancas(banco(), filtro, hoje)))
            saida.push_back(c.id);
        return saida;
    }
    std::int64_t a = 0, b = 0, ka = 0, kb = 0;
};

TEST_F(CobrancasDados, ListaAbertasPrimeiroPorVencimentoENome) {
    const auto paga = cobranca(a, {.competencia = "2025-01",
                                   .vencimento = "2025-02-10",
                                   .situacao = "paga",
                                   .pago_em = "2025-02-11",
                                   .valor_pago = 100'000,
                                   .forma = "pix"});
    // Inserted before the charge of "Beta" with the same due date, so insertion order alone can't
    // produce the expected list.
    const auto aberta_b = cobranca(b, {.competencia = "2025-03", .vencimento = "2025-04-15"});
    const auto aberta_a = cobranca(a, {.competencia = "2025-03", .vencimento = "2025-04-15"});
    // The only open charge due before the default today; the two due on 2025-04-15 itself are not
    // overdue.
    const auto vencida = cobranca(a, {.competencia = "2025-02", .vencimento = "2025-03-10"});
    const auto cancelada = cobranca(b, {.competencia = "2025-01",
                                        .vencimento = "2025-02-01",
                                        .situacao = "cancelada",
                                        .observacao = "acordo"});
    // Byte order of the names: "Beta" before "alfa".
    EXPECT_EQ(ids({}), (std::vector<std::int64_t>{vencida, aberta_a, aberta_b, cancelada, paga}));
    EXPECT_EQ(ids({.situacao = SituacaoFiltro::aberta}),
              (std::vector<std::int64_t>{vencida, aberta_a, aberta_b}));
    // Overdue is worked out from an open charge and its due date. The cancelled and paid charges
    // have earlier dates and still don't appear.
    EXPECT_EQ(ids({.situacao = SituacaoFiltro::vencida}), (std::vector<std::int64_t>{vencida}));
    EXPECT_EQ(ids({.situacao = SituacaoFiltro::paga}), (std::vector<std::int64_t>{paga}));
    EXPECT_EQ(ids({.situacao = SituacaoFiltro::cancelada}), (std::vector<std::int64_t>{cancelada}));
    EXPECT_EQ(ids({.competencia = "2025-03"}), (std::vector<std::int64_t>{aberta_a, aberta_b}));
    // The month is compared as text in its stored form, so one without the leading zero matches
    // nothing and isn't reported as an error.
    EXPECT_EQ(ids({.competencia = "2025-3"}), (std::vector<std::int64_t>{}));
    EXPECT_EQ(ids({.cliente_id = b}), (std::vector<std::int64_t>{aberta_b, cancelada}));
    // Filters given together must all hold: the paid charge shares the month but not the client,
    // and `aberta_b` shares the client but not the month.
    EXPECT_EQ(
        ids({.competencia = "2025-01", .cliente_id = b, .situacao = SituacaoFiltro::cancelada}),
        (std::vector<std::int64_t>{cancelada}));

    const auto lida = ok(buscar_cobranca(banco(), paga));
    ASSERT_TRUE(lida);
    EXPECT_EQ(lida->cliente, "Beta");
    EXPECT_EQ(lida->pago_em, "2025-02-11");
    EXPECT_EQ(lida->valor_pago, 100'000);
    EXPECT_EQ(lida->forma, "pix");
    EXPECT_EQ(lida->observacao, std::nullopt);
    EXPECT_EQ(ok(buscar_cobranca(banco(), cancelada))->observacao, "acordo");
    EXPECT_EQ(ok(buscar_cobranca(banco(), 999)), std::nullopt);
}

TEST_F(CobrancasDados, ListaLimitadaA2000) {
    std::vector<CobrancaTeste> muitas(2001);
    for (std::size_t i = 0; i < muitas.size(); ++i) {
        muitas[i].contrato_id = ka;
        muitas[i].cliente_id = a;
        // The offset restarts after 1200 months, 2000-01 to 2099-12, so one contract can't supply
        // 2001 different months.
        muitas[i].competencia = dominio::exibir_competencia(
            dominio::somar_meses(2000, 1, static_cast<std::int32_t>(i % 1200)));
        // The remaining 801 rows go to the second contract, which keeps each pair of contract and
        // month unique.
        if (i >= 1200) {
            muitas[i].contrato_id = kb;
            muitas[i].cliente_id = b;
        }
    }
    testes::inserir_cobrancas(banco(), muitas);
    EXPECT_EQ(ids({}).size(), 2000u);
}

TEST_F(CobrancasDados, ResumoDoPainel) {
    // Today 2025-03-31: 30 days before is 2025-03-01.
    const Data hoje{2025, 3, 31};
    // The open amounts are 1000, 2000 and 4000, so a sum tells which rows went into it.
    cobranca(a, {.competencia = "2025-01", .valor = 1'000, .vencimento = "2025-02-28"});
    cobranca(b, {.competencia = "2025-01", .valor = 2'000, .vencimento = "2025-03-01"});
    cobranca(b, {.competencia = "2025-02", .valor = 4'000, .vencimento = "2025-03-31"});
    cobranca(a, {.competencia = "2024-12",
                 .valor = 8'000,
                 .vencimento = "2025-01-10",
                 .situacao = "paga",
                 .pago_em = "2025-03-01",
                 .valor_pago = 8'500,
                 .forma = "pix"});
    cobranca(a, {.competencia = "2024-11",
                 .valor = 9'000,
                 .vencimento = "2024-12-10",
                 .situacao = "paga",
                 .pago_em = "2025-02-28",
                 .valor_pago = 9'000,
                 .forma = "boleto"});
    cobranca(b, {.competencia = "2024-12",
                 .valor = 16'000,
                 .vencimento = "2025-01-10",
                 .situacao = "cancelada",
                 .observacao = "x"});
    // An active contract of an inactive client still counts in the monthly total.
    contrato(cliente("", false), {.valor_mensal = 500, .ativo = true});
    // 200500 is two default contracts of 100000 plus 500. 7000 is the three open charges; 3000
    // leaves out the one due today. 8500 is the amount received, not the 8000 charged: the payment
    // of March 1 is inside the 30 days and that of February 28 is outside. The cancelled 16000
    // enters no sum.
    EXPECT_EQ(ok(resumo_honorarios(banco(), hoje)),
              (ResumoHonorarios{3, 200'500, 7'000, 3'000, 2, 8'500, 1}));
}

TEST_F(HonorariosDados, ResumoSemNada) {
    // With no rows at all the summary still succeeds and equals a default-built one.
    EXPECT_EQ(ok(resumo_honorarios(banco(), {2025, 1, 1})), ResumoHonorarios{});
}

// SQLite uses a partial index only when the query repeats its condition; INDEXED BY makes the
// statement fail to prepare when the index can't serve it.
TEST_F(HonorariosDados, ResumoServidoPelosIndicesParciais) {
    // Prepares the statement without running it, which is where SQLite settles the index. Returns
    // the cause of the error, or an empty string when it was accepted.
    const auto prepara = [&](const std::string& sql) {
        auto preparado = consultar([&] {
            auto con = banco().conexao();
            con.preparar(sql);
        });
        return preparado ? std::string() : preparado.erro().causa();
    };
    const std::string sql(sql_resumo_honorarios);
    const auto com_indice = [&](const std::string& situacao, const std::string& indice) {
        // The capture puts the matched WHERE clause back after the index name. The pattern depends
        // on how the summary's SQL is written, so rewording that query can stop it from matching.
        return std::regex_replace(
            sql, std::regex("FROM honorarios_cobrancas(\\s+WHERE situacao = '" + situacao + "')"),
            "FROM honorarios_cobrancas INDEXED BY " + indice + "$1");
    };
    const std::string abertas = com_indice("aberta", "honorarios_abertas");
    const std::string pagas = com_indice("paga", "honorarios_pagas");
    // If the pattern matched nothing, the text would come back unchanged and prepare without
    // testing any index.
    EXPECT_NE(abertas, sql);
    EXPECT_NE(pagas, sql);
    EXPECT_EQ(prepara(abertas), "");
    EXPECT_EQ(prepara(pagas), "");
    // The counter-check: an index that covers only other rows must be refused, which shows that
    // the two empty results above mean something.
    EXPECT_NE(prepara(com_indice("aberta", "honorarios_pagas")), "");
}

}  // namespace
}  // namespace quorvel::dados
