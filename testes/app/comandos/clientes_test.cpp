/*
 * Exercises the client commands through the same entry point as the application: a handler
 * receives the application handle, the state and arguments parsed from JSON text. The tests follow
 * a call through its stages, from reading the arguments to the guard, validation, writing and the
 * audit entry, and check which stage answers and what is left in the database. Spreadsheet import
 * is tested both as a preview, which writes nothing, and as the real import.
 */
#include "app/comandos/clientes.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/estado/aplicacao.hpp"
#include "app/estado/contexto.hpp"
#include "app/servicos/autorizar.hpp"
#include "dados/sqlite.hpp"
#include "integracoes/configuracao.hpp"
#include "so/execucao.hpp"
#include "so/shell_sem_tela.hpp"
#include "testes/apoio/documentos_teste.hpp"
#include "testes/apoio/estado_teste.hpp"

namespace quorvel::app {
namespace {

using dominio::Perfil;
using nlohmann::ordered_json;
using testes::cnpj_de_teste;

const std::string kNaoEncontrado = "Cliente não encontrado.";

// An office database with a signed-in user, and the application handle the commands receive.
struct Escritorio {
    testes::EstadoTeste t;
    so::ShellSemTela shell;
    so::Execucao execucao{1, 1};
    // Keeps using the shell, the executor and the clock declared above, so it must stay after
    // them: members are built in the order of declaration and destroyed in reverse.
    Aplicacao app{shell,
                  execucao,
                  t.relogio(),
                  so::arquivos_do_sistema(),
                  criar_contexto(),
                  integracoes::configuracao_compilada(),
                  {"quorvel"},
                  so::InicioComSessao("teste", "Teste", {})};

    // Signs in a manager unless told otherwise; an empty optional leaves nobody signed in, for the
    // tests of the guard.
    explicit Escritorio(std::optional<Perfil> perfil = Perfil::gerente) {
        if (perfil) t.entrar(*perfil);
    }

    // Takes the arguments as raw JSON, so a test can send what a typed call couldn't, such as an
    // id of 1.0.
    RespostaComando chamar(const Manipulador& comando, const std::string& argumentos = "{}") {
        return comando(app, t.estado(), Argumentos::de_texto("comando", argumentos));
    }
    // The reply of a call that must succeed.
    ordered_json ok(const Manipulador& comando, const std::string& argumentos = "{}") {
        auto r = chamar(comando, argumentos);
        // The failure is recorded here because the null returned afterwards is also a valid reply
        // of some commands and could satisfy a comparison with nullptr.
        if (!r) {
            ADD_FAILURE() << argumentos << ": " << r.erro();
            return nullptr;
        }
        return *r;
    }
    // The sentence of a call that must fail.
    std::string erro(const Manipulador& comando, const std::string& argumentos = "{}") {
        auto r = chamar(comando, argumentos);
        // An unexpected success comes back as marked text, so the failed comparison prints the
        // reply.
        if (r) return "(ok) " + r->dump();
        return r.erro();
    }

    std::int64_t contar(const std::string& sql) { return testes::ler_inteiro(t.banco(), sql); }
    void executar(std::string_view sql) { t.banco().conexao().executar(sql); }

    // "acao usuario computador detalhe" of every audit entry, oldest first.
    std::vector<std::string> auditoria() {
        std::vector<std::string> linhas;
        auto con = t.banco().conexao();
        auto ler =
            con.preparar("SELECT acao, usuario, computador, detalhe FROM auditoria ORDER BY id");
        while (ler.passo())
            linhas.push_back(ler.texto(0) + " " + ler.texto(1) + " " + ler.texto(2) + " " +
                             ler.texto(3));
        return linhas;
    }

