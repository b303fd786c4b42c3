/*
 * Calls the fee commands directly, on a test database and with a clock set by the test, and
 * compares their JSON replies, refusal texts and audit rows. The fixture starts on 10 March 2025
 * with a partner signed in. Tests put clients, contracts and charges straight into the database,
 * which leaves no audit, so the audit rows compared come from the commands alone. They then run a
 * command through `chamar`, usually by way of `ok` or `erro`. Tests about the generation window or
 * late charges move the clock before anything else.
 */
#include "app/honorarios.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/autorizar.hpp"
#include "dados/sqlite.hpp"
#include "dominio/calendario.hpp"
#include "testes/apoio/aplicacao_teste.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/honorarios_teste.hpp"
#include "testes/apoio/obrigacoes_teste.hpp"
#include "testes/apoio/usuarios_teste.hpp"

namespace quorvel::app {
namespace {

using dominio::Perfil;
using dominio::Permissao;
using nlohmann::ordered_json;

// 15:00 UTC: the office's day is the same date.
std::chrono::system_clock::time_point utc(int ano, unsigned mes, unsigned dia) {
    // The calendar gives days since 1 January 1970. For 10 March 2025 that is 20157, so the result
    // is 20157 * 86400 + 54000 = 1741618800 seconds.
    const auto dias = dominio::data_para_dias(dominio::Data{ano, mes, dia});
    return std::chrono::system_clock::time_point(std::chrono::seconds(dias * 86400 + 15 * 3600));
}

class HonorariosApp : public ::testing::Test {
  protected:
    HonorariosApp() {
        t.relogio().definir_utc(utc(2025, 3, 10));
        t.entrar(Perfil::dono);
    }

    // Every command is parsed under the literal name "comando", which is why the expected argument
    // errors read "O comando comando ...".
    RespostaComando chamar(const Manipulador& comando, const std::string& argumentos = "{}") {
        return comando(aplicacao.app, t.estado(), Argumentos::de_texto("comando", argumentos));
    }
    // For calls that should succeed. A refusal is recorded as a failure with its text, but the
    // test goes on with a null value instead of stopping.
    ordered_json ok(const Manipulador& comando, const std::string& argumentos = "{}") {
        auto r = chamar(comando, argumentos);
        if (!r) ADD_FAILURE() << r.erro();
        return r ? *r : ordered_json();
    }
    // For calls that should be refused. An unexpected success comes back marked, with the reply,
    // so the failed comparison shows what the command did.
    std::string erro(const Manipulador& comando, const std::string& argumentos = "{}") {
        auto r = chamar(comando, argumentos);
        return r ? "(sucesso) " + r->dump() : r.erro();
    }
    // One text per audit row, oldest first, so tests compare order and number as well as content.
    // The detail is compared as raw JSON, which makes the order of its keys count.
    std::vector<std::string> auditoria() {
        std::vector<std::string> linhas;
        auto lido = dados::consultar([&] {
            auto con = t.banco().conexao();
            auto c = con.preparar(
                "SELECT usuario || ' ' || computador || ' ' || acao || ' ' || detalhe FROM "
                "auditoria ORDER BY id");
            while (c.passo())
                linhas.push_back(c.texto(0));
        });
        EXPECT_TRUE(lido);
        return linhas;
    }
    std::int64_t inteiro(const std::string& sql) { return testes::ler_inteiro(t.banco(), sql); }
    std::string texto(const std::string& sql) { return testes::ler_texto(t.banco(), sql); }
    std::int64_t cliente(std::string razao = "", bool ativo = true) {
        testes::ClienteTeste c;
        c.razao_social = std::move(razao);
        c.ativo = ativo;
        return testes::inserir_cliente(t.banco(), c);
    }
    // The client given as argument replaces whatever the structure holds. Left at its defaults,
    // the contract is active, worth 100000, due on day 10 of the following month, starts in
    // 2025-01 and has a fine of 20000 ppm and interest of 10000 ppm a month; several expected
    // figures below rest on these.
    std::int64_t contrato(std::int64_t cliente_id, testes::ContratoTeste c = {}) {
        c.cliente_id = cliente_id;
        return testes::inserir_contrato(t.banco(), c);
    }
    // An id makes the call an edit, and none sends null, which creates a contract. The contract
    // text is inserted as it stands, so it must already be valid JSON.
    std::string salvar(std::optional<std::int64_t> id, const std::string& contrato) {
        return R"({"id":)" + (id ? std::to_string(*id) : "null") + R"(,"contrato":)" + contrato +
               "}";
    }

