/*
 * Checks the fee commands from inside the process, calling their handlers with JSON text against a
 * database of the test's own. A shared fixture fixes the clock, signs in the owner and turns
 * replies into values or error texts; derived fixtures add a user with a password for the PIX
 * data, or an open charge for payments. Rows are mostly inserted straight into the database, so
 * the audit log holds only what the commands themselves did. Tests then compare three things: the
 * reply, the stored rows and the audit entries. Two tests run commands in parallel threads to
 * check that simultaneous changes do not overwrite each other.
 */
#include "app/comandos/honorarios.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/servicos/autorizar.hpp"
#include "dados/honorarios.hpp"
#include "dados/sqlite.hpp"
#include "dominio/busca.hpp"
#include "dominio/calendario.hpp"
#include "dominio/honorarios.hpp"
#include "dominio/json.hpp"
#include "testes/apoio/aplicacao_teste.hpp"
#include "testes/apoio/comandos_teste.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/honorarios_teste.hpp"
#include "testes/apoio/obrigacoes_teste.hpp"
#include "testes/apoio/usuarios_teste.hpp"

namespace quorvel::app {
namespace {

using dominio::Perfil;
using dominio::Permissao;
using nlohmann::ordered_json;

// The lists write their answer as text: called here like the others, their value read back.
const Manipulador listar_cobrancas = testes::como_valor(honorarios_cobrancas);
const Manipulador listar_contratos = testes::como_valor(honorarios_contratos);

// 15:00 UTC: the office's day is the same date.
std::chrono::system_clock::time_point utc(int ano, unsigned mes, unsigned dia) {
    const auto dias = dominio::data_para_dias(dominio::Data{ano, mes, dia});
    // Whole days since 1970-01-01 become seconds and 15 hours are added: day 1, for instance,
    // gives 86400 + 54000 = 140400 seconds.
    return std::chrono::system_clock::time_point(std::chrono::seconds(dias * 86400 + 15 * 3600));
}

// Starting point of the tests here: a state of its own, the owner signed in as ana and the date
// held at 2025-03-10. A test that needs another day or role changes it on its own state, so
// nothing leaks into the next test.
class HonorariosApp : public ::testing::Test {
  protected:
    HonorariosApp() {
        // Dates in the replies, days late and the months open to generation all depend on today,
        // so the clock has to be fixed before a command runs.
        t.relogio().definir_utc(utc(2025, 3, 10));
        t.entrar(Perfil::dono);
    }