    std::int64_t criar_usuario(const std::string& login, const std::string& nome, bool ativo = true,
                               const char* bloqueado_ate = nullptr) {
        auto con = t.banco().conexao();
        auto inserir = con.preparar(
            "INSERT INTO usuarios (login, nome, perfil, senha_hash, ativo, bloqueado_ate) "
            "VALUES (?1, ?2, 'fiscal', 'x', ?3, ?4)");
        inserir.com(login, nome, ativo);
        // Left unbound, the parameter is NULL in SQLite, which here means a user who isn't
        // blocked.
        if (bloqueado_ate) inserir.vincular(4, bloqueado_ate);
        inserir.executar();
        return con.ultimo_id();
    }
};

// Both parts are pasted in as raw JSON, so an id can be given with the wrong type. The default
// null creates a client; a number changes an existing one.
std::string salvar(std::string_view cliente, std::string_view id = "null") {
    return "{\"id\":" + std::string(id) + ",\"cliente\":" + std::string(cliente) + "}";
}

// Nothing is escaped here, and `extra` has to bring its own leading comma.
std::string form(const std::string& documento, const std::string& razao,
                 const std::string& regime = "simples_nacional", const std::string& extra = "") {
    return "{\"documento\":\"" + documento + "\",\"razao_social\":\"" + razao + "\",\"regime\":\"" +
           regime + "\"" + extra + "}";
}

// Built through the JSON library because the spreadsheet's line breaks have to be escaped.
std::string conteudo(const std::string& planilha) {
    return ordered_json{{"conteudo", planilha}}.dump();
}

// ---- Guard ----

struct Chamada {
    std::string nome;
    Manipulador comando;
    std::string argumentos;
    bool altera;  // guarded with cadastrar_clientes
};

// The arguments are well formed for every command, so a refusal in the guard test can't come from
// reading them. Id 1 doesn't exist in an empty office, which makes "not found" the expected answer
// of a call that got past the guard.
std::vector<Chamada> todas_as_chamadas() {
    const std::string planilha = conteudo("CNPJ;Razão social;Regime\n11222333000181;Alfa;MEI\n");
    return {
        {"cliente_salvar", cliente_salvar, salvar(form("11222333000181", "Alfa")), true},
        {"cliente_obter", cliente_obter, R"({"id":1})", false},
        {"cliente_definir_ativo", cliente_definir_ativo, R"({"id":1,"ativo":false})", true},
        {"clientes_listar", clientes_listar, R"({"busca":"","pagina":0})", false},
        {"clientes_resumo", clientes_resumo, "{}", false},
        {"clientes_responsaveis", clientes_responsaveis, "{}", false},
        {"clientes_importar_previa", clientes_importar_previa, planilha, true},
        {"clientes_importar", clientes_importar, planilha, true},
    };
}

TEST(ClientesGuarda, RecusasDaGuarda) {
    for (const auto& c : todas_as_chamadas()) {
        {
            Escritorio e(std::nullopt);
            // Without a session even the commands that only read are refused.
            EXPECT_EQ(e.erro(c.comando, c.argumentos), kTextoEntreComUsuario) << c.nome;
        }
        {
            // The assistant may look but not register.
            Escritorio e(Perfil::operador);
            auto r = e.chamar(c.comando, c.argumentos);
            if (c.altera) {
                // An accepted call gives an empty text here, which fails the comparison without
                // asking a success for its error.
                EXPECT_EQ(r.ok() ? "" : r.erro(), kTextoSemPermissao) << c.nome;
            } else {
                EXPECT_TRUE(r.ok() || r.erro() == kNaoEncontrado) << c.nome;
            }
        }
        {
            // A station reads but leaves every change (and the preview) to the server.
            Escritorio e(Perfil::dono);
            // The owner is signed in, so the refusal can come from the role of the machine and not
            // from the user's profile.
            e.t.definir_papel(PapelRede::caixa);
            auto r = e.chamar(c.comando, c.argumentos);
            if (c.altera) {
                EXPECT_EQ(r.ok() ? "" : r.erro(), kTextoEstacaoRecusa) << c.nome;
            } else {
                EXPECT_TRUE(r.ok() || r.erro() == kNaoEncontrado) << c.nome;
            }
        }
    }
    Escritorio e;
    EXPECT_EQ(e.contar("SELECT count(*) FROM clientes"), 0);
}

TEST(ClientesGuarda, ArgumentosAntesDaGuarda) {
    // Nobody is signed in, so a call that got past the argument reader would be answered by the
    // guard with another sentence.
    Escritorio e(std::nullopt);
    // Each entry breaks the expected shape in some way: an unknown key, a null document, an
    // unknown regime or one whose object holds a value, an id given as text or as 1.0, 0 in place
    // of false, or a missing field. An empty regime is refused too; no filter is written as null
    // or left out.
    const std::vector<std::pair<Manipulador, std::string>> casos = {
        {cliente_salvar, salvar(R"({"documento":"1","outra":1})")},
        {cliente_salvar, salvar(R"({"documento":null})")},
        {cliente_salvar, salvar(R"({"anexo_simples":256})")},
        {cliente_salvar, salvar(R"({"regime":"simples"})")},
        {cliente_salvar, salvar(R"({"regime":{"mei":1}})")},
        {cliente_salvar, salvar("{}", "\"1\"")},
        {cliente_salvar,
         salvar(R"(["","",null,null,null,null,null,null,null,null,null,null,null,null,null,
                   null,null,null,null,null,null,null,null])")},
        {cliente_salvar, R"({"id":1})"},
        {cliente_obter, R"({"id":1.0})"},
        {cliente_definir_ativo, R"({"id":1,"ativo":0})"},
        {clientes_listar, R"({"busca":"","pagina":0,"regime":""})"},
        {clientes_listar, R"({"busca":""})"},
        {clientes_listar, R"({"pagina":0})"},
        {clientes_importar_previa, R"({"conteudo":1})"},
        {clientes_importar, "{}"},
    };
    for (const auto& [comando, argumentos] : casos) {
        const std::string erro = e.erro(comando, argumentos);
        // The argument reader's refusal, not the guard's nor a reply.
        EXPECT_NE(erro.find("argumento"), std::string::npos) << argumentos << ": " << erro;
    }
}

TEST(ClienteSalvar, FormasDoFormulario) {
    // The ids returned, 1 and 2, show that both forms were stored as new clients. In the array the
    // null holds the place of the trade name, so that the regime falls in fourth position.
    Escritorio e;
    // The array form, in the keys' order, with trailing values left out.
    EXPECT_EQ(e.ok(cliente_salvar, salvar(R"(["11222333000181","Alfa Ltda",null,"lucro_real"])")),
              1);
    // A regime as an object whose only key is its name.
    EXPECT_EQ(e.ok(cliente_salvar, salvar(R"({"documento":"529.982.247-25","razao_social":"Ana",
                              "regime":{"pessoa_fisica":null}})")),
              2);
    // An empty form is readable, so the refusal comes from validation, which complains of the
    // document first.
    EXPECT_EQ(e.erro(cliente_salvar, salvar("{}")),
              "Digite um CPF (11 números) ou CNPJ (14 caracteres).");
    // The regime decides which document is accepted: a valid CPF is refused with a company regime.
    EXPECT_EQ(e.erro(cliente_salvar, salvar(form("52998224725", "Ana", "mei"))),
              "Pessoa física usa CPF; empresa usa CNPJ.");
}

TEST(ClienteSalvar, CriaAlteraEAudita) {
    Escritorio e;
    EXPECT_EQ(e.ok(cliente_salvar, salvar(form("11.222.333/0001-81", "Alfa"))), 1);
    // The same document without its punctuation, now with id 1: it changes that client and returns
    // the same id. A client's own document must not count as a duplicate of itself.
    EXPECT_EQ(e.ok(cliente_salvar, salvar(form("11222333000181", "Alfa Ltda", "lucro_real"), "1")),
              1);
    // The entries carry the document without punctuation and the regime as it stands after each
    // save.
    EXPECT_EQ(
        e.auditoria(),
        (std::vector<std::string>{
            R"(cliente_criado ana ESTACAO-TESTE {"cliente_id":1,"documento":"11222333000181","regime":"simples_nacional"})",
            R"(cliente_alterado ana ESTACAO-TESTE {"cliente_id":1,"documento":"11222333000181","regime":"lucro_real"})"}));

    // Failures write nothing and append nothing.
    EXPECT_EQ(e.erro(cliente_salvar, salvar(form(cnpj_de_teste(1), "Beta"), "99")),
              "Os dados gravados estão inválidos: cliente não encontrado");
    // The document is compared in its stored form, so a new client with a number already
    // registered is refused.
    EXPECT_EQ(e.erro(cliente_salvar, salvar(form("11222333000181", "Outra"))),
              "Os dados gravados estão inválidos: já existe cliente com este CNPJ/CPF");
    EXPECT_EQ(e.auditoria().size(), 2u);
    EXPECT_EQ(e.contar("SELECT count(*) FROM clientes"), 1);
}

TEST(ClienteSalvar, Responsavel) {
    Escritorio e;
    const auto ativo = e.criar_usuario("bia", "Bia");
    // Blocked until 2999 but still active: a temporary block on signing in doesn't stop a user
    // from being responsible for clients.
    const auto bloqueado = e.criar_usuario("caio", "Caio", true, "2999-01-01T00:00:00.000Z");
    const auto inativo = e.criar_usuario("dora", "Dora", false);
    auto com = [](std::int64_t id) { return ",\"responsavel_id\":" + std::to_string(id); };

    EXPECT_EQ(e.ok(cliente_salvar, salvar(form(cnpj_de_teste(1), "Alfa", "mei", com(ativo)))), 1);
    EXPECT_EQ(e.ok(cliente_salvar, salvar(form(cnpj_de_teste(2), "Beta", "mei", com(bloqueado)))),
              2);
    EXPECT_EQ(e.erro(cliente_salvar, salvar(form(cnpj_de_teste(3), "Gama", "mei", com(inativo)))),
              kTextoResponsavelInativo);
    // An id that doesn't exist gets the same sentence as an inactive user. In the next case the
    // one-letter name is reported instead, although the same bad id is there.
    EXPECT_EQ(e.erro(cliente_salvar, salvar(form(cnpj_de_teste(3), "Gama", "mei", com(404)))),
              kTextoResponsavelInativo);
    // Validation comes first.
    EXPECT_EQ(e.erro(cliente_salvar, salvar(form(cnpj_de_teste(3), "G", "mei", com(404)))),
              "Informe a razão social (2 a 150 caracteres).");
    EXPECT_EQ(e.contar("SELECT count(*) FROM clientes"), 2);
}

TEST(ClienteSalvar, FalhaDaAuditoriaNaoDesfazAGravacao) {
    Escritorio e;
    // The trigger makes any insert into the audit table fail, to separate the two writes of a
    // save.
    e.executar(
        "CREATE TRIGGER auditoria_quebrada BEFORE INSERT ON auditoria "
        "BEGIN SELECT RAISE(ABORT, 'sem auditoria'); END");
    EXPECT_EQ(e.erro(cliente_salvar, salvar(form(cnpj_de_teste(1), "Alfa"))),
              "Erro ao ler ou gravar no banco de dados.");
    // The client is stored before the audit entry and stays when that entry fails. An error from
    // this command therefore doesn't prove that nothing was saved, and trying again with the same
    // document would meet the duplicate.
    EXPECT_EQ(e.contar("SELECT count(*) FROM clientes"), 1);
}

// ---- Reading and activation ----

TEST(ClienteObter, TodosOsCamposNaOrdem) {
    Escritorio e;
    const auto bia = e.criar_usuario("bia", "Bia Reis");
    e.ok(cliente_salvar,
         salvar(form("11.222.333/0001-81", "Alfa", "simples_nacional",
                     R"(,"anexo_simples":3,"uf":"rj","responsavel_id":)" + std::to_string(bia))));
    // The responsible user is deactivated after being assigned. The client keeps the link and its
    // name must still be shown, although a new assignment to that user would be refused.
    e.executar("UPDATE usuarios SET ativo = 0 WHERE login = 'bia'");
    // The whole reply is compared as text, so the two moments have to be fixed.
    e.executar(
        "UPDATE clientes SET criado_em = '2024-01-02T03:04:05.678Z', "
        "atualizado_em = '2024-01-02T03:04:05.678Z'");

    // Fields never filled in come as null and keep their place, and the state typed as "rj" is
    // stored in capitals.
    EXPECT_EQ(e.ok(cliente_obter, R"({"id":1})").dump(),
              R"({"id":1,"documento":"11222333000181","razao_social":"Alfa","nome_fantasia":null,)"
              R"("regime":"simples_nacional","anexo_simples":3,"cnae":null,)"
              R"("inscricao_estadual":null,"inscricao_municipal":null,"cep":null,)"
              R"("logradouro":null,"numero":null,"complemento":null,"bairro":null,)"
              R"("municipio":null,"uf":"RJ","codigo_ibge":null,"email":null,"telefone":null,)"
              R"("contato":null,"responsavel_id":)" +
                  std::to_string(bia) +
                  R"(,"responsavel":"Bia Reis","inicio_atendimento":null,"observacoes":null,)"
                  R"("ativo":true,"criado_em":"2024-01-02T03:04:05.678Z",)"
                  R"("atualizado_em":"2024-01-02T03:04:05.678Z"})");
    EXPECT_EQ(e.erro(cliente_obter, R"({"id":2})"), kNaoEncontrado);
}

TEST(ClienteDefinirAtivo, MudaAuditaOuNadaFaz) {
    Escritorio e;
    e.ok(cliente_salvar, salvar(form(cnpj_de_teste(1), "Alfa")));
    const std::string antigo = "2001-01-01T00:00:00.000Z";
    // An old moment of change makes any write visible, since a real change would put a newer one
    // in its place.
    e.executar("UPDATE clientes SET atualizado_em = '2001-01-01T00:00:00.000Z'");
    const auto criacao = e.auditoria();

    // Already active: nothing written, nothing appended.
    EXPECT_EQ(e.ok(cliente_definir_ativo, R"({"id":1,"ativo":true})"), nullptr);
    EXPECT_EQ(testes::ler_texto(e.t.banco(), "SELECT atualizado_em FROM clientes"), antigo);
    EXPECT_EQ(e.auditoria(), criacao);

    EXPECT_EQ(e.ok(cliente_definir_ativo, R"({"id":1,"ativo":false})"), nullptr);
    EXPECT_NE(testes::ler_texto(e.t.banco(), "SELECT atualizado_em FROM clientes"), antigo);
    EXPECT_EQ(e.ok(cliente_obter, R"({"id":1})")["ativo"], false);
    EXPECT_EQ(e.ok(cliente_definir_ativo, R"({"id":1,"ativo":false})"), nullptr);
    EXPECT_EQ(e.ok(cliente_definir_ativo, R"({"id":1,"ativo":true})"), nullptr);
    const std::string doc = cnpj_de_teste(1);
    // Four calls on this client give two entries after its creation: asking for the state it
    // already has, active or inactive, is accepted and leaves no trace.
    EXPECT_EQ(
        e.auditoria(),
        (std::vector<std::string>{
            criacao[0],
            R"(cliente_inativado ana ESTACAO-TESTE {"cliente_id":1,"documento":")" + doc + "\"}",
            R"(cliente_reativado ana ESTACAO-TESTE {"cliente_id":1,"documento":")" + doc + "\"}"}));

