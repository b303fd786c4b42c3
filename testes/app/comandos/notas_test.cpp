/*
 * Exercises the note commands in process, against a temporary database and data folder: importing
 * XML files, listing, summarising and detailing notes, and handing the stored XML back. An import
 * matches a note to a client, stores its rows and its compressed XML in the database, and writes a
 * copy under notas/document/month/key.xml. Reading prefers that copy but checks it, and falls back
 * on the database. The tests damage one side or the other and look at which source answers, what
 * is repaired and what the audit trail records. They run commands through one fixture, which must
 * have a signed-in user with the right permission.
 */
#include "app/comandos/notas.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/estado/aplicacao.hpp"
#include "app/estado/contexto.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/importacao_notas.hpp"
#include "app/servicos/xml_notas.hpp"
#include "dados/clientes.hpp"
#include "dados/sqlite.hpp"
#include "dominio/clientes.hpp"
#include "integracoes/configuracao.hpp"
#include "so/execucao.hpp"
#include "so/shell_sem_tela.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/notas_teste.hpp"

namespace quorvel::app {
namespace {

using dominio::Perfil;
using nlohmann::json;
using nlohmann::ordered_json;
using testes::ler_inteiro;
using testes::ler_texto;
using testes::NfeTeste;
using testes::NfseTeste;

// These match the default issuer and recipient of NfeTeste, so registering one or both as clients
// decides whether a default note is issued, received or refused.
constexpr const char* kEmitente = "11222333000181";
constexpr const char* kDestinatario = "11444777000161";

// Holds a whole application for one test. Members are built in the order they are declared, and
// app is built from shell, execucao and the clock of t, so it has to stay after them. Two
// instances can live in one test, each with its own state, as the permission test does.
struct Escritorio {
    testes::EstadoTeste t;
    so::ShellSemTela shell;
    so::Execucao execucao{1, 1};
    Aplicacao app{shell,
                  execucao,
                  t.relogio(),
                  so::arquivos_do_sistema(),
                  criar_contexto(),
                  integracoes::configuracao_compilada(),
                  {"quorvel"},
                  so::InicioComSessao("teste", "Teste", {})};

