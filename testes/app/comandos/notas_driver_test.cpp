// The fiscal vault from outside: quorvel-driver imports NF-e, NFC-e and NFS-e files on a data
// folder (with file copies) and in demonstration mode (without), and hands the stored XML back.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/notas_teste.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;

// The issuer of the test notes as a client of the office.
bool cadastrar_emitente(testes::Driver& d) {
    // The CNPJ goes in with punctuation, while the folder the first two tests look for is named by
    // its fourteen digits, 11222333000181. An answer without an ok key gives false, so the
    // caller's ASSERT stops before any note is imported.
    return d
        .chamar("cliente_salvar", json{{"cliente",
                                        {{"documento", "11.222.333/0001-81"},
                                         {"razao_social", "Cliente Emitente Ltda"},
                                         {"regime", "lucro_real"}}}})
        .contains("ok");
}

TEST(NotasDriver, ImportaListaEDevolveOXmlNaPastaDeDados) {
    testes::PastaTemporaria pasta;
    // KX_QV_DEMO is given nullopt rather than left out, so that a value set in the shell running
    // the tests does not carry over into the driver.
    testes::Driver d({}, testes::ambiente_com({{"KX_QV_PASTA_DADOS", (pasta / "dados").string()},
                                               {"KX_QV_DEMO", std::nullopt},
                                               {"XDG_CONFIG_HOME", (pasta / "config").string()}}));
    testes::instalar_escritorio(d);
    ASSERT_TRUE(cadastrar_emitente(d));
    testes::NfeTeste nfe;
    testes::NfeTeste nfce;
    nfce.modelo = 65;
    // Without a recipient the NFC-e can find its client through the issuer alone.
    nfce.destinatario.reset();
    testes::NfseTeste nfse;
    const json arquivos = json::array({{{"nome", "nfe.xml"}, {"conteudo", xml_nfe(nfe)}},
                                       {{"nome", "nfce.xml"}, {"conteudo", xml_nfe(nfce)}},
                                       {{"nome", "nfse.xml"}, {"conteudo", xml_nfse(nfse)}},
                                       {{"nome", "quebrado.xml"}, {"conteudo", "<a>"}}});
    // The unclosed <a> is refused under its file name while the other three are stored: one bad
    // file does not undo the batch.
    EXPECT_EQ(d.chamar("notas_importar", json{{"arquivos", arquivos}})["ok"],
              json::parse(R"({"importadas":3,"ja_estavam":0,"recusadas":[{"arquivo":"quebrado.xml",
                  "motivo":"O arquivo não é um XML de NF-e, NFC-e ou NFS-e nacional: XML malformado."}]})"));
    EXPECT_EQ(d.chamar("notas_importar",
                       json{{"arquivos", json::array({arquivos[0]})}})["ok"]["ja_estavam"],
              1);
    EXPECT_TRUE(std::filesystem::exists(pasta / "dados" / "notas" / "11222333000181" / "2026-03" /
                                        (nfse.chave() + ".xml")));
    const json pagina = d.chamar("notas_listar", json{{"filtro", json::object()}});
    EXPECT_EQ(pagina["ok"]["total"], 3);
    EXPECT_EQ(d.chamar("notas_resumo", json::object())["ok"]["pendentes"], 3);
    // Ids follow the order of the batch: note 3 is the NFS-e, which has the nbs code, and note 1
    // below is the NF-e.
    EXPECT_EQ(d.chamar("nota_detalhe", json{{"id", 3}})["ok"]["itens"][0]["nbs"], "115011000");
    EXPECT_EQ(d.chamar("nota_xml", json{{"id", 1}})["ok"]["conteudo"], xml_nfe(nfe));
    EXPECT_EQ(d.esperar_fim(), 0);
}