    testes::EstadoTeste t;
    testes::AplicacaoTeste aplicacao;
};

// ---- Guard and arguments ----

TEST_F(HonorariosApp, GuardaRecusaSemSessaoSemPermissaoENaEstacao) {
    // `escreve` decides two expectations: whether read permission is too little, and whether a
    // station refuses the command. The panel counts as reading although it can generate charges.
    // The arguments only need to parse, because the refusals come before their content is checked;
    // the empty contract shows this.
    const struct {
        const char* nome;
        Manipulador comando;
        std::string argumentos;
        bool escreve;
    } comandos[] = {
        {"contrato_salvar", honorarios_contrato_salvar, R"({"contrato":{}})", true},
        {"contrato_ativo", honorarios_contrato_ativo, R"({"id":1,"ativo":false})", true},
        {"contratos", honorarios_contratos, "{}", false},
        {"gerar", honorarios_gerar, R"({"competencia":"2025-03"})", true},
        {"cobrancas", honorarios_cobrancas, R"({"filtro":{}})", false},
        {"painel", honorarios_painel, "{}", false},
    };
    // Gives the panel something to generate. Without a contract, the zero charges expected at the
    // end would prove nothing.
    contrato(cliente());
    for (const auto& c : comandos) {
        t.sair();
        EXPECT_EQ(erro(c.comando, c.argumentos), kTextoEntreComUsuario) << c.nome;
        t.entrar(Perfil::operador, "ana", "Ana", dominio::ListaPermissoes{});
        EXPECT_EQ(erro(c.comando, c.argumentos), kTextoSemPermissao) << c.nome;
        // A reader may read, not change.
        t.entrar(Perfil::operador, "ana", "Ana",
                 dominio::ListaPermissoes{Permissao::ver_honorarios});
        if (c.escreve) {
            EXPECT_EQ(erro(c.comando, c.argumentos), kTextoSemPermissao) << c.nome;
        }

        t.entrar(Perfil::dono);
        t.definir_papel(PapelRede::caixa);
        // Even a partner can't change fees on a station, while the reading commands still answer
        // there.
        auto r = chamar(c.comando, c.argumentos);
        if (c.escreve)
            EXPECT_EQ(r ? std::string("(sucesso)") : r.erro(), kTextoEstacaoRecusa) << c.nome;
        else
            EXPECT_TRUE(r) << c.nome << ": " << r.erro();
        // The role goes back so that the next command's first three checks run on a computer
        // working alone again.
        t.definir_papel(PapelRede::sozinho);
    }
    // The panel on the station generated nothing and audited nothing.
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM honorarios_cobrancas"), 0);
    // The refused commands must not leave audit rows either.
    EXPECT_TRUE(auditoria().empty());
}

// Nobody is signed in, yet the replies are about arguments and not about signing in, which fixes
// the order of the two checks.
TEST_F(HonorariosApp, ArgumentosLidosAntesDaGuarda) {
    t.sair();
    // Covers a missing argument, an unknown key, a negative day, null for a boolean and a wrong
    // type. For an unknown key or a bad number the message names the path, such as
    // "contrato.cliente".
    const struct {
        Manipulador comando;
        std::string argumentos;
        std::string esperado;
    } casos[] = {
        {honorarios_contrato_salvar, "{}", "O comando comando precisa do argumento contrato."},
        {honorarios_contrato_salvar, R"({"contrato":{"cliente":1}})",
         "O comando comando recebeu o argumento contrato inválido (em contrato.cliente)"},
        {honorarios_contrato_salvar, R"({"contrato":{"dia_vencimento":-1}})",
         "O comando comando recebeu o argumento contrato inválido (em contrato.dia_vencimento)"},
        {honorarios_contrato_salvar, R"({"contrato":{"vence_mes_seguinte":null}})",
         "O comando comando recebeu o argumento contrato inválido"},
        {honorarios_contrato_ativo, R"({"id":1})", "O comando comando precisa do argumento ativo."},
        {honorarios_gerar, "{}", "O comando comando precisa do argumento competencia."},
        {honorarios_cobrancas, R"({"filtro":{"cliente":1}})",
         "O comando comando recebeu o argumento filtro inválido (em filtro.cliente)"},
        {honorarios_cobrancas, "{}", "O comando comando precisa do argumento filtro."},
        {honorarios_contratos, R"({"busca":3})",
         "O comando comando recebeu o argumento busca inválido"},
    };
    for (const auto& caso : casos) {
        const std::string recebido = erro(caso.comando, caso.argumentos);
        // Only the beginning is compared, since the message may go on with details after the
        // expected part.
        EXPECT_EQ(recebido.substr(0, caso.esperado.size()), caso.esperado) << caso.argumentos;
    }
}

// ---- Contracts ----

TEST_F(HonorariosApp, ContratoNovoAuditadoEUmPorCliente) {
    const std::int64_t c = cliente("Padaria", false);  // an inactive client may get one
    const std::string entrada =
        R"({"cliente_id":)" + std::to_string(c) +
        R"(,"valor_mensal":150000,"dia_vencimento":5,"inicio":" 2025-9 ","multa_ppm":20000,)"
        R"("juros_mes_ppm":10000,"observacao":"  pago  em\tdinheiro "})";
    // The input is untidy on purpose: a start with spaces and a one-digit month, a note with
    // repeated spaces and a tab, and no `vence_mes_seguinte`.
    const ordered_json id = ok(honorarios_contrato_salvar, salvar(std::nullopt, entrada));
    ASSERT_TRUE(id.is_number_integer());
    // Shows the tidying: " 2025-9 " is stored as "2025-09" and runs of blanks in the note become
    // one space. The "01" is two columns side by side, `vence_mes_seguinte` 0 by default and
    // `ativo` 1.
    EXPECT_EQ(texto("SELECT inicio || '|' || observacao || '|' || vence_mes_seguinte || ativo || "
                    "'|' || criado_por FROM honorarios_contratos"),
              "2025-09|pago em dinheiro|01|ana");
    // The audit holds the tidied start, and leaves the note out.
    EXPECT_EQ(auditoria(),
              std::vector<std::string>{
                  "ana ESTACAO-TESTE honorario_contrato_criado {\"cliente_id\":" +
                  std::to_string(c) + ",\"contrato_id\":" + id.dump() +
                  ",\"dia_vencimento\":5,\"inicio\":\"2025-09\",\"juros_mes_ppm\":10000,"
                  "\"multa_ppm\":20000,\"valor_mensal\":150000,\"vence_mes_seguinte\":false}"});

    // The same input again fails only because this client now has a contract.
    EXPECT_EQ(erro(honorarios_contrato_salvar, salvar(std::nullopt, entrada)),
              "Os dados gravados estão inválidos: este cliente já tem contrato de honorários");
    // An empty contract parses, and its missing fields are refused one at a time: the client
    // first, then, once a client is given, the monthly value.
    EXPECT_EQ(erro(honorarios_contrato_salvar, R"({"contrato":{}})"), "Cliente inválido.");
    EXPECT_EQ(erro(honorarios_contrato_salvar, R"({"contrato":{"cliente_id":1}})"),
              "Informe o valor mensal (maior que zero e até R$ 1.000.000,00).");
    // Still the single row of the creation, so the three refusals were not audited.
    EXPECT_EQ(auditoria().size(), 1u);
}

// A changed start may go no further than next month, and a contract never moves to another client.
// The calls depend on each other, since each accepted edit changes the stored start that the next
// one is compared with.
TEST_F(HonorariosApp, EditarContratoRegraDoInicioEClienteFixo) {
    // Today is in March 2025: next month is 2025-04.
    const std::int64_t c = cliente();
    const std::int64_t id = contrato(c, {.valor_mensal = 80'000,
                                         .dia_vencimento = 10,
                                         .vence_mes_seguinte = true,
                                         .inicio = "2025-09",
                                         .multa_ppm = 0,
                                         .juros_mes_ppm = 0});
    // Every edit sends a monthly value of 999, so that the final reading can show that the stored
    // 80000 was left alone.
    const auto entrada = [&](std::string inicio, std::int64_t cliente_id) {
        return R"({"cliente_id":)" + std::to_string(cliente_id) +
               R"(,"valor_mensal":999,"dia_vencimento":20,"vence_mes_seguinte":false,"inicio":")" +
               inicio + R"(","multa_ppm":1000,"juros_mes_ppm":2000})";
    };
    // 2025-09 is past the limit of 2025-04 but equals the stored start, so it is accepted: the
    // limit applies only when the start changes.
    EXPECT_EQ(ok(honorarios_contrato_salvar, salvar(id, entrada("2025-09", c))), id);
    EXPECT_EQ(erro(honorarios_contrato_salvar, salvar(id, entrada("2025-10", c))),
              texto_inicio_depois_do_mes_que_vem);
    // Accepted as exactly next month and stored as "2025-04". From here 2025-09 is no longer the
    // stored start.
    EXPECT_EQ(ok(honorarios_contrato_salvar, salvar(id, entrada("2025-4", c))), id);
    EXPECT_EQ(erro(honorarios_contrato_salvar, salvar(id, entrada("2025-05", c))),
              texto_inicio_depois_do_mes_que_vem);
    // The other client is created for this call and does exist, so the refusal comes from the
    // contract not being that client's.
    EXPECT_EQ(erro(honorarios_contrato_salvar, salvar(id, entrada("2025-04", cliente()))),
              texto_contrato_nao_encontrado);
    EXPECT_EQ(erro(honorarios_contrato_salvar, salvar(id + 1, entrada("2025-04", c))),
              texto_contrato_nao_encontrado);
    // The input is checked before the contract is looked up.
    EXPECT_EQ(erro(honorarios_contrato_salvar, salvar(id + 1, entrada("2014-12", c))),
              "Mês de início inválido (use AAAA-MM).");

    // The monthly value is never written by an edit.
    EXPECT_EQ(texto("SELECT valor_mensal || ' ' || dia_vencimento || ' ' || inicio || ' ' || "
                    "vence_mes_seguinte FROM honorarios_contratos"),
              "80000 20 2025-04 0");
    // Seven edits were tried and the two accepted ones were audited. The second row's "antes"
    // already has the day and rates of the first edit, so between its two halves only the start
    // differs, from 2025-09 to 2025-04.
    const auto linhas = auditoria();
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[1],
              "ana ESTACAO-TESTE honorario_contrato_alterado {\"antes\":{\"dia_vencimento\":20,"
              "\"inicio\":\"2025-09\",\"juros_mes_ppm\":2000,\"multa_ppm\":1000,"
              "\"vence_mes_seguinte\":false},\"cliente_id\":" +
                  std::to_string(c) + ",\"contrato_id\":" + std::to_string(id) +
                  ",\"depois\":{\"dia_vencimento\":20,\"inicio\":\"2025-04\",\"juros_mes_ppm\":"
                  "2000,\"multa_ppm\":1000,\"vence_mes_seguinte\":false},\"valor_mensal\":80000}");
}