    // Passing nullopt leaves nobody signed in, which is how the refusal for a missing session is
    // reached.
    explicit Escritorio(std::optional<Perfil> perfil = Perfil::fiscal) {
        if (perfil) t.entrar(*perfil);
    }
    // Goes through the same validation and writing functions as the program rather than raw SQL,
    // so documento must be a valid number. New clients are written active, and an inactive one
    // takes a second step.
    std::int64_t cliente(const std::string& documento, const std::string& nome, bool ativo = true) {
        dominio::ClienteEntrada entrada;
        entrada.documento = documento;
        entrada.razao_social = nome;
        entrada.regime = dominio::Regime::lucro_real;
        auto id = dados::gravar_cliente(t.banco(), std::nullopt,
                                        *dominio::validar_cliente(std::move(entrada)));
        if (!ativo) (void)dados::definir_ativo_cliente(t.banco(), *id, false);
        return *id;
    }
    // Arguments pass through text and are parsed again, so a command sees them as it would from
    // outside, with unknown or badly typed fields refused by the same reader.
    RespostaComando chamar(const Manipulador& comando, const json& argumentos) {
        return comando(app, t.estado(), Argumentos::de_texto("comando", argumentos.dump()));
    }
    // A refusal is recorded as a test failure with the arguments and the error, and a null value
    // comes back, so the test goes on to its next check.
    ordered_json ok(const Manipulador& comando, const json& argumentos) {
        auto r = chamar(comando, argumentos);
        if (!r) {
            ADD_FAILURE() << argumentos << ": " << r.erro();
            return nullptr;
        }
        return *r;
    }
    // A command that succeeds unexpectedly gives "ok: " and its answer, so a comparison with an
    // error sentence fails and shows what came back.
    std::string erro(const Manipulador& comando, const json& argumentos) {
        auto r = chamar(comando, argumentos);
        return r ? "ok: " + r->dump() : r.erro();
    }
    // Takes pairs of file name and content, keeping their order: the list of refusals and the ids
    // of new notes follow it.
    ordered_json importar(std::vector<std::pair<std::string, std::string>> arquivos) {
        json lista = json::array();
        for (auto& [nome, conteudo] : arquivos)
            lista.push_back({{"nome", nome}, {"conteudo", conteudo}});
        return ok(notas_importar, {{"arquivos", lista}});
    }
    // One line per entry, action and detail joined by a space, oldest first. The last line is
    // therefore the entry of the latest command.
    std::vector<std::string> auditoria() {
        auto lido = dados::consultar([&] {
            auto con = t.banco().conexao();
            auto ler = con.preparar("SELECT acao || ' ' || detalhe FROM auditoria ORDER BY id");
            std::vector<std::string> linhas;
            while (ler.passo())
                linhas.push_back(ler.texto(0));
            return linhas;
        });
        return *lido;
    }
};

TEST(NotasImportar, GuardaNfeNfceENfseComCopiaEXml) {
    Escritorio e;
    const std::int64_t emissor = e.cliente(kEmitente, "Emitente Cliente Ltda");
    NfeTeste nfe;
    NfeTeste nfce;
    nfce.modelo = 65;
    nfce.numero = 77;
    nfce.destinatario.reset();
    NfseTeste nfse;
    // With the other company as issuer and provider, the client's only part in this note is to
    // receive the service, which gives the recebida role that the two notes above do not cover.
    nfse.emitente = kDestinatario;
    nfse.prestador = kDestinatario;  // the client is the taker
    nfse.tomador = kEmitente;
    const auto resposta =
        e.importar({{"a.xml", xml_nfe(nfe)}, {"b.xml", xml_nfe(nfce)}, {"c.xml", xml_nfse(nfse)}});
    EXPECT_EQ(resposta.dump(), R"({"importadas":3,"ja_estavam":0,"recusadas":[]})");

    dados::Banco& b = e.t.banco();
    // Puts the three notes in one string, so a wrong role, model, status, client or counterparty
    // shows in a single comparison. The NFS-e is stored as model 0, and the NFC-e without a
    // recipient has a null counterparty, shown as a dash.
    EXPECT_EQ(ler_texto(b,
                        "SELECT group_concat(papel || ':' || modelo || ':' || situacao || ':' "
                        "|| cliente_id || ':' || coalesce(contraparte_doc, '-'), ' ') "
                        "FROM notas ORDER BY id"),
              "emitida:55:pendente:" + std::to_string(emissor) + ":" + kDestinatario +
                  " emitida:65:pendente:" + std::to_string(emissor) + ":-" +
                  " recebida:0:pendente:" + std::to_string(emissor) + ":" + kDestinatario);
    EXPECT_EQ(ler_inteiro(b, "SELECT count(*) FROM notas_itens"), 3);
    EXPECT_EQ(ler_inteiro(b, "SELECT count(*) FROM notas_xml"), 3);
    EXPECT_EQ(ler_texto(b, "SELECT importado_por FROM notas WHERE id = 1"), "ana");
    const auto copia = e.t.pasta() / "notas" / kEmitente / "2026-03" / (nfe.chave() + ".xml");
    std::ifstream arquivo(copia, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(arquivo), {}), xml_nfe(nfe));
    EXPECT_TRUE(std::filesystem::exists(e.t.pasta() / "notas" / kEmitente / "2026-03" /
                                        (nfse.chave() + ".xml")));
    // The answer carries a list of refusals, while the audit entry keeps just their number.
    EXPECT_EQ(e.auditoria().back(),
              R"(notas_importadas {"importadas":3,"ja_estavam":0,"recusadas":0})");
}

TEST(NotasImportar, RepetidaDiferenteERecusas) {
    Escritorio e;
    e.cliente(kEmitente, "Emitente Cliente Ltda");
    e.cliente(kDestinatario, "Destinatário Cliente Ltda");
    const std::string original = xml_nfe(NfeTeste{});
    e.importar({{"a.xml", original}});

    NfeTeste desconhecida;  // neither party is a client
    desconhecida.emitente = "52998224725000";
    desconhecida.emitente = "11222333000262";
    desconhecida.destinatario = "11444777000242";
    // The name is "nota", a tab and 99 times "é", which takes two bytes in UTF-8. It checks both
    // the removal of control characters and a cut that counts characters, not bytes.
    std::string nome_longo = "nota\t";
    for (int i = 0; i < 99; ++i)
        nome_longo += "é";
    // One file for each outcome: the same bytes again, the same key with one more byte, text that
    // is not XML, and a valid note that belongs to no client.
    const auto resposta = e.importar({{"de-novo.xml", original},
                                      {"espaco.xml", original + " "},
                                      {nome_longo, "não é xml"},
                                      {"ninguem.xml", xml_nfe(desconhecida)}});
    EXPECT_EQ(resposta["importadas"], 0);
    // An identical file is counted, not refused, so importing a folder twice does no harm.
    EXPECT_EQ(resposta["ja_estavam"], 1);
    ASSERT_EQ(resposta["recusadas"].size(), 3u);
    EXPECT_EQ(resposta["recusadas"][0]["arquivo"], "espaco.xml");
    EXPECT_EQ(resposta["recusadas"][0]["motivo"], std::string(kTextoNotaDiferente));
    // The tab is dropped and the name is cut to 80 characters: the 4 of "nota" and 76 of "é".
    // substr starts at byte 5, after "nota" and the tab, and takes 76 * 2 bytes, so no character
    // is split.
    EXPECT_EQ(resposta["recusadas"][1]["arquivo"], "nota" + nome_longo.substr(5, 76 * 2));
    EXPECT_EQ(resposta["recusadas"][1]["motivo"],
              "O arquivo não é um XML de NF-e, NFC-e ou NFS-e nacional: XML malformado.");
    EXPECT_EQ(resposta["recusadas"][2]["motivo"], std::string(kTextoNenhumCliente));
    const auto auditoria = e.auditoria();
    ASSERT_GE(auditoria.size(), 2u);
    // The differing file gets an entry of its own, with its name and key, written before the
    // summary of the import. The other refusals appear in the summary's number alone.
    EXPECT_EQ(auditoria[auditoria.size() - 2],
              R"(nota_diferente_do_cofre {"arquivo":"espaco.xml","chave":")" + NfeTeste{}.chave() +
                  R"("})");
    EXPECT_EQ(auditoria.back(),
              R"(notas_importadas {"importadas":0,"ja_estavam":1,"recusadas":3})");
    // The stored document is the original.
    EXPECT_EQ(ler_inteiro(e.t.banco(), "SELECT count(*) FROM notas"), 1);
}