// A driver killed while it imports leaves no torn copy behind once the files are imported
// again: each copy is whole, or missing and then written again from the database.
TEST(NotasDriver, ImportacaoMortaNaoDeixaCopiaRasgada) {
    testes::PastaTemporaria pasta;
    const auto ambiente = testes::ambiente_com({{"KX_QV_PASTA_DADOS", (pasta / "dados").string()},
                                                {"KX_QV_DEMO", std::nullopt},
                                                {"XDG_CONFIG_HOME", (pasta / "config").string()}});
    std::vector<std::string> xmls;
    json arquivos = json::array();
    for (std::uint64_t numero = 1; numero <= 40; ++numero) {
        testes::NfeTeste nfe;
        nfe.numero = numero;
        nfe.itens.front().descricao = std::string(200'000, 'x');  // copies of some size
        xmls.push_back(xml_nfe(nfe));
        arquivos.push_back({{"nome", "n.xml"}, {"conteudo", xmls.back()}});
    }
    {
        testes::Driver d({}, ambiente);
        testes::instalar_escritorio(d);
        ASSERT_TRUE(cadastrar_emitente(d));
        // Each file travels in a command of its own and no answer is read in the loop, so the
        // driver has a queue of work when it is killed.
        for (const auto& arquivo : arquivos)
            d.enviar(nullptr, "notas_importar", json{{"arquivos", json::array({arquivo})}});
        d.receber(std::chrono::seconds(60));  // imports are under way
        ::kill(d.pid(), SIGKILL);
        // Death by a signal is reported as the negated signal number. Waiting for it here also
        // means that the first driver is gone before the second opens the same data folder.
        EXPECT_EQ(d.esperar_fim(), -SIGKILL);
    }
    // The office was set up by the killed driver and is kept in the data folder, so this one signs
    // in instead of installing again.
    testes::Driver d({}, ambiente);
    ASSERT_TRUE(d.chamar("gestao_entrar", json{{"login", "ana"}, {"senha", "senha-do-socio"}})
                    .contains("ok"));
    const json r = d.chamar("notas_importar", json{{"arquivos", arquivos}});
    // How far the first driver got varies from run to run. If it stored 7 notes, the answer is 33
    // imported and 7 already there; a sum of 40 leaves no room for a refusal.
    EXPECT_EQ(r["ok"]["importadas"].get<int>() + r["ok"]["ja_estavam"].get<int>(), 40) << r;
    const auto mes = pasta / "dados" / "notas" / "11222333000181" / "2026-03";
    for (std::uint64_t numero = 1; numero <= 40; ++numero) {
        testes::NfeTeste nfe;
        nfe.numero = numero;
        // The long item description is not part of the key, so a default note with the same number
        // gives the same file name.
        const auto copia = mes / (nfe.chave() + ".xml");
        std::ifstream arquivo(copia, std::ios::binary);
        // A missing copy reads as an empty string and fails too. Comparing inside EXPECT_TRUE
        // keeps two texts of over 200,000 characters out of the failure message.
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(arquivo), {}) == xmls[numero - 1])
            << copia;
    }
    EXPECT_EQ(d.esperar_fim(), 0);
}

TEST(NotasDriver, DemonstracaoGuardaSemCopiaEmArquivo) {
    testes::PastaTemporaria pasta;
    testes::Driver d({"--demo"},
                     testes::ambiente_com({{"KX_QV_PASTA_DADOS", (pasta / "dados").string()},
                                           {"XDG_CONFIG_HOME", (pasta / "config").string()}}));
    ASSERT_TRUE(
        d.chamar("gestao_entrar", json{{"login", "juliana"}, {"senha", "9361"}}).contains("ok"));
    testes::NfeTeste nfe;
    // The issuer has to be a client the demonstration already has, or the note would be refused.
    // With crt 1 and a date in 2026 it is stored as dispensada, which the summary below counts.
    nfe.emitente = "18473625000136";  // the demonstration's bakery, in the Simples Nacional
    nfe.crt = "1";
    const json r = d.chamar("notas_importar",
                            json{{"arquivos", {{{"nome", "a.xml"}, {"conteudo", xml_nfe(nfe)}}}}});
    EXPECT_EQ(r["ok"]["importadas"], 1) << r.dump();
    EXPECT_EQ(d.chamar("notas_resumo", json::object())["ok"]["dispensadas"], 1);
    EXPECT_EQ(d.chamar("nota_xml", json{{"id", 1}})["ok"]["nome"], nfe.chave() + ".xml");
    // A data folder was named in the environment, yet the demonstration makes no notes folder in
    // it; the XML above came from the database.
    EXPECT_FALSE(std::filesystem::exists(pasta / "dados" / "notas"));
    EXPECT_EQ(d.esperar_fim(), 0);
}

}  // namespace
}  // namespace quorvel::app
