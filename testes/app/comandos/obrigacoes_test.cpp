/*
 * Exercises the commands that manage obligation models, generate monthly obligations for clients,
 * complete or dismiss them, and show the agenda and its summary. Each test starts from a new
 * database with the clock at 10 March 2026 and calls the commands with JSON text. The catalogue of
 * models is seeded when a command first needs it, so tests that look up a model by its code list
 * the models beforehand. Arguments are read before the guard, which checks the session, then the
 * permission, then whether a station may write. Most checks compare exact JSON, including the
 * audit entries, so key order matters.
 */
#include "app/comandos/obrigacoes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "app/servicos/autorizar.hpp"
#include "app/servicos/respostas.hpp"
#include "dados/sqlite.hpp"
#include "dominio/obrigacoes.hpp"
#include "testes/apoio/comandos_teste.hpp"
#include "testes/apoio/obrigacoes_teste.hpp"

namespace quorvel::app {
namespace {

using dominio::Perfil;
using dominio::Permissao;
using nlohmann::ordered_json;

// The agenda writes its answer as text; the tests read it back as a value.
const Manipulador listar_obrigacoes = testes::como_valor(obrigacoes_listar);

// The fields stand in the order of the SELECT in auditoria(), which fills them by position.
struct Auditoria {
    std::string usuario;
    std::string computador;
    std::string acao;
    std::string detalhe;
};

// Adds to the shared command fixture the helpers for this area: users with chosen permissions,
// clients, lookups of built-in models and the audit trail. The helpers go to the database
// directly, so preparing a test leaves no audit entries behind.
class ObrigacoesApp : public testes::ComandosTeste {
  protected:
    // Fixes today's date, on which the current month, the overdue flag and the dates of the
    // summary depend. Tests about another date move the clock themselves.
    ObrigacoesApp() { t.relogio().definir_utc(testes::momento_utc(2026, 3, 10)); }