    // Goes through the same reading of arguments from text that the commands rely on, but with the
    // fixed name "comando". That is why the expected messages say "O comando comando".
    RespostaComando chamar(const Manipulador& comando, const std::string& argumentos = "{}") {
        return comando(aplicacao.app, t.estado(), Argumentos::de_texto("comando", argumentos));
    }
    // For calls that must succeed. A refusal marks the test as failed and lets it go on with a
    // null value, so a later comparison with null may pass, but the failure is already recorded.
    ordered_json ok(const Manipulador& comando, const std::string& argumentos = "{}") {
        auto r = chamar(comando, argumentos);
        if (!r) ADD_FAILURE() << r.erro();
        return r ? *r : ordered_json();
    }
    // For calls that must be refused. An unexpected success comes back as "(sucesso) " and the
    // value, so it shows up in the failed comparison instead of looking like an empty error.
    std::string erro(const Manipulador& comando, const std::string& argumentos = "{}") {
        auto r = chamar(comando, argumentos);
        return r ? "(sucesso) " + r->dump() : r.erro();
    }
    // Gives the audit log as one string per entry, with user, computer, action and detail
    // separated by spaces, in the order written. Tests compare the whole vector, so an extra or
    // missing entry fails as well.
    std::vector<std::string> auditoria() {
        std::vector<std::string> linhas;
        auto lido = dados::consultar([&] {
            // The connection lives only inside this lambda, so it is given back before the test
            // calls its next command.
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
    // Inserts the contract directly, without the save command: no validation and no audit entry.
    // The client given as the first argument replaces whatever the second one carries.
    std::int64_t contrato(std::int64_t cliente_id, testes::ContratoTeste c = {}) {
        c.cliente_id = cliente_id;
        return testes::inserir_contrato(t.banco(), c);
    }
    // Wraps the contract in the arguments of the save command. Without a number the id is written
    // as null, which means a new contract. The contract is pasted in as it is and must already be
    // JSON text.
    std::string salvar(std::optional<std::int64_t> id, const std::string& contrato) {
        return R"({"id":)" + (id ? std::to_string(*id) : "null") + R"(,"contrato":)" + contrato +
               "}";
    }

    testes::EstadoTeste t;
    testes::AplicacaoTeste aplicacao;
};

// ---- Guard and arguments ----

TEST_F(HonorariosApp, GuardaRecusaSemSessaoSemPermissaoENaEstacao) {
    // Each row carries arguments that are well formed, since malformed ones would be refused
    // before the guard is reached. The last column says whether the station must refuse the
    // command. The panel counts as a read although it can create charges, because on the station
    // it answers without creating them.
    const struct {
        const char* nome;
        Manipulador comando;
        std::string argumentos;
        bool escreve;
    } comandos[] = {
        {"contrato_salvar", honorarios_contrato_salvar, R"({"contrato":{}})", true},
        {"contrato_ativo", honorarios_contrato_ativo, R"({"id":1,"ativo":false})", true},
        {"contratos", listar_contratos, "{}", false},
        {"gerar", honorarios_gerar, R"({"competencia":"2025-03"})", true},
        {"cobrancas", listar_cobrancas, R"({"filtro":{}})", false},
        {"painel", honorarios_painel, "{}", false},
        {"pix_salvar", honorarios_pix_salvar,
         R"({"config":{"chave_pix":"a@b.c","recebedor":"A","cidade":"B"},"senha":"x"})", true},
        {"pix_obter", honorarios_pix_obter, "{}", false},
        {"cobranca_pix", honorarios_cobranca_pix, R"({"id":1})", false},
        {"cobranca_baixar", honorarios_cobranca_baixar,
         R"({"id":1,"baixa":{"pago_em":"2025-03-10","valor_pago":1,"forma":"pix"}})", true},
        {"cobranca_cancelar", honorarios_cobranca_cancelar, R"({"id":1,"motivo":"x"})", true},
        {"cobranca_reabrir", honorarios_cobranca_reabrir, R"({"id":1})", true},
        {"cobranca_contato", honorarios_cobranca_contato, R"({"id":1})", true},
        {"contrato_reajustar", honorarios_contrato_reajustar,
         R"({"id":1,"reajuste":{"percentual_ppm":1,"motivo":"x"}})", true},
        {"reajustes", honorarios_reajustes, R"({"contratoId":1})", false},
    };
    // Without an active contract the count of zero charges after the loop would prove nothing, as
    // the panel would have nothing to create.
    contrato(cliente());
    for (const auto& c : comandos) {
        // No session is the first refusal: the command must ask for a sign-in before it says
        // anything about permissions.
        t.sair();
        EXPECT_EQ(erro(c.comando, c.argumentos), kTextoEntreComUsuario) << c.nome;
        // Signed in, but with an empty list of permissions, so reads are refused here as well as
        // changes.
        t.entrar(Perfil::operador, "ana", "Ana", dominio::ListaPermissoes{});
        EXPECT_EQ(erro(c.comando, c.argumentos), kTextoSemPermissao) << c.nome;
        // A reader may read, not change.
        t.entrar(Perfil::operador, "ana", "Ana",
                 dominio::ListaPermissoes{Permissao::ver_honorarios});
        if (c.escreve) {
            EXPECT_EQ(erro(c.comando, c.argumentos), kTextoSemPermissao) << c.nome;
        }

        // The owner has the permissions, so a refusal from here on can only come from the
        // computer's role as a station.
        t.entrar(Perfil::dono);
        t.definir_papel(PapelRede::caixa);
        auto r = chamar(c.comando, c.argumentos);
        if (c.escreve)
            EXPECT_EQ(r ? std::string("(sucesso)") : r.erro(), kTextoEstacaoRecusa) << c.nome;
        else  // reads pass the station's guard (no PIX data yet for the payment code)
            EXPECT_TRUE(r || r.erro() == kTextoCadastrePix) << c.nome << ": " << r.erro();
        // Undone at the end of each round, so that the next command meets the session and
        // permission checks on a stand-alone computer again.
        t.definir_papel(PapelRede::sozinho);
    }
    // The panel on the station generated nothing and audited nothing.
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM honorarios_cobrancas"), 0);
    EXPECT_TRUE(auditoria().empty());
}

// Nobody is signed in, yet the answers are about the arguments. Reading them therefore comes
// before the guard, and a malformed call gets the same message with or without a session.
TEST_F(HonorariosApp, ArgumentosLidosAntesDaGuarda) {
    t.sair();
    // Covers missing arguments, wrong types, unknown fields, a negative day and null where a plain
    // boolean is needed. Where the path to the field is known it is part of the expected message,
    // as in contrato.cliente.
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
        {listar_cobrancas, R"({"filtro":{"cliente":1}})",
         "O comando comando recebeu o argumento filtro inválido (em filtro.cliente)"},
        {listar_cobrancas, "{}", "O comando comando precisa do argumento filtro."},
        {listar_contratos, R"({"busca":3})",
         "O comando comando recebeu o argumento busca inválido"},
        {honorarios_pix_salvar,
         R"({"config":{"chave_pix":"a@b.c","recebedor":"A","cidade":"B","uf":"PE"},"senha":"x"})",
         "O comando comando recebeu o argumento config inválido (em config.uf)"},
        {honorarios_pix_salvar, R"({"config":{"chave_pix":"a@b.c","recebedor":"A","cidade":"B"}})",
         "O comando comando precisa do argumento senha."},
        {honorarios_pix_salvar, R"({"config":{"chave_pix":"a@b.c","recebedor":"A"},"senha":"x"})",
         "O comando comando recebeu o argumento config inválido"},
        {honorarios_cobranca_pix, R"({"id":1.5})",
         "O comando comando recebeu o argumento id inválido"},
        {honorarios_cobranca_baixar, R"({"id":1,"baixa":{"pago_em":"2025-03-01","forma":"pix"}})",
         "O comando comando recebeu o argumento baixa inválido"},
        {honorarios_cobranca_cancelar, R"({"id":1})",
         "O comando comando precisa do argumento motivo."},
        {honorarios_contrato_reajustar,
         R"({"id":1,"reajuste":{"percentual_ppm":1,"motivo":"x","data":"2025-01-01"}})",
         "O comando comando recebeu o argumento reajuste inválido (em reajuste.data)"},
        {honorarios_reajustes, R"({"id":1})", "O comando comando precisa do argumento contratoId."},
    };
    for (const auto& caso : casos) {
        const std::string recebido = erro(caso.comando, caso.argumentos);
        // Only the start is compared, as long as the expected text, because the message may go on
        // with details of the reading error.
        EXPECT_EQ(recebido.substr(0, caso.esperado.size()), caso.esperado) << caso.argumentos;
    }
}

// ---- Contracts ----

TEST_F(HonorariosApp, ContratoNovoAuditadoEUmPorCliente) {
    const std::int64_t c = cliente("Padaria", false);  // an inactive client may get one
    // The start has spaces around it and a one-digit month, and the note has doubled spaces and a
    // tab, written as a JSON escape. All of it is to be normalised before storing.
    const std::string entrada =
        R"({"cliente_id":)" + std::to_string(c) +
        R"(,"valor_mensal":150000,"dia_vencimento":5,"inicio":" 2025-9 ","multa_ppm":20000,)"
        R"("juros_mes_ppm":10000,"observacao":"  pago  em\tdinheiro "})";
    const ordered_json id = ok(honorarios_contrato_salvar, salvar(std::nullopt, entrada));
    ASSERT_TRUE(id.is_number_integer());
    // The digits 01 are two columns run together: due in the same month, the value taken when the
    // field is left out, and active.
    EXPECT_EQ(texto("SELECT inicio || '|' || observacao || '|' || vence_mes_seguinte || ativo || "
                    "'|' || criado_por FROM honorarios_contratos"),
              "2025-09|pago em dinheiro|01|ana");
    // The detail lists its keys in alphabetical order and shows the normalised start. The note is
    // stored with the contract but does not appear here.
    EXPECT_EQ(auditoria(),
              std::vector<std::string>{
                  "ana ESTACAO-TESTE honorario_contrato_criado {\"cliente_id\":" +
                  std::to_string(c) + ",\"contrato_id\":" + id.dump() +
                  ",\"dia_vencimento\":5,\"inicio\":\"2025-09\",\"juros_mes_ppm\":10000,"
                  "\"multa_ppm\":20000,\"valor_mensal\":150000,\"vence_mes_seguinte\":false}"});

    // The same input a second time is refused because the client already has a contract, whatever
    // the other fields say.
    EXPECT_EQ(erro(honorarios_contrato_salvar, salvar(std::nullopt, entrada)),
              "Os dados gravados estão inválidos: este cliente já tem contrato de honorários");
    // An empty contract passes the reading of arguments, as absent fields are allowed there, and
    // is refused by validation. The client is checked first and the monthly value next.
    EXPECT_EQ(erro(honorarios_contrato_salvar, R"({"contrato":{}})"), "Cliente inválido.");
    EXPECT_EQ(erro(honorarios_contrato_salvar, R"({"contrato":{"cliente_id":1}})"),
              "Informe o valor mensal (maior que zero e até R$ 1.000.000,00).");
    // Still the single entry of the successful save: refused saves leave no trace in the log.
    EXPECT_EQ(auditoria().size(), 1u);
}

// On an edit the start may be next month at the latest, unless it stays as stored. So 2025-09 is
// accepted unchanged and 2025-10 is refused. Once 2025-4 has been saved as 2025-04, the later
// 2025-05 is refused too, since the stored month is no longer 2025-09.
TEST_F(HonorariosApp, EditarContratoRegraDoInicioEClienteFixo) {
    // Today is in March 2025: next month is 2025-04.
    const std::int64_t c = cliente();
    const std::int64_t id = contrato(c, {.valor_mensal = 80'000,
                                         .dia_vencimento = 10,
                                         .vence_mes_seguinte = true,
                                         .inicio = "2025-09",
                                         .multa_ppm = 0,
                                         .juros_mes_ppm = 0});
    const auto entrada = [&](std::string inicio, std::int64_t cliente_id) {
        // Sends a monthly value of 999 on purpose. It is accepted but must not reach the database,
        // because the value changes only through an adjustment.
        return R"({"cliente_id":)" + std::to_string(cliente_id) +
               R"(,"valor_mensal":999,"dia_vencimento":20,"vence_mes_seguinte":false,"inicio":")" +
               inicio + R"(","multa_ppm":1000,"juros_mes_ppm":2000})";
    };
    EXPECT_EQ(ok(honorarios_contrato_salvar, salvar(id, entrada("2025-09", c))), id);
    EXPECT_EQ(erro(honorarios_contrato_salvar, salvar(id, entrada("2025-10", c))),
              kTextoInicioDepoisDoMesQueVem);
    EXPECT_EQ(ok(honorarios_contrato_salvar, salvar(id, entrada("2025-4", c))), id);
    EXPECT_EQ(erro(honorarios_contrato_salvar, salvar(id, entrada("2025-05", c))),
              kTextoInicioDepoisDoMesQueVem);
    // The client of a contract is fixed. Naming another one gives the same answer as an unknown
    // contract number.
    EXPECT_EQ(erro(honorarios_contrato_salvar, salvar(id, entrada("2025-04", cliente()))),
              kTextoContratoNaoEncontrado);
    EXPECT_EQ(erro(honorarios_contrato_salvar, salvar(id + 1, entrada("2025-04", c))),
              kTextoContratoNaoEncontrado);
    // The input is checked before the contract is looked up.
    EXPECT_EQ(erro(honorarios_contrato_salvar, salvar(id + 1, entrada("2014-12", c))),
              "Mês de início inválido (use AAAA-MM).");