TEST_F(HonorariosApp, EncerrarReativarEListar) {
    const std::int64_t c = cliente("Alfa");
    const std::int64_t id = contrato(c);
    // Inserted right after the first client, so its id is `c + 1`, which the expected list uses.
    cliente("Beta sem contrato");
    // Ending a contract twice is no error. The second call also replies null and writes its own
    // audit row, which is why two equal rows are expected below.
    EXPECT_EQ(
        ok(honorarios_contrato_ativo, R"({"id":)" + std::to_string(id) + R"(,"ativo":false})"),
        nullptr);
    EXPECT_EQ(
        ok(honorarios_contrato_ativo, R"({"id":)" + std::to_string(id) + R"(,"ativo":false})"),
        nullptr);
    EXPECT_EQ(erro(honorarios_contrato_ativo, R"({"id":999,"ativo":true})"),
              texto_contrato_nao_encontrado);
    EXPECT_EQ(auditoria(), (std::vector<std::string>(
                               2,
                               "ana ESTACAO-TESTE honorario_contrato_ativo {\"ativo\":false,"
                               "\"contrato_id\":" +
                                   std::to_string(id) + "}")));

    // An ended contract stays in the list with "ativo" false, and its client does not go back
    // among those without a contract. The whole text is compared, so the order of the keys is part
    // of the check.
    const ordered_json lista = ok(honorarios_contratos, R"({"busca":null})");
    EXPECT_EQ(lista.dump(), R"({"contratos":[{"id":)" + std::to_string(id) + R"(,"cliente_id":)" +
                                std::to_string(c) +
                                R"(,"cliente":"Alfa","valor_mensal":100000,"dia_vencimento":10,)"
                                R"("vence_mes_seguinte":true,"inicio":"2025-01","multa_ppm":20000,)"
                                R"("juros_mes_ppm":10000,"observacao":null,"ativo":false,)"
                                R"("ultimo_reajuste_em":null}],"sem_contrato":[[)" +
                                std::to_string(c + 1) +
                                R"(,"Beta sem contrato"]],"sem_contrato_total":1})");
    // A search of blanks alone counts as no search.
    EXPECT_EQ(ok(honorarios_contratos, R"({"busca":"   "})")["contratos"].size(), 1u);
    // The term is trimmed and letter case is ignored, so " alf " finds "Alfa".
    EXPECT_EQ(ok(honorarios_contratos, R"({"busca":" alf "})")["contratos"].size(), 1u);
    // The search runs over contracts, and the client called Beta has none.
    EXPECT_EQ(ok(honorarios_contratos, R"({"busca":"beta"})")["contratos"].size(), 0u);
}