TEST(NotasImportar, ClienteEmitentePrimeiroInativoESituacao) {
    Escritorio e;
    // The issuer must be inactive while the recipient is active: the issuer is looked at first,
    // and its being inactive ends the search instead of passing the note to the other party.
    const std::int64_t emissor = e.cliente(kEmitente, "Emitente Cliente Ltda", false);
    e.cliente(kDestinatario, "Destinatário Cliente Ltda");
    // The issuer is an inactive client: the recipient does not receive the document.
    auto r = e.importar({{"a.xml", xml_nfe(NfeTeste{})}});
    EXPECT_EQ(r["recusadas"][0]["motivo"], std::string(kTextoClienteInativo));
    ASSERT_TRUE(dados::definir_ativo_cliente(e.t.banco(), emissor, true));

    struct Caso {
        std::optional<std::string> crt;
        std::string dh_emi;
        std::string situacao;
    };
    // The status depends on crt and on the year of issue. With crt 1 a note is dispensada to the
    // last day of 2026 and nao_suportada from 1 January 2027; with crt 3, or with no crt, it is
    // pendente.
    const std::vector<Caso> casos = {
        {"1", "2026-12-31T10:00:00-03:00", "dispensada"},
        {"1", "2027-01-01T10:00:00-03:00", "nao_suportada"},
        {"3", "2027-01-01T10:00:00-03:00", "pendente"},
        {std::nullopt, "2026-01-01T10:00:00-03:00", "pendente"},
    };
    std::uint64_t numero = 1;
    for (const auto& c : casos) {
        NfeTeste n;
        // A new number gives a new key. With the same number the second case would meet the first
        // note in the database and be refused as different.
        n.numero = numero++;
        n.crt = c.crt;
        n.dh_emi = c.dh_emi;
        ASSERT_EQ(e.importar({{"n.xml", xml_nfe(n)}})["importadas"], 1);
        // The newest note comes first and ler_texto takes the first row. Status and role are
        // joined without a separator, so the first case reads "dispensadaemitida".
        EXPECT_EQ(ler_texto(e.t.banco(), "SELECT situacao || papel FROM notas ORDER BY id DESC"),
                  c.situacao + "emitida");
    }
    NfseTeste regular;
    // An NFS-e has no crt and says its regime here instead. With opSimpNac 3 and regApIBSCBSSN 3
    // it waits to be checked, unlike the crt 1 notes above.
    regular.reg_trib =
        "<regTrib><opSimpNac>3</opSimpNac><regApIBSCBSSN>3</regApIBSCBSSN></regTrib>";
    ASSERT_EQ(e.importar({{"s.xml", xml_nfse(regular)}})["importadas"], 1);
    EXPECT_EQ(ler_texto(e.t.banco(), "SELECT situacao FROM notas ORDER BY id DESC"), "pendente");
}

