/*
 * Runs the service desk's commands directly on the fixture's database and checks them in three
 * places: the reply, the tables and the audit trail. ok() gives the value of a command that must
 * succeed; erro() gives a text for both outcomes, the refusal or "(sucesso)" with the value.
 * States are set up by commands, or by SQL where a command would not allow them. Expected texts
 * hold literal ids and dates, so they depend on the order of the insertions in a test and on the
 * clock the fixture sets.
 */
#include "app/comandos/atendimento.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/servicos/autorizar.hpp"
#include "dados/atendimento.hpp"
#include "dominio/atendimento.hpp"
#include "dominio/busca.hpp"
#include "dominio/json.hpp"
#include "testes/apoio/comandos_teste.hpp"
#include "testes/apoio/obrigacoes_teste.hpp"

namespace quorvel::app {
namespace {

using dominio::Perfil;
using dominio::Permissao;
using nlohmann::json;
using nlohmann::ordered_json;
using testes::momento_utc;

// The general text for a failed read or write: the tests that provoke a constraint failure expect
// this and not SQLite's own message.
const std::string kErroBanco = "Erro ao ler ou gravar no banco de dados.";

// The lists write their answer as text: called here like the others, their value read back.
const Manipulador listar_solicitacoes = testes::como_valor(solicitacoes_listar);
const Manipulador listar_entregas = testes::como_valor(entregas_listar);

// Adds to the common command fixture short ways to create clients, requests and deliveries, and to
// read a request back as "name:state" texts that compare well in a list.
class AtendimentoApp : public testes::ComandosTeste {
  protected:
    // Today is 2025-03-10 until a test moves the clock, so the panel's default month is 2025-02
    // and a delivery recorded now is dated the 10th.
    AtendimentoApp() { t.relogio().definir_utc(momento_utc(2025, 3, 10)); }