    // An unknown client is refused, unlike a call that merely has nothing to change.
    EXPECT_EQ(e.erro(cliente_definir_ativo, R"({"id":7,"ativo":false})"), kNaoEncontrado);
}

// ---- Lists ----

TEST(ClientesListar, FormaDaResposta) {
    Escritorio e;
    e.ok(cliente_salvar,
         salvar(form("11222333000181", "Alfa", "mei", R"(,"municipio":"Pará de Minas")")));
    // The search ignores the spaces around it and the difference between capitals and small
    // letters, a negative page is read as page 0, and filters given as null don't restrict
    // anything.
    EXPECT_EQ(e.ok(clientes_listar, R"({"busca":" alfa ","pagina":-3,"regime":{"mei":null},)"
                                    R"("ativo":null,"responsavelId":null})")
                  .dump(),
              R"({"linhas":[{"id":1,"documento":"11222333000181","razao_social":"Alfa",)"
              R"("nome_fantasia":null,"regime":"mei","anexo_simples":null,)"
              R"("municipio":"Pará de Minas","uf":null,"responsavel":null,"ativo":true}],)"
              R"("total":1,"pagina":0,"por_pagina":50})");
    // The only client is active, so this filter leaves an empty list with a total of 0, not an
    // error.
    EXPECT_EQ(e.ok(clientes_listar, R"({"busca":"","pagina":0,"ativo":false})").dump(),
              R"({"linhas":[],"total":0,"pagina":0,"por_pagina":50})");
}