    // Signs in a user with exactly these permissions.
    void entrar_com(std::vector<Permissao> permissoes) {
        // The list given here replaces what the profile would bring, so an empty one makes a user
        // who is signed in but may do nothing.
        t.entrar(Perfil::operador, "ana", "Ana Souza", permissoes);
    }
    // Entries come oldest first. A failed query is reported as a test failure, so an empty result
    // from it does not pass unnoticed.
    std::vector<Auditoria> auditoria() {
        std::vector<Auditoria> linhas;
        auto lido = dados::consultar([&] {
            auto con = t.banco().conexao();
            auto c = con.preparar(
                "SELECT usuario, computador, acao, detalhe FROM auditoria ORDER BY id");
            while (c.passo())
                linhas.push_back({c.texto(0), c.texto(1), c.texto(2), c.texto(3)});
        });
        EXPECT_TRUE(lido);
        return linhas;
    }
    // Drops user and computer and keeps "action detail", which is enough where a test compares the
    // whole trail at once.
    std::vector<std::string> detalhes() {
        std::vector<std::string> saida;
        for (const auto& a : auditoria())
            saida.push_back(a.acao + " " + a.detalhe);
        return saida;
    }
    // Finds the id by code, so tests do not depend on the order of the catalogue. The catalogue
    // has to be seeded already, hence the ok(modelos_listar) at the start of the tests that use
    // it.
    std::int64_t modelo_padrao(const std::string& codigo) {
        return inteiro("SELECT id FROM obrigacoes_modelos WHERE codigo = '" + codigo + "'");
    }
    // The regime decides which models apply to the client. The name is left empty unless a test
    // compares it.
    std::int64_t cliente(std::string regime, std::optional<std::int64_t> responsavel = std::nullopt,
                         std::string razao = "") {
        testes::ClienteTeste c;
        c.regime = std::move(regime);
        c.responsavel_id = responsavel;
        c.razao_social = std::move(razao);
        return testes::inserir_cliente(t.banco(), c);
    }
};

// Tests derive their bad models from this text by replacing pieces of it, such as
// "esfera":"municipal". A change in its spelling or spacing would make a replacement find nothing,
// and the valid model would be sent instead.
const std::string kModeloValido =
    R"({"nome":"Guia do ISS","esfera":"municipal","periodicidade":"mensal","regra":)"
    R"({"tipo":"dia","dia":10},"meses_depois":1,"ajuste":"antecipa","regimes":["lucro_real"],)"
    R"("dias_alerta":5})";

// ---- Guard ----

TEST_F(ObrigacoesApp, GuardaRecusaSemSessaoSemPermissaoENaEstacao) {
    // Each command is listed with arguments that can be read, because a bad argument would be
    // answered before the guard. Dismissing has its own row since it asks for another permission
    // than delivering.
    const struct {
        const char* nome;
        Manipulador comando;
        std::string argumentos;
        bool escreve;  // guarded by a data-changing permission
    } comandos[] = {
        {"modelos_listar", modelos_listar, "{}", false},
        {"modelo_salvar", modelo_salvar, R"({"modelo":)" + kModeloValido + "}", true},
        {"modelo_definir_ativo", modelo_definir_ativo, R"({"id":1,"ativo":false})", true},
        {"obrigacoes_atualizar", obrigacoes_atualizar, "{}", false},
        {"obrigacoes_gerar", obrigacoes_gerar, R"({"competencia":"2026-03"})", true},
        {"obrigacoes_excecoes", obrigacoes_excecoes, R"({"clienteId":1})", false},
        {"obrigacoes_remover_excecao", obrigacoes_remover_excecao,
         R"({"clienteId":1,"modeloId":1})", true},
        {"obrigacao_baixar", obrigacao_baixar, R"({"id":1,"baixa":{"situacao":"entregue"}})", true},
        {"obrigacao_baixar (dispensa)", obrigacao_baixar,
         R"({"id":1,"baixa":{"situacao":"dispensada","observacao":"x"}})", true},
        {"obrigacoes_listar", listar_obrigacoes, R"({"filtro":{},"minhas":false})", false},
        {"obrigacoes_resumo", obrigacoes_resumo, "{}", false},
    };
    // Takes each command through three states: nobody signed in, a user without permissions, and
    // the owner on a station. A command that fails the first two for the wrong reason gives a
    // different sentence.
    for (const auto& c : comandos) {
        t.sair();
        EXPECT_EQ(erro(c.comando, c.argumentos), kTextoEntreComUsuario) << c.nome;
        entrar_com({});
        EXPECT_EQ(erro(c.comando, c.argumentos), kTextoSemPermissao) << c.nome;

        t.entrar(Perfil::dono);
        t.definir_papel(PapelRede::caixa);
        // Ids such as 1 need not exist: on a station a writing command is refused before it looks
        // for the record, while a reading one has to succeed.
        auto r = chamar(c.comando, c.argumentos);
        if (c.escreve)
            EXPECT_EQ(r ? std::string("(sucesso)") : r.erro(), kTextoEstacaoRecusa) << c.nome;
        else
            EXPECT_TRUE(r) << c.nome << ": " << r.erro();
        // Puts the role back, or the next command would meet its first two checks on a station.
        t.definir_papel(PapelRede::sozinho);
    }
    // Nothing was generated or audited on the station; listing the models seeded the catalogue.
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM obrigacoes"), 0);
    EXPECT_TRUE(auditoria().empty());
}

// Shows how the permissions divide the work: baixar_obrigacoes covers starting and delivering,
// while dismissing needs gerar_obrigacoes, since it settles that an obligation is not due.
TEST_F(ObrigacoesApp, PermissoesDeBaixarDispensarEExcecoes) {
    ok(modelos_listar);
    const std::int64_t c = cliente("simples_nacional");
    testes::ObrigacaoTeste o;
    o.cliente_id = c;
    o.modelo_id = modelo_padrao("das");
    const std::int64_t id = testes::inserir_obrigacao(t.banco(), o);
    // The text is left open after "baixa": and each call adds the record and the brace that closes
    // it.
    const std::string args = R"({"id":)" + std::to_string(id) + R"(,"baixa":)";

    entrar_com({Permissao::ver_obrigacoes, Permissao::baixar_obrigacoes});
    EXPECT_TRUE(chamar(obrigacao_baixar, args + R"({"situacao":"em_andamento"}})"));
    EXPECT_TRUE(chamar(obrigacao_baixar, args + R"({"situacao":"entregue"}})"));
    EXPECT_EQ(erro(obrigacao_baixar, args + R"({"situacao":"dispensada","observacao":"x"}})"),
              kTextoSemPermissao);
    // Seeing the exceptions takes ver_obrigacoes; removing one, on the next lines, takes more than
    // this user has.
    EXPECT_TRUE(chamar(obrigacoes_excecoes, R"({"clienteId":1})"));
    EXPECT_EQ(erro(obrigacoes_remover_excecao, R"({"clienteId":1,"modeloId":1})"),
              kTextoSemPermissao);

    // This user can dismiss without being able to deliver, so neither permission includes the
    // other. The obligation was already delivered above, and that does not prevent its dismissal.
    entrar_com({Permissao::gerar_obrigacoes});
    EXPECT_TRUE(chamar(obrigacao_baixar, args + R"({"situacao":"dispensada","observacao":"x"}})"));
    EXPECT_EQ(erro(obrigacao_baixar, args + R"({"situacao":"entregue"}})"), kTextoSemPermissao);
    EXPECT_EQ(texto("SELECT situacao FROM obrigacoes"), "dispensada");
}

TEST_F(ObrigacoesApp, ArgumentosLidosAntesDaGuarda) {
    // With nobody signed in, any sentence other than the one asking for a user shows that the
    // arguments were judged first.
    t.sair();
    // Cuts the closing brace off the valid model and adds a codigo field before closing it again.
    // The code is assigned by the program, so a caller may not send one.
    const std::string modelo_extra =
        kModeloValido.substr(0, kModeloValido.size() - 1) + R"(,"codigo":"x"})";
    // Covers unknown fields, values outside a list, null where a value is needed, missing
    // arguments and the wrong JSON type. The model in array form has eight values and is refused,
    // as the last one without a default, dias_alerta, is absent. The 121 characters of protocolo
    // are too many.
    const struct {
        Manipulador comando;
        std::string argumentos;
        std::string esperado;  // the start of the sentence
    } casos[] = {
        {modelo_salvar, R"({"modelo":)" + modelo_extra + "}",
         "O comando comando recebeu o argumento modelo inválido (em modelo.codigo)"},
        {modelo_salvar,
         R"({"modelo":)" +
             std::regex_replace(kModeloValido, std::regex(R"("tipo":"dia")"),
                                R"("tipo":"semana")") +
             "}",
         "O comando comando recebeu o argumento modelo inválido (em modelo.regra.tipo)"},
        {modelo_salvar,
         R"({"modelo":)" +
             std::regex_replace(kModeloValido, std::regex(R"("esfera":"municipal")"),
                                R"("esfera":null)") +
             "}",
         "O comando comando recebeu o argumento modelo inválido (em modelo.esfera)"},
        {modelo_salvar,
         R"({"modelo":["Nome","federal","mensal",null,{"tipo":"dia","dia":1},1,)"
         R"("antecipa",["mei"]]})",
         "O comando comando recebeu o argumento modelo inválido"},
        {modelo_salvar, R"({"id":1.5,"modelo":)" + kModeloValido + "}",
         "O comando comando recebeu o argumento id inválido"},
        {modelo_definir_ativo, R"({"id":1})", "O comando comando precisa do argumento ativo."},
        {obrigacoes_gerar, "{}", "O comando comando precisa do argumento competencia."},
        {obrigacao_baixar, R"({"id":1,"baixa":{"situacao":"entregue","extra":1}})",
         "O comando comando recebeu o argumento baixa inválido (em baixa.extra)"},
        {obrigacao_baixar, R"({"id":1,"baixa":{"situacao":"feita"}})",
         "O comando comando recebeu o argumento baixa inválido (em baixa.situacao)"},
        {listar_obrigacoes, R"({"filtro":{"pagina":1},"minhas":false})",
         "O comando comando recebeu o argumento filtro inválido (em filtro.pagina)"},
        {listar_obrigacoes, R"({"filtro":{"so_atrasadas":null},"minhas":false})",
         "O comando comando recebeu o argumento filtro inválido (em filtro.so_atrasadas)"},
        {listar_obrigacoes, R"({"filtro":{"busca":null},"minhas":false})",
         "O comando comando recebeu o argumento filtro inválido (em filtro.busca)"},
        {listar_obrigacoes, R"({"filtro":{"situacoes":["aberta"]},"minhas":false})",
         "O comando comando recebeu o argumento filtro inválido (em filtro.situacoes"},
        {listar_obrigacoes, R"({"filtro":{}})", "O comando comando precisa do argumento minhas."},
        {listar_obrigacoes, R"({"filtro":[],"minhas":false})",
         "O comando comando recebeu o argumento filtro inválido"},
        // The completion's own checks also come before the guard.
        {obrigacao_baixar, R"({"id":1,"baixa":{"situacao":"entregue","nao_gerar_mais":true}})",
         "\"Não gerar mais\" só vale ao dispensar."},
        {obrigacao_baixar, R"({"id":1,"baixa":{"situacao":"dispensada","observacao":"  "}})",
         "Para dispensar, explique o motivo (ex.: cliente sem funcionários)."},
        {obrigacao_baixar,
         R"({"id":1,"baixa":{"situacao":{"entregue":null},"protocolo":")" + std::string(121, 'p') +
             R"("}})",
         "Protocolo ou observação grande demais."},
    };
    for (const auto& caso : casos) {
        const std::string recebido = erro(caso.comando, caso.argumentos);
        // Compares the beginning alone, as a sentence may go on after it: the path for situacoes,
        // for one, is given without its end.
        EXPECT_EQ(recebido.substr(0, caso.esperado.size()), caso.esperado) << caso.argumentos;
    }
}