    // Returns the new client's id. Some expected replies name client 1 outright and rely on the
    // first client of a test getting that id.
    std::int64_t cliente(std::string razao = "", bool ativo = true) {
        testes::ClienteTeste c;
        c.razao_social = std::move(razao);
        c.ativo = ativo;
        return testes::inserir_cliente(t.banco(), c);
    }
    void sql(const std::string& texto) { testes::executar_sql(t.banco(), texto); }
    // A request written straight into the table, with items "nome:situacao".
    std::int64_t pedido(std::int64_t cliente_id, const std::string& competencia,
                        const std::vector<std::string>& itens = {}) {
        // The values are joined into the SQL unescaped, so a month or an item name passed here
        // must not hold a single quote; double quotes are fine.
        sql("INSERT INTO solicitacoes (cliente_id, competencia, criada_por) VALUES (" +
            std::to_string(cliente_id) + ", '" + competencia + "', 'ana')");
        // The request just inserted has the highest id, as nothing else writes to the table in
        // between.
        const std::int64_t id = inteiro("SELECT max(id) FROM solicitacoes");
        for (const std::string& item : itens) {
            // The cut is at the first colon: "Folha:dispensado" gives the name "Folha" and the
            // state "dispensado". A name must not hold a colon, and an item without one would have
            // its whole text taken as the state as well.
            const auto dois_pontos = item.find(':');
            const std::string situacao = item.substr(dois_pontos + 1);
            // A received item gets a date and the others NULL, the same pairing that
            // solicitacao_marcar_item leaves behind.
            sql("INSERT INTO solicitacoes_itens (solicitacao_id, nome, situacao, recebido_em) "
                "VALUES (" +
                std::to_string(id) + ", '" + item.substr(0, dois_pontos) + "', '" + situacao +
                "', " + (situacao == "recebido" ? "'2025-01-20'" : "NULL") + ")");
        }
        return id;
    }
    // "nome:situacao" of a request's items, in id order.
    std::vector<std::string> itens(std::int64_t solicitacao_id) {
        // Reads through the command and not the table, so the order and the choice of items are
        // those the program shows.
        const auto detalhe =
            ok(solicitacao_detalhe, R"({"id":)" + std::to_string(solicitacao_id) + "}");
        std::vector<std::string> saida;
        for (const auto& item : detalhe["itens"])
            saida.push_back(item["nome"].get<std::string>() + ":" +
                            item["situacao"].get<std::string>());
        return saida;
    }
    // Relies on a client having one request at most for a month, as the query takes no care to
    // pick among several.
    std::int64_t pedido_de(std::int64_t cliente_id, const std::string& competencia) {
        return inteiro("SELECT id FROM solicitacoes WHERE cliente_id = " +
                       std::to_string(cliente_id) + " AND competencia = '" + competencia + "'");
    }
    // One text covers both outcomes: "(sucesso) 3" when three requests were created, or the
    // refusal.
    std::string gerar(const std::string& competencia) {
        return erro(solicitacoes_gerar, R"({"competencia":")" + competencia + R"("})");
    }
    // Goes through the command, unlike pedido(): it needs a signed-in user who may record
    // deliveries, dates the row by the clock and leaves an audit entry.
    std::int64_t entrega(std::int64_t cliente_id, const std::string& titulo = "Guia do DAS") {
        return ok(entrega_registrar,
                  json{{"entrega",
                        {{"cliente_id", cliente_id}, {"titulo", titulo}, {"canal", "email"}}}}
                      .dump())
            .get<std::int64_t>();
    }
};

// ---- Guard, argument decoding and the station ----

TEST_F(AtendimentoApp, GuardaRecusaSemSessaoSemPermissaoENaEstacao) {
    const std::int64_t c = cliente();
    // `escreve` marks the commands that change data, which a station must refuse; the arguments
    // have to decode, or the test would see a decoding error instead of the guard's.
    const struct {
        const char* nome;
        Manipulador comando;
        std::string argumentos;
        bool escreve;
    } comandos[] = {
        {"atendimento_painel", atendimento_painel, "{}", false},
        {"solicitacoes_gerar", solicitacoes_gerar, R"({"competencia":"2025-03"})", true},
        {"solicitacoes_listar", listar_solicitacoes,
         R"({"competencia":"2025-03","soPendentes":false,"busca":""})", false},
        {"solicitacao_detalhe", solicitacao_detalhe, R"({"id":1})", false},
        {"solicitacao_adicionar_item", solicitacao_adicionar_item,
         R"({"solicitacaoId":1,"nome":"Balancete"})", true},
        {"solicitacao_marcar_item", solicitacao_marcar_item,
         R"({"itemId":1,"situacao":"recebido","observacao":""})", true},
        {"documentos_padrao_listar", documentos_padrao_listar, "{}", false},
        {"documento_padrao_adicionar", documento_padrao_adicionar, R"({"nome":"Balancete"})", true},
        {"documento_padrao_ativo", documento_padrao_ativo, R"({"id":1,"ativo":false})", true},
        {"entrega_registrar", entrega_registrar,
         R"({"entrega":{"cliente_id":)" + std::to_string(c) +
             R"(,"titulo":"Guia do DAS","canal":"email"}})",
         true},
        {"entregas_listar", listar_entregas, R"({"filtro":{}})", false},
        {"entrega_confirmar", entrega_confirmar, R"({"id":1,"confirmada":true})", true},
        {"contato_registrar", contato_registrar,
         R"({"contato":{"cliente_id":)" + std::to_string(c) +
             R"(,"canal":"telefone","assunto":"Ligação"}})",
         true},
        {"contatos_listar", contatos_listar, "{}", false},
    };
    for (const auto& k : comandos) {
        t.sair();
        EXPECT_EQ(erro(k.comando, k.argumentos), kTextoEntreComUsuario) << k.nome;
        // An empty list of permissions is given, not an absent one, so the user holds no
        // permission whatever his profile.
        t.entrar(Perfil::operador, "ana", "Ana Souza", dominio::ListaPermissoes{});
        EXPECT_EQ(erro(k.comando, k.argumentos), kTextoSemPermissao) << k.nome;

        t.entrar(Perfil::dono);
        t.definir_papel(PapelRede::caixa);
        const std::string r = erro(k.comando, k.argumentos);
        // A reading command may still fail here for another reason, such as request 1 not
        // existing; what it must not give is the station's refusal.
        if (k.escreve)
            EXPECT_EQ(r, kTextoEstacaoRecusa) << k.nome;
        else
            EXPECT_NE(r, kTextoEstacaoRecusa) << k.nome;
        // Back to a lone installation, so that the next command meets the first two checks outside
        // the station.
        t.definir_papel(PapelRede::sozinho);
    }
    // The panel on the station left the empty standard list alone; nothing was written.
    EXPECT_EQ(inteiro("SELECT count(*) FROM documentos_padrao"), 0);
    EXPECT_EQ(inteiro("SELECT count(*) FROM solicitacoes") +
                  inteiro("SELECT count(*) FROM entregas") +
                  inteiro("SELECT count(*) FROM comunicacoes"),
              0);
    // Refusals leave no audit entry either, and neither do the readings.
    EXPECT_TRUE(auditoria().empty());

    // The standard list is changed under configurar_atendimento alone.
    t.entrar(Perfil::operador, "ana", "Ana Souza",
             dominio::ListaPermissoes{Permissao::registrar_atendimento});
    // The permission to record the desk's work is not enough for this command.
    EXPECT_EQ(erro(documento_padrao_adicionar, R"({"nome":"Balancete"})"), kTextoSemPermissao);
}

TEST_F(AtendimentoApp, ArgumentosRecusadosAntesDaGuarda) {
    // Nobody is signed in, so a guard that ran first would answer with kTextoEntreComUsuario.
    // Getting another text shows that the arguments are decoded before it.
    t.sair();
    // Each case breaks the arguments in one way: a fixed word in other capitals or unknown
    // ("Email", "fax"), a member missing, a member nobody expects, or a number where a text
    // belongs. Unknown members are errors, not ignored.
    const struct {
        Manipulador comando;
        std::string argumentos;
    } casos[] = {
        {entrega_registrar, R"({"entrega":{"cliente_id":1,"titulo":"Guia","canal":"Email"}})"},
        {entrega_registrar, R"({"entrega":{"cliente":1,"titulo":"Guia","canal":"email"}})"},
        {entrega_registrar, R"({"entrega":{"titulo":"Guia","canal":"email"}})"},
        {contato_registrar, R"({"contato":{"cliente_id":1,"canal":"fax","assunto":"Oi"}})"},
        {contato_registrar,
         R"({"contato":{"cliente_id":1,"canal":"email","assunto":"Oi","extra":1}})"},
        {solicitacao_marcar_item, R"({"itemId":1,"situacao":"Recebido","observacao":""})"},
        {solicitacao_marcar_item, R"({"itemId":1,"situacao":"recebido"})"},
        {listar_entregas, R"({"filtro":{"sem_confirmacao":true,"outro":1}})"},
        {listar_entregas, "{}"},
        {solicitacoes_gerar, R"({"competencia":202503})"},
        {atendimento_painel, R"({"competencia":3})"},
    };
    for (const auto& c : casos) {
        const std::string r = erro(c.comando, c.argumentos);
        EXPECT_NE(r, kTextoEntreComUsuario) << c.argumentos;
        EXPECT_NE(r.find("comando"), std::string::npos) << c.argumentos << ": " << r;
    }
}

// ---- Standard list and panel ----

TEST_F(AtendimentoApp, PainelSemeiaUmaVezESoForaDaEstacao) {
    auto painel = ok(atendimento_painel);
    // The default month is the one before today's: 2025-03-10 gives 2025-02. Comparing the text
    // also fixes the order of the members.
    EXPECT_EQ(painel.dump(),
              R"({"hoje":"2025-03-10","competencia_padrao":"2025-02","resumo":)"
              R"({"clientes_com_pendencia":0,"documentos_pendentes":0,"clientes_em_dia":0,)"
              R"("entregas_sem_confirmacao":0}})");
    const auto lista = ok(documentos_padrao_listar);
    ASSERT_EQ(lista.size(), 6u);
    // The six rows come from the panel call above, which found the list empty; ids 1 to 6 follow
    // the order of the initial names.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(lista[i]["id"], i + 1);
        EXPECT_EQ(lista[i]["nome"], dados::kDocumentosPadraoIniciais[i]);
        EXPECT_EQ(lista[i]["ativo"], true);
    }
    // A list whose names are all off is not refilled; the filling is not audited.
    for (int id = 1; id <= 6; ++id)
        ok(documento_padrao_ativo, R"({"id":)" + std::to_string(id) + R"(,"ativo":false})");
    ok(atendimento_painel);
    // The panel looks for rows, not for active ones: with six names switched off it must not add
    // another six.
    EXPECT_EQ(inteiro("SELECT count(*) FROM documentos_padrao"), 6);
    EXPECT_EQ(auditoria().size(), 6u);