// ---- Generation ----

TEST_F(HonorariosApp, GerarDentroDaJanelaSempreAuditado) {
    // Seen from July 2025, the window runs from 2024-07, twelve months back, to 2025-08, next
    // month. The cases test both ends and the month just outside each.
    t.relogio().definir_utc(utc(2025, 7, 20));
    // The contract starts before the window does, so 2024-06 can't be refused because of the
    // contract's start.
    contrato(cliente(), {.inicio = "2024-01"});
    // The rows run in order on one database. " 2025-8" is read as 2025-08 and finds the charge
    // that the row before it created.
    const struct {
        const char* competencia;
        std::string esperado;
    } casos[] = {
        {"2024-07", R"({"criadas":1,"ja_existiam":0})"},
        {"2025-08", R"({"criadas":1,"ja_existiam":0})"},
        {" 2025-8", R"({"criadas":0,"ja_existiam":1})"},
        {"2024-06", std::string(texto_geracao_fora_da_janela)},
        {"2025-09", std::string(texto_geracao_fora_da_janela)},
        {"2025-13", "Competência inválida (use AAAA-MM)."},
        {"25-03", "Competência inválida (use AAAA-MM)."},
        {"março", "Competência inválida (use AAAA-MM)."},
    };
    for (const auto& c : casos) {
        auto r =
            chamar(honorarios_gerar, R"({"competencia":")" + std::string(c.competencia) + R"("})");
        EXPECT_EQ(r ? r->dump() : r.erro(), c.esperado) << c.competencia;
    }
    // Asking for a month by hand is audited even when it creates nothing, as the third row shows.
    // The refused months leave no row.
    EXPECT_EQ(
        auditoria(),
        (std::vector<std::string>{
            R"(ana ESTACAO-TESTE honorarios_gerados {"competencia":"2024-07","criadas":1})",
            R"(ana ESTACAO-TESTE honorarios_gerados {"competencia":"2025-08","criadas":1})",
            R"(ana ESTACAO-TESTE honorarios_gerados {"competencia":"2025-08","criadas":0})"}));
}