// ---- Models ----

TEST_F(ObrigacoesApp, ModelosListarNumBancoNovo) {
    const ordered_json lista = ok(modelos_listar);
    // Listing is what fills a new database, and the next line checks that the 18 models were
    // stored and not just answered.
    ASSERT_EQ(lista.size(), 18u);
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM obrigacoes_modelos"), 18);
    EXPECT_EQ(lista[16]["codigo"], "icms");
    EXPECT_EQ(lista[17]["codigo"], "iss");
    // The last model comes switched off, so it generates nothing until someone activates it.
    EXPECT_EQ(lista[17]["ativo"], false);
    int anuais = 0;
    for (const auto& m : lista) {
        // A reference month is what marks a yearly model here; monthly ones carry null.
        if (!m["mes_referencia"].is_null()) ++anuais;
        if (m["codigo"] == "efd_contribuicoes") {
            // The shape of a rule depends on its type: dia_util carries n, dia carries dia, and
            // ultimo_dia_util has no value at all.
            EXPECT_EQ(m["regra"].dump(), R"({"tipo":"dia_util","n":10})");
        }
        if (m["codigo"] == "dctfweb") {
            EXPECT_EQ(m["regra"].dump(), R"({"tipo":"ultimo_dia_util"})");
        }
    }
    EXPECT_EQ(anuais, 6);
    // The model with id 1 is at index 1, so the list is not in id order. The whole record is
    // compared once, as text, to fix its keys, their order and the sentence that describes the
    // rule.
    EXPECT_EQ(lista[1].dump(),
              R"({"id":1,"ativo":true,"padrao":true,)"
              R"("descricao_regra":"Dia 20 do mês seguinte, adia se não for dia útil",)"
              R"("base_legal":"Resolução CGSN 140/2018: dia 20, prorrogado para o dia útil )"
              R"j(seguinte. Conferido na Agenda Tributária de 11/2026 (ADE Corat 85/2026).",)j"
              R"j("codigo":"das","nome":"DAS (Simples Nacional)","esfera":"federal",)j"
              R"("periodicidade":"mensal","mes_referencia":null,"regra":{"tipo":"dia","dia":20},)"
              R"("meses_depois":1,"ajuste":"posterga","regimes":["simples_nacional",)"
              R"("simples_hibrido"],"dias_alerta":5,"ufs":[]})");
    // Neither reading the models nor seeding them counts as an action of the user.
    EXPECT_TRUE(auditoria().empty());
}