    // January: the default month is December of the year before.
    t.relogio().definir_utc(momento_utc(2025, 1, 5));
    EXPECT_EQ(ok(atendimento_painel)["competencia_padrao"], "2024-12");
    // The month is checked for its value as well as its form, so 13 is refused.
    EXPECT_EQ(erro(atendimento_painel, R"({"competencia":"2025-13"})"),
              "Competência inválida (use AAAA-MM).");
}

TEST_F(AtendimentoApp, PainelContaOMesPedido) {
    // Four clients cover the cases that count differently: items pending, items settled, an
    // inactive client, and a request without items.
    const std::int64_t a = cliente(), b = cliente(), c = cliente("", false), d = cliente();
    pedido(a, "2025-03", {"Extrato:pendente", "Folha:pendente", "Notas:recebido"});
    pedido(b, "2025-03", {"Extrato:recebido", "Folha:dispensado"});
    pedido(c, "2025-03", {"Extrato:pendente"});  // inactive clients still count
    pedido(d, "2025-03");                        // no item: nothing pending
    pedido(d, "2025-02", {"Extrato:pendente"});
    // Three deliveries are recorded and the second is confirmed, which leaves two waiting in the
    // figures below.
    const std::int64_t e1 = entrega(a), e2 = entrega(b);
    entrega(d);
    ok(entrega_confirmar, R"({"id":)" + std::to_string(e2) + R"(,"confirmada":true})");
    (void)e1;

    // In March, client a has 2 pending items and c has 1, so 2 clients and 3 documents. Clients b
    // and d have nothing pending and count as up to date, d with an empty request. The month is
    // accepted with spaces and one digit and read as 2025-03.
    EXPECT_EQ(ok(atendimento_painel, R"({"competencia":" 2025-3 "})")["resumo"].dump(),
              R"({"clientes_com_pendencia":2,"documentos_pendentes":3,"clientes_em_dia":2,)"
              R"("entregas_sem_confirmacao":2})");
    // A null month means the default, 2025-02, where d's one request has its one item pending.
    EXPECT_EQ(ok(atendimento_painel, R"({"competencia":null})")["resumo"].dump(),
              R"({"clientes_com_pendencia":1,"documentos_pendentes":1,"clientes_em_dia":0,)"
              R"("entregas_sem_confirmacao":2})");
    // A month without requests gives zeros, but the 2 unconfirmed deliveries stay: they are
    // counted whatever the month asked for.
    EXPECT_EQ(ok(atendimento_painel, R"({"competencia":"2024-07"})")["resumo"].dump(),
              R"({"clientes_com_pendencia":0,"documentos_pendentes":0,"clientes_em_dia":0,)"
              R"("entregas_sem_confirmacao":2})");
}

TEST_F(AtendimentoApp, DocumentosPadraoAdicionarReativarEDesligar) {
    // Fills the list with the six initial names, so that the first one added gets id 7.
    ok(atendimento_painel);
    // Spaces are trimmed and runs of them reduced to one, and the name is stored as "Balancete
    // assinado". The same name without the extra spaces is recognised as this row further down.
    EXPECT_EQ(ok(documento_padrao_adicionar, R"({"nome":"  Balancete   assinado "})"), nullptr);
    // The same name in other ASCII capitals switches the stored row on, keeping its form and id.
    ok(documento_padrao_ativo, R"({"id":2,"ativo":false})");
    ok(documento_padrao_adicionar, R"({"nome":"NOTAS FISCAIS DE COMPRA"})");
    ok(documento_padrao_adicionar, R"({"nome":"Balancete assinado"})");  // already on
    // An accented capital is another name.
    ok(documento_padrao_adicionar, R"({"nome":"Álvara"})");
    // Case is folded for ASCII letters alone, so this is a second row, with id 9, beside the
    // "Álvara" of id 8.
    ok(documento_padrao_adicionar, R"({"nome":"álvara"})");
    ok(documento_padrao_ativo, R"({"id":3,"ativo":false})");
    ok(documento_padrao_ativo, R"({"id":3,"ativo":false})");  // already off: still a change

    std::vector<std::string> lista;
    for (const auto& d : ok(documentos_padrao_listar))
        lista.push_back(std::to_string(d["id"].get<int>()) + " " + d["nome"].get<std::string>() +
                        (d["ativo"].get<bool>() ? "" : " (off)"));
    // Active names come first in id order and the ones switched off after them, which puts 3
    // behind 9. Row 2 is back on with its first spelling, and the ids 7 to 9 without a gap show
    // that switching it on inserted nothing.
    EXPECT_EQ(lista, (std::vector<std::string>{
                         "1 Extratos bancários do mês", "2 Notas fiscais de compra",
                         "4 Alterações da folha (admissões, férias, faltas)",
                         "5 Comprovantes de despesas e recibos", "6 Contratos e boletos novos",
                         "7 Balancete assinado", "8 Álvara", "9 álvara",
                         "3 Notas fiscais emitidas fora do sistema (off)"}));

    // Two characters are the least, counted after trimming: " x " has one left.
    EXPECT_EQ(erro(documento_padrao_adicionar, R"({"nome":" x "})"),
              "Escreva o nome do documento (de 2 a 80 caracteres).");
    EXPECT_EQ(erro(documento_padrao_ativo, R"({"id":99,"ativo":true})"),
              kTextoDocumentoNaoEncontradoNaLista);
    // Eight entries for the eight changes that succeeded, those that found the list already as
    // asked among them. The entry keeps the name as it was sent, in capitals, although the row
    // kept its own form; the two refusals left nothing.
    EXPECT_EQ(auditoria(), (std::vector<std::string>{
                               R"(documento_padrao_adicionado {"nome":"Balancete assinado"})",
                               R"(documento_padrao_ativo {"ativo":false,"id":2})",
                               R"(documento_padrao_adicionado {"nome":"NOTAS FISCAIS DE COMPRA"})",
                               R"(documento_padrao_adicionado {"nome":"Balancete assinado"})",
                               R"(documento_padrao_adicionado {"nome":"Álvara"})",
                               R"(documento_padrao_adicionado {"nome":"álvara"})",
                               R"(documento_padrao_ativo {"ativo":false,"id":3})",
                               R"(documento_padrao_ativo {"ativo":false,"id":3})",
                           }));
}

// ---- Generation ----

TEST_F(AtendimentoApp, GeracaoSoNaJanelaDeTrezeMeses) {
    // The window is the current month and the twelve before it. In March 2025 it starts at
    // 2024-03, so 2024-02 is too old and 2025-04 too late; in January it runs from 2024-01, across
    // the turn of the year.
    const struct {
        int ano;
        unsigned mes;
        std::string competencia;
        bool aceita;
    } casos[] = {
        {2025, 3, "2024-03", true},  {2025, 3, "2025-03", true},  {2025, 3, "2024-02", false},
        {2025, 3, "2025-04", false}, {2025, 1, "2024-01", true},  {2025, 1, "2025-01", true},
        {2025, 1, "2023-12", false}, {2025, 1, "2025-02", false},
    };
    for (const auto& c : casos) {
        t.relogio().definir_utc(momento_utc(c.ano, c.mes, 15));
        const std::string r = gerar(c.competencia);
        // No client exists, so a month inside the window is accepted and creates 0 requests.
        if (c.aceita)
            EXPECT_EQ(r, "(sucesso) 0") << c.competencia;
        else
            EXPECT_EQ(r, kTextoPedidosForaDoIntervalo) << c.competencia;
    }
    // These are refused as months before the window is looked at: 1999-12 gets the text for a bad
    // month, not the one for a month out of range.
    for (const char* ruim : {"2025-13", "1999-12", "2025/03", ""})
        EXPECT_EQ(gerar(ruim), "Competência inválida (use AAAA-MM).") << ruim;
}

TEST_F(AtendimentoApp, GeracaoCopiaOPedidoAnteriorOuUsaALista) {
    ok(atendimento_painel);
    // One client for each source of items: a copy of an earlier request, an earlier request with
    // nothing to copy, and no request at all. The fourth is inactive and must get none.
    const std::int64_t copia = cliente(), dispensado = cliente(), novo = cliente(),
                       inativo = cliente("", false);
    pedido(copia, "2024-11", {"Antigo:pendente"});
    // The latest request before February, and so the one to copy; the one of 2024-11 is passed
    // over. Doc C was dispensed and is left out, and Doc A starts pending again though it was
    // received.
    pedido(copia, "2025-01", {"Doc A:recebido", "Doc B:pendente", "Doc C:dispensado"});
    pedido(copia, "2025-03", {"Depois:pendente"});  // a later month is never copied
    pedido(dispensado, "2024-12", {"Antigo:pendente"});
    // The latest request has nothing but a dispensed item. The client then falls back to the
    // standard list, not to the older request of 2024-12.
    pedido(dispensado, "2025-01", {"Doc X:dispensado"});

    // Three of the four clients: the inactive one is skipped. The month is tidied to 2025-02
    // before it is stored, as the queries below expect.
    EXPECT_EQ(gerar(" 2025-2 "), "(sucesso) 3");
    EXPECT_EQ(itens(pedido_de(copia, "2025-02")),
              (std::vector<std::string>{"Doc A:pendente", "Doc B:pendente"}));
    std::vector<std::string> padrao;
    for (std::string_view nome : dados::kDocumentosPadraoIniciais)
        padrao.push_back(std::string(nome) + ":pendente");
    EXPECT_EQ(itens(pedido_de(dispensado, "2025-02")), padrao);
    EXPECT_EQ(itens(pedido_de(novo, "2025-02")), padrao);
    EXPECT_EQ(
        inteiro("SELECT count(*) FROM solicitacoes WHERE cliente_id = " + std::to_string(inativo)),
        0);
    // The login of the signed-in user is what is kept as the author.
    EXPECT_EQ(texto("SELECT criada_por FROM solicitacoes WHERE competencia = '2025-02' LIMIT 1"),
              "ana");
    // New items take the table's defaults.
    EXPECT_EQ(inteiro("SELECT count(*) FROM solicitacoes_itens i JOIN solicitacoes s ON s.id = "
                      "i.solicitacao_id WHERE s.competencia = '2025-02' AND (i.situacao <> "
                      "'pendente' OR i.recebido_em IS NOT NULL OR i.observacao IS NOT NULL OR "
                      "i.atualizado_por IS NOT NULL)"),
              0);

    // Again: nothing created, still audited. With every standard name off, a new client's request
    // is created empty and counted.
    EXPECT_EQ(gerar("2025-02"), "(sucesso) 0");
    sql("UPDATE documentos_padrao SET ativo = 0");
    const std::int64_t outro = cliente();
    // The other active clients already have their February request, so the count is the new
    // client's alone, even though his has no items.
    EXPECT_EQ(gerar("2025-02"), "(sucesso) 1");
    EXPECT_TRUE(itens(pedido_de(outro, "2025-02")).empty());
    EXPECT_EQ(auditoria(), (std::vector<std::string>{
                               R"(solicitacoes_geradas {"competencia":"2025-02","criadas":3})",
                               R"(solicitacoes_geradas {"competencia":"2025-02","criadas":0})",
                               R"(solicitacoes_geradas {"competencia":"2025-02","criadas":1})",
                           }));
}

// The panel is not opened here, so generation itself has to fill the empty standard list. One
// client and six names then make six items.
TEST_F(AtendimentoApp, GeracaoSemeiaAListaVazia) {
    cliente();
    EXPECT_EQ(gerar("2025-03"), "(sucesso) 1");
    EXPECT_EQ(inteiro("SELECT count(*) FROM documentos_padrao"), 6);
    EXPECT_EQ(inteiro("SELECT count(*) FROM solicitacoes_itens"), 6);
}

TEST_F(AtendimentoApp, ConflitoDesfazAGeracaoInteira) {
    // Filling the list beforehand leaves the generation with nothing to write but the requests,
    // their items and the audit entry.
    ok(atendimento_painel);
    cliente();
    cliente();
    // The trigger below fails on this client, the third of four, so that work on others can be
    // under way when the error comes.
    const std::int64_t terceiro = cliente();
    cliente();
    // Stands for a request of the same client and month written by another run meanwhile.
    sql("CREATE TRIGGER conflito BEFORE INSERT ON solicitacoes WHEN NEW.cliente_id = " +
        std::to_string(terceiro) +
        " BEGIN SELECT RAISE(ABORT, 'UNIQUE constraint failed: solicitacoes.cliente_id'); END");
    EXPECT_EQ(gerar("2025-03"), kErroBanco);
    // Nothing remains of the run, not even the requests that had been inserted before the failure:
    // the generation stands or falls as one transaction, its audit entry included.
    EXPECT_EQ(inteiro("SELECT count(*) FROM solicitacoes"), 0);
    EXPECT_EQ(inteiro("SELECT count(*) FROM solicitacoes_itens"), 0);
    EXPECT_TRUE(auditoria().empty());

    sql("DROP TRIGGER conflito");
    // With the obstacle gone the same call creates all 4, which it could not do if the failed run
    // had left a request behind.
    EXPECT_EQ(gerar("2025-03"), "(sucesso) 4");
}

// ---- Listing, detail and items ----

TEST_F(AtendimentoApp, ListaOrdenaFiltraEBusca) {
    // The names are chosen for the sorting and the search: a small initial letter, an accented
    // one, and a "%" and a "_", which mean something else in an SQL LIKE pattern.
    const std::int64_t beta = cliente("beta Comércio"), alfa = cliente("Alfa 100% Ltda"),
                       avila = cliente("Ávila_Serviços"), zeta = cliente("Zeta Ltda", false),
                       vazio = cliente("Vazio Ltda");
    pedido(beta, "2025-03", {"Doc A:pendente", "Doc B:recebido", "Doc C:dispensado"});
    pedido(alfa, "2025-03", {"Doc A:recebido"});
    pedido(avila, "2025-03", {"Doc A:pendente"});
    pedido(zeta, "2025-03", {"Doc A:dispensado", "Doc B:dispensado"});
    const std::int64_t p_vazio = pedido(vazio, "2025-03");
    // A pending request in another month: it must not show up in March, nor make Alfa's settled
    // March request look pending.
    pedido(alfa, "2025-02", {"Doc A:pendente"});
    sql("UPDATE clientes SET telefone = '(19) 99812-3401', email = 'beta@ex.com', contato = 'Bia' "
        "WHERE id = " +
        std::to_string(beta));

    const auto nomes = [&](const std::string& argumentos) {
        std::vector<std::string> saida;
        for (const auto& s : ok(listar_solicitacoes, argumentos))
            saida.push_back(s["cliente"].get<std::string>());
        return saida;
    };
    // Pending first; then byte order of the name (capitals before small letters, accents last).
    EXPECT_EQ(nomes(R"({"competencia":"2025-03","soPendentes":false,"busca":"  "})"),
              (std::vector<std::string>{"beta Comércio", "Ávila_Serviços", "Alfa 100% Ltda",
                                        "Vazio Ltda", "Zeta Ltda"}));
    // Zeta's items are dispensed and Vazio's request has none, so neither counts as pending, nor
    // does Alfa's, which was received.
    EXPECT_EQ(nomes(R"({"competencia":"2025-03","soPendentes":true,"busca":""})"),
              (std::vector<std::string>{"beta Comércio", "Ávila_Serviços"}));
    // Capitals in the search do not matter.
    EXPECT_EQ(nomes(R"({"competencia":"2025-03","soPendentes":false,"busca":"LTDA"})"),
              (std::vector<std::string>{"Alfa 100% Ltda", "Vazio Ltda", "Zeta Ltda"}));
    EXPECT_EQ(nomes(R"({"competencia":"2025-03","soPendentes":false,"busca":"0%"})"),
              (std::vector<std::string>{"Alfa 100% Ltda"}));
    // A NUL is a character no name holds: nothing matches.
    EXPECT_TRUE(
        nomes(R"({"competencia":"2025-03","soPendentes":false,"busca":"\u0000Ltda"})").empty());
    // The "_" is matched as itself, and the "%" just below as well: read as a wildcard, "a%L"
    // would find "Alfa 100% Ltda" and "Zeta Ltda".
    EXPECT_EQ(nomes(R"({"competencia":"2025-03","soPendentes":false,"busca":"a_S"})"),
              (std::vector<std::string>{"Ávila_Serviços"}));
    EXPECT_TRUE(nomes(R"({"competencia":"2025-03","soPendentes":false,"busca":"a%L"})").empty());
    EXPECT_EQ(
        erro(listar_solicitacoes, R"({"competencia":"2025-3x","soPendentes":false,"busca":""})"),
        "Competência inválida (use AAAA-MM).");

    // The counts, the client's contact data and the request's contacts.
    ok(contato_registrar, json{{"contato",
                                {{"cliente_id", beta},
                                 {"canal", "whatsapp"},
                                 {"assunto", "Pedido"},
                                 {"solicitacao_id", pedido_de(beta, "2025-03")}}}}
                              .dump());
    const auto linha = ok(listar_solicitacoes,
                          R"({"competencia":"2025-03","soPendentes":true,"busca":"beta"})")[0];
    // The time of the contact is not fixed by the test, so it is read back from the table and put
    // into the expected text.
    const std::string registrado =
        texto("SELECT registrado_em FROM comunicacoes ORDER BY id DESC LIMIT 1");
    // Beta's request has three items but itens_total is 2: the dispensed one is left out, and what
    // remains is 1 received and 1 pending. The one contact recorded above gives both the count and
    // the time.
    EXPECT_EQ(linha.dump(),
              R"({"id":1,"cliente_id":)" + std::to_string(beta) +
                  R"(,"cliente":"beta Comércio","telefone":"(19) 99812-3401",)"
                  R"("email":"beta@ex.com","contato":"Bia","competencia":"2025-03",)"
                  R"("itens_total":2,"itens_recebidos":1,"itens_pendentes":1,"contatos":1,)"
                  R"("ultimo_contato_em":")" +
                  registrado + R"("})");

    // Request 4 is Zeta's, the fourth inserted. Both its items are dispensed, so its total is 0,
    // yet the detail still lists them.
    const auto detalhe = ok(solicitacao_detalhe, R"({"id":4})");
    EXPECT_EQ(detalhe["solicitacao"]["itens_total"], 0);
    EXPECT_EQ(detalhe["solicitacao"]["ultimo_contato_em"], nullptr);
    EXPECT_EQ(itens(4), (std::vector<std::string>{"Doc A:dispensado", "Doc B:dispensado"}));
    // A request without items gives an empty array, not null.
    EXPECT_EQ(ok(solicitacao_detalhe, R"({"id":)" + std::to_string(p_vazio) + "}")["itens"],
              ordered_json::array());
    EXPECT_EQ(erro(solicitacao_detalhe, R"({"id":999})"), kTextoPedidoNaoEncontrado);
}