TEST(ClientesResumo, FormaDaResposta) {
    Escritorio e;
    // An empty office gives zeros and an empty list of regimes.
    EXPECT_EQ(e.ok(clientes_resumo).dump(),
              R"({"ativos":0,"inativos":0,"por_regime":[],"sem_responsavel":0})");
    e.ok(cliente_salvar, salvar(form(cnpj_de_teste(1), "Alfa", "mei")));
    e.ok(cliente_salvar, salvar(form(cnpj_de_teste(2), "Beta", "lucro_real")));
    e.ok(cliente_salvar, salvar(form(cnpj_de_teste(3), "Gama", "lucro_real")));
    e.ok(cliente_definir_ativo, R"({"id":1,"ativo":false})");
    // Of three clients the MEI one was deactivated, so its regime disappears and the count without
    // a responsible user is 2. Both breakdowns cover active clients only.
    EXPECT_EQ(e.ok(clientes_resumo).dump(),
              R"({"ativos":2,"inativos":1,"por_regime":[{"regime":"lucro_real","quantidade":2}],)"
              R"("sem_responsavel":2})");
}

TEST(ClientesResponsaveis, SoAtivos) {
    Escritorio e;
    const auto bia = e.criar_usuario("bia", "Bia");
    e.criar_usuario("caio", "Caio", false);
    // The list offers the same users that saving accepts: an inactive one would be refused as
    // responsible.
    EXPECT_EQ(e.ok(clientes_responsaveis).dump(),
              R"([{"id":)" + std::to_string(bia) + R"(,"nome":"Bia"}])");
}

