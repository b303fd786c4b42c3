/*
 * Runs the commands that confer and reopen notes against a real test database and a fake HTTP
 * calculator. The fixture stores notes directly, scripts one reply per note key and marks the
 * calculator ready on the fake server's port. Tests then call the commands and compare their JSON
 * replies, the rows left in the database, the requests the server received and the audit lines. A
 * script has to be set before the conference that needs it, since a note without one gets an empty
 * list of objects.
 */
#include "app/comandos/conferencia.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/estado/estado_rede.hpp"
#include "dados/clientes.hpp"
#include "dados/notas.hpp"
#include "dominio/clientes.hpp"
#include "testes/apoio/calculadora_teste.hpp"
#include "testes/apoio/comandos_teste.hpp"
#include "testes/apoio/servidor_https_falso.hpp"

namespace quorvel::app {
namespace {

using dominio::GrupoIbsCbs;
using dominio::ItemNotaFiscal;
using dominio::NotaFiscal;
using dominio::Perfil;
using dominio::SituacaoNota;
using nlohmann::json;
using testes::RespostaFalsa;
using testes::ServidorHttpsFalso;
using Fase = EstadoCalculadora::Fase;

constexpr const char* kCaminhoCalculo = "/api/calculadora/observabilidade/regime-geral";

// R$ 1.000,00 at 0.9% state IBS, 0.1% municipal IBS and 9% CBS.
GrupoIbsCbs grupo() {
    // Money is in centavos and rates are in ten-thousandths of a percentage point. A base of
    // 100'000 is R$ 1.000,00 and 9'000 is 0.9%, which gives 900, or R$ 9,00; likewise 1'000 gives
    // 100 and 90'000 gives 9'000.
    return GrupoIbsCbs{"000", "000001", 100'000, 9'000, 900, 1'000, 100, 90'000, 9'000};
}

// Passing std::nullopt builds an item without the tax group, which the conference judges without
// asking the calculator. The default value equals the base in grupo().
ItemNotaFiscal item(std::uint32_t numero, std::optional<GrupoIbsCbs> g = grupo()) {
    ItemNotaFiscal i;
    i.numero = numero;
    i.descricao = "Item " + std::to_string(numero);
    i.ncm = "10063021";
    i.valor = 100'000;
    i.ibscbs = std::move(g);
    return i;
}

// One object of the calculator's reply with its three amounts as texts.
json objeto(std::uint32_t numero, const std::string& estado = "CALCULADO",
            const std::string& uf = "9.00", const std::string& mun = "1.00",
            const std::string& cbs = "90.00") {
    // The default amounts are those of grupo() written in reais, so an untouched object agrees
    // with an untouched item. The number in nObj is what ties the object to its item.
    return {{"nObj", numero},
            {"estadoItem", estado},
            {"tribCalc",
             {{"IBSCBS",
               {{"gIBSCBS",
                 {{"gIBSUF", {{"vIBSUF", uf}}},
                  {"gIBSMun", {{"vIBSMun", mun}}},
                  {"gCBS", {{"vCBS", cbs}}}}}}}}}};
}

std::string resposta(const json& objetos) {
    return json{{"objetos", objetos}}.dump();
}

// Holds two clients, the fake calculator and the helpers that store notes and read back their
// results. Tests write respostas and the server's handler reads it, so both sides take the mutex.
class Conferencia : public testes::ComandosTeste {
  protected:
    Conferencia() {
        dominio::ClienteEntrada entrada;
        entrada.documento = "11222333000181";
        entrada.razao_social = "Cliente de Teste Ltda";
        entrada.regime = dominio::Regime::lucro_real;
        cliente = *dados::gravar_cliente(t.banco(), std::nullopt,
                                         *dominio::validar_cliente(std::move(entrada)));
        // The first validation moved from entrada, so it is reset before reuse and no field
        // depends on what the move left behind.
        entrada = {};
        entrada.documento = "11444777000161";
        entrada.razao_social = "Outro Cliente Ltda";
        entrada.regime = dominio::Regime::lucro_real;
        outro = *dados::gravar_cliente(t.banco(), std::nullopt,
                                       *dominio::validar_cliente(std::move(entrada)));
        // The calculator answers each note by its key; a key without a script gets no item.
        servidor.responder_com([this](const testes::PedidoRecebido& pedido) {
            // Any other path gets 404, so a conference that called the wrong address would fail
            // instead of passing on a default reply.
            if (pedido.caminho != kCaminhoCalculo) return RespostaFalsa::json(404, "");
            // The request carries the note's key as "id". A body without it yields an empty key,
            // which matches no script.
            const auto chave = json::parse(pedido.corpo).value("id", "");
            std::lock_guard trava(mutex);
            auto achada = respostas.find(chave);
            return achada == respostas.end() ? RespostaFalsa::json(200, R"({"objetos":[]})")
                                             : achada->second;
        });
        // No calculator process is started here: the state is simply set to ready with the fake
        // server's port. Tests that change this state must set it again before they rely on the
        // server.
        testes::marcar_calculadora_pronta(*t->estado_calculadora, servidor.porta());
    }

    // A stored note issued on `dia` of March 2026 (competência 2026-03), by default pending.
    std::int64_t nota(std::vector<ItemNotaFiscal> itens, int dia = 10,
                      SituacaoNota situacao = SituacaoNota::pendente, std::string fato_gerador = {},
                      std::string municipio = "3550308",
                      std::optional<std::int64_t> de = std::nullopt) {
        NotaFiscal n;
        // The counter makes each key unique and pads it to 44 digits: the third note gets 43 zeros
        // and a 3. Scripts are found by key, so two notes sharing one would also share a reply.
        const std::string serie = std::to_string(++notas);
        n.chave = std::string(44 - serie.size(), '0') + serie;
        n.modelo = 55;
        n.numero = static_cast<std::uint64_t>(notas);
        // Day 5 becomes 2026-03-05T10:00:00-03:00. The zero matters because the text must be a
        // valid date and sort by day.
        n.emitida_em =
            "2026-03-" + std::string(dia < 10 ? "0" : "") + std::to_string(dia) + "T10:00:00-03:00";
        // Unless a test gives another date, the taxable event is the moment of issue. The month of
        // the note stays 2026-03 even when the event falls in another year.
        n.fato_gerador = fato_gerador.empty() ? n.emitida_em : fato_gerador;
        n.competencia = "2026-03";
        n.emitente_doc = "11222333000181";
        n.emitente_nome = "Cliente de Teste Ltda";
        n.uf = "SP";
        n.municipio = std::move(municipio);
        n.crt = 3;
        n.itens = std::move(itens);
        dados::RegistroNota registro;
        registro.cliente_id = de.value_or(cliente);
        registro.situacao = situacao;
        registro.sha256 = std::string(64, 'a');
        registro.importado_por = "ana";
        auto gravada = dados::gravar_nota(t.banco(), n, registro, "<xml/>");
        EXPECT_TRUE(gravada && gravada->tipo == dados::GravacaoNota::Tipo::Gravada);
        // Tests know notes by id while the calculator knows them by key; this map lets responder()
        // translate one into the other.
        chaves[gravada->id] = n.chave;
        return gravada->id;
    }
    // The id must come from nota(), since at() throws for an unknown one. A second call for the
    // same note replaces its reply.
    void responder(std::int64_t id, RespostaFalsa r) {
        std::lock_guard trava(mutex);
        respostas[chaves.at(id)] = std::move(r);
    }
    void responder(std::int64_t id, const json& objetos) {
        responder(id, RespostaFalsa::json(200, resposta(objetos)));
    }
    // Gives the status and the calculator version as one text. "pendente|NULL" is a note with no
    // version stored, while "divergente|" has an empty one: it was conferred without the
    // calculator.
    std::string situacao(std::int64_t id) {
        return texto(
            "SELECT situacao || '|' || coalesce(versao_calculadora, 'NULL') FROM notas "
            "WHERE id = " +
            std::to_string(id));
    }
    // Joins the items' verdicts with spaces in item order. An item not yet conferred reads as
    // NULL, and a note without items gives an empty text.
    std::string vereditos(std::int64_t id) {
        return texto(
            "SELECT coalesce(group_concat(coalesce(conferencia, 'NULL'), ' '), '') FROM "
            "(SELECT conferencia FROM notas_itens WHERE nota_id = " +
            std::to_string(id) + " ORDER BY numero)");
    }
    // Success and failure both come back as text, the latter marked with "(erro)", so one
    // comparison also shows the message when a run fails unexpectedly.
    std::string conferir(const std::string& argumentos = "{}") {
        auto r = chamar(notas_conferir, argumentos);
        return r ? r->dump() : "(erro) " + r.erro();
    }
    std::string reabrir(const std::string& argumentos) {
        auto r = chamar(notas_reabrir, argumentos);
        return r ? r->dump() : "(erro) " + r.erro();
    }
    // The assertion leaves only this helper when the SQL fails; the calling test is marked as
    // failed but goes on.
    void executar(const std::string& sql) {
        ASSERT_TRUE(dados::consultar([&] {
            auto con = t.banco().conexao();
            con.executar(sql);
        }));
    }

    std::int64_t cliente = 0;
    std::int64_t outro = 0;
    int notas = 0;
    std::map<std::int64_t, std::string> chaves;
    std::mutex mutex;
    std::map<std::string, RespostaFalsa> respostas;
    // Declared last, and so destroyed first, while the mutex and the map its handler reaches
    // through this still exist.
    ServidorHttpsFalso servidor{ServidorHttpsFalso::Protocolo::Http};
};

// The newest note is stored first, so ids cannot produce the expected order. The oldest one has a
// taxable event in 2027, later than the others, so that date cannot produce it either: the date of
// issue decides.
TEST_F(Conferencia, ConfereAsPendentesDaMaisAntigaParaAMaisNova) {
    const auto nova = nota({item(1), item(2, std::nullopt)}, 20);
    const auto antiga = nota({item(1), item(2)}, 5, SituacaoNota::pendente, "2027-01-05");
    const auto sem_grupo = nota({item(1, std::nullopt)}, 12);
    const auto vazia = nota({}, 13);
    nota({item(1)}, 14, SituacaoNota::dispensada);
    responder(nova, json::array({objeto(1)}));
    // The objects come in reverse order, which checks that they are matched by nObj and not by
    // position. For item 1 the amounts are 901, 99 and 9001 centavos against 900, 100 and 9000:
    // one centavo either way is accepted.
    responder(antiga, json::array({objeto(2), objeto(1, "CALCULADO", "9.01", "0.99", "90.01")}));

    // The two "ok" notes are antiga and vazia; the two divergent ones are nova and sem_grupo. The
    // dismissed note is not counted at all.
    EXPECT_EQ(conferir(), R"({"conferidas":4,"ok":2,"divergentes":2,"restantes":0})");

    const auto pedidos = servidor.pedidos();
    ASSERT_EQ(pedidos.size(), 2u) << "no request for notes without the group";
    // The exact text can be compared because nlohmann::json writes object keys in sorted order.
    // Stored integers are converted on the way: 100'000 centavos to 1000.0, a rate of 9'000 to
    // 0.9, and the municipality code from text to a number.
    EXPECT_EQ(pedidos[0].corpo,
              R"({"dhFatoGerador":"2027-01-05","id":")" + chaves[antiga] +
                  R"(","itens":[{"aliquotasNominais":{"cbs":9.0,"ibsEstadual":0.9,)"
                  R"("ibsMunicipal":0.1},"baseCalculo":1000.0,"cClassTrib":"000001","cst":"000",)"
                  R"("ncm":"10063021","numero":1},{"aliquotasNominais":{"cbs":9.0,)"
                  R"("ibsEstadual":0.9,"ibsMunicipal":0.1},"baseCalculo":1000.0,)"
                  R"("cClassTrib":"000001","cst":"000","ncm":"10063021","numero":2}],)"
                  R"("municipio":3550308,"uf":"SP","versao":"1.0.0"})");
    EXPECT_EQ(pedidos[0].cabecalho("content-type"), "application/json");
    // This note's taxable event is in 2026, and its request must go without the nominal rates that
    // the 2027 one carries.
    EXPECT_EQ(pedidos[1].corpo.find("aliquotasNominais"), std::string::npos);
    EXPECT_NE(pedidos[1].corpo.find(R"("itens":[{"baseCalculo":1000.0)"), std::string::npos);
    EXPECT_EQ(pedidos[1].corpo.find(R"("numero":2)"), std::string::npos)
        << "items without the group are not sent";

    EXPECT_EQ(situacao(antiga), "ok|1.2 / 2025.10");
    EXPECT_EQ(vereditos(antiga), R"({"situacao":"ok"} {"situacao":"ok"})");
    EXPECT_EQ(situacao(nova), "divergente|1.2 / 2025.10");
    EXPECT_EQ(vereditos(nova), R"({"situacao":"ok"} {"situacao":"sem_grupo"})");
    EXPECT_EQ(situacao(sem_grupo), "divergente|");
    EXPECT_EQ(vereditos(sem_grupo), R"({"situacao":"sem_grupo"})");
    // With no items there is nothing to disagree, so the note passes without a request and with an
    // empty version.
    EXPECT_EQ(situacao(vazia), "ok|");
    // The time of the conference is stored as text with milliseconds and a final Z, also for the
    // notes that needed no calculator.
    EXPECT_EQ(inteiro("SELECT count(*) FROM notas WHERE situacao IN ('ok', 'divergente') AND "
                      "conferida_em GLOB '20[0-9][0-9]-*T*.[0-9][0-9][0-9]Z'"),
              4);
    EXPECT_EQ(inteiro("SELECT count(*) FROM notas WHERE situacao = 'dispensada' AND "
                      "conferida_em IS NULL"),
              1);
    EXPECT_EQ(auditoria(),
              std::vector<std::string>{R"(notas_conferidas {"competencia":null,"conferidas":4,)"
                                       R"("divergentes":2})"});
    // Nothing is pending any more, so the second run confers nothing, yet it still leaves an audit
    // line with zero counts and the month it was given.
    EXPECT_EQ(conferir(R"({"competencia":"2026-03"})"),
              R"({"conferidas":0,"ok":0,"divergentes":0,"restantes":0})");
    EXPECT_EQ(auditoria().back(),
              R"(notas_conferidas {"competencia":"2026-03","conferidas":0,"divergentes":0})");
}

// One note whose five items each end differently: a difference in amounts, a calculation still
// waiting, two input errors and an item missing from the reply.
TEST_F(Conferencia, VereditosDaCalculadoraFicamGuardadosPorItem) {
    json inconsistente = objeto(3, "INCONSISTENCIA_ENTRADA");
    inconsistente["erros"] = {{{"code", "E01"}, {"title", "CST\tinválido"}, {"detail", "x"}}};
    // Titles and details full of characters that double when escaped still fit the column.
    json escapado = objeto(4, "INCONSISTENCIA_ENTRADA");
    // Each of these 540 characters takes two places once escaped, so they alone would need 1080,
    // more than the 1000 the column is expected to hold.
    escapado["erros"] = {{{"code", std::string(20, '"')},
                          {"title", std::string(120, '\\')},
                          {"detail", std::string(400, '"')}}};
    const auto id = nota({item(1), item(2), item(3), item(4), item(5)});
    // State IBS is 902 centavos against 900. Two centavos are past the tolerance, and the verdict
    // then keeps the calculator's three amounts.
    responder(id, json::array({objeto(1, "CALCULADO", "9.02", "1.00", "90.00"),
                               objeto(2, "AGUARDANDO_DADOS"), inconsistente, escapado}));
    EXPECT_EQ(conferir(), R"({"conferidas":1,"ok":0,"divergentes":1,"restantes":0})");
    const std::string v = vereditos(id);
    // The comparison stops where item 4 begins, recognised by its code starting with an escaped
    // quote. In the part compared, the underscore of the waiting state became a space and the tab
    // was dropped from the error title.
    EXPECT_EQ(v.substr(0, v.find(R"( {"situacao":"erro","codigo":"\")")),
              R"({"situacao":"divergente","v_ibs_uf":902,"v_ibs_mun":100,"v_cbs":9000} )"
              R"({"situacao":"nao_calculado","motivo":"AGUARDANDO DADOS"} )"
              R"({"situacao":"erro","codigo":"E01","titulo":"CSTinválido","detalhe":"x"})");
    EXPECT_EQ(texto("SELECT conferencia FROM notas_itens WHERE numero = 5"),
              R"({"situacao":"nao_calculado","motivo":"A calculadora não devolveu este item."})");
    EXPECT_LE(inteiro("SELECT length(conferencia) FROM notas_itens WHERE numero = 4"), 1000);
    // An escaped character takes two places and cannot be split, so the shortened text may end one
    // short of 1000. A lower result would mean more was cut than needed.
    EXPECT_GE(inteiro("SELECT length(conferencia) FROM notas_itens WHERE numero = 4"), 999);
}

// Each case breaks the calculator in its own way, either through the reply to the failing note or
// through the shared calculator state. The conference must give the matching message and leave
// that note untouched.
TEST_F(Conferencia, FalhaDaCalculadoraParaACorridaNaquelaNota) {
    struct Caso {
        std::function<void(std::int64_t)> preparar;
        std::string erro;
    } casos[] = {
        {[&](std::int64_t id) { responder(id, RespostaFalsa::json(500, "{}")); },
         "A calculadora da Receita recusou a consulta."},
        {[&](std::int64_t id) { responder(id, RespostaFalsa::json(200, R"({"itens":[]})")); },
         "Resposta inesperada da calculadora da Receita."},
        {[&](std::int64_t id) {
             std::string corpo = R"({"objetos":[]})";
             // The body stays valid JSON, since the padding is spaces, and is one byte over 4 MiB.
             // Its size alone is thus the reason for the refusal.
             corpo.resize(4'194'304 + 1, ' ');
             responder(id, RespostaFalsa::json(200, corpo));
         },
         "Resposta grande demais da calculadora da Receita."},
        {[&](std::int64_t) {
             definir_situacao_calculadora(*t->estado_calculadora, {Fase::iniciando, {}});
         },
         "A calculadora da Receita ainda está iniciando. Tente em alguns segundos."},
        {[&](std::int64_t) {
             definir_situacao_calculadora(
                 *t->estado_calculadora,
                 {Fase::ausente, "A calculadora da Receita não foi iniciada."});
         },
         "A calculadora da Receita não foi iniciada."},
        {[&](std::int64_t) {
             // A port nobody listens on: the server of a finished test.
             std::uint16_t porta = 0;
             {
                 // The inner block destroys the server before the port is used, which leaves a
                 // port number with no listener behind it.
                 ServidorHttpsFalso fechado{ServidorHttpsFalso::Protocolo::Http};
                 porta = fechado.porta();
             }
             testes::marcar_calculadora_pronta(*t->estado_calculadora, porta);
         },
         "A calculadora da Receita não respondeu."},
    };
    for (auto& c : casos) {
        // The previous case may have left the calculator absent, starting or on a dead port, so
        // each round begins from a ready one.
        testes::marcar_calculadora_pronta(*t->estado_calculadora, servidor.porta());
        // The notes on either side have no tax group and need no calculator. The first is
        // therefore conferred in every case, and the last could have been too, so its pending
        // status proves that the run stopped.
        const auto antes = nota({item(1, std::nullopt)}, 1);
        const auto falha = nota({item(1)}, 2);
        const auto depois = nota({item(1, std::nullopt)}, 3);
        c.preparar(falha);
        EXPECT_EQ(conferir(), "(erro) " + c.erro);
        EXPECT_EQ(situacao(antes), "divergente|");
        EXPECT_EQ(situacao(falha), "pendente|NULL") << c.erro;
        EXPECT_EQ(vereditos(falha), "NULL");
        EXPECT_EQ(situacao(depois), "pendente|NULL") << "the run stops at the failing note";
        // An interrupted run is still audited, with the notes finished before the failure and a
        // flag that marks the interruption.
        EXPECT_EQ(auditoria().back(), R"(notas_conferidas {"competencia":null,"conferidas":1,)"
                                      R"("divergentes":1,"interrompida":true})");
        // Set the failing notes aside for the next case.
        executar("UPDATE notas SET situacao = 'dispensada'");
    }
    // Exactly 4 MiB is read.
    testes::marcar_calculadora_pronta(*t->estado_calculadora, servidor.porta());
    const auto id = nota({item(1)});
    std::string corpo = resposta(json::array({objeto(1)}));
    // The real reply is padded to exactly 4'194'304 bytes; JSON ignores the trailing spaces, so
    // the note is conferred normally at the limit.
    corpo.resize(4'194'304, ' ');
    responder(id, RespostaFalsa::json(200, corpo));
    EXPECT_EQ(conferir(), R"({"conferidas":1,"ok":1,"divergentes":0,"restantes":0})");
}

// Each note is saved in its own transaction: the first keeps its result when the second fails.
// Unlike a calculator failure, a database error ends the run with no audit line.
TEST_F(Conferencia, FalhaDoBancoParaSemAuditoria) {
    const auto primeira = nota({item(1, std::nullopt)}, 1);
    const auto segunda = nota({item(1, std::nullopt)}, 2);
    // The trigger aborts the status update of the second note alone, which lets the run reach it
    // with one note already saved.
    executar("CREATE TRIGGER recusa BEFORE UPDATE OF situacao ON notas WHEN NEW.id = " +
             std::to_string(segunda) + " BEGIN SELECT RAISE(ABORT, 'recusada'); END");
    EXPECT_EQ(conferir(), "(erro) Erro ao ler ou gravar no banco de dados.");
    EXPECT_EQ(situacao(primeira), "divergente|");
    EXPECT_EQ(situacao(segunda), "pendente|NULL");
    EXPECT_EQ(vereditos(segunda), "NULL") << "the note's transaction is abandoned whole";
    EXPECT_TRUE(auditoria().empty());
}

// One run takes at most 300 notes. With 301 from one client, the first call leaves one and the
// second finishes it.
TEST_F(Conferencia, TrezentasPorVezDeUmClienteEMes) {
    for (int i = 0; i < 301; ++i)
        nota({item(1, std::nullopt)});
    const auto de_outro = nota({item(1, std::nullopt)}, 10, SituacaoNota::pendente, {}, "", outro);
    const std::string deste = R"({"clienteId":)" + std::to_string(cliente) + "}";
    // The remaining count follows the same filter as the run: it is 1 and not 2, although the
    // other client also has a pending note.
    EXPECT_EQ(conferir(deste), R"({"conferidas":300,"ok":0,"divergentes":300,"restantes":1})");
    EXPECT_EQ(conferir(deste), R"({"conferidas":1,"ok":0,"divergentes":1,"restantes":0})");
    EXPECT_EQ(situacao(de_outro), "pendente|NULL");
    EXPECT_EQ(conferir(R"({"competencia":"2026-04"})"),
              R"({"conferidas":0,"ok":0,"divergentes":0,"restantes":0})");
    // With no client given, the month alone selects, so the other client's note is now reached.
    EXPECT_EQ(conferir(R"({"competencia":"2026-03"})"),
              R"({"conferidas":1,"ok":0,"divergentes":1,"restantes":0})");
}

TEST_F(Conferencia, ReabreAsConferidasDoMes) {
    const auto ok = nota({item(1)}, 1);
    const auto divergente = nota({item(1, std::nullopt)}, 2);
    const auto de_outro = nota({item(1, std::nullopt)}, 3, SituacaoNota::pendente, {}, "", outro);
    const auto dispensada = nota({item(1)}, 4, SituacaoNota::dispensada);
    responder(ok, json::array({objeto(1)}));
    ASSERT_EQ(conferir(), R"({"conferidas":3,"ok":1,"divergentes":2,"restantes":0})");

    // The closing brace is left out on purpose; the next line appends the month and closes the
    // object.
    const std::string deste = R"({"clienteId":)" + std::to_string(cliente);
    // Of the client's three notes only the two conferred ones return to pending; the dismissed one
    // is not counted or changed.
    EXPECT_EQ(reabrir(deste + R"(,"competencia":"2026-03"})"), "2");
    EXPECT_EQ(situacao(ok), "pendente|1.2 / 2025.10") << "the last conference is kept";
    EXPECT_EQ(vereditos(ok), R"({"situacao":"ok"})");
    EXPECT_EQ(situacao(divergente), "pendente|");
    EXPECT_EQ(situacao(de_outro), "divergente|");
    EXPECT_EQ(situacao(dispensada), "dispensada|NULL");
    EXPECT_EQ(reabrir(R"({"competencia":"2026-04"})"), "0");
    // A null client means every client. The answer is 1 because the first client's notes are
    // already pending again.
    EXPECT_EQ(reabrir(R"({"competencia":"2026-03","clienteId":null})"), "1");
    const auto linhas = auditoria();
    EXPECT_EQ(std::vector<std::string>(linhas.end() - 3, linhas.end()),
              (std::vector<std::string>{
                  R"(notas_reabertas {"cliente_id":)" + std::to_string(cliente) +
                      R"(,"competencia":"2026-03","notas":2})",
                  R"(notas_reabertas {"cliente_id":null,"competencia":"2026-04","notas":0})",
                  R"(notas_reabertas {"cliente_id":null,"competencia":"2026-03","notas":1})"}));
    // Reopening refuses a month it cannot read, both a thirteenth month and plain words.
    for (const char* invalida : {R"({"competencia":"2026-13"})", R"({"competencia":"março"})"})
        EXPECT_EQ(erro(notas_reabrir, invalida), "Competência inválida (use AAAA-MM).");
}

// A month written with one digit is the month it reads as, for conferring and for reopening;
// a text that is no month confers nothing.
TEST_F(Conferencia, MesComUmDigitoEhOMesLido) {
    nota({item(1, std::nullopt)});
    EXPECT_EQ(conferir(R"({"competencia":"março"})"),
              R"({"conferidas":0,"ok":0,"divergentes":0,"restantes":0})");
    EXPECT_EQ(conferir(R"({"competencia":"2026-3"})"),
              R"({"conferidas":1,"ok":0,"divergentes":1,"restantes":0})");
    EXPECT_EQ(reabrir(R"({"competencia":"2026-3"})"), "1");
    const auto linhas = auditoria();
    // The audit keeps "março" as it was typed but writes "2026-3" in its full form, 2026-03, for
    // conferring as well as reopening.
    EXPECT_EQ(std::vector<std::string>(linhas.end() - 3, linhas.end()),
              (std::vector<std::string>{
                  R"(notas_conferidas {"competencia":"março","conferidas":0,"divergentes":0})",
                  R"(notas_conferidas {"competencia":"2026-03","conferidas":1,"divergentes":1})",
                  R"(notas_reabertas {"cliente_id":null,"competencia":"2026-03","notas":1})"}));
}

// One pending note stays in place through all the refused calls, so a guard that let a call
// through would show in the count near the end.
TEST_F(Conferencia, GuardasEArgumentos) {
    nota({item(1, std::nullopt)});
    t.definir_papel(PapelRede::caixa);
    const std::string estacao =
        "Este computador é uma estação da rede: faça isso no servidor do escritório (os dados "
        "ficam lá).";
    EXPECT_EQ(erro(notas_conferir), estacao);
    // The month is invalid too, yet the station message is what comes back: the role of the
    // computer is checked before the arguments.
    EXPECT_EQ(erro(notas_reabrir, R"({"competencia":"xx"})"), estacao);
    t.definir_papel(PapelRede::sozinho);
    t.entrar(Perfil::operador, "bia", "Bia");
    EXPECT_EQ(erro(notas_conferir), "Seu usuário não tem permissão para esta ação.");
    t.entrar(Perfil::fiscal, "caio", "Caio");
    // The fiscal profile passes the permission check, so these two errors concern the arguments: a
    // client id given as text, and a missing month. Only the field name is looked for in the
    // message.
    EXPECT_NE(erro(notas_conferir, R"({"clienteId":"1"})").find("clienteId"), std::string::npos);
    EXPECT_NE(erro(notas_reabrir).find("competencia"), std::string::npos);
    EXPECT_EQ(inteiro("SELECT count(*) FROM notas WHERE situacao = 'pendente'"), 1);
    // The same profile then confers the note with valid arguments, which shows that the earlier
    // refusals came from the arguments and not from its rights.
    EXPECT_EQ(conferir(), R"({"conferidas":1,"ok":0,"divergentes":1,"restantes":0})");
}

}  // namespace
}  // namespace quorvel::app