TEST_F(AtendimentoApp, ItensUnicosSemCaixaEAteQuarenta) {
    const std::int64_t c = cliente();
    // One short of the limit of 40, with the first item dispensed so that the checks below can
    // show that such an item still holds its name and its place.
    std::vector<std::string> trinta_e_nove;
    for (int i = 1; i <= 39; ++i)
        trinta_e_nove.push_back("Doc " + std::to_string(i) +
                                (i == 1 ? ":dispensado" : ":pendente"));
    const std::int64_t id = pedido(c, "2025-03", trinta_e_nove);
    const auto adicionar = [&](const std::string& nome, std::int64_t pedido_id) {
        return erro(solicitacao_adicionar_item,
                    json{{"solicitacaoId", pedido_id}, {"nome", nome}}.dump());
    };
    // A name already asked, in other capitals (a dispensed one too), is refused.
    EXPECT_EQ(adicionar("DOC 2", id), kTextoDocumentoJaNoPedido);
    // Doc 1 is the dispensed item: its name cannot be asked for again either.
    EXPECT_EQ(adicionar("doc 1", id), kTextoDocumentoJaNoPedido);
    EXPECT_EQ(adicionar("x", id), "Escreva o nome do documento (de 2 a 80 caracteres).");
    EXPECT_EQ(adicionar("  Balancete   anual ", id), "(sucesso) null");  // the 40th
    // The request is full now. The reply is the one for a repeated name, and the next line gets
    // the same for a request that does not exist, so this text alone does not tell which reason
    // applied.
    EXPECT_EQ(adicionar("Outro", id), kTextoDocumentoJaNoPedido);
    EXPECT_EQ(adicionar("Outro", 999), kTextoDocumentoJaNoPedido);
    EXPECT_EQ(texto("SELECT nome || '|' || situacao || '|' || atualizado_por FROM "
                    "solicitacoes_itens ORDER BY id DESC LIMIT 1"),
              "Balancete anual|pendente|ana");
    // Of the six attempts one succeeded, and it is the one audited.
    EXPECT_EQ(auditoria(),
              (std::vector<std::string>{
                  R"(solicitacao_item_adicionado {"nome":"Balancete anual","solicitacao_id":1})"}));

    // A request made with more than 40 items takes none.
    std::vector<std::string> quarenta_e_um;
    for (int i = 1; i <= 41; ++i)
        quarenta_e_um.push_back("Doc " + std::to_string(i) + ":pendente");
    // Written by SQL, past the limit. The check therefore has to be for 40 or more items: a test
    // for exactly 40 would let this request grow.
    EXPECT_EQ(adicionar("Outro", pedido(c, "2025-02", quarenta_e_um)), kTextoDocumentoJaNoPedido);
}

