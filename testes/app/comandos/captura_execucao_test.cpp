/*
 * Runs the capture of a client's fiscal documents end to end against a fake HTTPS server and a
 * test database. A test queues scripted replies, starts the capture, then compares the returned
 * result with the rows left in the tables, the audit entries and the requests the server received.
 * The NSU saved from one batch starts the next request, so the expected rows depend on the order
 * of the replies. Waiting periods between queries follow the fixture's clock, which a test can
 * move forward by hand.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/comandos/captura.hpp"
#include "app/comandos/certificados.hpp"
#include "base/relogio.hpp"
#include "cofre/cofre.hpp"
#include "dominio/base64.hpp"
#include "dominio/recurso.hpp"
#include "integracoes/distribuicao.hpp"
#include "testes/apoio/captura_teste.hpp"
#include "testes/apoio/certificados_teste.hpp"
#include "testes/apoio/distribuicao_teste.hpp"
#include "testes/apoio/documentos_teste.hpp"
#include "testes/apoio/notas_teste.hpp"
#include "testes/apoio/servidor_https_falso.hpp"

namespace quorvel::app {
namespace {

using testes::evento_cancelamento;
using testes::lote_distribuicao;
using testes::RespostaFalsa;
using testes::resumo_nfe;

using Captura = testes::CapturaComServico;

TEST(CapturaExecutar, PortaoGuardaEDemonstracao) {
    // Permission is checked before the feature gate: the fixture's first user gets as far as the
    // coming-soon text, while an operator is stopped by the permission refusal. Swapping the two
    // checks would show an operator the gate's text.
    Captura c;
    const nlohmann::json args{{"clienteId", c.id}};
    EXPECT_EQ(c.e.erro(captura_executar, args), dominio::kTextoRecursoEmBreve);
    c.e.t.entrar(dominio::Perfil::operador, "bia", "Bia");
    EXPECT_EQ(c.e.erro(captura_executar, args), "Seu usuário não tem permissão para esta ação.");
    c.e.t->demonstracao = true;
    // This helper goes past the command's gate to the service, which does its own check for
    // demonstration mode. That check has to come before any connection, hence the empty request
    // list below.
    EXPECT_EQ(c.executar().erro(), "No modo demonstração o programa não consulta a Receita.");
    EXPECT_TRUE(c.servidor.pedidos().empty());
}

TEST(CapturaExecutar, RecusasAntesDaConsultaSemAuditoria) {
    Captura c;
    const std::string i = std::to_string(c.id);
    const std::int64_t inativo = c.e.criar_cliente(testes::cnpj_de_teste(6), "Inativa", false);
    const std::int64_t sem_certificado = c.e.criar_cliente(testes::cnpj_de_teste(7), "Sem");
    // Returns a text protected by the vault, as hex ready for an SQL x'...' literal, so a case can
    // plant a password that the capture is able to open.
    auto protegido = [](const std::string& texto) {
        return dominio::hex(cofre::guardar_no_cofre(dominio::bytes_de(texto)).valor());
    };
    // Made for the right CNPJ but ended yesterday, so the date is the one thing left to refuse.
    const std::string vencido = [&] {
        auto b = dominio::ler_base64_estrito(Captura::arquivo(c.cnpj, testes::hoje_mais(-1)));
        return dominio::hex(cofre::guardar_no_cofre(*b).valor());
    }();
    // Within its validity but made for another CNPJ, to reach the check of whose certificate it
    // is.
    const std::string alheio = [&] {
        auto b = dominio::ler_base64_estrito(Captura::arquivo(testes::cnpj_de_teste(9)));
        return dominio::hex(cofre::guardar_no_cofre(*b).valor());
    }();
    struct Caso {
        const char* nome;
        std::int64_t cliente;
        std::string sql;  // run before the call
        std::string erro;
    };
    // The cases share one database and their updates add up, so their order matters. "senha mudou"
    // leaves a wrong password behind; the expired case therefore stores "senha" again together
    // with its file, and the last case changes the file alone and relies on that password. Run out
    // of order, a case could stop at the password error and never reach the check it is meant for.
    const std::vector<Caso> casos{
        {"cliente inexistente", c.id + 100, "", "Cliente não encontrado ou inativo."},
        {"cliente inativo", inativo, "", "Cliente não encontrado ou inativo."},
        {"sem certificado", sem_certificado, "", "Este cliente não tem certificado A1 cadastrado."},
        {"senha que não é texto", c.id,
         "UPDATE certificados SET senha_cifrada = x'" +
             dominio::hex(cofre::guardar_no_cofre(dominio::Bytes{0xff, 0xfe}).valor()) + "'",
         "Não foi possível abrir a senha guardada. Cadastre o certificado de novo."},
        {"protegido em outro computador", c.id,
         "UPDATE certificados SET senha_cifrada = x'00112233'",
         "Não foi possível abrir o segredo guardado (foi gravado em outro computador ou outro "
         "usuário do Windows). Cadastre de novo."},
        {"senha mudou", c.id,
         "UPDATE certificados SET senha_cifrada = x'" + protegido("outra") + "'",
         "Senha incorreta ou arquivo de certificado inválido."},
        {"certificado vencido", c.id,
         "UPDATE certificados SET senha_cifrada = x'" + protegido("senha") + "', pfx_cifrado = x'" +
             vencido + "'",
         "O certificado deste cliente venceu em " + dominio::exibir_data(testes::hoje_mais(-1)) +
             ". Cadastre o novo."},
        {"certificado de outro cliente", c.id,
         "UPDATE certificados SET pfx_cifrado = x'" + alheio + "'",
         "O certificado guardado não é deste cliente. Cadastre de novo."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // The row filter is added here once, so the SQL in the table of cases must end right after
        // its SET list.
        if (!caso.sql.empty()) c.e.executar(caso.sql + " WHERE cliente_id = " + i);
        auto r = executar_captura(c.e.t.estado(), c.servicos, "ana", caso.cliente);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.erro(), caso.erro);
    }
    // After all the refusals nothing was sent, nothing was audited and no client is still marked
    // as having a capture running. A mark left behind would make later captures of that client
    // answer that one is in progress.
    EXPECT_TRUE(c.servidor.pedidos().empty());
    EXPECT_TRUE(c.e.auditoria("captura").empty());
    EXPECT_TRUE(c.e.t.estado().capturas_em_andamento.ler()->empty());
}

TEST(CapturaExecutar, LotesAteFicarEmDia) {
    Captura c;
    const std::string chave1 = "35250111222333000181550010000000011000000011";
    const std::string chave2 = "35250111222333000181550010000000021000000021";
    // The first batch stops at NSU 500 of 900, so a second request follows; the second reaches 900
    // of 900 and ends the run. Between them they hold three readable summaries (10, 14, 15), the
    // same event twice (11), an unknown schema (12) and a summary with no fields (13), which gives
    // the expected 3, 2 and 2 ignored.
    c.responder({
        lote_distribuicao(
            138, 500, 900,
            testes::doc_zip(resumo_nfe(chave1, "1", "-5.50"), 10) +
                testes::doc_zip(evento_cancelamento(chave1), 11, "resEvento_v1.01.xsd") +
                testes::doc_zip("<outro/>", 12, "xyz_v1.xsd") + testes::doc_zip("<resNFe/>", 13)),
        lote_distribuicao(
            137, 900, 900,
            testes::doc_zip(resumo_nfe(chave1, "3", "-5.50"), 14) +
                testes::doc_zip(resumo_nfe(chave2, "1", "-5.50"), 15) +
                testes::doc_zip(evento_cancelamento(chave1), 11, "resEvento_v1.01.xsd"),
            "Nenhum documento localizado"),
    });
    auto r = c.executar();
    ASSERT_TRUE(r) << r.erro();
    // The second request carries the last NSU of the first reply, padded with zeros to 15 digits.
    EXPECT_EQ(c.nsus_pedidos(), (std::vector<std::string>{"000000000000000", "000000000000500"}));
    EXPECT_EQ(c.servidor.pedidos()[0].certificado_cliente_pem.empty(), false);
    EXPECT_NE(c.servidor.pedidos()[0].corpo.find("<cUFAutor>35</cUFAutor>"), std::string::npos);
    EXPECT_EQ(serializar_resultado_captura(*r).dump(),
              R"({"fim":"em_dia","lotes":2,"notas_importadas":0,"ja_estavam":0,"resumos":3,)"
              R"("eventos":2,"ignorados":2,"cstat":137,"motivo":"Nenhum documento localizado",)"
              R"("espera_segundos":3600})");
    EXPECT_EQ(c.linha_captura(), "900 900 3600 137 Nenhum documento localizado 0");
    // Summaries are kept one per key. The later summary of the first key changes its situation
    // from 1 to 3 but the row keeps NSU 10, where it was first seen. The amount is stored in
    // cents, so "-5.50" becomes -550.
    EXPECT_EQ(testes::ler_texto(c.e.t.banco(),
                                "SELECT group_concat(chave || ' ' || situacao "
                                "|| ' ' || valor || ' ' || nsu, ';') FROM "
                                "(SELECT * FROM capturas_resumos ORDER BY nsu)"),
              chave1 + " 3 -550 10;" + chave2 + " 1 -550 15");
    // The result counts two events because it counts documents received; the table holds one row
    // because both copies are the same event.
    EXPECT_EQ(testes::ler_inteiro(c.e.t.banco(), "SELECT count(*) FROM capturas_eventos"), 1);
    const auto ultima = testes::ler_texto(c.e.t.banco(), "SELECT ultima_em FROM capturas");
    // A UTC moment such as 2025-01-02T03:04:05Z has 20 characters. The date part must match the
    // fixture's clock, whose seconds divided by 86400 give the day number.
    EXPECT_EQ(ultima.size(), 20u);
    EXPECT_EQ(ultima.substr(0, 10), dominio::exibir_data(dominio::dias_para_data(c.agora / 86400)));
    EXPECT_EQ(c.e.auditoria("captura"),
              (std::vector<std::string>{
                  "captura_executada ana {\"cliente_id\":" + std::to_string(c.id) +
                  ",\"cstat\":137,\"eventos\":2,\"fim\":\"em_dia\",\"lotes\":2,\"notas\":0,"
                  "\"resumos\":3}"}));

    // Within the hour the service's rule answers, and no request goes out.
    auto de_novo = c.executar();
    EXPECT_EQ(de_novo.erro(),
              "A Receita só permite nova consulta deste cliente daqui a 60 "
              "minutos (regra do serviço: 1 hora de espera).");
    // Still the two requests of the first run: the stored wait of 3600 seconds refused the second
    // call locally, as 60 minutes.
    EXPECT_EQ(c.servidor.pedidos().size(), 2u);
}

TEST(CapturaExecutar, NotasCompletasVaoParaOCofre) {
    Captura c;
    // A certificate that ends tomorrow is still used.
    auto trocado = salvar_certificado_cliente(
        c.e.t.estado(), "ana", c.id, Captura::arquivo(c.cnpj, testes::hoje_mais(1)), "senha");
    ASSERT_TRUE(trocado) << trocado.erro();

    // Three notes for three outcomes: one addressed to the client, one with the same key but a
    // changed issuer name, and one that keeps the helper's default parties instead of naming the
    // client.
    testes::NfeTeste nota;
    nota.destinatario = c.cnpj;
    nota.com_protocolo = true;
    testes::NfeTeste alterada = nota;
    alterada.emitente_nome = "Outro nome do emitente";
    testes::NfeTeste alheia;
    alheia.numero = 999;
    alheia.com_protocolo = true;
    const std::string chave = nota.chave();
    // Traced by NSU: 1 is a summary, 2 is imported, 3 is the same file and counts as already
    // there, 4 is another summary, 5 belongs to someone else and 6 has a known key with different
    // content. The last two are ignored, so altered content never replaces a stored note.
    c.responder({lote_distribuicao(
        138, 6, 6,
        testes::doc_zip(resumo_nfe(chave), 1) +
            testes::doc_zip(testes::xml_nfe(nota), 2, "procNFe_v4.00.xsd") +
            testes::doc_zip(testes::xml_nfe(nota), 3, "procNFe_v4.00.xsd") +
            testes::doc_zip(resumo_nfe(chave, "3"), 4) +
            testes::doc_zip(testes::xml_nfe(alheia), 5, "procNFe_v4.00.xsd") +
            testes::doc_zip(testes::xml_nfe(alterada), 6, "procNFe_v4.00.xsd"))});
    auto r = c.executar();
    ASSERT_TRUE(r) << r.erro();
    EXPECT_EQ(serializar_resultado_captura(*r).dump(),
              R"({"fim":"em_dia","lotes":1,"notas_importadas":1,"ja_estavam":1,"resumos":2,)"
              R"("eventos":0,"ignorados":2,"cstat":138,"motivo":"Documento localizado",)"
              R"("espera_segundos":3600})");
    EXPECT_EQ(testes::ler_texto(c.e.t.banco(), "SELECT group_concat(chave) FROM notas"), chave);
    // The join proves that the note's XML was stored with it, once, under the name of the user who
    // ran the capture.
    EXPECT_EQ(testes::ler_texto(c.e.t.banco(),
                                "SELECT importado_por || ' ' || count(*) FROM notas n "
                                "JOIN notas_xml x ON x.nota_id = n.id"),
              "ana 1");
    // The summary went when the full note came, and a later one of the same key is not kept.
    EXPECT_EQ(testes::ler_inteiro(c.e.t.banco(), "SELECT count(*) FROM capturas_resumos"), 0);
    EXPECT_EQ(c.linha_captura(), "6 6 3600 138 Documento localizado 1");
    EXPECT_EQ(c.e.auditoria("captura"),
              (std::vector<std::string>{
                  "captura_executada ana {\"cliente_id\":" + std::to_string(c.id) +
                  ",\"cstat\":138,\"eventos\":0,\"fim\":\"em_dia\",\"lotes\":1,\"notas\":1,"
                  "\"resumos\":2}"}));
}

TEST(CapturaExecutar, DecisaoPeloCStat) {
    struct Caso {
        const char* nome;
        std::string resposta;
        std::string fim;
        std::string linha;
    };
    // A reply that gives no reason to go on ends the run after one batch. Code 656, and 138 when
    // the NSU does not advance or has reached the maximum, end as "em_dia" with an hour's wait.
    // Code 215 ends as "rejeitada" and stores no next moment, so the client is not blocked.
    const std::vector<Caso> casos{
        {"656 espera", lote_distribuicao(656, 0, 0, "", "Consumo indevido"), "em_dia",
         "0 0 3600 656 Consumo indevido 0"},
        {"215 rejeitada", lote_distribuicao(215, 0, 0, "", "Falha no schema"), "rejeitada",
         "0 0 null 215 Falha no schema 0"},
        {"138 sem avanço espera", lote_distribuicao(138, 0, 900), "em_dia",
         "0 900 3600 138 Documento localizado 0"},
        {"138 até o máximo espera", lote_distribuicao(138, 500, 500), "em_dia",
         "500 500 3600 138 Documento localizado 0"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // A new fixture for each case, because the wait stored by one would refuse the next before
        // its request.
        Captura c;
        c.responder({caso.resposta});
        auto r = c.executar();
        ASSERT_TRUE(r) << r.erro();
        EXPECT_EQ(r->fim, caso.fim);
        EXPECT_EQ(r->lotes, 1u);
        EXPECT_EQ(r->espera_segundos, caso.fim == "em_dia" ? 3600 : 0);
        EXPECT_EQ(c.linha_captura(), caso.linha);
    }
}

TEST(CapturaExecutar, VinteLotesEOProximoContinuaDoUltimoNsu) {
    Captura c;
    std::vector<std::string> respostas;
    // One reply more than a run may use: the run stops at 20 batches with the NSU at 20 * 10 =
    // 200, far from the maximum of 1000. It stores no wait, so the next call can go on at once.
    for (int i = 1; i <= 21; ++i)
        respostas.push_back(lote_distribuicao(138, i * 10, 1000));
    c.responder(respostas);
    auto r = c.executar();
    ASSERT_TRUE(r) << r.erro();
    EXPECT_EQ(r->fim, "ha_mais");
    EXPECT_EQ(r->lotes, 20u);
    EXPECT_EQ(r->espera_segundos, 0);
    EXPECT_EQ(c.linha_captura(), "200 1000 null 138 Documento localizado 0");
    // The new script takes the place of the unused 21st reply. Its second reply is not requested
    // either, because the first one already ends the run; that is why the total is 21 requests and
    // not 22.
    c.responder({lote_distribuicao(138, 150, 1000), lote_distribuicao(137, 0, 0)});
    auto seguinte = c.executar();
    ASSERT_TRUE(seguinte) << seguinte.erro();
    EXPECT_EQ(c.nsus_pedidos().size(), 21u);
    EXPECT_EQ(c.nsus_pedidos()[20], "000000000000200");
    // A reply below the NSU sent never moves it back, and stops the run to wait.
    EXPECT_EQ(seguinte->fim, "em_dia");
    EXPECT_EQ(c.linha_captura(), "200 1000 3600 138 Documento localizado 0");
}

TEST(CapturaExecutar, RegraDaEspera) {
    // Minutes are rounded up: 61 seconds is told as 2 and 1 second as 1. Rounding down would tell
    // the user to return before the wait is over.
    for (const auto& [adiante, minutos] :
         std::vector<std::pair<std::int64_t, std::string>>{{61, "2"}, {3600, "60"}, {1, "1"}}) {
        Captura c;
        c.e.executar("INSERT INTO capturas (cliente_id, proxima_consulta) VALUES (" +
                     std::to_string(c.id) + ", " + std::to_string(c.agora + adiante) + ")");
        EXPECT_EQ(c.executar().erro(), "A Receita só permite nova consulta deste cliente daqui a " +
                                           minutos +
                                           " minutos (regra do serviço: 1 hora de espera).");
        EXPECT_TRUE(c.servidor.pedidos().empty());
        // The wait ends at its very second.
        c.e.t.relogio().avancar(std::chrono::seconds(adiante));
        c.responder({lote_distribuicao(137, 0, 0)});
        EXPECT_TRUE(c.executar());
    }
}

TEST(CapturaExecutar, QuedaNoTerceiroLoteGuardaOsAnteriores) {
    Captura c;
    RespostaFalsa cortada;
    // Five bytes are sent under a declared length of 1000, so the connection ends in the middle of
    // the body and the reply can't be used.
    cortada.corpo = "<soap";
    cortada.tamanho_declarado = 1000;
    {
        // The script is filled directly, under its mutex, because the truncated reply needs a
        // declared length that the plain texts given to `responder` can't carry.
        std::lock_guard<std::mutex> l(c.mutex);
        for (int i = 1; i <= 2; ++i) {
            RespostaFalsa r;
            r.corpo = lote_distribuicao(
                138, i * 10, 100,
                testes::doc_zip(resumo_nfe(std::string(43, '0') + std::to_string(i)), i * 10));
            c.roteiro.push_back(r);
        }
        c.roteiro.push_back(cortada);
    }
    auto r = c.executar();
    const std::string frase =
        "O Ambiente Nacional da NF-e não respondeu. Tente de novo em alguns minutos.";
    EXPECT_EQ(r.erro(), frase);
    // Each batch is saved before the next is requested, so the failure of the third leaves NSU 20
    // and two summaries in place. No wait is stored, and the next run can resume from there.
    EXPECT_EQ(c.linha_captura(), "20 100 null 138 Documento localizado 0");
    EXPECT_EQ(testes::ler_inteiro(c.e.t.banco(), "SELECT count(*) FROM capturas_resumos"), 2);
    EXPECT_EQ(c.e.auditoria("captura"),
              (std::vector<std::string>{"captura_executada ana {\"cliente_id\":" +
                                        std::to_string(c.id) + ",\"erro\":\"" + frase + "\"}"}));
    EXPECT_TRUE(c.e.t.estado().capturas_em_andamento.ler()->empty());
}

TEST(CapturaExecutar, UmaCapturaPorClienteDeCadaVez) {
    Captura c;
    RespostaFalsa lenta;
    lenta.corpo = lote_distribuicao(137, 0, 0);
    // The delay keeps the first capture open long enough for the second call to arrive while it is
    // still running.
    lenta.atraso = std::chrono::milliseconds(800);
    {
        std::lock_guard<std::mutex> l(c.mutex);
        c.roteiro = {lenta};
    }
    std::thread primeira([&] { EXPECT_TRUE(c.executar()); });
    // A request seen by the server means that the first capture is already marked as running.
    // Calling earlier could let the second call win the race.
    while (c.servidor.pedidos().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(c.executar().erro(),
              "Já há uma busca de notas deste cliente em andamento. Aguarde terminar.");
    primeira.join();
    EXPECT_TRUE(c.e.t.estado().capturas_em_andamento.ler()->empty());
    // After the first ended, another call is taken (here answered by the wait).
    EXPECT_NE(c.executar().erro().find("A Receita só permite"), std::string::npos);

    // With the set of running captures poisoned, the service answers as if one were running
    // instead of starting without that knowledge. This answer also shows that the check comes
    // before the stored wait, which is still in force here.
    c.e.t.estado().capturas_em_andamento.envenenar();
    EXPECT_EQ(c.executar().erro(),
              "Já há uma busca de notas deste cliente em andamento. Aguarde terminar.");
    c.e.t.estado().capturas_em_andamento.retomar({});
}

}  // namespace
}  // namespace quorvel::app