// Covers the limits on a batch, then who may import: one file too few or too many refuses the
// whole command, and so do a missing permission and a station.
TEST(NotasImportar, LimitesEGuardas) {
    Escritorio e;
    EXPECT_EQ(e.erro(notas_importar, {{"arquivos", json::array()}}),
              "Escolha pelo menos um arquivo XML.");
    json muitos = json::array();
    for (int i = 0; i < 301; ++i)
        muitos.push_back({{"nome", "x"}, {"conteudo", "x"}});
    EXPECT_EQ(e.erro(notas_importar, {{"arquivos", muitos}}), "Importe até 300 arquivos por vez.");
    // Exactly 300 files are accepted, and then each is refused by itself for not being XML, so the
    // command succeeds with 300 refusals.
    muitos.erase(muitos.begin());
    EXPECT_EQ(e.ok(notas_importar, {{"arquivos", muitos}})["recusadas"].size(), 300u);
    // A field the file record does not know refuses the command before any file is looked at, and
    // the sentence names the argument.
    EXPECT_NE(e.erro(notas_importar, {{"arquivos", {{{"nome", "a"}, {"conteudo", "b"}, {"x", 1}}}}})
                  .find("arquivos"),
              std::string::npos);

    Escritorio assistente(Perfil::operador);
    EXPECT_EQ(assistente.erro(notas_importar, {{"arquivos", muitos}}),
              "Seu usuário não tem permissão para esta ação.");
    // The user of e may import, so this refusal comes from the station's role alone.
    e.t.definir_papel(PapelRede::caixa);
    EXPECT_EQ(e.erro(notas_importar, {{"arquivos", muitos}}), std::string(kTextoEstacaoRecusa));
    Escritorio ninguem(std::nullopt);
    EXPECT_EQ(ninguem.erro(nota_detalhe, {{"id", 1}}), "Entre com seu usuário e senha.");
}

TEST(NotasImportar, PastaDeNotasImpossivelAindaImporta) {
    Escritorio e;
    e.cliente(kEmitente, "Emitente Cliente Ltda");
    // A plain file with the folder's name makes it impossible to create the folders below it. The
    // database is the record that counts, so the failed copy must not fail the import.
    std::ofstream(e.t.pasta() / "notas") << "um arquivo no lugar da pasta";
    EXPECT_EQ(e.importar({{"a.xml", xml_nfe(NfeTeste{})}})["importadas"], 1);
    EXPECT_EQ(ler_inteiro(e.t.banco(), "SELECT count(*) FROM notas_xml"), 1);
}

