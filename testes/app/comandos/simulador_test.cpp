/*
 * Exercises the tax simulator commands from argument text to answer: calculating, saving, listing
 * and opening a simulation. Saved rows are read back through the commands, and some are written or
 * attacked with direct SQL to show what the database and the opening command accept. Several tests
 * send input with more than one fault, so that the message returned reveals which check runs
 * first. Key order is compared as well as values, which is why answers are held in ordered_json or
 * compared as dumped text.
 */
#include "app/comandos/simulador.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/estado/estado.hpp"
#include "dados/sqlite.hpp"
#include "testes/apoio/aplicacao_teste.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/obrigacoes_teste.hpp"

namespace quorvel::app {
namespace {

using dominio::Perfil;
using dominio::Permissao;
using nlohmann::json;
using nlohmann::ordered_json;

// A valid input without `parametros`. It is kept as text ending in a closing brace, which some
// tests cut off to append more keys.
const std::string kEntrada =
    R"({"receita_anual":100000000,"folha_anual":20000000,"compras_creditaveis":40000000,)"
    R"("percentual_b2b":500000,"anexo":1,"atividade":"comercio","reducao_cbs":0,"reducao_ibs":0})";
// The same input as the commands give it back, with the default `parametros` filled in. It is
// compared as text, so the order of the keys here is part of the expectation.
const std::string kEntradaCompleta =
    R"({"receita_anual":100000000,"folha_anual":20000000,"compras_creditaveis":40000000,)"
    R"("percentual_b2b":500000,"anexo":1,"atividade":"comercio","reducao_cbs":0,"reducao_ibs":0,)"
    R"("parametros":{"cbs":113000,"ibs":177000,"icms":180000,"iss":50000,"encargos_folha":278000,)"
    R"("cpp_anexo_iv":220000}})";

class SimuladorApp : public ::testing::Test {
  protected:
    // The members are declared further down but are built before this body runs, so the database
    // is ready for the client's insertion. The client's id is kept because the saving and listing
    // calls need it.
    SimuladorApp() {
        t.entrar(Perfil::dono);
        cliente = testes::inserir_cliente(t.banco(), {});
    }

    Resultado<ordered_json> chamar(const Manipulador& comando, const std::string& args) {
        // The name given here is the one quoted by argument errors, hence the messages that begin
        // with "O comando comando".
        return comando(aplicacao.app, t.estado(), Argumentos::de_texto("comando", args));
    }
    // An unexpected success comes back with a prefix, so it cannot pass for an error message and
    // the failed comparison shows the answer.
    std::string erro(const Manipulador& comando, const std::string& args) {
        auto r = chamar(comando, args);
        return r ? "(sucesso) " + r->dump() : r.erro();
    }
    // Records the failure and returns a null value, so the test goes on after a refused call;
    // unlike an ASSERT, it does not stop it.
    ordered_json ok(const Manipulador& comando, const std::string& args) {
        auto r = chamar(comando, args);
        if (!r) ADD_FAILURE() << r.erro();
        return r ? *r : ordered_json();
    }
    // `extra` is pasted after the input inside the same object, so it must bring its own leading
    // comma.
    std::string salvar_args(const std::string& entrada, const std::string& extra = "") {
        return R"({"clienteId":)" + std::to_string(cliente) + R"(,"entrada":)" + entrada + extra +
               "}";
    }
    // The result of the query is discarded, so a read that fails gives an empty or partial list
    // and not an error of its own. The statement is declared after the connection and is therefore
    // destroyed before it.
    std::vector<std::string> auditoria() {
        std::vector<std::string> linhas;
        (void)dados::consultar([&] {
            auto con = t.banco().conexao();
            auto c = con.preparar("SELECT acao, detalhe FROM auditoria ORDER BY id");
            while (c.passo())
                linhas.push_back(c.texto(0) + " " + c.texto(1));
        });
        return linhas;
    }