TEST_F(ObrigacoesApp, ModeloSalvarNovoAuditadoComCodigoProprio) {
    // Every value that can be tidied is untidy here: spaces and a tab in the name, a month on a
    // monthly model, a day on a rule that takes none, a repeated regime, and states in lower case,
    // empty or repeated. esfera uses the object form, {"municipal":null}.
    const std::string com_tudo =
        R"({"modelo":{"nome":"  Guia\t do   ISS ","esfera":{"municipal":null},)"
        R"("periodicidade":"mensal","mes_referencia":5,"regra":{"tipo":"ultimo_dia_util",)"
        R"("dia":9},"meses_depois":1,"ajuste":"antecipa","regimes":["lucro_real","mei",)"
        R"("lucro_real"],"dias_alerta":5,"ufs":[" sp","RJ","","SP"]}})";
    const ordered_json id = ok(modelo_salvar, com_tudo);
    ASSERT_TRUE(id.is_number_integer());
    const std::string codigo =
        texto("SELECT codigo FROM obrigacoes_modelos WHERE id = " + id.dump());
    // The program makes the code itself: "proprio_" and the 32 hexadecimal digits of a UUID
    // without hyphens. The prefix keeps it apart from the built-in codes.
    EXPECT_TRUE(std::regex_match(codigo, std::regex("proprio_[0-9a-f]{32}"))) << codigo;
    // "proprio_" takes 8 characters and the version is the digit at index 12 of the UUID, so index
    // 20 has to be 7.
    EXPECT_EQ(codigo[8 + 12], '7');  // the UUID's version
    // The name has single spaces; the month is null and the rule's value 0, since neither applies.
    // Regimes come once each, mei before lucro_real although sent after it, and the states are in
    // capitals and sorted. The final 10 reads active, not built in.
    EXPECT_EQ(texto("SELECT nome || '|' || ifnull(mes_referencia, 'null') || '|' || regra_tipo || "
                    "regra_valor || '|' || regimes || '|' || ufs || '|' || ativo || padrao FROM "
                    "obrigacoes_modelos WHERE id = " +
                    id.dump()),
              "Guia do ISS|null|ultimo_dia_util0|mei,lucro_real|RJ,SP|10");

    // As an array of nine values, without ufs.
    const ordered_json outro =
        ok(modelo_salvar, R"({"id":null,"modelo":["Anual","federal","anual",12,{"tipo":"dia_util",)"
                          R"("n":2,"dia":99},0,"posterga",["mei"],60]})");
    const std::string outro_codigo =
        texto("SELECT codigo FROM obrigacoes_modelos WHERE id = " + outro.dump());
    // Two new models must not share a code, even when saved one right after the other.
    EXPECT_NE(outro_codigo, codigo);
    // The value stored is n, 2, and the stray dia 99 is dropped. The month 12 is kept because the
    // model is yearly, and the states left out become an empty text.
    EXPECT_EQ(texto("SELECT regra_tipo || regra_valor || '|' || mes_referencia || '|' || ufs || "
                    "'|' FROM obrigacoes_modelos WHERE id = " +
                    outro.dump()),
              "dia_util2|12||");

    // Each save leaves one entry, with the code the program made and the new id, the keys in
    // alphabetical order.
    EXPECT_EQ(detalhes(),
              (std::vector<std::string>{"modelo_obrigacao_salvo {\"codigo\":\"" + codigo +
                                            "\",\"modelo_id\":" + id.dump() + "}",
                                        "modelo_obrigacao_salvo {\"codigo\":\"" + outro_codigo +
                                            "\",\"modelo_id\":" + outro.dump() + "}"}));
    const auto a = auditoria().front();
    EXPECT_EQ(a.usuario, "ana");
    EXPECT_EQ(a.computador, "ESTACAO-TESTE");
}