    // The monthly value is never written by an edit.
    EXPECT_EQ(texto("SELECT valor_mensal || ' ' || dia_vencimento || ' ' || inicio || ' ' || "
                    "vence_mes_seguinte FROM honorarios_contratos"),
              "80000 20 2025-04 0");
    const auto linhas = auditoria();
    // One entry for each of the two accepted edits. The second shows day 20 on both sides, because
    // the first edit had already changed it from 10.
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[1],
              "ana ESTACAO-TESTE honorario_contrato_alterado {\"antes\":{\"dia_vencimento\":20,"
              "\"inicio\":\"2025-09\",\"juros_mes_ppm\":2000,\"multa_ppm\":1000,"
              "\"vence_mes_seguinte\":false},\"cliente_id\":" +
                  std::to_string(c) + ",\"contrato_id\":" + std::to_string(id) +
                  ",\"depois\":{\"dia_vencimento\":20,\"inicio\":\"2025-04\",\"juros_mes_ppm\":"
                  "2000,\"multa_ppm\":1000,\"vence_mes_seguinte\":false},\"valor_mensal\":80000}");
}

// Ending a contract that is already ended succeeds again and is audited again, so the command can
// be repeated without an error. An unknown number is refused and adds no entry.
TEST_F(HonorariosApp, EncerrarReativarEListar) {
    const std::int64_t c = cliente("Alfa");
    const std::int64_t id = contrato(c);
    cliente("Beta sem contrato");
    EXPECT_EQ(
        ok(honorarios_contrato_ativo, R"({"id":)" + std::to_string(id) + R"(,"ativo":false})"),
        nullptr);
    EXPECT_EQ(
        ok(honorarios_contrato_ativo, R"({"id":)" + std::to_string(id) + R"(,"ativo":false})"),
        nullptr);
    EXPECT_EQ(erro(honorarios_contrato_ativo, R"({"id":999,"ativo":true})"),
              kTextoContratoNaoEncontrado);
    EXPECT_EQ(auditoria(), (std::vector<std::string>(
                               2,
                               "ana ESTACAO-TESTE honorario_contrato_ativo {\"ativo\":false,"
                               "\"contrato_id\":" +
                                   std::to_string(id) + "}")));

    const ordered_json lista = ok(listar_contratos, R"({"busca":null})");
    // The full text pins the order of the keys as well as the values. Alfa is missing from the
    // clients without a contract although its own has ended: an ended contract still counts. The
    // second client was inserted right after the first, hence c + 1.
    EXPECT_EQ(lista.dump(), R"({"contratos":[{"id":)" + std::to_string(id) + R"(,"cliente_id":)" +
                                std::to_string(c) +
                                R"(,"cliente":"Alfa","valor_mensal":100000,"dia_vencimento":10,)"
                                R"("vence_mes_seguinte":true,"inicio":"2025-01","multa_ppm":20000,)"
                                R"("juros_mes_ppm":10000,"observacao":null,"ativo":false,)"
                                R"("ultimo_reajuste_em":null}],"sem_contrato":[[)" +
                                std::to_string(c + 1) +
                                R"(,"Beta sem contrato"]],"sem_contrato_total":1})");
    // A blank search means no filter. Otherwise the text is trimmed and capitals are ignored, so "
    // alf " finds Alfa. "beta" finds nothing because the search covers contracts, and that client
    // has none.
    EXPECT_EQ(ok(listar_contratos, R"({"busca":"   "})")["contratos"].size(), 1u);
    EXPECT_EQ(ok(listar_contratos, R"({"busca":" alf "})")["contratos"].size(), 1u);
    EXPECT_EQ(ok(listar_contratos, R"({"busca":"beta"})")["contratos"].size(), 0u);
}

// ---- Generation ----

TEST_F(HonorariosApp, GerarDentroDaJanelaSempreAuditado) {
    // In July 2025 generation accepts the months from 2024-07 to 2025-08, twelve back and one
    // ahead; the table tries both ends and the month beyond each.
    t.relogio().definir_utc(utc(2025, 7, 20));
    // Starts before the window opens, so the refusal of 2024-06 comes from the window and not from
    // the contract's start.
    contrato(cliente(), {.inicio = "2024-01"});
    // " 2025-8" is read as 2025-08, which the row above has just generated, so it reports one
    // existing charge. The rows depend on running in this order.
    const struct {
        const char* competencia;
        std::string esperado;
    } casos[] = {
        {"2024-07", R"({"criadas":1,"ja_existiam":0})"},
        {"2025-08", R"({"criadas":1,"ja_existiam":0})"},
        {" 2025-8", R"({"criadas":0,"ja_existiam":1})"},
        {"2024-06", std::string(kTextoGeracaoForaDaJanela)},
        {"2025-09", std::string(kTextoGeracaoForaDaJanela)},
        {"2025-13", "Competência inválida (use AAAA-MM)."},
        {"25-03", "Competência inválida (use AAAA-MM)."},
        {"março", "Competência inválida (use AAAA-MM)."},
    };
    for (const auto& c : casos) {
        auto r =
            chamar(honorarios_gerar, R"({"competencia":")" + std::string(c.competencia) + R"("})");
        EXPECT_EQ(r ? r->dump() : r.erro(), c.esperado) << c.competencia;
    }
    // Asking for a generation is audited even when it creates nothing, as the last entry shows
    // with zero. Refused months are not audited.
    EXPECT_EQ(
        auditoria(),
        (std::vector<std::string>{
            R"(ana ESTACAO-TESTE honorarios_gerados {"competencia":"2024-07","criadas":1})",
            R"(ana ESTACAO-TESTE honorarios_gerados {"competencia":"2025-08","criadas":1})",
            R"(ana ESTACAO-TESTE honorarios_gerados {"competencia":"2025-08","criadas":0})"}));
}

// ---- Charge list ----