// ---- Spreadsheet ----

TEST(ClientesImportar, PreviaEImportacao) {
    Escritorio e;
    e.ok(cliente_salvar, salvar(form("11.222.333/0001-81", "Já Cadastrada")));
    // Five rows with five outcomes: a new company, a document already registered, a person, a
    // number too short and a missing document. The first also needs tidying: a double space in the
    // name, the regime's short name and the state in small letters.
    const std::string planilha = "CNPJ;Razão social;Regime;Cidade;UF\n" + cnpj_de_teste(1) +
                                 ";Alfa  Ltda;Simples;Campinas;sp\n"
                                 "11222333000181;Outro Nome;MEI;;\n"
                                 "529.982.247-25;Ana Lima;PF;;\n"
                                 "12345;Errada;MEI;;\n"
                                 ";Sem Documento;MEI;;\n";
    const std::string alfa = cnpj_de_teste(1);
    // The documents of accepted rows are returned punctuated, so the test builds the same
    // 00.000.000/0000-00 form from the bare number.
    const std::string alfa_mascara = alfa.substr(0, 2) + "." + alfa.substr(2, 3) + "." +
                                     alfa.substr(5, 3) + "/" + alfa.substr(8, 4) + "-" +
                                     alfa.substr(12);

    EXPECT_EQ(
        e.ok(clientes_importar_previa, conteudo(planilha)).dump(),
        R"({"validos":[{"linha":2,"documento":")" + alfa_mascara +
            R"(","razao_social":"Alfa Ltda","regime":"simples_nacional","municipio":"Campinas",)"
            R"("uf":"SP","ja_existe":false},)"
            R"({"linha":3,"documento":"11.222.333/0001-81","razao_social":"Outro Nome",)"
            R"("regime":"mei","municipio":null,"uf":null,"ja_existe":true},)"
            R"({"linha":4,"documento":"529.982.247-25","razao_social":"Ana Lima",)"
            R"("regime":"pessoa_fisica","municipio":null,"uf":null,"ja_existe":false}],)"
            R"("recusados":[{"linha":5,"documento":"12345",)"
            R"("motivo":"Digite um CPF (11 números) ou CNPJ (14 caracteres)."},)"
            R"({"linha":6,"documento":"",)"
            R"("motivo":"Digite um CPF (11 números) ou CNPJ (14 caracteres)."}],"novos":2})");
    // The preview writes nothing.
    EXPECT_EQ(e.contar("SELECT count(*) FROM clientes"), 1);
    // The one entry belongs to the client saved at the start.
    EXPECT_EQ(e.auditoria().size(), 1u);

    EXPECT_EQ(e.ok(clientes_importar, conteudo(planilha)).dump(),
              R"({"incluidos":2,"ja_existiam":["11.222.333/0001-81"]})");
    // The import only adds: the registered client keeps its name even though the spreadsheet
    // brings another.
    EXPECT_EQ(testes::ler_texto(e.t.banco(), "SELECT razao_social FROM clientes WHERE id = 1"),
              "Já Cadastrada");
    // The client saved by hand and the two imported ones, all of them active and with nobody
    // responsible yet.
    EXPECT_EQ(e.contar("SELECT count(*) FROM clientes WHERE ativo = 1 AND responsavel_id IS NULL"),
              3);
    // The whole import makes a single entry with totals. It includes the two refused rows, which
    // the reply leaves out.
    EXPECT_EQ(
        e.auditoria().back(),
        R"(clientes_importados ana ESTACAO-TESTE {"incluidos":2,"ja_existiam":1,"recusados":2})");

    // Again: everything is already there and nothing changes.
    EXPECT_EQ(e.ok(clientes_importar, conteudo(planilha)).dump(),
              R"({"incluidos":0,"ja_existiam":[")" + alfa_mascara +
                  R"(","11.222.333/0001-81","529.982.247-25"]})");
    EXPECT_EQ(e.contar("SELECT count(*) FROM clientes"), 3);
}