TEST_F(ObrigacoesApp, ModeloSalvarPadraoInexistenteEInvalido) {
    ok(modelos_listar);
    const std::int64_t das = modelo_padrao("das");
    const std::string args_das = R"({"id":)" + std::to_string(das) + R"(,"modelo":)";
    // A built-in model changes its fields, keeps code, padrao and ativo.
    ok(modelo_salvar, args_das + kModeloValido + "}");
    // The code stays das and the final 11 reads built in and active, although name, sphere and
    // rule now come from the model sent.
    EXPECT_EQ(texto("SELECT codigo || '|' || nome || '|' || padrao || ativo FROM "
                    "obrigacoes_modelos WHERE id = " +
                    std::to_string(das)),
              "das|Guia do ISS|11");

    // The unknown id is reported before the record's checks.
    const std::string invalido =
        R"({"id":999,"modelo":)" +
        std::regex_replace(kModeloValido, std::regex(R"("Guia do ISS")"), R"("x")") + "}";
    // This model has an unknown id and a name that is too short, and the id must be the one
    // reported.
    EXPECT_EQ(erro(modelo_salvar, invalido), kTextoModeloNaoEncontrado);
    // The same text with 999 replaced by an existing id now gets as far as the name check.
    EXPECT_EQ(
        erro(modelo_salvar, std::regex_replace(invalido, std::regex("999"), std::to_string(das))),
        dominio::kTextoNomeModeloInvalido);
    EXPECT_EQ(
        erro(modelo_salvar,
             args_das + std::regex_replace(kModeloValido, std::regex(R"(\["lucro_real"\])"), "[]") +
                 "}"),
        "Escolha pelo menos um regime.");
    const std::string ufs_invalidas = std::regex_replace(
        kModeloValido, std::regex(R"("dias_alerta":5)"), R"("dias_alerta":5,"ufs":["XX","AB"])");
    // XX was sent first, yet AB is named: the states are checked in sorted order.
    EXPECT_EQ(erro(modelo_salvar, args_das + ufs_invalidas + "}"), "UF inválida: AB.");
    // The one entry is from the valid save; the refused ones leave no trace in the audit.
    EXPECT_EQ(auditoria().size(), 1u);
}

TEST_F(ObrigacoesApp, ModeloDefinirAtivo) {
    ok(modelos_listar);
    // The catalogue has 18 models in a new database, so id 99 does not exist.
    EXPECT_EQ(erro(modelo_definir_ativo, R"({"id":99,"ativo":true})"), kTextoModeloNaoEncontrado);
    EXPECT_TRUE(ok(modelo_definir_ativo, R"({"id":1,"ativo":false})").is_null());
    // Setting the value it already has is accepted, not an error, and is audited again, as the two
    // equal entries below show.
    EXPECT_TRUE(ok(modelo_definir_ativo, R"({"id":1,"ativo":false})").is_null());
    EXPECT_EQ(inteiro("SELECT ativo FROM obrigacoes_modelos WHERE id = 1"), 0);
    EXPECT_EQ(detalhes(), (std::vector<std::string>{
                              R"(modelo_obrigacao_ativo {"ativo":false,"modelo_id":1})",
                              R"(modelo_obrigacao_ativo {"ativo":false,"modelo_id":1})"}));
}

// ---- Generation ----

TEST_F(ObrigacoesApp, AtualizarGeraAnteriorEAtualEAuditaSoQuandoCria) {
    cliente("mei");
    // 2026-03-10: competências 2026-02 and 2026-03, das_mei only.
    EXPECT_EQ(ok(obrigacoes_atualizar).dump(), R"({"criadas":2,"ja_existiam":0})");
    // Opening the screen again must not create duplicates: the two found are counted as already
    // there, and as nothing was created no second audit entry is written.
    EXPECT_EQ(ok(obrigacoes_atualizar).dump(), R"({"criadas":0,"ja_existiam":2})");
    EXPECT_EQ(
        detalhes(),
        (std::vector<std::string>{R"(obrigacoes_geradas {"ao_abrir_a_tela":true,"criadas":2})"}));

    // On a station: two zeros, nothing read or written.
    t.relogio().definir_utc(testes::momento_utc(2026, 4, 10));
    // The clock is in April now, so outside a station this call would create the obligation for
    // 2026-04. Two rows afterwards show that nothing was generated.
    t.definir_papel(PapelRede::caixa);
    EXPECT_EQ(ok(obrigacoes_atualizar).dump(), R"({"criadas":0,"ja_existiam":0})");
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM obrigacoes"), 2);
    EXPECT_EQ(auditoria().size(), 1u);
}