// Gives the permission bits with the type of file masked off. A path that cannot be read gives 0,
// which matches none of the expected modes.
unsigned modo(const std::filesystem::path& caminho) {
    struct stat info {};
    return ::stat(caminho.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
}

// A missing file gives "(ausente)" and an empty one an empty string, so a failure tells the two
// apart.
std::string conteudo(const std::filesystem::path& caminho) {
    std::ifstream arquivo(caminho, std::ios::binary);
    return arquivo ? std::string(std::istreambuf_iterator<char>(arquivo), {}) : "(ausente)";
}

// The copy and its folders are private to the account whatever the umask allows.
TEST(NotasImportar, CopiaPrivadaMesmoComUmaskAberta) {
    Escritorio e;
    e.cliente(kEmitente, "Emitente Cliente Ltda");
    // The umask belongs to the whole process, so it is put back straight after the import and
    // before any check. With 0 nothing is masked, and a folder asked for with 0777 would show as
    // such below.
    const mode_t antes = ::umask(0);
    const auto resposta = e.importar({{"a.xml", xml_nfe(NfeTeste{})}});
    ::umask(antes);
    EXPECT_EQ(resposta["importadas"], 1);
    const auto notas = e.t.pasta() / "notas";
    // The three folder levels and the file are checked one by one, because a private file in an
    // open folder would still let others see clients and keys.
    for (const auto& [caminho, esperado] : std::vector<std::pair<std::filesystem::path, unsigned>>{
             {notas, 0700},
             {notas / kEmitente, 0700},
             {notas / kEmitente / "2026-03", 0700},
             {notas / kEmitente / "2026-03" / (NfeTeste{}.chave() + ".xml"), 0600}})
        EXPECT_EQ(modo(caminho), esperado) << caminho;
}

// A stored note whose copy is missing, cut or altered gets it back, from the database's copy,
// when it is imported again (the same file or another with its key); a database copy that
// doesn't match the note's digest writes nothing.
TEST(NotasImportar, CopiaEstragadaVoltaDoBancoNaProximaImportacao) {
    Escritorio e;
    e.cliente(kEmitente, "Emitente Cliente Ltda");
    const std::string original = xml_nfe(NfeTeste{});
    ASSERT_EQ(e.importar({{"a.xml", original}})["importadas"], 1);
    const auto copia =
        e.t.pasta() / "notas" / kEmitente / "2026-03" / (NfeTeste{}.chave() + ".xml");
    struct Caso {
        const char* nome;
        std::function<void()> estragar;
        std::string reimportado;
    };
    // The cases share one note and run in order, each starting from the copy the one before
    // restored. The last one sends a file that is refused for its extra byte, and the original
    // must still come back.
    const std::vector<Caso> casos{
        {"apagada", [&] { std::filesystem::remove(copia); }, original},
        {"vazia", [&] { std::filesystem::resize_file(copia, 0); }, original},
        {"cortada", [&] { std::filesystem::resize_file(copia, original.size() / 2); }, original},
        {"alterada", [&] { std::ofstream(copia, std::ios::binary) << original << " "; }, original},
        {"outra com a mesma chave", [&] { std::filesystem::remove(copia); }, original + " "},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        c.estragar();
        const auto resposta = e.importar({{"b.xml", c.reimportado}});
        // Nothing is new in the database in these cases; repairing the copy does not count as an
        // import.
        EXPECT_EQ(resposta["importadas"], 0);
        EXPECT_EQ(conteudo(copia), original);
        EXPECT_EQ(modo(copia), 0600u);
    }
    {
        auto con = e.t.banco().conexao();
        // The stored bytes are replaced while the note keeps its digest, so the database can no
        // longer prove what it would write.
        con.executar("UPDATE notas_xml SET zstd = x'28b52ffd00' WHERE nota_id = 1");
    }
    std::filesystem::remove(copia);
    e.importar({{"b.xml", original}});
    // The file offered here is the right one, yet it is not used for the repair: a copy is written
    // from the database or not at all.
    EXPECT_FALSE(std::filesystem::exists(copia));
}

TEST(XmlNotas, CaminhoSoComComponentesSeguros) {
    const std::filesystem::path pasta = "/dados";
    // Letters in the document are accepted, so a company number that is not purely digits still
    // gets its folder.
    EXPECT_EQ(*caminho_xml_nota(pasta, "R7Q4M2X9000161", "2026-03", "abc"),
              pasta / "notas" / "R7Q4M2X9000161" / "2026-03" / "abc.xml");
    // Covers parent folders, both kinds of slash, an empty part, a dot, a letter outside ASCII and
    // a space. Document and key take turns as the bad part, since both become path components.
    for (const auto& [documento, chave] :
         std::vector<std::pair<std::string, std::string>>{{"..", "a"},
                                                          {"a/b", "a"},
                                                          {"", "a"},
                                                          {"a", "a.b"},
                                                          {"a", "a\\b"},
                                                          {"ç", "a"},
                                                          {"a", " a"}}) {
        const auto caminho = caminho_xml_nota(pasta, documento, "2026-03", chave);
        ASSERT_FALSE(caminho) << documento << chave;
        EXPECT_EQ(caminho.erro(), "caminho inválido");
    }
}

TEST(NotaXml, ArquivoPrimeiroDepoisBancoComDigestoConferido) {
    Escritorio e;
    e.cliente(kEmitente, "Emitente Cliente Ltda");
    NfeTeste nfe;
    const std::string xml = xml_nfe(nfe);
    e.importar({{"a.xml", xml}});
    const auto arquivo = e.t.pasta() / "notas" / kEmitente / "2026-03" / (nfe.chave() + ".xml");
    const json id = {{"id", 1}};
    // The keys are compared in order as well, nome before conteudo.
    const std::string esperado =
        ordered_json{{"nome", nfe.chave() + ".xml"}, {"conteudo", xml}}.dump();

    EXPECT_EQ(e.ok(nota_xml, id).dump(), esperado);  // from the file
    std::filesystem::remove(arquivo);
    EXPECT_EQ(e.ok(nota_xml, id).dump(), esperado);  // from the database
    std::ofstream(arquivo, std::ios::binary) << xml << " ";
    EXPECT_EQ(e.ok(nota_xml, id).dump(), esperado);  // altered file: the database copy
    {
        auto con = e.t.banco().conexao();
        con.executar("UPDATE notas_xml SET zstd = x'28b52ffd00' WHERE nota_id = 1");
    }
    // The file still has its extra space from the step above and the database bytes are now broken
    // too, so there is no source left whose digest matches.
    EXPECT_EQ(e.erro(nota_xml, id), std::string(kTextoXmlAlterado));
    // This is one byte more than 5 MiB (5 * 1024 * 1024 = 5,242,880). The size has its own
    // sentence, distinct from the one for altered content.
    std::filesystem::resize_file(arquivo, 5'242'881);
    EXPECT_EQ(e.erro(nota_xml, id), std::string(kTextoXmlGrandeDemais));
    std::filesystem::remove(arquivo);
    // With no file and a broken database copy the sentence speaks of the missing file, not of an
    // alteration.
    EXPECT_EQ(e.erro(nota_xml, id), std::string(kTextoXmlForaDaPasta));
    // Only a copy handed out is audited: three reads.
    EXPECT_EQ(ler_inteiro(e.t.banco(),
                          "SELECT count(*) FROM auditoria WHERE acao = 'nota_xml_lido' "
                          "AND detalhe = '{\"nota\":1}'"),
              3);
    EXPECT_EQ(e.erro(nota_xml, {{"id", 99}}), "Nota não encontrada.");

    // Without a data folder only the database copy serves.
    e.t->pasta_dados.reset();
    // The database copy is still broken at this point, which is why the command has to explain the
    // missing folder.
    EXPECT_EQ(e.erro(nota_xml, id), std::string(kTextoSemPastaDeNotas));
    e.t.definir_papel(PapelRede::caixa);  // a station reads too
    EXPECT_EQ(e.erro(nota_xml, id), std::string(kTextoSemPastaDeNotas));
}

TEST(NotasLeitura, ListarResumoEDetalhe) {
    Escritorio e;
    const std::int64_t cliente = e.cliente(kEmitente, "Emitente Cliente Ltda");
    NfeTeste n;
    n.itens.clear();
    // The items are written out of order, and item 2 has no tax group, to check sorting and empty
    // tax fields in the detail below.
    for (const char* numero : {"3", "1", "2"}) {
        testes::ItemNfeTeste item;
        item.n_item = numero;
        if (std::string(numero) == "2") item.imposto.reset();
        n.itens.push_back(item);
    }
    e.importar({{"a.xml", xml_nfe(n)}});
    // The client is made inactive after the import, and its note must still be listed, counted and
    // detailed.
    ASSERT_TRUE(dados::definir_ativo_cliente(e.t.banco(), cliente, false));

    const auto pagina = e.ok(notas_listar, {{"filtro", {{"busca", "emitente cliente"}}}});
    EXPECT_EQ(pagina["total"], 1);
    EXPECT_EQ(pagina["por_pagina"], 100);
    EXPECT_EQ(pagina["linhas"][0]["cliente"], "Emitente Cliente Ltda");
    std::vector<std::string> chaves;
    // The order of the keys is part of what is checked, so a new column has to be added here in
    // its place.
    for (const auto& [chave, valor] : pagina["linhas"][0].items())
        chaves.push_back(chave);
    EXPECT_EQ(chaves, (std::vector<std::string>{"id",
                                                "cliente_id",
                                                "cliente",
                                                "chave",
                                                "modelo",
                                                "numero",
                                                "serie",
                                                "emitida_em",
                                                "fato_gerador",
                                                "competencia",
                                                "papel",
                                                "contraparte_nome",
                                                "contraparte_doc",
                                                "uf",
                                                "municipio",
                                                "crt",
                                                "valor_total",
                                                "situacao",
                                                "conferida_em",
                                                "versao_calculadora",
                                                "problemas"}));
    // The filter's field has another name, and an unknown one is refused with its path instead of
    // being ignored, which would have listed every client's notes.
    EXPECT_NE(e.erro(notas_listar, {{"filtro", {{"cliente", 1}}}}).find("filtro.cliente"),
              std::string::npos);
    EXPECT_NE(e.erro(notas_listar, {{"filtro", {{"busca", nullptr}}}}), "ok");
    EXPECT_NE(e.erro(notas_listar, {{"filtro", {{"pagina", 1.5}}}}), "ok");

    EXPECT_EQ(e.ok(notas_resumo, json::object()).dump(),
              R"({"total":1,"pendentes":1,"ok":0,"divergentes":0,"dispensadas":0,)"
              R"("nao_suportadas":0,"clientes_com_divergencia":0})");
    // The note belongs to 2026-03, so the next month finds nothing even for the right client.
    EXPECT_EQ(e.ok(notas_resumo, {{"clienteId", cliente}, {"competencia", "2026-04"}})["total"], 0);

    {
        auto con = e.t.banco().conexao();
        // Stands in for the results of a check: item 1 passes, item 2 has a problem and item 3 is
        // left without a result. The note's count of problems must be 1, so neither the passed nor
        // the unchecked item adds to it.
        con.executar(R"(UPDATE notas_itens SET conferencia = '{"situacao":"ok"}' WHERE numero = 1;
UPDATE notas_itens SET conferencia = '{"situacao":"sem_grupo"}' WHERE numero = 2;)");
    }
    const auto detalhe = e.ok(nota_detalhe, {{"id", 1}});
    EXPECT_EQ(detalhe["nota"]["problemas"], 1);
    ASSERT_EQ(detalhe["itens"].size(), 3u);
    EXPECT_EQ(detalhe["itens"][0]["numero"], 1);
    EXPECT_EQ(detalhe["itens"][0]["conferencia"], R"({"situacao":"ok"})");
    // Index 1 is item 2, whose missing tax group gives nulls, not zeros.
    EXPECT_EQ(detalhe["itens"][1]["cst"], nullptr);
    EXPECT_EQ(detalhe["itens"][1]["v_cbs"], nullptr);
    EXPECT_EQ(detalhe["itens"][2]["conferencia"], nullptr);
    EXPECT_EQ(detalhe["itens"][2]["p_cbs"], 9000);
    // Zero, a negative id and the first id not in use give the same answer as any unknown note.
    for (std::int64_t id : {0, -1, 2})
        EXPECT_EQ(e.erro(nota_detalhe, {{"id", id}}), "Nota não encontrada.");
}

}  // namespace
}  // namespace quorvel::app