TEST_F(HonorariosApp, ListaComEncargosDeHojeNaOrdemDasChaves) {
    // Puts today 15 days after the due date of the open charge. The fine is 2% of 100000 = 2000,
    // and the interest is half of the monthly 1% = 500, so today's total is 102500.
    t.relogio().definir_utc(utc(2025, 4, 25));
    const std::int64_t c = cliente("Alfa");
    const std::int64_t k = contrato(c);
    const std::int64_t vencida = testes::inserir_cobranca(
        t.banco(), {.contrato_id = k, .cliente_id = c, .vencimento = "2025-04-10"});
    // Paid ten days late and below its value, to show that late charges are not worked out for a
    // paid charge: its total stays at 100000 and it has no collection stage, whatever was
    // received.
    testes::inserir_cobranca(t.banco(), {.contrato_id = k,
                                         .cliente_id = c,
                                         .competencia = "2025-02",
                                         .vencimento = "2025-03-10",
                                         .situacao = "paga",
                                         .pago_em = "2025-03-20",
                                         .valor_pago = 90'000,
                                         .forma = "dinheiro",
                                         .observacao = "acordo"});
    const ordered_json lista = ok(listar_cobrancas, R"({"filtro":{}})");
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(lista[0].dump(),
              R"({"id":)" + std::to_string(vencida) + R"(,"contrato_id":)" + std::to_string(k) +
                  R"(,"cliente_id":)" + std::to_string(c) +
                  R"(,"cliente":"Alfa","competencia":"2025-03","valor":100000,)"
                  R"("vencimento":"2025-04-10","multa_ppm":20000,"juros_mes_ppm":10000,)"
                  R"("situacao":"aberta","pago_em":null,"valor_pago":null,"forma":null,)"
                  R"("observacao":null,"contatos":0,"ultimo_contato_em":null,)"
                  R"("encargos":{"dias_atraso":15,"multa":2000,"juros":500},)"
                  R"("total_hoje":102500,"etapa":"cobranca"})");
    EXPECT_EQ(lista[1]["etapa"], nullptr);
    EXPECT_EQ(lista[1]["total_hoje"], 100'000);
    EXPECT_EQ(lista[1]["valor_pago"], 90'000);

    // Null fields filter nothing. "vencida" is a filter of its own, while the row itself says
    // "aberta". State names must match exactly, capitals included. "2025-3" is accepted but finds
    // nothing, since months are stored with two digits. With both fields wrong, the month is
    // reported first.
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
        auto r = chamar(listar_cobrancas, R"({"filtro":)" + caso.filtro + "}");
        // A successful reply is reduced to its number of rows, so sizes and refusals can share one
        // column of expected texts.
        EXPECT_EQ(r ? std::to_string(r->size()) : r.erro(), caso.esperado) << caso.filtro;
    }
}

// ---- The lists' text ----

// The lists' rows as value trees, the way their replies were built before they were written as
// text: the text must be byte for byte what these trees dump to.
ordered_json cobranca_em_arvore(const dominio::CobrancaComEncargos& calculada) {
    const dominio::Cobranca& c = calculada.cobranca;
    // An ordered object keeps its keys in the order they are first written. The order of the
    // assignments below is therefore the expected order in the text and must change together with
    // the command's.
    ordered_json o;
    o["id"] = c.id;
    o["contrato_id"] = c.contrato_id;
    o["cliente_id"] = c.cliente_id;
    o["cliente"] = c.cliente;
    o["competencia"] = c.competencia;
    o["valor"] = c.valor;
    o["vencimento"] = c.vencimento;
    o["multa_ppm"] = c.multa_ppm;
    o["juros_mes_ppm"] = c.juros_mes_ppm;
    o["situacao"] = c.situacao;
    o["pago_em"] = dominio::ou_nulo(c.pago_em);
    o["valor_pago"] = dominio::ou_nulo(c.valor_pago);
    o["forma"] = dominio::ou_nulo(c.forma);
    o["observacao"] = dominio::ou_nulo(c.observacao);
    o["contatos"] = c.contatos;
    o["ultimo_contato_em"] = dominio::ou_nulo(c.ultimo_contato_em);
    o["encargos"]["dias_atraso"] = calculada.encargos.dias_atraso;
    o["encargos"]["multa"] = calculada.encargos.multa;
    o["encargos"]["juros"] = calculada.encargos.juros;
    o["total_hoje"] = calculada.total_hoje;
    // The stage serves as an index into the table of names, so the two must keep the same order.
    // Both branches are built as JSON values because the conditional needs one common type.
    o["etapa"] =
        calculada.etapa
            ? ordered_json(std::string(
                  dominio::kNomesEtapaCobranca[static_cast<std::size_t>(*calculada.etapa)]))
            : ordered_json(nullptr);
    return o;
}

// The same for a contract row: the sequence of assignments is the expected key order, and absent
// optional values become null instead of being left out.
ordered_json contrato_em_arvore(const dados::Contrato& k) {
    ordered_json o;
    o["id"] = k.id;
    o["cliente_id"] = k.cliente_id;
    o["cliente"] = k.cliente;
    o["valor_mensal"] = k.valor_mensal;
    o["dia_vencimento"] = k.dia_vencimento;
    o["vence_mes_seguinte"] = k.vence_mes_seguinte;
    o["inicio"] = k.inicio;
    o["multa_ppm"] = k.multa_ppm;
    o["juros_mes_ppm"] = k.juros_mes_ppm;
    o["observacao"] = dominio::ou_nulo(k.observacao);
    o["ativo"] = k.ativo;
    o["ultimo_reajuste_em"] = dominio::ou_nulo(k.ultimo_reajuste_em);
    return o;
}

// Names with accents, quotes, backslashes, control characters and ill-formed UTF-8; charges
// open (late and not yet due), paid and cancelled, with and without contacts; contracts ended,
// adjusted and with notes; clients without a contract.
TEST_F(HonorariosApp, ListasEmTextoIguaisAsArvoresDeAntes) {
    // The same date is written again as hoje below. The command takes it from the clock and the
    // expected trees take it from hoje, so changing one alone makes days late and totals differ.
    t.relogio().definir_utc(utc(2025, 4, 25));
    const std::vector<std::string> nomes = {
        "Alfa Comércio e Serviços — ação", "Beta \"aspas\" e \\ barra", "Gama\x01\n\tcontrole",
        "Delta ruim \xC3( \xFF",           "ômega minúscula",           "Zeta 100% _sub_"};
    std::vector<std::int64_t> clientes;
    for (const auto& n : nomes)
        clientes.push_back(cliente(n));
    cliente("Sem contrato \"um\"");
    cliente("Sem contrato inativo", false);
    cliente("sem contrato \xE2\x82\xAC");
    std::vector<std::int64_t> contratos;
    // Five of the six named clients get a contract, so the last one lands in the list of clients
    // without. The index varies the terms: the second contract has no fine or interest, the fourth
    // is ended, and the due month alternates.
    for (std::size_t i = 0; i < 5; ++i)
        contratos.push_back(contrato(clientes[i], {.valor_mensal = 1 + static_cast<int>(i) * 99'999,
                                                   .dia_vencimento = 1 + static_cast<int>(i) * 7,
                                                   .vence_mes_seguinte = i % 2 == 0,
                                                   .multa_ppm = i == 1 ? 0 : 20'000,
                                                   .juros_mes_ppm = i == 1 ? 0 : 10'000,
                                                   .ativo = i != 3}));
    // Stores real quotes, a line break and a backslash in the note, which the text writer has to
    // escape just as the tree does.
    testes::executar_sql(t.banco(),
                         "UPDATE honorarios_contratos SET observacao = 'nota \"x\"\n\\ fim' "
                         "WHERE id = " +
                             std::to_string(contratos[2]));
    // Gives the first and last contracts an adjustment date, so the list shows both null and a
    // value in that column. The history rows are inserted alone; the contracts' values are not
    // touched.
    testes::executar_sql(
        t.banco(),
        "INSERT INTO honorarios_reajustes (contrato_id, valor_antes, valor_depois, "
        "percentual_ppm, motivo, feito_por, feito_em) VALUES (" +
            std::to_string(contratos[0]) +
            ", 1, 1, 0, 'zero', 'ana', '2025-01-05T12:00:00.000Z'), (" +
            std::to_string(contratos[4]) +
            ", 500000, 400000, -200000, 'queda', 'ana', '2025-02-05T12:00:00.000Z')");
    std::vector<testes::CobrancaTeste> cobrancas;
    // Adds four charges to each contract, 20 in all: January is long overdue, February is paid,
    // March fell due one to five days ago (the third is cancelled) and April is not due until May.
    for (std::size_t i = 0; i < 5; ++i) {
        const auto k = contratos[i];
        const auto c = clientes[i];
        cobrancas.push_back({.contrato_id = k,
                             .cliente_id = c,
                             .competencia = "2025-01",
                             .valor = 1 + static_cast<int>(i),
                             .vencimento = "2025-02-0" + std::to_string(1 + i),
                             .multa_ppm = i == 1 ? 0 : 20'000,
                             .juros_mes_ppm = i == 1 ? 0 : 10'000});
        cobrancas.push_back({.contrato_id = k,
                             .cliente_id = c,
                             .competencia = "2025-02",
                             .vencimento = "2025-03-10",
                             .situacao = "paga",
                             .pago_em = "2025-03-09",
                             .valor_pago = 99'999,
                             .forma = "pix",
                             .observacao = i == 0 ? std::optional<std::string>("pago \"adiantado\"")
                                                  : std::nullopt});
        cobrancas.push_back(
            {.contrato_id = k,
             .cliente_id = c,
             .competencia = "2025-03",
             .vencimento = "2025-04-2" + std::to_string(i),
             .situacao = i == 2 ? "cancelada" : "aberta",
             .observacao = i == 2 ? std::optional<std::string>("acordo\tfeito") : std::nullopt});
        cobrancas.push_back({.contrato_id = k,
                             .cliente_id = c,
                             .competencia = "2025-04",
                             .vencimento = "2025-05-10"});
    }
    testes::inserir_cobrancas(t.banco(), cobrancas);
    // January's charges are worth 1 to 5 cents, so a value above 2 picks the last three contracts.
    // The others keep zero contacts and a null date.
    testes::executar_sql(t.banco(),
                         "UPDATE honorarios_cobrancas SET contatos = 3, ultimo_contato_em = "
                         "'2025-04-01T10:00:00.000Z' WHERE competencia = '2025-01' AND valor > 2");
    const dominio::Data hoje{2025, 4, 25};

    // Each row states one filter twice, as the JSON sent to the command and as the structure
    // handed to the data layer. The two must mean the same, or the expected tree comes from
    // different rows.
    const struct {
        std::string filtro;
        dados::FiltroCobrancas dados;
    } casos_cobrancas[] = {
        {"{}", {}},
        {R"({"situacao":"vencida"})", {.situacao = dados::SituacaoFiltro::vencida}},
        {R"({"situacao":"aberta"})", {.situacao = dados::SituacaoFiltro::aberta}},
        {R"({"situacao":"paga"})", {.situacao = dados::SituacaoFiltro::paga}},
        {R"({"situacao":"cancelada"})", {.situacao = dados::SituacaoFiltro::cancelada}},
        {R"({"cliente_id":)" + std::to_string(clientes[1]) + "}", {.cliente_id = clientes[1]}},
        {R"({"competencia":"2024-01"})", {.competencia = "2024-01"}},  // none: []
    };
    for (const auto& caso : casos_cobrancas) {
        auto lidas = dados::listar_cobrancas(t.banco(), caso.dados, hoje);
        ASSERT_TRUE(lidas) << lidas.erro().depuracao();
        // Starts as an explicit array so that a filter without matches gives [] and not null.
        ordered_json arvore = ordered_json::array();
        for (auto& c : *lidas)
            arvore.push_back(cobranca_em_arvore(dominio::calcular_encargos(std::move(c), hoje)));
        // Calls the handler directly and not through the wrapper used elsewhere, which reads the
        // reply back as a value. Here the text itself is under test.
        auto texto =
            honorarios_cobrancas(aplicacao.app, t.estado(),
                                 Argumentos::de_texto("c", R"({"filtro":)" + caso.filtro + "}"));
        ASSERT_TRUE(texto) << texto.erro();
        // Uses the project's own compact writer because the library's plain dump throws by default
        // on ill-formed UTF-8, which one of the client names contains.
        EXPECT_EQ(*texto, dominio::json_compacto(arvore)) << caso.filtro;
        if (caso.filtro == "{}") {
            EXPECT_EQ(arvore.size(), 20u);
        }
    }

    // These are pieces of JSON, not search words: null stays null, and the quoted ones carry their
    // own quotes and escapes. They are pasted into the arguments as they stand.
    for (const char* busca : {"null", R"("")", R"(" a ")", R"("\"aspas\"")", R"("nenhum")"}) {
        // The data layer needs the word itself, so a quoted piece is parsed to remove the JSON
        // escapes. Null becomes an empty term, which selects all contracts.
        const std::string termo =
            busca[0] == '"' ? nlohmann::json::parse(busca).get<std::string>() : "";
        auto lidos = dados::listar_contratos(t.banco(), dominio::texto_de_busca(termo));
        // Takes no search term: the clients without a contract, and their total, are the same in
        // each round whatever is searched.
        auto sem = dados::listar_clientes_sem_contrato(t.banco());
        ASSERT_TRUE(lidos && sem);
        ordered_json arvore;
        arvore["contratos"] = ordered_json::array();
        for (const auto& k : *lidos)
            arvore["contratos"].push_back(contrato_em_arvore(k));
        arvore["sem_contrato"] = ordered_json::array();
        for (const auto& [id, razao] : sem->clientes)
            arvore["sem_contrato"].push_back(ordered_json::array({id, razao}));
        arvore["sem_contrato_total"] = sem->total;
        auto texto = honorarios_contratos(
            aplicacao.app, t.estado(),
            Argumentos::de_texto("c", std::string(R"({"busca":)") + busca + "}"));
        ASSERT_TRUE(texto) << texto.erro();
        EXPECT_EQ(*texto, dominio::json_compacto(arvore)) << busca;
        // Converted to a string because comparing two character pointers would compare addresses,
        // not text.
        if (busca == std::string("null")) {
            EXPECT_EQ(arvore["contratos"].size(), 5u);
        }
    }
}

// ---- Panel ----

TEST_F(HonorariosApp, PainelGeraOMesEAuditaSoQuandoCria) {
    const std::int64_t c = cliente();
    contrato(c, {.valor_mensal = 30'000, .inicio = "2025-03"});
    const ordered_json painel = ok(honorarios_painel);
    // The contract starts this month, so the panel creates its charge and already counts it in the
    // same reply: 30000 to receive. It is not due yet, so the overdue figures are zero.
    EXPECT_EQ(painel.dump(),
              R"({"hoje":"2025-03-10","resumo":{"contratos_ativos":1,"mensalidade_total":30000,)"
              R"("a_receber":30000,"vencido":0,"cobrancas_vencidas":0,"recebido_no_mes":0,)"
              R"("inadimplentes":0},"pix_configurado":false})");
    // Opened again with nothing to create, the panel adds no audit entry. After the second
    // contract it creates one more charge and audits that one only.
    ok(honorarios_painel);
    contrato(cliente());
    ok(honorarios_painel);
    // Two entries for three openings. The extra field ao_abrir_a_tela tells this generation apart
    // from one asked for through the generation command.
    EXPECT_EQ(
        auditoria(),
        (std::vector<std::string>{
            R"(ana ESTACAO-TESTE honorarios_gerados {"ao_abrir_a_tela":true,"competencia":"2025-03","criadas":1})",
            R"(ana ESTACAO-TESTE honorarios_gerados {"ao_abrir_a_tela":true,"competencia":"2025-03","criadas":1})"}));
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM honorarios_cobrancas WHERE competencia = '2025-03'"),
              2);

    // Inserted directly because saving through the command would need the partner's password. The
    // panel only has to notice that the row exists.
    testes::executar_sql(t.banco(),
                         "INSERT INTO honorarios_config (id, chave_pix, recebedor, cidade, "
                         "alterado_por) VALUES (1, 'a@b.c', 'Escritorio', 'Recife', 'ana')");
    EXPECT_EQ(ok(honorarios_painel)["pix_configurado"], true);
}

// A trigger makes each insert into the audit log fail. The panel then answers with an error, yet
// the charge it created stays: the generation is not rolled back when its audit entry cannot be
// written.
TEST_F(HonorariosApp, PainelComAuditoriaFalhandoMantemAsCobrancas) {
    contrato(cliente());
    // A separate connection to the same database file, used to add the trigger.
    testes::ConexaoCrua crua(t.pasta() / "loja.db");
    crua.executar(
        "CREATE TRIGGER sem_auditoria BEFORE INSERT ON auditoria BEGIN SELECT "
        "RAISE(ABORT, 'fora do ar'); END");
    EXPECT_EQ(erro(honorarios_painel), "Erro ao ler ou gravar no banco de dados.");
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM honorarios_cobrancas"), 1);
}

// ---- PIX ----

class PixApp : public HonorariosApp {
  protected:
    // ana, the signed-in partner, with the password senha-certa.
    PixApp() { testes::criar_usuario_teste(t.banco(), testes::NovoUsuarioTeste{}); }
    // Builds complete arguments for the save command, correct password included, so that a test
    // names only the field it wants to vary.
    std::string config(std::string chave = "529.982.247-25", std::string recebedor = "Ana",
                       std::string cidade = "Recife") {
        return nlohmann::json{
            {"config", {{"chave_pix", chave}, {"recebedor", recebedor}, {"cidade", cidade}}},
            {"senha", "senha-certa"}}
            .dump();
    }
    // Puts another password in place of the one in ready-made arguments and leaves the rest as it
    // is.
    std::string com_senha(std::string args, const std::string& senha) {
        auto j = nlohmann::json::parse(args);
        j["senha"] = senha;
        return j.dump();
    }
};

TEST_F(PixApp, SoOSocioComASenhaDeNovo) {
    testes::NovoUsuarioTeste gil;
    gil.login = "gil";
    gil.perfil = Perfil::gerente;
    testes::criar_usuario_teste(t.banco(), gil);
    t.entrar(Perfil::gerente, "gil", "Gil");
    // The manager is turned away for not being the partner, before the password is looked at. The
    // counter of failed attempts, still zero below, shows it.
    EXPECT_EQ(erro(honorarios_pix_salvar, com_senha(config(), "errada")), kTextoSoSocioPix);
    EXPECT_EQ(inteiro("SELECT tentativas_falhas FROM usuarios WHERE login = 'gil'"), 0);

    t.entrar(Perfil::dono);
    // Five wrong passwords in a row reach the limit. Each one is counted on the user, though none
    // is written to the audit log.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(erro(honorarios_pix_salvar, com_senha(config(), "errada")), kTextoSenhaIncorreta);
    EXPECT_EQ(inteiro("SELECT tentativas_falhas FROM usuarios WHERE login = 'ana'"), 5);
    // Locked out now: even the right password is refused, with the same sentence.
    EXPECT_EQ(erro(honorarios_pix_salvar, config()), kTextoSenhaIncorreta);
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM honorarios_config"), 0);
    EXPECT_TRUE(auditoria().empty());
}

TEST_F(PixApp, SalvarTrocarObterEAuditar) {
    // Before the first save the reading command succeeds with null; it does not report an error.
    EXPECT_EQ(ok(honorarios_pix_obter), nullptr);
    // 61 characters, one above what is kept. Surplus spaces are removed first and the cut to 60
    // comes after, so the X goes and the space before it stays at the end of the stored name.
    const std::string nome60 = std::string(59, 'N') + " X";
    EXPECT_EQ(
        ok(honorarios_pix_salvar, config(" 529.982.247-25 ", "  Ana   Souza ", "Recife")).dump(),
        R"({"chave_pix":"52998224725","recebedor":"Ana Souza","cidade":"Recife"})");
    // An e-mail key is stored in small letters. The second save replaces the first, so the table
    // keeps its single row with id 1.
    EXPECT_EQ(ok(honorarios_pix_salvar, config("Contato@Ana.com", nome60, "Olinda")).dump(),
              R"({"chave_pix":"contato@ana.com","recebedor":")" + std::string(59, 'N') +
                  R"( ","cidade":"Olinda"})");
    EXPECT_EQ(ok(honorarios_pix_obter)["chave_pix"], "contato@ana.com");
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM honorarios_config WHERE id = 1"), 1);
    // The audit never shows the whole key: the first three characters stay and each of the rest
    // becomes an asterisk, so 52998224725 is written as 529 and eight asterisks. The previous key
    // is masked the same way. The first save has no previous data and does not count as a change.
    EXPECT_EQ(
        auditoria(),
        (std::vector<std::string>{
            R"(ana ESTACAO-TESTE honorario_pix_configurado {"chave":"529********",)"
            R"("chave_anterior":null,"cidade":"Recife","recebedor":"Ana Souza",)"
            R"("recebedor_anterior":null,"trocou":false})",
            R"(ana ESTACAO-TESTE honorario_pix_configurado {"chave":"con************",)"
            R"("chave_anterior":"529********","cidade":"Olinda","recebedor":")" +
                std::string(59, 'N') + R"( ","recebedor_anterior":"Ana Souza","trocou":true})"}));

    EXPECT_EQ(erro(honorarios_pix_salvar, config("123")),
              "Chave PIX inválida. Use CPF, CNPJ, e-mail, celular com DDD (ex.: +5511987654321) "
              "ou a chave aleatória.");
    // A name of this kind counts as not given at all: the message is the one for a missing name.
    EXPECT_EQ(erro(honorarios_pix_salvar, config("a@b.c", "Ñ & /")),
              "Informe o nome de quem recebe o PIX.");
    EXPECT_EQ(erro(honorarios_pix_salvar, config("a@b.c", "Ana", " ")),
              "Informe a cidade de quem recebe o PIX.");
    EXPECT_EQ(auditoria().size(), 2u);
}

// The checks come in a fixed order: first the office's PIX data, then whether the charge exists,
// then whether it is open. That is why the unknown number 999 gets two different answers, before
// and after the data is saved.
TEST_F(PixApp, CodigoDeUmaCobrancaAberta) {
    t.relogio().definir_utc(utc(2025, 4, 25));
    const std::int64_t c = cliente();
    const std::int64_t k = contrato(c);
    const std::int64_t vencida = testes::inserir_cobranca(
        t.banco(), {.contrato_id = k, .cliente_id = c, .vencimento = "2025-04-10"});
    const std::int64_t paga = testes::inserir_cobranca(t.banco(), {.contrato_id = k,
                                                                   .cliente_id = c,
                                                                   .competencia = "2025-02",
                                                                   .situacao = "paga",
                                                                   .pago_em = "2025-03-20",
                                                                   .valor_pago = 1,
                                                                   .forma = "pix"});
    const std::string args = R"({"id":)" + std::to_string(vencida) + "}";
    EXPECT_EQ(erro(honorarios_cobranca_pix, R"({"id":999})"), kTextoCadastrePix);
    ok(honorarios_pix_salvar, config());
    EXPECT_EQ(erro(honorarios_cobranca_pix, R"({"id":999})"), kTextoCobrancaNaoEncontrada);
    EXPECT_EQ(erro(honorarios_cobranca_pix, R"({"id":)" + std::to_string(paga) + "}"),
              kTextoCobrancaNaoAberta);

    const ordered_json codigo = ok(honorarios_cobranca_pix, args);
    // The code asks for today's total and not the charge's own value: 100000 plus a 2000 fine and
    // 500 interest for 15 days.
    EXPECT_EQ(codigo["valor"], 102'500);
    const std::string texto = codigo["copia_e_cola"];
    // Tag 54, length 07 and the amount 1025.00, in reais with a point and two decimals.
    EXPECT_NE(texto.find("54071025.00"), std::string::npos);
    const std::string txid = "HON" + std::to_string(vencida) + "C202503";
    EXPECT_NE(texto.find("05" + std::to_string(txid.size()) + txid + "6304"), std::string::npos)
        << texto;
    // Asking again gives the identical code, and the log still has only the entry for the PIX
    // data: producing a code changes nothing.
    EXPECT_EQ(ok(honorarios_cobranca_pix, args), codigo);
    EXPECT_EQ(auditoria().size(), 1u);  // the PIX data only
}

// ---- Payments, cancelling, reopening and contacts ----

class CobrancaApp : public HonorariosApp {
  protected:
    // Runs after the base constructor, so this date replaces the one in March. The charge it
    // inserts has the helper's defaults: month 2025-03, 100000 cents, due on 2025-04-10 and
    // therefore 15 days late.
    CobrancaApp() {
        t.relogio().definir_utc(utc(2025, 4, 25));
        c = cliente();
        k = contrato(c);
        id = testes::inserir_cobranca(t.banco(), {.contrato_id = k, .cliente_id = c});
    }
    // Builds the payment for the charge that id holds at the moment of the call. The extra text
    // goes inside the inner object, after the form, and must begin with a comma.
    std::string baixa(const std::string& pago_em, std::int64_t valor,
                      const std::string& extra = "") {
        return R"({"id":)" + std::to_string(id) + R"(,"baixa":{"pago_em":")" + pago_em +
               R"(","valor_pago":)" + std::to_string(valor) + R"(,"forma":"pix")" + extra + "}}";
    }
    std::string so_id() { return R"({"id":)" + std::to_string(id) + "}"; }
    // Reads the charge's row as one line for comparison. The empty columns are replaced by a dash
    // because joining a NULL in SQL would turn the whole line into NULL.
    std::string linha() {
        return texto(
            "SELECT situacao || '|' || ifnull(pago_em, '-') || '|' || "
            "ifnull(valor_pago, '-') || '|' || ifnull(forma, '-') || '|' || "
            "ifnull(observacao, '-') || '|' || ifnull(baixado_por, '-') || '|' || "
            "contatos || '|' || ifnull(ultimo_contato_em, '-') FROM "
            "honorarios_cobrancas WHERE id = " +
            std::to_string(id));
    }
    // The race test gives id a new charge in each round; the helpers above read it when called and
    // follow along.
    std::int64_t c = 0, k = 0, id = 0;
};