TEST_F(ObrigacoesApp, GerarCompetenciaDentroDoIntervalo) {
    cliente("simples_nacional");
    // 2026-12-15 02:00 UTC is still 2026-12-14 in the office; the month is the same.
    t.relogio().definir_utc(testes::momento_utc(2026, 12, 15, 2));
    const std::string fora(kTextoCompetenciaForaDoIntervalo);
    const std::string invalida(kTextoCompetenciaInvalida);
    // With the office in 2026-12, months from 2024-12 to 2027-12 are accepted: 24 back and 12
    // ahead. 2024-11 and 2028-01 lie one month outside. The other texts are not months at all and
    // get a different sentence.
    const struct {
        std::string competencia;
        std::string erro;
    } casos[] = {
        {"2024-11", fora},   {"2028-01", fora},        {"2026-13", invalida},
        {"26-01", invalida}, {"2026-03-01", invalida}, {"", invalida},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(erro(obrigacoes_gerar, R"({"competencia":")" + caso.competencia + "\"}"),
                  caso.erro)
            << caso.competencia;
    EXPECT_TRUE(auditoria().empty());

    EXPECT_EQ(ok(obrigacoes_gerar, R"({"competencia":"2024-12"})").dump(),
              R"({"criadas":6,"ja_existiam":0})");  // 5 monthly and defis
    // The space before the month is trimmed, and the audit entry below shows the month without it.
    EXPECT_EQ(ok(obrigacoes_gerar, R"({"competencia":" 2027-12"})").dump(),
              R"({"criadas":6,"ja_existiam":0})");
    EXPECT_EQ(ok(obrigacoes_gerar, R"({"competencia":"2024-12"})").dump(),
              R"({"criadas":0,"ja_existiam":6})");
    // A generation that someone asks for is audited even when it creates nothing, as the last
    // entry shows; the one done on opening the screen is not.
    EXPECT_EQ(detalhes(), (std::vector<std::string>{
                              R"(obrigacoes_geradas {"competencia":"2024-12","criadas":6})",
                              R"(obrigacoes_geradas {"competencia":"2027-12","criadas":6})",
                              R"(obrigacoes_geradas {"competencia":"2024-12","criadas":0})"}));
}

// ---- Exceptions ----

TEST_F(ObrigacoesApp, ExcecoesListadasERemovidas) {
    ok(modelos_listar);
    const std::int64_t c = cliente("simples_nacional");
    // Inserted in an order different from the expected one, so the checks below do not pass by the
    // order of insertion. The reason repeats the code to tell the rows apart.
    for (const std::string codigo : {"fgts", "das", "esocial"})
        testes::executar_sql(t.banco(),
                             "INSERT INTO obrigacoes_excecoes (cliente_id, modelo_id, motivo, "
                             "criado_por) VALUES (" +
                                 std::to_string(c) + ", " + std::to_string(modelo_padrao(codigo)) +
                                 ", 'sem " + codigo + "', 'ana')");
    const ordered_json lista =
        ok(obrigacoes_excecoes, R"({"clienteId":)" + std::to_string(c) + "}");
    ASSERT_EQ(lista.size(), 3u);
    EXPECT_EQ(lista[0].dump(), R"({"modelo_id":)" + std::to_string(modelo_padrao("das")) +
                                   R"j(,"modelo":"DAS (Simples Nacional)","motivo":"sem das"})j");
    EXPECT_EQ(lista[1]["modelo"], "FGTS Digital");
    EXPECT_EQ(lista[2]["modelo"], "eSocial — folha do mês");
    // An unknown client gives an empty list and not an error.
    EXPECT_EQ(ok(obrigacoes_excecoes, R"({"clienteId":12345})").dump(), "[]");

    // Removing a pair without an exception still answers null and is audited.
    EXPECT_TRUE(ok(obrigacoes_remover_excecao, R"({"clienteId":7,"modeloId":3})").is_null());
    EXPECT_TRUE(ok(obrigacoes_remover_excecao, R"({"clienteId":)" + std::to_string(c) +
                                                   R"(,"modeloId":)" +
                                                   std::to_string(modelo_padrao("fgts")) + "}")
                    .is_null());
    // Removing one exception leaves the client's other two alone.
    EXPECT_EQ(ok(obrigacoes_excecoes, R"({"clienteId":)" + std::to_string(c) + "}").size(), 2u);
    const auto d = detalhes();
    // Two removals make two entries, and the one that found nothing is among them. Listing the
    // exceptions adds none.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0], R"(obrigacao_excecao_removida {"cliente_id":7,"modelo_id":3})");

    // The next generation creates the pair again.
    ok(obrigacoes_gerar, R"({"competencia":"2026-03"})");
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM obrigacoes WHERE modelo_id = " +
                      std::to_string(modelo_padrao("fgts"))),
              1);
    // das still has its exception, so the same generation skips it, which shows that the removal
    // alone made the difference for fgts.
    EXPECT_EQ(inteiro("SELECT COUNT(*) FROM obrigacoes WHERE modelo_id = " +
                      std::to_string(modelo_padrao("das"))),
              0);
}

// ---- Completion ----