TEST_F(AtendimentoApp, MarcarItemDataENota) {
    const std::int64_t id = pedido(cliente(), "2025-03", {"Extrato:pendente"});
    // There is one item in the table, which is also why the query in `estado` needs no condition.
    const std::int64_t item = inteiro("SELECT id FROM solicitacoes_itens");
    const auto marcar = [&](const std::string& situacao, const std::string& nota) {
        return erro(solicitacao_marcar_item,
                    json{{"itemId", item}, {"situacao", situacao}, {"observacao", nota}}.dump());
    };
    const auto estado = [&] {
        // The dashes stand for NULL. Without coalesce the whole joined text would be NULL, since
        // joining with NULL gives NULL in SQL.
        return texto(
            "SELECT situacao || '|' || coalesce(recebido_em, '-') || '|' || "
            "coalesce(observacao, '-') || '|' || atualizado_por FROM solicitacoes_itens");
    };
    // Marking an item as received sets today's date, and the note is stored with its spaces
    // tidied.
    EXPECT_EQ(marcar("recebido", "  veio   por e-mail "), "(sucesso) null");
    EXPECT_EQ(estado(), "recebido|2025-03-10|veio por e-mail|ana");
    EXPECT_EQ(marcar("pendente", ""), "(sucesso) null");
    // Going back to pending clears the date, and an empty note is stored as NULL and replaces the
    // one from before.
    EXPECT_EQ(estado(), "pendente|-|-|ana");
    // A later day at 01:00 UTC is still the day before in the office.
    t.relogio().definir_utc(momento_utc(2025, 3, 13, 1));
    // 300 characters is the longest note accepted; two lines further on, 301 are refused. The date
    // is the office's: 01:00 UTC on the 13th is still the 12th there.
    EXPECT_EQ(marcar("recebido", std::string(300, 'a')), "(sucesso) null");
    EXPECT_EQ(estado(), "recebido|2025-03-12|" + std::string(300, 'a') + "|ana");
    EXPECT_EQ(marcar("dispensado", std::string(301, 'a')), "Texto grande demais.");
    EXPECT_EQ(marcar("dispensado", "não se aplica"), "(sucesso) null");
    // Dispensing clears the date that the receipt had set, but keeps the note given with it.
    EXPECT_EQ(estado(), "dispensado|-|não se aplica|ana");

    EXPECT_EQ(
        erro(solicitacao_marcar_item, R"({"itemId":999,"situacao":"recebido","observacao":""})"),
        kTextoDocumentoNaoEncontradoNoPedido);
    // Four entries for the four changes. The entry holds the item and its new state and leaves the
    // note out; the refusals for length and for an unknown item add none.
    EXPECT_EQ(auditoria(), (std::vector<std::string>{
                               R"(solicitacao_item_marcado {"item_id":1,"situacao":"recebido"})",
                               R"(solicitacao_item_marcado {"item_id":1,"situacao":"pendente"})",
                               R"(solicitacao_item_marcado {"item_id":1,"situacao":"recebido"})",
                               R"(solicitacao_item_marcado {"item_id":1,"situacao":"dispensado"})",
                           }));
    (void)id;
}