// Fixes the order of the checks: date, amount, length of the note, existence of the charge, month
// of the charge, and last the payment below its value. A blank note does not count as an
// explanation for a lower payment.
TEST_F(CobrancaApp, BaixaValidadaNaOrdem) {
    // With today at 2025-04-25, the first date is tomorrow. The last valid-looking date,
    // 2025-02-28, is the day before the charge's month begins, while 2025-03-01 passes that check
    // and fails only on the amount, one cent short.
    const struct {
        std::string args;
        std::string_view esperado;
    } casos[] = {
        {baixa("2025-04-26", 100'000), "Data do recebimento inválida ou no futuro."},
        {baixa("2014-12-31", 100'000), "Data do recebimento inválida ou no futuro."},
        {baixa("2025/04/01", 100'000), "Data do recebimento inválida ou no futuro."},
        {baixa("2025-4-01", 100'000), "Data do recebimento inválida ou no futuro."},
        {baixa("2025-04-01T10:00", 100'000), "Data do recebimento inválida ou no futuro."},
        {baixa("2025-04-01", 0), "Informe o valor recebido."},
        {baixa("2025-04-01", 200'000'001), "Informe o valor recebido."},
        {baixa("2025-04-01", 100'000, R"(,"observacao":")" + std::string(301, 'x') + "\""),
         "Texto grande demais (até 300 caracteres)."},
        {baixa("2025-02-28", 100'000), kTextoRecebimentoAntesDoMes},
        {baixa("2025-03-01", 99'999), kTextoRecebidoAMenor},
        {baixa("2025-03-01", 99'999, R"(,"observacao":"   ")"), kTextoRecebidoAMenor},
        {R"({"id":999,"baixa":{"pago_em":"2025-04-01","valor_pago":1,"forma":"pix"}})",
         kTextoCobrancaNaoEncontrada},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(erro(honorarios_cobranca_baixar, caso.args), caso.esperado) << caso.args;
    EXPECT_EQ(linha(), "aberta|-|-|-|-|-|0|-");
    // The form is checked while the arguments are read, so a name in capitals gets the reading
    // message with the path to the field.
    EXPECT_TRUE(
        erro(honorarios_cobranca_baixar,
             R"({"id":1,"baixa":{"pago_em":"2025-04-01","valor_pago":1,"forma":"PIX"}})")
            .starts_with("O comando comando recebeu o argumento baixa inválido (em baixa.forma)"));
    EXPECT_TRUE(auditoria().empty());
}

TEST_F(CobrancaApp, BaixaReaberturaEDeNovo) {
    // The form also as an object with the name as its only key.
    const std::string parcial = nlohmann::json{{"id", id},
                                               {"baixa",
                                                {{"pago_em", " 2025-03-01 "},
                                                 {"valor_pago", 90'000},
                                                 {"forma", {{"dinheiro", nullptr}}},
                                                 {"observacao", " desconto  combinado "}}}}
                                    .dump();
    EXPECT_EQ(ok(honorarios_cobranca_baixar, parcial), nullptr);
    // The amount is lower than the charge's, and the note makes it acceptable. Date and note are
    // stored without their extra spaces, and the user who recorded the payment is kept with the
    // row.
    EXPECT_EQ(linha(), "paga|2025-03-01|90000|dinheiro|desconto combinado|ana|0|-");
    EXPECT_EQ(erro(honorarios_cobranca_baixar, baixa("2025-04-25", 100'000)),
              kTextoCobrancaNaoAberta);
    EXPECT_EQ(erro(honorarios_cobranca_contato, so_id()), kTextoCobrancaNaoAberta);
    EXPECT_EQ(
        erro(honorarios_cobranca_cancelar, R"({"id":)" + std::to_string(id) + R"(,"motivo":"x"})"),
        kTextoSoAbertaCancela);

    EXPECT_EQ(ok(honorarios_cobranca_reabrir, so_id()), nullptr);
    // Reopening clears everything the payment had filled in, the note and the user included, so
    // the row equals one that was never paid.
    EXPECT_EQ(linha(), "aberta|-|-|-|-|-|0|-");
    EXPECT_EQ(erro(honorarios_cobranca_reabrir, so_id()), kTextoSoPagaReabre);
    EXPECT_EQ(erro(honorarios_cobranca_reabrir, R"({"id":999})"), kTextoCobrancaNaoEncontrada);
    EXPECT_EQ(ok(honorarios_cobranca_baixar, baixa("2025-04-25", 102'500)), nullptr);
    EXPECT_EQ(linha(), "paga|2025-04-25|102500|pix|-|ana|0|-");

    // The shortfall is measured against the charge's own value of 100000. Undoing the payment
    // records the form, date and amount it erased, because the row no longer holds them.
    EXPECT_EQ(
        auditoria(),
        (std::vector<std::string>{
            R"(ana ESTACAO-TESTE honorario_recebido {"a_menor":true,"cobranca_id":)" +
                std::to_string(id) +
                R"(,"forma":"dinheiro","observacao":"desconto combinado",)"
                R"("pago_em":"2025-03-01","valor_da_cobranca":100000,"valor_pago":90000,)"
                R"("vencimento":"2025-04-10"})",
            R"(ana ESTACAO-TESTE honorario_baixa_desfeita {"cobranca_id":)" + std::to_string(id) +
                R"(,"forma":"dinheiro","pago_em":"2025-03-01","valor_pago":90000})",
            R"(ana ESTACAO-TESTE honorario_recebido {"a_menor":false,"cobranca_id":)" +
                std::to_string(id) +
                R"(,"forma":"pix","observacao":null,"pago_em":"2025-04-25",)"
                R"("valor_da_cobranca":100000,"valor_pago":102500,)"
                R"("vencimento":"2025-04-10"})"}));
}

TEST_F(CobrancaApp, ContatosECancelamento) {
    EXPECT_EQ(ok(honorarios_cobranca_contato, so_id()), nullptr);
    EXPECT_EQ(ok(honorarios_cobranca_contato, so_id()), nullptr);
    EXPECT_EQ(linha(), "aberta|-|-|-|-|-|2|2025-04-25");
    // An unknown charge gets the answer for one that is not open; this command does not tell the
    // two apart.
    EXPECT_EQ(erro(honorarios_cobranca_contato, R"({"id":999})"), kTextoCobrancaNaoAberta);

    // Goes through the helper for refusals, so a successful cancellation reads "(sucesso) null"
    // below.
    const auto cancelar = [&](std::int64_t alvo, const std::string& motivo) {
        return erro(honorarios_cobranca_cancelar,
                    nlohmann::json{{"id", alvo}, {"motivo", motivo}}.dump());
    };
    // The reason is validated before the charge is looked at: the unknown number 999 gets the
    // message about the reason first, and only a valid reason leads on to the refusal about the
    // charge.
    EXPECT_EQ(cancelar(999, " \t "), "Para cancelar a cobrança, explique o motivo.");
    EXPECT_EQ(cancelar(id, std::string(301, 'x')), "Texto grande demais (até 300 caracteres).");
    EXPECT_EQ(cancelar(999, "motivo"), kTextoSoAbertaCancela);
    EXPECT_EQ(cancelar(id, "  cliente   encerrou "), "(sucesso) null");
    EXPECT_EQ(linha(), "cancelada|-|-|-|cliente encerrou|-|2|2025-04-25");
    EXPECT_EQ(cancelar(id, "de novo"), kTextoSoAbertaCancela);
    // Only a paid charge can be reopened, so cancelling is final as far as this command goes.
    EXPECT_EQ(erro(honorarios_cobranca_reabrir, so_id()), kTextoSoPagaReabre);

    const auto linhas = auditoria();
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[0], "ana ESTACAO-TESTE honorario_cliente_cobrado {\"cobranca_id\":" +
                             std::to_string(id) + "}");
    EXPECT_EQ(linhas[2], "ana ESTACAO-TESTE honorario_cobranca_cancelada {\"cobranca_id\":" +
                             std::to_string(id) + ",\"motivo\":\"cliente encerrou\"}");
}

// Two users at once on the same charge: exactly one change wins, with one audit entry.
TEST_F(CobrancaApp, CorridasTemUmSoVencedor) {
    // Runs two commands in parallel threads and returns both outcomes as text. Each thread writes
    // only its own variable, and these are read after both joins, so the helper adds no race of
    // its own.
    const auto correr = [&](const Manipulador& a, const std::string& args_a, const Manipulador& b,
                            const std::string& args_b) {
        // Starts as a failure so that a thread which never stored its answer cannot be taken for a
        // success.
        RespostaComando ra = falha("não rodou"), rb = falha("não rodou");
        std::thread ta([&] { ra = chamar(a, args_a); });
        std::thread tb([&] { rb = chamar(b, args_b); });
        ta.join();
        tb.join();
        return std::pair(ra ? std::string("ok") : ra.erro(), rb ? std::string("ok") : rb.erro());
    };
    for (int rodada = 0; rodada < 20; ++rodada) {
        // Each round uses a new charge with a month of its own, from 2020-01 in the first round to
        // 2021-08 in the twentieth, all on the same contract. Assigning the fixture's id redirects
        // the argument helpers to it.
        id = testes::inserir_cobranca(
            t.banco(),
            {.contrato_id = k,
             .cliente_id = c,
             .competencia = dominio::exibir_competencia(dominio::somar_meses(2020, 1, rodada))});
        const auto [pagar1, pagar2] =
            correr(honorarios_cobranca_baixar, baixa("2025-04-25", 100'000),
                   honorarios_cobranca_baixar, baixa("2025-04-25", 100'000));
        // As a set, because either thread may win. Two successes would collapse into one element
        // and fail the comparison.
        EXPECT_EQ((std::set<std::string>{pagar1, pagar2}),
                  (std::set<std::string>{"ok", std::string(kTextoCobrancaNaoAberta)}));
        // The first race always leaves the charge paid; it is reopened so that payment and
        // cancellation start from an open charge.
        EXPECT_EQ(ok(honorarios_cobranca_reabrir, so_id()), nullptr);
        const std::string cancelar_este =
            R"({"id":)" + std::to_string(id) + R"(,"motivo":"desistiu"})";
        const auto [pagar, cancelou] =
            correr(honorarios_cobranca_baixar, baixa("2025-04-25", 100'000),
                   honorarios_cobranca_cancelar, cancelar_este);
        // Exactly one of the two must succeed. Both succeeding would leave a charge that is paid
        // and cancelled at once.
        EXPECT_TRUE((pagar == "ok") != (cancelou == "ok")) << pagar << " / " << cancelou;
    }
    // The first race gives 20 payment entries, later undone by reopening, and the second adds one
    // for each charge that ends up paid. If payment wins 12 of the second races, there are 32
    // payment entries and 8 cancellations.
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'honorario_recebido'"),
              20 + inteiro("SELECT COUNT(*) FROM honorarios_cobrancas WHERE situacao = 'paga'"));
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'honorario_cobranca_cancelada'"),
              inteiro("SELECT COUNT(*) FROM honorarios_cobrancas WHERE situacao = 'cancelada'"));
}

// ---- Value adjustments ----

TEST_F(HonorariosApp, ReajusteAplicadoSoNoValorLidoEHistorico) {
    const std::int64_t k = contrato(cliente(), {.valor_mensal = 150'000});
    // Returns the new value or the refusal as text, so both can be compared in the same way.
    const auto reajustar = [&](std::int64_t contrato_id, std::int64_t ppm, std::string motivo) {
        auto r = chamar(honorarios_contrato_reajustar,
                        nlohmann::json{{"id", contrato_id},
                                       {"reajuste", {{"percentual_ppm", ppm}, {"motivo", motivo}}}}
                            .dump());
        return r ? r->dump() : r.erro();
    };
    // The percentage is checked before the reason, which is empty here. The next two lines go one
    // millionth past each limit; the limits themselves are accepted further down, as doubling and
    // halving.
    EXPECT_EQ(reajustar(k, 0, ""), "O reajuste vai de -50% a +100% e não pode ser zero.");
    EXPECT_EQ(reajustar(k, 1'000'001, "x"), "O reajuste vai de -50% a +100% e não pode ser zero.");
    EXPECT_EQ(reajustar(k, -500'001, "x"), "O reajuste vai de -50% a +100% e não pode ser zero.");
    // A control character between spaces counts as blank. The reason is checked before the
    // contract, so the unknown 999 is noticed only in the next call.
    EXPECT_EQ(reajustar(999, 45'000, " \x01 "),
              "Informe o índice ou o motivo do reajuste (ex.: IPCA de 12 meses).");
    EXPECT_EQ(reajustar(999, 45'000, "IPCA"), kTextoContratoNaoEncontrado);
    // Each adjustment starts from the value the previous one left: 150000 plus 4.5% is 156750,
    // doubled is 313500, halved is 156750 again.
    EXPECT_EQ(reajustar(k, 45'000, "  IPCA \t 12 meses "), "156750");
    EXPECT_EQ(reajustar(k, 1'000'000, "dobro"), "313500");
    EXPECT_EQ(reajustar(k, -500'000, "metade"), "156750");

    // Puts the contract at the highest value allowed and ends it, so that the next two calls can
    // show which of the two obstacles is found first.
    testes::executar_sql(t.banco(),
                         "UPDATE honorarios_contratos SET valor_mensal = 100000000, ativo = 0");
    // One millionth of 100000000 is 100 cents, which takes the value over the limit. This is
    // noticed before the ended contract is.
    EXPECT_EQ(reajustar(k, 1, "x"),
              "Informe o valor mensal (maior que zero e até R$ 1.000.000,00).");
    EXPECT_EQ(reajustar(k, -1, "x"), kTextoContratoMudou);  // ended
    const ordered_json historico =
        ok(honorarios_reajustes, R"({"contratoId":)" + std::to_string(k) + "}");
    // Only the three accepted adjustments are there, newest first: the last position holds the
    // first one made.
    ASSERT_EQ(historico.size(), 3u);
    EXPECT_TRUE(historico[2].dump().starts_with(
        R"({"valor_antes":150000,"valor_depois":156750,"percentual_ppm":45000,)"
        R"("motivo":"IPCA 12 meses","feito_por":"ana","feito_em":")"))
        << historico[2].dump();
    EXPECT_EQ(historico[0]["motivo"], "metade");
    // An unknown contract has an empty history, which is not treated as an error.
    EXPECT_EQ(ok(honorarios_reajustes, R"({"contratoId":999})"), ordered_json::array());
    // The date shown in the list of contracts is that of the newest adjustment, even for an ended
    // contract.
    EXPECT_EQ(ok(listar_contratos)["contratos"][0]["ultimo_reajuste_em"], historico[0]["feito_em"]);
    EXPECT_EQ(auditoria()[0],
              "ana ESTACAO-TESTE honorario_reajustado {\"antes\":150000,\"contrato_id\":" +
                  std::to_string(k) +
                  ",\"depois\":156750,\"motivo\":\"IPCA 12 meses\",\"percentual_ppm\":45000}");
}

// Two adjustments of 1% start together on one contract. Whichever way they interleave, the value,
// the history and the answers must agree, and no adjustment may be lost or applied to a value it
// did not read.
TEST_F(HonorariosApp, ReajustesConcorrentesDoMesmoValor) {
    for (int rodada = 0; rodada < 10; ++rodada) {
        const std::int64_t k = contrato(cliente(), {.valor_mensal = 100'000});
        const std::string args =
            nlohmann::json{{"id", k},
                           {"reajuste", {{"percentual_ppm", 10'000}, {"motivo", "IPCA"}}}}
                .dump();
        RespostaComando a = falha("não rodou"), b = falha("não rodou");
        std::thread ta([&] { a = chamar(honorarios_contrato_reajustar, args); });
        std::thread tb([&] { b = chamar(honorarios_contrato_reajustar, args); });
        ta.join();
        tb.join();
        // Both read 100000 (or the loser read 101000 and adjusted it again, also one at a time).
        const bool ambos = a && b;
        // A loser is refused because the contract's value is no longer the one it had read. If
        // both commands fail, the comparison here or the count below catches it.
        if (!ambos) {
            EXPECT_EQ(a ? b.erro() : a.erro(), kTextoContratoMudou);
        }
        EXPECT_EQ(inteiro("SELECT COUNT(*) FROM honorarios_reajustes WHERE contrato_id = " +
                          std::to_string(k)),
                  ambos ? 2 : 1);
        // One success gives 100000 plus 1% = 101000. Two in sequence give 101000 plus 1% = 102010.
        // Two successes with 101000 stored would mean that one adjustment had overwritten the
        // other.
        EXPECT_EQ(inteiro("SELECT valor_mensal FROM honorarios_contratos WHERE id = " +
                          std::to_string(k)),
                  ambos ? 102'010 : 101'000);
    }
}

}  // namespace
}  // namespace quorvel::app