TEST_F(ObrigacoesApp, BaixarAuditaDetalheExato) {
    ok(modelos_listar);
    const std::int64_t c = cliente("simples_nacional");
    testes::ObrigacaoTeste o;
    o.cliente_id = c;
    o.modelo_id = modelo_padrao("das");
    // Two months of the same model for one client: the first is completed below, and the second
    // shows what happens to a later obligation.
    o.competencia = "2026-03";
    const std::int64_t id = testes::inserir_obrigacao(t.banco(), o);
    o.competencia = "2026-04";
    const std::int64_t seguinte = testes::inserir_obrigacao(t.banco(), o);
    // The middle of both audit texts, where the keys stand in alphabetical order; the status that
    // follows depois is added in each expected line.
    const std::string ids =
        "\"cliente_id\":" + std::to_string(c) + ",\"competencia\":\"2026-03\",\"depois\":";
    const std::string prefixo = R"({"id":)" + std::to_string(id) + R"(,"baixa":)";

    EXPECT_TRUE(ok(obrigacao_baixar, prefixo + R"({"situacao":"entregue"}})").is_null());
    // The obligation was just delivered and may still be dismissed. The protocol has spaces to be
    // trimmed, and nao_gerar_mais asks for more than this one record.
    EXPECT_TRUE(ok(obrigacao_baixar,
                   prefixo + R"({"situacao":"dispensada","protocolo":"  P-1 ","observacao":)"
                             R"("sem movimento","nao_gerar_mais":true}})")
                    .is_null());
    // A missing obligation is refused without an audit entry, as the list below has just two.
    EXPECT_EQ(erro(obrigacao_baixar, R"({"id":999,"baixa":{"situacao":"pendente"}})"),
              kTextoObrigacaoNaoEncontrada);

    const std::string modelo = std::to_string(modelo_padrao("das"));
    // antes carries the status found in the database, so the second entry starts from entregue. A
    // protocol that was not sent is written as null, and the one sent appears trimmed as P-1.
    EXPECT_EQ(
        detalhes(),
        (std::vector<std::string>{
            R"(obrigacao_baixada {"antes":"pendente",)" + ids + R"("entregue","modelo_id":)" +
                modelo + R"(,"nao_gerar_mais":false,"obrigacao_id":)" + std::to_string(id) +
                R"(,"protocolo":null})",
            R"(obrigacao_baixada {"antes":"entregue",)" + ids + R"("dispensada","modelo_id":)" +
                modelo + R"(,"nao_gerar_mais":true,"obrigacao_id":)" + std::to_string(id) +
                R"(,"protocolo":"P-1"})"}));
    // The command named the 2026-03 obligation, yet the one for 2026-04 is dismissed too, with the
    // same note and user: that is the effect of nao_gerar_mais on a later month.
    EXPECT_EQ(texto("SELECT situacao || '|' || observacao || '|' || baixado_por FROM obrigacoes "
                    "WHERE id = " +
                    std::to_string(seguinte)),
              "dispensada|sem movimento|ana");
    // The note given on dismissal becomes the reason of the exception, which keeps later
    // generations from creating the pair again.
    EXPECT_EQ(texto("SELECT motivo FROM obrigacoes_excecoes"), "sem movimento");
}

// ---- Agenda and summary ----

TEST_F(ObrigacoesApp, ListarMinhasELinhaCompleta) {
    ok(modelos_listar);
    // The stored login is "Ana" while the session has "ana", so finding the user's own work must
    // ignore case.
    const std::int64_t ana = testes::inserir_usuario(t.banco(), "Ana", "Ana Souza");
    const std::int64_t bia = testes::inserir_usuario(t.banco(), "bia", "Bia Lima");
    const std::int64_t c = cliente("simples_nacional", std::nullopt, "Alfa Ltda");
    testes::ObrigacaoTeste o;
    o.cliente_id = c;
    o.modelo_id = modelo_padrao("das");
    // One day before today's date and still pending, which is why the row below is overdue.
    o.vencimento = "2026-03-09";
    o.responsavel_id = ana;
    const std::int64_t minha = testes::inserir_obrigacao(t.banco(), o);
    o.competencia = "2026-04";
    o.responsavel_id = bia;
    testes::inserir_obrigacao(t.banco(), o);

    // The filter asks for Bia's obligations and minhas is true. The signed-in user wins, so the
    // one row that comes back is Ana's.
    const ordered_json minhas =
        ok(listar_obrigacoes,
           R"({"filtro":{"responsavel_id":)" + std::to_string(bia) + R"(},"minhas":true})");
    ASSERT_EQ(minhas.size(), 1u);
    // The helper chooses the client's document, so the expected row reads it from the database.
    const std::string documento = texto("SELECT documento FROM clientes");
    EXPECT_EQ(minhas[0].dump(),
              R"({"id":)" + std::to_string(minha) + R"(,"cliente_id":)" + std::to_string(c) +
                  R"(,"cliente":"Alfa Ltda","documento":")" + documento + R"(","modelo_id":)" +
                  std::to_string(modelo_padrao("das")) +
                  R"j(,"obrigacao":"DAS (Simples Nacional)","esfera":"federal",)j"
                  R"("competencia":"2026-03","vencimento":"2026-03-09","responsavel_id":)" +
                  std::to_string(ana) +
                  R"(,"responsavel":"Ana Souza","situacao":"pendente","entregue_em":null,)"
                  R"("baixado_por":null,"protocolo":null,"observacao":null,"atrasada":true})");
    EXPECT_EQ(ok(listar_obrigacoes, R"({"filtro":{},"minhas":false})").size(), 2u);

    t.entrar(Perfil::dono, "carla", "Carla");  // no user row
    // Someone without a user row has no obligations of their own. The answer must be empty, not
    // the whole agenda for want of a person to filter by.
    EXPECT_EQ(ok(listar_obrigacoes, R"({"filtro":{},"minhas":true})").dump(), "[]");
    EXPECT_TRUE(auditoria().empty());
}