// ---- Deliveries ----

TEST_F(AtendimentoApp, EntregaRegistradaConfirmadaEDesfeita) {
    // An inactive client can still be given a delivery.
    const std::int64_t inativo = cliente("Inativo Ltda", false);
    t.relogio().definir_utc(momento_utc(2025, 3, 11, 1));  // still the 10th in the office
    // The values arrive untidy and are checked in the listing below: "2025-2" is stored as
    // "2025-02", the title and the due date lose their extra spaces, and the note made of spaces
    // becomes null.
    const std::int64_t id = ok(entrega_registrar, json{{"entrega",
                                                        {{"cliente_id", inativo},
                                                         {"titulo", " Guia   do FGTS "},
                                                         {"competencia", "2025-2"},
                                                         {"vencimento", " 2025-03-20 "},
                                                         {"valor", 15075},
                                                         {"canal", "whatsapp"},
                                                         {"observacao", "   "}}}}
                                                      .dump())
                                .get<std::int64_t>();
    // An id that is possible but unknown gets as far as the database and fails there, hence the
    // general text. An id of 0 is refused beforehand, and before the empty title is complained
    // about.
    EXPECT_EQ(erro(entrega_registrar,
                   R"({"entrega":{"cliente_id":999,"titulo":"Guia","canal":"email"}})"),
              kErroBanco);
    EXPECT_EQ(
        erro(entrega_registrar, R"({"entrega":{"cliente_id":0,"titulo":"","canal":"email"}})"),
        "Cliente inválido.");

    const std::string confirmar = R"({"id":)" + std::to_string(id) + R"(,"confirmada":true})";
    const std::string desfazer = R"({"id":)" + std::to_string(id) + R"(,"confirmada":false})";
    // There is nothing to undo yet. The command changes a delivery that is in the opposite state,
    // so undoing an unconfirmed one and confirming twice both get the text for one that was not
    // found.
    EXPECT_EQ(erro(entrega_confirmar, desfazer), kTextoEntregaNaoEncontrada);
    EXPECT_EQ(erro(entrega_confirmar, confirmar), "(sucesso) null");
    // The confirmation keeps the day and the login of who recorded it, and undoing it clears the
    // two together.
    EXPECT_EQ(texto("SELECT confirmado_em || '|' || confirmado_por FROM entregas"),
              "2025-03-10|ana");
    EXPECT_EQ(erro(entrega_confirmar, confirmar), kTextoEntregaNaoEncontrada);
    const auto lista = ok(listar_entregas, R"({"filtro":{}})");
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0].dump(),
              R"({"id":1,"cliente_id":1,"cliente":"Inativo Ltda","telefone":null,"email":null,)"
              R"("contato":null,"titulo":"Guia do FGTS","competencia":"2025-02",)"
              R"("vencimento":"2025-03-20","valor":15075,"canal":"whatsapp",)"
              R"("enviado_em":"2025-03-10","enviado_por":"ana","confirmado_em":"2025-03-10",)"
              R"("confirmado_por":"ana","observacao":null})");
    EXPECT_EQ(erro(entrega_confirmar, desfazer), "(sucesso) null");
    EXPECT_EQ(inteiro("SELECT count(*) FROM entregas WHERE confirmado_em IS NULL AND "
                      "confirmado_por IS NULL"),
              1);
    EXPECT_EQ(erro(entrega_confirmar, R"({"id":999,"confirmada":true})"),
              kTextoEntregaNaoEncontrada);

    // One recording, one confirmation and one undoing; the five refused calls are absent. The
    // recorded entry carries the tidied title.
    EXPECT_EQ(auditoria(),
              (std::vector<std::string>{
                  R"(entrega_registrada {"canal":"whatsapp","cliente_id":1,"entrega_id":1,)"
                  R"("titulo":"Guia do FGTS"})",
                  R"(entrega_confirmacao {"confirmada":true,"entrega_id":1})",
                  R"(entrega_confirmacao {"confirmada":false,"entrega_id":1})",
              }));
}

// The four deliveries get ids 1 to 4 in the order they are made. The first is dated the 10th and
// the others the 12th, and the last one is confirmed.
TEST_F(AtendimentoApp, EntregasListadasSemConfirmacaoPrimeiro) {
    const std::int64_t a = cliente("A Ltda"), b = cliente("B Ltda");
    const std::int64_t a1 = entrega(a, "Primeira");
    t.relogio().definir_utc(momento_utc(2025, 3, 12));
    const std::int64_t b1 = entrega(b, "Segunda");
    const std::int64_t a2 = entrega(a, "Terceira");
    const std::int64_t a3 = entrega(a, "Quarta");
    ok(entrega_confirmar, R"({"id":)" + std::to_string(a3) + R"(,"confirmada":true})");
    const auto ids = [&](const std::string& filtro) {
        std::vector<std::int64_t> saida;
        for (const auto& e : ok(listar_entregas, R"({"filtro":)" + filtro + "}"))
            saida.push_back(e["id"].get<std::int64_t>());
        return saida;
    };
    // Unconfirmed ones come first, the latest day before the earlier and, within a day, the higher
    // id first: 3 and 2 from the 12th, then 1 from the 10th. Delivery 4 is the newest but
    // confirmed, so it goes last.
    EXPECT_EQ(ids("{}"), (std::vector<std::int64_t>{a2, b1, a1, a3}));
    EXPECT_EQ(ids(R"({"sem_confirmacao":true})"), (std::vector<std::int64_t>{a2, b1, a1}));
    EXPECT_EQ(ids(R"({"cliente_id":)" + std::to_string(a) + "}"),
              (std::vector<std::int64_t>{a2, a1, a3}));
    EXPECT_EQ(ids(R"({"cliente_id":)" + std::to_string(a) + R"(,"sem_confirmacao":true})"),
              (std::vector<std::int64_t>{a2, a1}));
    // A null client and a false flag mean the same as leaving both out.
    EXPECT_EQ(ids(R"({"cliente_id":null,"sem_confirmacao":false})").size(), 4u);
}