TEST(ClientesImportar, TodasRecusadasAindaAudita) {
    Escritorio e;
    const std::string planilha = "CNPJ;Razão social;Regime\n1;A;MEI\n2;B;Arbitrado\n";
    EXPECT_EQ(e.ok(clientes_importar_previa, conteudo(planilha))["novos"], 0);
    // Refused rows don't make the import an error. Both rows have a bad document, so the reply has
    // nothing included and nothing already there.
    EXPECT_EQ(e.ok(clientes_importar, conteudo(planilha)).dump(),
              R"({"incluidos":0,"ja_existiam":[]})");
    // A file that was read is audited even when it adds nobody, so the attempt stays on record.
    EXPECT_EQ(
        e.auditoria(),
        (std::vector<std::string>{
            R"(clientes_importados ana ESTACAO-TESTE {"incluidos":0,"ja_existiam":0,"recusados":2})"}));
}

TEST(ClientesImportar, ArquivoInutilizavelNaoGravaNada) {
    Escritorio e;
    // The header has no column for the regime. A problem of the file as a whole is an error,
    // unlike a bad row, which is just listed as refused.
    const std::string planilha = conteudo("CNPJ;Razão social\n11222333000181;Alfa\n");
    const std::string frase =
        "Não achei as colunas obrigatórias: Regime. Confira o cabeçalho na primeira linha.";
    EXPECT_EQ(e.erro(clientes_importar_previa, planilha), frase);
    EXPECT_EQ(e.erro(clientes_importar, planilha), frase);
    EXPECT_EQ(e.erro(clientes_importar, conteudo("")), "Arquivo vazio.");
    EXPECT_EQ(e.contar("SELECT count(*) FROM clientes"), 0);
    // No entry is written here, because the import never got as far as its rows.
    EXPECT_TRUE(e.auditoria().empty());
}