TEST_F(ObrigacoesApp, ResumoComHojeDoEscritorio) {
    ok(modelos_listar);
    const std::int64_t ana = testes::inserir_usuario(t.banco(), "ana", "Ana Souza");
    const std::int64_t c = cliente("simples_nacional");
    // 2026-03-11T02:59:59Z is still 2026-03-10 in the office.
    t.relogio().definir_utc(testes::momento_utc(2026, 3, 11, 3) - std::chrono::seconds(1));
    // The dates sit on the edges of the counts: yesterday, today, seven days ahead and eight days
    // ahead. The last two rows are closed with dates long past, and must not count as overdue.
    const struct {
        std::string vencimento;
        std::string situacao;
        std::optional<std::int64_t> responsavel;
    } linhas[] = {
        {"2026-03-09", "em_andamento", ana}, {"2026-03-10", "pendente", ana},
        {"2026-03-17", "pendente", ana},     {"2026-03-18", "pendente", std::nullopt},
        {"2026-03-01", "entregue", ana},     {"2026-01-01", "dispensada", std::nullopt},
    };
    int mes = 1;
    for (const auto& l : linhas) {
        testes::ObrigacaoTeste o;
        o.cliente_id = c;
        o.modelo_id = modelo_padrao("das");
        // Gives each row its own month, 2025-01 to 2025-06, since the same client and model are
        // used throughout. The zero in front keeps the month at two digits.
        o.competencia = "2025-" + std::string(mes < 10 ? "0" : "") + std::to_string(mes);
        ++mes;
        o.vencimento = l.vencimento;
        o.situacao = l.situacao;
        o.responsavel_id = l.responsavel;
        // Delivered in March 2026, the month of the test's clock, so it is the one in
        // entregues_no_mes.
        if (l.situacao == "entregue") o.entregue_em = "2026-03-02T10:00:00.000Z";
        if (l.situacao == "dispensada") o.observacao = "x";
        testes::inserir_obrigacao(t.banco(), o);
    }
    // Overdue is the 9th, due today the 10th, and the 17th is the last of the next seven days; the
    // 18th is outside. Of the two rows without a responsible person only the open one counts, as
    // the other is dismissed.
    EXPECT_EQ(ok(obrigacoes_resumo).dump(),
              R"({"hoje":"2026-03-10","atrasadas":1,"vencem_hoje":1,"proximos_7_dias":1,)"
              R"("entregues_no_mes":1,"minhas_atrasadas":1,"sem_responsavel":1})");

    // A second later the office's day is 2026-03-11.
    t.relogio().definir_utc(testes::momento_utc(2026, 3, 11, 3));
    // One day on, the 10th has joined the overdue ones, nothing is due on the 11th, and the seven
    // days now reach the 18th, so the 17th and 18th both count.
    EXPECT_EQ(ok(obrigacoes_resumo).dump(),
              R"({"hoje":"2026-03-11","atrasadas":2,"vencem_hoje":0,"proximos_7_dias":2,)"
              R"("entregues_no_mes":1,"minhas_atrasadas":2,"sem_responsavel":1})");

    t.entrar(Perfil::dono, "carla", "Carla");
    // Without a user row nothing is hers, so the personal count is zero although two obligations
    // are overdue in the office.
    EXPECT_EQ(ok(obrigacoes_resumo)["minhas_atrasadas"], 0);
    EXPECT_TRUE(auditoria().empty());
}

TEST_F(ObrigacoesApp, FalhaDaAuditoriaERespondidaMasAMudancaFica) {
    ok(modelos_listar);
    // From here on the database refuses each insert into auditoria, while the other tables work as
    // before. The catalogue was seeded above, so the command below has a model to change.
    testes::executar_sql(t.banco(), R"(
CREATE TRIGGER recusar_auditoria BEFORE INSERT ON auditoria
BEGIN SELECT RAISE(ABORT, 'recusada'); END)");
    EXPECT_EQ(erro(modelo_definir_ativo, R"({"id":1,"ativo":false})"),
              "Erro ao ler ou gravar no banco de dados.");
    // The change is stored before the audit entry is attempted and is not undone when that fails.
    // The caller sees an error although the model is already inactive, so an error here does not
    // mean that nothing happened.
    EXPECT_EQ(inteiro("SELECT ativo FROM obrigacoes_modelos WHERE id = 1"), 0);
}

}  // namespace
}  // namespace quorvel::app