// ---- The lists' text ----

// The lists' rows as value trees, the way their replies were built before they were written as
// text: the text must be byte for byte what these trees dump to.
ordered_json solicitacao_em_arvore(const dados::SolicitacaoResumo& s) {
    // ordered_json keeps the order in which members are added, so these lines have to follow the
    // order of the command's text; swapping two of them makes the comparison fail.
    ordered_json o;
    o["id"] = s.id;
    o["cliente_id"] = s.cliente_id;
    o["cliente"] = s.cliente;
    // An absent value is written as null, not left out, so a row has the same members whatever the
    // client's data.
    o["telefone"] = dominio::ou_nulo(s.telefone);
    o["email"] = dominio::ou_nulo(s.email);
    o["contato"] = dominio::ou_nulo(s.contato);
    o["competencia"] = s.competencia;
    o["itens_total"] = s.itens_total;
    o["itens_recebidos"] = s.itens_recebidos;
    o["itens_pendentes"] = s.itens_pendentes;
    o["contatos"] = s.contatos;
    o["ultimo_contato_em"] = dominio::ou_nulo(s.ultimo_contato_em);
    return o;
}

ordered_json entrega_em_arvore(const dados::Entrega& e) {
    // Here too the order of the lines is the order of the text. The fields that may be missing go
    // through ou_nulo(), the amount among them.
    ordered_json o;
    o["id"] = e.id;
    o["cliente_id"] = e.cliente_id;
    o["cliente"] = e.cliente;
    o["telefone"] = dominio::ou_nulo(e.telefone);
    o["email"] = dominio::ou_nulo(e.email);
    o["contato"] = dominio::ou_nulo(e.contato);
    o["titulo"] = e.titulo;
    o["competencia"] = dominio::ou_nulo(e.competencia);
    o["vencimento"] = dominio::ou_nulo(e.vencimento);
    o["valor"] = dominio::ou_nulo(e.valor);
    o["canal"] = e.canal;
    o["enviado_em"] = e.enviado_em;
    o["enviado_por"] = e.enviado_por;
    o["confirmado_em"] = dominio::ou_nulo(e.confirmado_em);
    o["confirmado_por"] = dominio::ou_nulo(e.confirmado_por);
    o["observacao"] = dominio::ou_nulo(e.observacao);
    return o;
}

// Names and texts with accents, quotes, backslashes, control characters and ill-formed UTF-8;
// contact data present and absent; requests with and without items and contacts; deliveries
// with every optional field and without, confirmed and not; filters that find nothing.
TEST_F(AtendimentoApp, ListasEmTextoIguaisAsArvoresDeAntes) {
    // The last name is not valid UTF-8: 0xC3 opens a two-byte character that "(" cannot finish,
    // and 0xFF does not occur in UTF-8 at all.
    const std::vector<std::int64_t> clientes = {
        cliente("Alfa Comércio — ação"), cliente("Beta \"aspas\" \\ barra"),
        cliente("Gama\x01\n\tcontrole"), cliente("Delta ruim \xC3( \xFF")};
    sql("UPDATE clientes SET telefone = '(19) 9\"9', email = 'a\\b@ex.com', contato = 'Zé\x7f' "
        "WHERE id = " +
        std::to_string(clientes[0]));
    // An empty telephone next to an e-mail that was not set: the text has to keep "" and null
    // apart.
    sql("UPDATE clientes SET telefone = '', contato = 'Só contato' WHERE id = " +
        std::to_string(clientes[2]));
    const std::int64_t com_itens =
        pedido(clientes[0], "2025-03", {"Doc A:pendente", "Doc B:recebido", "Doc C:dispensado"});
    pedido(clientes[1], "2025-03");
    pedido(clientes[2], "2025-03", {"Extrato \"x\":recebido"});
    pedido(clientes[3], "2025-03", {"Doc A:pendente"});
    sql("INSERT INTO comunicacoes (cliente_id, canal, assunto, solicitacao_id, registrado_por) "
        "VALUES (" +
        std::to_string(clientes[0]) + ", 'whatsapp', 'Pedido', " + std::to_string(com_itens) +
        ", 'ana')");

    // Two deliveries with the optional fields filled, ids 1 and 2. The first is confirmed later
    // on; the second has its title and note replaced by SQL with characters that need escaping.
    for (int i = 0; i < 2; ++i)
        ok(entrega_registrar, R"({"entrega":{"cliente_id":)" + std::to_string(clientes[0]) +
                                  R"(,"titulo":"Guia do DAS","competencia":"2025-02",)"
                                  R"("vencimento":"2025-03-20","valor":1,"canal":"whatsapp",)"
                                  R"("observacao":"obs"}})");
    sql("UPDATE entregas SET titulo = 'Guia \"DAS\" \\ ç\x01', observacao = 'obs\ttab' "
        "WHERE id = 2");
    // The other three clients get a delivery with the required fields alone, which makes five in
    // total.
    for (std::size_t i = 1; i < clientes.size(); ++i)
        entrega(clientes[i], "Entrega " + std::to_string(i));
    // The clock moves on so that the day of confirmation differs from the day of sending; two
    // dates swapped in the text would show.
    t.relogio().definir_utc(momento_utc(2025, 3, 12));
    ok(entrega_confirmar, R"({"id":1,"confirmada":true})");

    // Five searches, each with the pending filter off and on. The last finds nothing, so the empty
    // list is compared as well.
    for (const std::string busca : {"", "a", "\"aspas\"", "ç", "nada assim"})
        for (bool so_pendentes : {false, true}) {
            // The text and the LIKE pattern are made here by hand because the rows are read from
            // the data layer, past the command that would do it.
            const std::string procurado = dominio::texto_de_busca(busca);
            auto linhas = dados::listar_solicitacoes(
                t.banco(), "2025-03", procurado, dominio::padrao_contem(procurado), so_pendentes,
                dominio::kLimiteListaAtendimento);
            ASSERT_TRUE(linhas);
            ordered_json arvore = ordered_json::array();
            for (const auto& linha : *linhas)
                arvore.push_back(solicitacao_em_arvore(linha));
            const std::string argumentos = json{
                {"competencia", "2025-03"},
                {"soPendentes", so_pendentes},
                {"busca", busca}}.dump();
            // The command is called directly, not through the wrapper used elsewhere: that one
            // reads the text back into a value, and the exact bytes would be lost.
            auto texto = solicitacoes_listar(aplicacao.app, t.estado(),
                                             Argumentos::de_texto("c", argumentos));
            ASSERT_TRUE(texto) << texto.erro();
            // The tree is written with json_compacto() because nlohmann's plain dump() throws by
            // default on text that is not valid UTF-8.
            EXPECT_EQ(*texto, dominio::json_compacto(arvore)) << argumentos;
            if (busca.empty() && !so_pendentes) {
                // Two empty lists would compare equal too; the four requests show that there was
                // something to compare.
                EXPECT_EQ(arvore.size(), 4u);
            }
        }
    // The detail must describe a request with the same members and values as its row in the list.
    EXPECT_EQ(ok(solicitacao_detalhe, R"({"id":)" + std::to_string(com_itens) + "}")["solicitacao"],
              ok(listar_solicitacoes,
                 R"({"competencia":"2025-03","soPendentes":false,"busca":"Alfa"})")[0]);

    // Each filter stands next to the arguments it should decode to, and the two have to be kept in
    // step by hand. Client 999 does not exist and gives an empty list.
    const struct {
        std::string filtro;
        std::optional<std::int64_t> cliente_id;
        bool sem_confirmacao;
    } casos_entregas[] = {
        {"{}", std::nullopt, false},
        {R"({"sem_confirmacao":true})", std::nullopt, true},
        {R"({"cliente_id":)" + std::to_string(clientes[0]) + "}", clientes[0], false},
        {R"({"cliente_id":999})", 999, false},
    };
    for (const auto& caso : casos_entregas) {
        auto linhas = dados::listar_entregas(t.banco(), caso.cliente_id, caso.sem_confirmacao,
                                             dominio::kLimiteListaAtendimento);
        ASSERT_TRUE(linhas);
        ordered_json arvore = ordered_json::array();
        for (const auto& linha : *linhas)
            arvore.push_back(entrega_em_arvore(linha));
        auto texto =
            entregas_listar(aplicacao.app, t.estado(),
                            Argumentos::de_texto("c", R"({"filtro":)" + caso.filtro + "}"));
        ASSERT_TRUE(texto) << texto.erro();
        EXPECT_EQ(*texto, dominio::json_compacto(arvore)) << caso.filtro;
        if (caso.filtro == "{}") {
            // Two deliveries for the first client and one for each of the other three.
            EXPECT_EQ(arvore.size(), 5u);
        }
    }
}