TEST(ClientesImportar, FalhaNoMeioNaoGuardaNenhumaLinha) {
    Escritorio e;
    // Fails on one chosen name, so the insert breaks in the middle of the batch with good rows
    // before and after it.
    e.executar(
        "CREATE TRIGGER falha_injetada BEFORE INSERT ON clientes "
        "WHEN NEW.razao_social = 'Quebra' BEGIN SELECT RAISE(ABORT, 'falha injetada'); END");
    std::string planilha = "CNPJ;Razão social;Regime\n";
    for (int i = 0; i < 20; ++i)
        planilha += cnpj_de_teste(i) + ";Cliente " + std::to_string(i) + ";MEI\n";
    planilha += cnpj_de_teste(99) + ";Quebra;MEI\n";
    planilha += cnpj_de_teste(100) + ";Depois;MEI\n";

    // The 20 rows inserted before the failing one are undone with it: the import is a single
    // transaction. Without that, a second attempt would find half the clients already registered.
    EXPECT_EQ(e.erro(clientes_importar, conteudo(planilha)),
              "Erro ao ler ou gravar no banco de dados.");
    EXPECT_EQ(e.contar("SELECT count(*) FROM clientes"), 0);
    EXPECT_TRUE(e.auditoria().empty());

    e.executar("DROP TRIGGER falha_injetada");
    // With the trigger gone the same file goes in completely, 20 + 2 = 22 clients, so the failed
    // attempt left nothing behind that could get in the way.
    EXPECT_EQ(e.ok(clientes_importar, conteudo(planilha))["incluidos"], 22);
}

}  // namespace
}  // namespace quorvel::app