    testes::EstadoTeste t;
    testes::AplicacaoTeste aplicacao;
    std::int64_t cliente = 0;
};

TEST_F(SimuladorApp, CalcularRespondeResultadoEntradaCompletaESemOrigem) {
    auto r = ok(simulador_calcular, R"({"entrada":)" + kEntrada + "}");
    ASSERT_TRUE(r.is_object());
    std::vector<std::string> chaves;
    for (auto& [k, v] : r.items())
        chaves.push_back(k);
    EXPECT_EQ(chaves, (std::vector<std::string>{"resultado", "entrada", "versao_calculadora",
                                                "cclasstrib"}));
    // The request had no `parametros`, yet the input in the answer has them, so the caller can see
    // which rates were used.
    EXPECT_EQ(r["entrada"].dump(), kEntradaCompleta);
    EXPECT_TRUE(r["versao_calculadora"].is_null());
    EXPECT_TRUE(r["cclasstrib"].is_null());
    const auto& resultado = r["resultado"];
    // Only this prefix of the first scenario is compared: all of 2027 and the start of 2028. In
    // 2027 the net cost is the total less the buyer's credit: 8450000 - 654875 = 7795125.
    const std::string inicio =
        R"({"codigo":"simples_puro","nome":"Simples puro","indisponivel":null,"anos":[)"
        R"({"ano":2027,"das":8450000,"cbs":0,"ibs":0,"icms_iss":0,"irpj_csll":0,)"
        R"("encargos_folha":0,"total":8450000,"credito_comprador":654875,)"
        R"("custo_liquido":7795125},{"ano":2028,"das":8450000,"cbs":0,"ibs":0,"icms_iss":0,"ir)";
    EXPECT_EQ(resultado["cenarios"][0].dump().substr(0, inicio.size()), inicio);
    EXPECT_EQ(resultado["indicado_2027"], "simples_puro");
    // The effective rate is in millionths: 100000000 of revenue x 84500 / 1000000 = 8450000, the
    // `das` expected above.
    EXPECT_EQ(resultado["aliquota_efetiva_simples"], 84500);
    EXPECT_EQ(resultado["virada_b2b_2033"], 54);
    EXPECT_EQ(resultado["avisos"], ordered_json::array());
    std::vector<std::string> chaves_resultado;
    for (auto& [k, v] : resultado.items())
        chaves_resultado.push_back(k);
    EXPECT_EQ(chaves_resultado,
              (std::vector<std::string>{"cenarios", "indicado_2027", "indicado_2033",
                                        "aliquota_efetiva_simples", "virada_b2b_2033", "explicacao",
                                        "avisos"}));
    EXPECT_EQ(ok(simulador_calcular, R"({"entrada":)" + kEntrada + R"(,"cclasstrib":""})"), r);
    // An explicit null classification must answer exactly as one that was not sent.
    EXPECT_EQ(ok(simulador_calcular, R"({"entrada":)" + kEntrada + R"(,"cclasstrib":null})"), r);
}

TEST_F(SimuladorApp, ClassificacaoDaListaEmbutidaNaDemonstracao) {
    // In demonstration mode the classification is answered without a running calculator, and the
    // version says so in place of a number.
    t->demonstracao = true;
    auto entrada = json::parse(kEntrada);
    entrada["reducao_cbs"] = 2'000'000;  // replaced before the rates are checked
    auto r = ok(simulador_calcular, json{{"entrada", entrada}, {"cclasstrib", "200028"}}.dump());
    EXPECT_EQ(r["entrada"]["reducao_cbs"], 600000);
    EXPECT_EQ(r["entrada"]["reducao_ibs"], 600000);
    EXPECT_EQ(r["versao_calculadora"], "demonstração");
    EXPECT_EQ(r["cclasstrib"], "200028");
    // This code has the right six digits, so it passes the format check and is refused only for
    // not being in the list.
    EXPECT_EQ(erro(simulador_calcular, json{{"entrada", entrada}, {"cclasstrib", "200001"}}.dump()),
              "Classificação tributária não encontrada na calculadora da Receita.");
}

TEST_F(SimuladorApp, OrdemDasValidacoes) {
    auto entrada = json::parse(kEntrada);
    // Zero revenue stays in the input for the whole test. Each earlier message therefore proves
    // that its check runs before the figures are looked at: first the code's format, then the
    // calculator's state, then the revenue.
    entrada["receita_anual"] = 0;
    const auto com = [&](const char* codigo) {
        return json{{"entrada", entrada}, {"cclasstrib", codigo}}.dump();
    };
    // The last two are six characters long, so length alone does not decide: each character must
    // be a digit, and a space is not trimmed away.
    for (const char* codigo : {"20002", "2000280", " 20002", "20002A"})
        EXPECT_EQ(erro(simulador_calcular, com(codigo)), "cClassTrib deve ter 6 números.")
            << codigo;
    definir_situacao_calculadora(*t->estado_calculadora, {EstadoCalculadora::Fase::iniciando, {}});
    EXPECT_EQ(erro(simulador_calcular, com("200028")),
              "A calculadora da Receita ainda está iniciando. Tente em alguns segundos.");
    // Without a code the calculator is not needed, so its starting state no longer matters and the
    // revenue check is reached.
    EXPECT_EQ(erro(simulador_calcular, json{{"entrada", entrada}}.dump()),
              "Informe a receita dos últimos 12 meses (maior que zero).");
}

TEST_F(SimuladorApp, EntradaEstritaRecusadaAntesDaGuarda) {
    // With nobody logged in, a message about the arguments instead of the session shows that the
    // shape of the input is checked before the guard.
    t.sair();
    const auto com = [](const char* campo, json valor) {
        auto e = json::parse(kEntrada);
        e[campo] = std::move(valor);
        return json{{"entrada", e}}.dump();
    };
    // Missing and unknown keys are both refused, at the top level and inside `parametros`. That
    // object may be left out, but it may not be null or incomplete. Names are case-sensitive,
    // amounts must be whole numbers and the classification must be text, not a number.
    const std::vector<std::string> ruins = {
        R"({"entrada":{"receita_anual":1}})",
        R"({"entrada":)" + kEntrada.substr(0, kEntrada.size() - 1) + R"(,"extra":1}})",
        R"({"entrada":)" + kEntrada.substr(0, kEntrada.size() - 1) + R"(,"parametros":null}})",
        R"({"entrada":)" + kEntrada.substr(0, kEntrada.size() - 1) +
            R"(,"parametros":{"cbs":1,"ibs":1,"icms":1,"iss":1,"encargos_folha":1}}})",
        R"({"entrada":)" + kEntrada.substr(0, kEntrada.size() - 1) +
            R"(,"parametros":{"cbs":1,"ibs":1,"icms":1,"iss":1,"encargos_folha":1,"cpp_anexo_iv":1,"x":1}}})",
        com("anexo", 300),
        com("atividade", "Comercio"),
        com("receita_anual", 1.5),
        json{{"entrada", json::parse(kEntrada)}, {"cclasstrib", 200028}}.dump(),
    };
    for (const auto& args : ruins) {
        auto r = erro(simulador_calcular, args);
        EXPECT_TRUE(r.starts_with("O comando comando")) << args << " -> " << r;
    }
    // The same call with well-formed input gets past the parsing and is stopped by the session.
    EXPECT_EQ(erro(simulador_calcular, R"({"entrada":)" + kEntrada + "}"),
              "Entre com seu usuário e senha.");
}

TEST_F(SimuladorApp, SalvarListarEAbrir) {
    const auto id = ok(simulacao_salvar, salvar_args(kEntrada)).get<std::int64_t>();
    EXPECT_GT(id, 0);
    // The audit detail has its keys in alphabetical order, unlike the answers of the commands,
    // which keep their own order.
    EXPECT_EQ(auditoria().back(), "simulacao_salva {\"cliente_id\":" + std::to_string(cliente) +
                                      ",\"indicado_2027\":\"simples_puro\",\"simulacao_id\":" +
                                      std::to_string(id) + "}");
    auto lista = ok(simulacoes_listar, R"({"clienteId":)" + std::to_string(cliente) + "}");
    ASSERT_EQ(lista.size(), 1u);
    std::vector<std::string> chaves;
    for (auto& [k, v] : lista[0].items())
        chaves.push_back(k);
    // The list carries only the summary columns; the input and the result come from opening one
    // simulation.
    EXPECT_EQ(chaves, (std::vector<std::string>{"id", "cliente_id", "criado_por", "criado_em",
                                                "indicado_2027", "indicado_2033", "cclasstrib",
                                                "versao_calculadora"}));
    EXPECT_EQ(lista[0]["criado_por"], "ana");
    EXPECT_TRUE(lista[0]["cclasstrib"].is_null());

    auto aberta = ok(simulacao_abrir, R"({"id":)" + std::to_string(id) + "}");
    EXPECT_EQ(aberta["entrada"].dump(), kEntradaCompleta);
    auto calculada = ok(simulador_calcular, R"({"entrada":)" + kEntrada + "}");
    // The stored result must equal a fresh calculation of the same input character for character,
    // key order included.
    EXPECT_EQ(aberta["resultado"].dump(), calculada["resultado"].dump());
    EXPECT_EQ(erro(simulacao_abrir, R"({"id":999})"), "Simulação não encontrada.");
    // An unknown client gives an empty list, while an unknown simulation is an error.
    EXPECT_EQ(ok(simulacoes_listar, R"({"clienteId":999})"), ordered_json::array());
}

TEST_F(SimuladorApp, ClassificacaoGuardadaComOResto) {
    t->demonstracao = true;
    const auto id = ok(simulacao_salvar, salvar_args(kEntrada, R"(,"cclasstrib":"200034")"));
    auto lista = ok(simulacoes_listar, R"({"clienteId":)" + std::to_string(cliente) + "}");
    EXPECT_EQ(lista[0]["cclasstrib"], "200034");
    EXPECT_EQ(lista[0]["versao_calculadora"], "demonstração");
    auto aberta = ok(simulacao_abrir, R"({"id":)" + id.dump() + "}");
    // The input sent had a reduction of 0. What is saved is the input after the classification
    // replaced it, not the one received.
    EXPECT_EQ(aberta["entrada"]["reducao_ibs"], 600000);
}

// On a fresh database the 51 saves take ids 1 to 51. The list starts at the newest and stops at 50
// rows, so it runs from 51 down to 2 and the first simulation drops out.
TEST_F(SimuladorApp, CinquentaMaisNovasPrimeiro) {
    for (int i = 0; i < 51; ++i)
        ok(simulacao_salvar, salvar_args(kEntrada));
    auto lista = ok(simulacoes_listar, R"({"clienteId":)" + std::to_string(cliente) + "}");
    ASSERT_EQ(lista.size(), 50u);
    EXPECT_EQ(lista[0]["id"], 51);
    EXPECT_EQ(lista[49]["id"], 2);
}

TEST_F(SimuladorApp, ClienteInexistenteEstacaoEPermissoes) {
    EXPECT_EQ(erro(simulacao_salvar, R"({"clienteId":999,"entrada":)" + kEntrada + "}"),
              "Os dados gravados estão inválidos: cliente não encontrado");
    // The refused save must not leave an audit entry for a simulation that does not exist.
    EXPECT_EQ(auditoria().size(), 0u);

    t.definir_papel(PapelRede::caixa);
    auto invalida = json::parse(kEntrada);
    // The input is invalid as well, so the station message shows that the role is checked before
    // the figures.
    invalida["receita_anual"] = 0;
    EXPECT_EQ(erro(simulacao_salvar, salvar_args(invalida.dump())),
              "Nesta estação a simulação é só para consulta. Salve no servidor do escritório.");
    EXPECT_TRUE(chamar(simulador_calcular, R"({"entrada":)" + kEntrada + "}").ok());
    // Put back before the permission checks, or the save below could be refused for being on a
    // station.
    t.definir_papel(PapelRede::sozinho);

    // Seeing clients is enough to list simulations, but not to calculate or save one.
    t.entrar(Perfil::operador, "bia", "Bia", std::vector<Permissao>{Permissao::ver_clientes});
    EXPECT_EQ(erro(simulador_calcular, R"({"entrada":)" + kEntrada + "}"),
              "Seu usuário não tem permissão para esta ação.");
    EXPECT_EQ(erro(simulacao_salvar, salvar_args(kEntrada)),
              "Seu usuário não tem permissão para esta ação.");
    EXPECT_TRUE(chamar(simulacoes_listar, R"({"clienteId":1})").ok());
}

TEST_F(SimuladorApp, TextosGravadosInvalidosEGatilhos) {
    const auto id = ok(simulacao_salvar, salvar_args(kEntrada)).get<std::int64_t>();
    // Runs raw SQL and turns a database failure into a result, whose causa() carries the text
    // raised by the trigger.
    auto mudar = [&](const std::string& sql) {
        return dados::consultar([&] { t.banco().conexao().executar(sql); });
    };
    // A saved simulation is immutable in the database itself: triggers refuse both the update and
    // the deletion, even for SQL that does not come from the commands.
    auto alterar = mudar("UPDATE simulacoes SET criado_por = 'x'");
    ASSERT_FALSE(alterar.ok());
    EXPECT_EQ(
        alterar.erro().causa().find("simulação salva não pode ser alterada") != std::string::npos,
        true);
    auto apagar = mudar("DELETE FROM simulacoes");
    ASSERT_FALSE(apagar.ok());
    EXPECT_NE(apagar.erro().causa().find("simulação salva não pode ser apagada"),
              std::string::npos);

    // Rows written behind the program's back: without parametros it opens with the defaults;
    // with an extra key it does not open.
    ASSERT_TRUE(mudar("INSERT INTO simulacoes (cliente_id, criado_por, entrada, resultado, "
                      "indicado_2027, indicado_2033) VALUES (" +
                      std::to_string(cliente) + ", 'ana', '" + kEntrada +
                      "', '{\"b\":1,\"a\":2}', 'simples_puro', 'simples_puro')")
                    .ok());
    // The refused statements used no id, so the inserted row takes the one right after the saved
    // simulation, and the next insert the one after that.
    auto aberta = ok(simulacao_abrir, R"({"id":)" + std::to_string(id + 1) + "}");
    EXPECT_EQ(aberta["entrada"].dump(), kEntradaCompleta);
    // The result comes back as it was stored: `b` stays ahead of `a`, and keys that no calculation
    // produces are not refused. Only the input is checked on opening.
    EXPECT_EQ(aberta["resultado"].dump(), R"({"b":1,"a":2})");
    ASSERT_TRUE(mudar("INSERT INTO simulacoes (cliente_id, criado_por, entrada, resultado, "
                      "indicado_2027, indicado_2033) VALUES (" +
                      std::to_string(cliente) + ", 'ana', '{\"x\":1}', '{}', 'a', 'b')")
                    .ok());
    EXPECT_TRUE(erro(simulacao_abrir, R"({"id":)" + std::to_string(id + 2) + "}")
                    .starts_with("Os dados gravados estão inválidos: "));
}

}  // namespace
}  // namespace quorvel::app