// ---- Contacts ----

TEST_F(AtendimentoApp, ContatoConfereClientePedidoEEntrega) {
    const std::int64_t a = cliente("A Ltda"), b = cliente("B Ltda", false);
    // Each client gets a request and a delivery of his own, so that the table below can pair one
    // client with the other's.
    const std::int64_t pa = pedido(a, "2025-03"), pb = pedido(b, "2025-03");
    const std::int64_t ea = entrega(a), eb = entrega(b);
    // The two deliveries above were audited, so the count is taken here and compared after the
    // contacts.
    const auto auditadas = auditoria().size();
    const auto registrar = [&](std::int64_t cliente_id, std::optional<std::int64_t> pedido_id,
                               std::optional<std::int64_t> entrega_id) {
        json contato = {{"cliente_id", cliente_id}, {"canal", "email"}, {"assunto", "Pedido"}};
        // A missing request is sent as null, while a missing delivery is left out of the object:
        // both ways of saying "none" are tried.
        contato["solicitacao_id"] = pedido_id ? json(*pedido_id) : json(nullptr);
        if (entrega_id) contato["entrega_id"] = *entrega_id;
        return erro(contato_registrar, json{{"contato", contato}}.dump());
    };
    // One text for an unknown client, an unknown request, and a request or delivery that belongs
    // to another client.
    const std::string nao_confere = std::string(kTextoContatoNaoConfere);
    // In the case {a, pa, eb} the request is right and the delivery is not, so both have to be
    // checked. An id of 0 is refused before the lookup, with the text about the client although it
    // is the request's id.
    const struct {
        std::int64_t cliente;
        std::optional<std::int64_t> pedido, entrega;
        std::string esperado;
    } casos[] = {
        {a, std::nullopt, std::nullopt, "(sucesso) 1"},
        {b, pb, eb, "(sucesso) 2"},  // an inactive client, with both a request and a delivery
        {a, pa, ea, "(sucesso) 3"},
        {999, std::nullopt, std::nullopt, nao_confere},
        {a, pb, std::nullopt, nao_confere},
        {a, std::nullopt, eb, nao_confere},
        {a, pa, eb, nao_confere},
        {a, 999, std::nullopt, nao_confere},
        {a, 0, std::nullopt, "Cliente inválido."},
    };
    for (const auto& c : casos)
        EXPECT_EQ(registrar(c.cliente, c.pedido, c.entrega), c.esperado);
    // The three accepted cases and nothing from the six refused.
    EXPECT_EQ(inteiro("SELECT count(*) FROM comunicacoes"), 3);
    EXPECT_EQ(auditoria().size(), auditadas);  // contacts are not audited
    // Recording a contact about a delivery does not confirm it.
    EXPECT_EQ(inteiro("SELECT count(*) FROM entregas WHERE confirmado_em IS NOT NULL"), 0);
}

TEST_F(AtendimentoApp, ContatosGuardamLinhasEListamOsUltimosPrimeiro) {
    const std::int64_t a = cliente("A Ltda"), b = cliente("B Ltda");
    // Subject and text are tidied differently. The subject is one line, and its runs of spaces
    // become one; the text keeps its line breaks, with "\r\n" turned into "\n", and loses the
    // blanks at its two ends.
    ok(contato_registrar, json{{"contato",
                                {{"cliente_id", a},
                                 {"canal", "whatsapp"},
                                 {"assunto", "  Documentos   de março "},
                                 {"texto", "  Olá!\r\n\r\nFaltam os extratos.\t\r\n"}}}}
                              .dump());
    ok(contato_registrar,
       json{{"contato", {{"cliente_id", b}, {"canal", "presencial"}, {"assunto", "Visita"}}}}
           .dump());
    ok(contato_registrar,
       json{{"contato",
             {{"cliente_id", a}, {"canal", "telefone"}, {"assunto", "Ligação"}, {"texto", "  "}}}}
           .dump());

    const auto todos = ok(contatos_listar);
    ASSERT_EQ(todos.size(), 3u);
    EXPECT_EQ(todos[0]["assunto"], "Ligação");
    // A text of nothing but spaces is stored as none.
    EXPECT_EQ(todos[0]["texto"], nullptr);
    EXPECT_EQ(todos[1]["cliente"], "B Ltda");
    // The first contact comes last in the list. It is copied so that its time, unknown beforehand,
    // can be taken out before the rest is compared as text.
    ordered_json primeiro = todos[2];
    const std::string registrado = primeiro["registrado_em"].get<std::string>();
    EXPECT_EQ(registrado.size(), 24u);  // AAAA-MM-DDTHH:MM:SS.sssZ
    primeiro.erase("registrado_em");
    EXPECT_EQ(primeiro.dump(),
              R"({"id":1,"cliente_id":1,"cliente":"A Ltda","canal":"whatsapp",)"
              R"("assunto":"Documentos de março","texto":"Olá!\n\nFaltam os extratos.",)"
              R"("registrado_por":"ana"})");
    // Two of the three contacts are this client's; a null client lifts the filter, and an unknown
    // one gives an empty list instead of an error.
    EXPECT_EQ(ok(contatos_listar, R"({"clienteId":)" + std::to_string(a) + "}").size(), 2u);
    EXPECT_EQ(ok(contatos_listar, R"({"clienteId":null})").size(), 3u);
    EXPECT_EQ(ok(contatos_listar, R"({"clienteId":999})"), ordered_json::array());
}

}  // namespace
}  // namespace quorvel::app