// ---- Charge list ----

TEST_F(HonorariosApp, ListaComEncargosDeHojeNaOrdemDasChaves) {
    // Fifteen days after the open charge's due date of 10 April.
    t.relogio().definir_utc(utc(2025, 4, 25));
    const std::int64_t c = cliente("Alfa");
    const std::int64_t k = contrato(c);
    const std::int64_t vencida = testes::inserir_cobranca(
        t.banco(), {.contrato_id = k, .cliente_id = c, .vencimento = "2025-04-10"});
    // Paid ten days late and for less than its value, to show that neither fact changes the
    // figures listed for a settled charge.
    testes::inserir_cobranca(t.banco(), {.contrato_id = k,
                                         .cliente_id = c,
                                         .competencia = "2025-02",
                                         .vencimento = "2025-03-10",
                                         .situacao = "paga",
                                         .pago_em = "2025-03-20",
                                         .valor_pago = 90'000,
                                         .forma = "dinheiro",
                                         .observacao = "acordo"});
    const ordered_json lista = ok(honorarios_cobrancas, R"({"filtro":{}})");
    ASSERT_EQ(lista.size(), 2u);
    // The fine is 100000 * 20000 / 1000000 = 2000. Interest is 1% a month in proportion to the
    // days: 100000 * 1% * 15 / 30 = 500. Together with the value this gives a total of 102500.
    EXPECT_EQ(lista[0].dump(),
              R"({"id":)" + std::to_string(vencida) + R"(,"contrato_id":)" + std::to_string(k) +
                  R"(,"cliente_id":)" + std::to_string(c) +
                  R"(,"cliente":"Alfa","competencia":"2025-03","valor":100000,)"
                  R"("vencimento":"2025-04-10","multa_ppm":20000,"juros_mes_ppm":10000,)"
                  R"("situacao":"aberta","pago_em":null,"valor_pago":null,"forma":null,)"
                  R"("observacao":null,"contatos":0,"ultimo_contato_em":null,)"
                  R"("encargos":{"dias_atraso":15,"multa":2000,"juros":500},)"
                  R"("total_hoje":102500,"etapa":"cobranca"})");
    // A paid charge has no collection stage, and its total for today is its plain value of 100000,
    // not the 90000 received.
    EXPECT_EQ(lista[1]["etapa"], nullptr);
    EXPECT_EQ(lista[1]["total_hoje"], 100'000);
    EXPECT_EQ(lista[1]["valor_pago"], 90'000);

    // "vencida" works as a filter although the matching charge is listed as "aberta", because
    // being overdue follows from the due date. Null fields don't filter. The names must match
    // exactly, so "Aberta" is refused. When both fields are wrong, the month is reported first.
    const struct {
        std::string filtro;
        std::string esperado;  // the reply's size, or the refusal
    } casos[] = {
        {R"({"situacao":"vencida"})", "1"},
        {R"({"situacao":"paga","competencia":"2025-02","cliente_id":)" + std::to_string(c) + "}",
         "1"},
        {R"({"situacao":null,"competencia":null,"cliente_id":null})", "2"},
        {R"({"competencia":"2025-3"})", "0"},
        {R"({"situacao":"todas"})", "Situação inválida."},
        {R"({"situacao":""})", "Situação inválida."},
        {R"({"situacao":"Aberta"})", "Situação inválida."},
        {R"({"competencia":"2025-13","situacao":"x"})", "Competência inválida (use AAAA-MM)."},
    };
    for (const auto& caso : casos) {
        auto r = chamar(honorarios_cobrancas, R"({"filtro":)" + caso.filtro + "}");
        EXPECT_EQ(r ? std::to_string(r->size()) : r.erro(), caso.esperado) << caso.filtro;
    }
}

// ---- Panel ----

TEST_F(HonorariosApp, PainelGeraOMesEAuditaSoQuandoCria) {
    const std::int64_t c = cliente();
    // Starts in the clock's own month, the earliest one the panel could charge for this contract.
    contrato(c, {.valor_mensal = 30'000, .inicio = "2025-03"});
    const ordered_json painel = ok(honorarios_painel);
    // The charge is generated before the summary is read, so the very first opening already shows
    // 30000 to receive. It is due next month, hence nothing overdue.
    EXPECT_EQ(painel.dump(),
              R"({"hoje":"2025-03-10","resumo":{"contratos_ativos":1,"mensalidade_total":30000,)"
              R"("a_receber":30000,"vencido":0,"cobrancas_vencidas":0,"recebido_no_mes":0,)"
              R"("inadimplentes":0},"pix_configurado":false})");
    // Nothing is left to generate, so this opening must not add an audit row.
    ok(honorarios_painel);
    // Now one contract lacks this month's charge. The third opening creates that one alone, so its
    // audit row says 1 and not 2.
    contrato(cliente());
    ok(honorarios_painel);
    // Three openings, two rows. Unlike generation asked for by hand, opening the panel is audited
    // only when it creates something, and the row is marked with "ao_abrir_a_tela".
    EXPECT_EQ(
        auditoria(),
        (std::vector<std::string>{
            R"(ana ESTACAO-TESTE honorarios_gerados {"ao_abrir_a_tela":true,"competencia":"2025-03","criadas":1})",
            R"(ana ESTACAO-TESTE honorarios_gerados {"ao_abrir_a_tela":true,"competencia":"2025-03","criadas":1})"}));
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM honorarios_cobrancas WHERE competencia = '2025-03'"),
              2);

    testes::executar_sql(t.banco(),
                         "INSERT INTO honorarios_config (id, chave_pix, recebedor, cidade, "
                         "alterado_por) VALUES (1, 'a@b.c', 'Escritorio', 'Recife', 'ana')");
    EXPECT_EQ(ok(honorarios_painel)["pix_configurado"], true);
}

TEST_F(HonorariosApp, PainelComAuditoriaFalhandoMantemAsCobrancas) {
    contrato(cliente());
    testes::ConexaoCrua crua(t.pasta() / "loja.db");
    // From here on any insert into the audit table is aborted, while the other tables keep
    // working.
    crua.executar(
        "CREATE TRIGGER sem_auditoria BEFORE INSERT ON auditoria BEGIN SELECT "
        "RAISE(ABORT, 'fora do ar'); END");
    EXPECT_EQ(erro(honorarios_painel), "Erro ao ler ou gravar no banco de dados.");
    // The charge outlives the failed audit, so it is committed before the audit is written and not
    // undone with it. Joining both in one transaction would break this.
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM honorarios_cobrancas"), 1);
}

}  // namespace
}  // namespace quorvel::app
