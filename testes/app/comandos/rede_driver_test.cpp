// The office network's commands from outside: quorvel-driver over a data folder whose network
// rows are set behind the program's back (as pairing or becoming the server would have left
// them), or that becomes the office server with the release gate opened, with the
// start-with-session entry and the vault's key in a temporary configuration folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dominio/rede.hpp"
#include "rede/servidor.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/porta_livre.hpp"
#include "testes/apoio/sonda_rede.hpp"
#include "testes/apoio/usuarios_teste.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;
using testes::Driver;

// Sends the network commands to a separate driver process and compares its JSON replies, either an
// ok value or an erro text, with the office's state. EscritorioNaRede installs the office and
// signs ana in; a test then writes rows through sql or turns the server on, sends commands and
// checks that esperar_fim gives 0. The driver is already running when sql writes, so role,
// stations and queue must be read from the database at call time. A second driver over the same
// folders starts after the first has ended.
constexpr const char* kServidorComCaixa = R"(
UPDATE rede_config SET papel = 'servidor', cert_der = x'01', chave_protegida = x'02';
INSERT INTO estacoes (id, nome, impressao) VALUES
    ('e1', 'Caixa 1', '1111111111111111111111111111111111111111111111111111111111111111');)";
// The two sinc_fila rows are the 2 that pendentes and the refusal to leave count, so a row added
// here changes both expectations. The status shows the first 16 of the 64 fingerprint digits in
// groups of four: a1b2c3d4e5f60718 becomes A1B2-C3D4-E5F6-0718.
constexpr const char* kCaixaComFila = R"(
UPDATE rede_config SET papel = 'caixa', cert_der = x'0a0b', chave_protegida = x'02',
    servidor_endereco = '192.168.0.10:47800',
    servidor_impressao = 'a1b2c3d4e5f60718000000000000000000000000000000000000000000000000',
    servidor_nome = 'Matriz', estacao_id = 'e7';
INSERT INTO sinc_fila (tipo, chave) VALUES ('venda', 'v1'), ('venda', 'v2');)";

// A new office in a data folder, its owner signed in, and its network rows set by `sql`.
struct EscritorioNaRede {
    // Declared before driver because members are built in this order and the driver's environment
    // needs the folder's path. Destruction runs the other way, so the driver goes before the
    // folder it works in.
    testes::PastaTemporaria pasta;
    Driver driver;

    EscritorioNaRede() : EscritorioNaRede(false) {}
    // COMPUTERNAME fixes the name that the status shows as computador and that a server lists for
    // a paired station.
    explicit EscritorioNaRede(bool liberar)
        : driver{{},
                 testes::ambiente_com({{"KX_QV_PASTA_DADOS", (pasta / "dados").string()},
                                       {"KX_QV_DEMO", std::nullopt},
                                       {"XDG_CONFIG_HOME", (pasta / "config").string()},
                                       {"COMPUTERNAME", "SALA-1"},
                                       {"KX_QV_LIBERAR_RECURSOS", liberar ? "1" : "0"}})} {
        testes::instalar_escritorio(driver);
        // Installing leaves a session open, so it is closed first to see what is answered without
        // one. GoogleTest's fatal ASSERT forms can't be used in a constructor, hence EXPECT
        // throughout.
        EXPECT_TRUE(driver.chamar("gestao_sair").contains("ok"));
        // Nobody signed in: only the link answers.
        EXPECT_EQ(driver.chamar("rede_ligacao")["ok"],
                  json::parse(R"({"papel":"sozinho","conectado":false,"servidor":null})"));
        EXPECT_EQ(driver.chamar("rede_situacao")["erro"], "Entre com seu usuário e senha.");
        EXPECT_TRUE(
            driver.chamar("gestao_entrar", json{{"login", "ana"}, {"senha", "senha-do-socio"}})
                .contains("ok"));
    }
    // Uses a connection of its own that lasts for this one statement, while the driver keeps
    // running. The next command sees the change without a restart.
    void sql(std::string_view texto) {
        testes::ConexaoCrua(pasta / "dados" / "loja.db").executar(texto);
    }
    std::filesystem::path autostart() const {
        return pasta / "config" / "autostart" / "org.telmaris.quorvel.desktop";
    }
    // Stands for the entry that turning the server on creates. The folder has to be made first,
    // since ofstream creates no directories and would fail silently.
    void criar_autostart() {
        std::filesystem::create_directories(autostart().parent_path());
        std::ofstream(autostart()) << "[Desktop Entry]\n";
    }
};

TEST(RedeDriver, ComputadorSozinho) {
    EscritorioNaRede e;
    const json s = e.driver.chamar("rede_situacao")["ok"];
    EXPECT_EQ(s, json::parse(R"({"papel":"sozinho","porta":47800,"computador":"SALA-1",
        "minhaImpressao":null,"enderecoLocal":null,"servidor":null,"estacoes":[],"codigo":null})"));
    EXPECT_EQ(e.driver.chamar("rede_remover_estacao", json{{"id", "e1"}})["erro"],
              "Caixa não encontrado ou já removido.");
    EXPECT_EQ(e.driver.esperar_fim(), 0) << e.driver.erros();
}

TEST(RedeDriver, ServidorRemoveACaixaESaiDaRede) {
    EscritorioNaRede e;
    e.sql(kServidorComCaixa);
    e.criar_autostart();

    const json s = e.driver.chamar("rede_situacao")["ok"];
    EXPECT_EQ(s["papel"], "servidor");
    // Follows from cert_der: these are the first 16 hex digits of the SHA-256 of the single byte
    // x'01'. The station's x'0a0b' gives another value below, so a new certificate in the rows
    // means a new text here.
    EXPECT_EQ(s["minhaImpressao"], "4BF5-122F-3445-54C5");
    // The address depends on the machine running the test, so null is accepted and otherwise just
    // the port is checked.
    EXPECT_TRUE(s["enderecoLocal"].is_null() ||
                s["enderecoLocal"].get<std::string>().ends_with(":47800"));
    ASSERT_EQ(s["estacoes"].size(), 1u);
    EXPECT_EQ(s["estacoes"][0]["impressao"], "1111-1111-1111-1111");

    // Leaving is refused while a station is still in the list, and a refusal must not touch the
    // session entry, which the exists check after it confirms.
    EXPECT_EQ(e.driver.chamar("rede_sozinho")["erro"],
              "Este computador é o servidor de 1 estação(ões). Remova as estações da lista antes "
              "de mudar o papel dele.");
    EXPECT_TRUE(std::filesystem::exists(e.autostart()));

    // The removed station stays in the reply with removidaEm set. It no longer counts as a
    // station, so a second removal finds nothing and rede_sozinho goes through.
    const json removida = e.driver.chamar("rede_remover_estacao", json{{"id", "e1"}})["ok"];
    EXPECT_TRUE(removida["estacoes"][0]["removidaEm"].is_string()) << removida.dump();
    EXPECT_EQ(e.driver.chamar("rede_remover_estacao", json{{"id", "e1"}})["erro"],
              "Caixa não encontrado ou já removido.");

    const json sozinho = e.driver.chamar("rede_sozinho")["ok"];
    EXPECT_EQ(sozinho["papel"], "sozinho");
    EXPECT_EQ(sozinho["minhaImpressao"], "4BF5-122F-3445-54C5") << "the server keeps its identity";
    EXPECT_TRUE(sozinho["estacoes"].empty());
    // Giving up the server role deletes the session entry, while a station that leaves the network
    // keeps a file that was already there.
    EXPECT_FALSE(std::filesystem::exists(e.autostart()));
    EXPECT_EQ(e.driver.chamar("rede_ligacao")["ok"]["papel"], "sozinho");
    EXPECT_EQ(e.driver.esperar_fim(), 0) << e.driver.erros();
}

TEST(RedeDriver, EstacaoEsperaAFilaAntesDeSair) {
    EscritorioNaRede e;
    e.sql(kCaixaComFila);
    e.criar_autostart();

    EXPECT_EQ(e.driver.chamar("rede_ligacao")["ok"],
              json::parse(R"({"papel":"caixa","conectado":false,"servidor":"Matriz"})"));
    const json s = e.driver.chamar("rede_sincronizar")["ok"];
    EXPECT_EQ(s["servidor"], json::parse(R"({"endereco":"192.168.0.10:47800","nome":"Matriz",
        "impressao":"A1B2-C3D4-E5F6-0718","conectado":false,"segundosDesdeContato":null,
        "aviso":null,"pendentes":2,"ultimaSinc":null})"));
    EXPECT_EQ(s["minhaImpressao"], "BEA0-B72E-71BF-E7F1");
    EXPECT_TRUE(s["enderecoLocal"].is_null());

    EXPECT_EQ(e.driver.chamar("rede_sozinho")["erro"],
              "Ainda há 2 registro(s) desta estação que não chegaram ao servidor. Ligue o servidor "
              "e espere a sincronização antes de tirar a estação da rede.");
    e.sql("DELETE FROM sinc_fila;");
    const json sozinho = e.driver.chamar("rede_sozinho")["ok"];
    EXPECT_EQ(sozinho["papel"], "sozinho");
    EXPECT_TRUE(sozinho["minhaImpressao"].is_null()) << "a station forgets its identity";
    EXPECT_TRUE(sozinho["servidor"].is_null());
    EXPECT_TRUE(std::filesystem::exists(e.autostart())) << "a station never started with it";
    EXPECT_EQ(e.driver.esperar_fim(), 0) << e.driver.erros();
}

// The short fingerprint of whatever answers on `porta` over the network's TLS, and its refusal of
// a request in another protocol version; the refusal is empty when nothing answers.
std::pair<std::string, std::optional<rede::ErroRede::Tipo>> sondar(std::uint16_t porta) {
    so::Execucao execucao(1, 1);
    const testes::Sonda s = testes::sondar_servidor(execucao, porta);
    return {s.impressao ? dominio::impressao_curta(*s.impressao) : "(nenhuma)", s.recusa};
}

TEST(RedeDriver, ServidorECodigoFicamAtrasDoPortao) {
    EscritorioNaRede e;
    // The arguments are well formed: port 47800 is in range and the code has six digits. The gate
    // also answers before the role is looked at, since rede_gerar_codigo on a lone computer would
    // otherwise ask for the server to be turned on.
    for (const auto& [comando, args] :
         {std::pair{"rede_virar_servidor", json{{"porta", 47800}}},
          std::pair{"rede_gerar_codigo", json::object()},
          std::pair{"rede_parear", json{{"endereco", "127.0.0.1"}, {"codigo", "123456"}}}})
        EXPECT_EQ(e.driver.chamar(comando, args)["erro"],
                  "Este recurso chega numa próxima atualização do Quorvel.")
            << comando;
    EXPECT_EQ(e.driver.chamar("rede_ligacao")["ok"]["papel"], "sozinho");
    EXPECT_FALSE(std::filesystem::exists(e.autostart()));
    EXPECT_EQ(e.driver.esperar_fim(), 0) << e.driver.erros();
}

TEST(RedeDriver, ServidorLigaMostraOCodigoEVoltaComAMesmaIdentidade) {
    std::uint16_t porta = 0;
    // One port for both runs: the second driver is not told it and has to take it from the
    // database.
    porta = testes::porta_para_servidor();
    std::string impressao;
    {
        EscritorioNaRede e(true);
        const json s = e.driver.chamar("rede_virar_servidor", json{{"porta", porta}})["ok"];
        EXPECT_EQ(s["papel"], "servidor") << s.dump();
        impressao = s["minhaImpressao"];
        EXPECT_TRUE(std::filesystem::exists(e.autostart()));
        // The certificate served must be the one whose fingerprint the status shows.
        // VersaoDiferente proves that the network protocol answered behind the TLS, not just that
        // the port was open.
        EXPECT_EQ(sondar(porta),
                  std::pair(impressao, std::optional(rede::ErroRede::Tipo::VersaoDiferente)));
        const json c = e.driver.chamar("rede_gerar_codigo")["ok"]["codigo"];
        ASSERT_TRUE(c.is_object());
        EXPECT_EQ(c["codigo"].get<std::string>().size(), 6u);
        EXPECT_EQ(c["tentativas"], 5);
        EXPECT_EQ(e.driver.chamar("rede_situacao")["ok"]["codigo"], c) << "within the same second";
        EXPECT_EQ(e.driver.esperar_fim(), 0) << e.driver.erros();
        // An empty optional is unequal to a value, so this passes only when the probe reports
        // SemResposta itself.
        EXPECT_EQ(sondar(porta).second, rede::ErroRede::Tipo::SemResposta)
            << "ends with the program";

        // The next start serves again with the stored identity, with no code.
        Driver depois{{},
                      testes::ambiente_com({{"KX_QV_PASTA_DADOS", (e.pasta / "dados").string()},
                                            {"KX_QV_DEMO", std::nullopt},
                                            {"XDG_CONFIG_HOME", (e.pasta / "config").string()},
                                            {"COMPUTERNAME", "SALA-1"}})};
        EXPECT_TRUE(
            depois.chamar("gestao_entrar", json{{"login", "ana"}, {"senha", "senha-do-socio"}})
                .contains("ok"));
        // Role and identity come back from the stored rows, but the pairing code drawn in the
        // first run does not.
        const json s2 = depois.chamar("rede_situacao")["ok"];
        EXPECT_EQ(s2["papel"], "servidor");
        EXPECT_EQ(s2["minhaImpressao"], impressao);
        EXPECT_TRUE(s2["codigo"].is_null());
        EXPECT_EQ(sondar(porta),
                  std::pair(impressao, std::optional(rede::ErroRede::Tipo::VersaoDiferente)));
        EXPECT_EQ(depois.esperar_fim(), 0) << depois.erros();
    }
}

TEST(RedeDriver, EstacaoPareiaSincronizaESaiComOsUsuariosSelados) {
    std::uint16_t porta = 0;
    porta = testes::porta_para_servidor();
    EscritorioNaRede servidor(true);
    EscritorioNaRede estacao(true);
    // Renames the server's office before pairing, so finding Matriz on the station proves that the
    // name came over the network.
    ASSERT_TRUE(
        servidor.driver.chamar("alterar_nome_escritorio", json{{"nome", "Matriz"}}).contains("ok"));
    ASSERT_EQ(servidor.driver.chamar("rede_virar_servidor", json{{"porta", porta}})["ok"]["papel"],
              "servidor");
    const json codigo = servidor.driver.chamar("rede_gerar_codigo")["ok"]["codigo"]["codigo"];
    ASSERT_TRUE(codigo.is_string());

    const json pareada = estacao.driver.chamar(
        "rede_parear",
        json{{"endereco", " 127.0.0.1:" + std::to_string(porta)}, {"codigo", codigo}});
    ASSERT_TRUE(pareada.contains("ok")) << pareada.dump();
    EXPECT_EQ(pareada["ok"]["papel"], "caixa");
    EXPECT_EQ(pareada["ok"]["servidor"]["nome"], "Matriz");
    EXPECT_EQ(estacao.driver.chamar("rede_situacao")["erro"], "Entre com seu usuário e senha.")
        << "pairing signs the user out";
    ASSERT_TRUE(
        estacao.driver.chamar("gestao_entrar", json{{"login", "ana"}, {"senha", "senha-do-socio"}})
            .contains("ok"));
    EXPECT_EQ(estacao.driver.chamar("rede_sincronizar")["ok"]["servidor"]["conectado"], true);
    EXPECT_EQ(estacao.driver.chamar("obter_loja")["ok"]["nome"], "Matriz");
    EXPECT_EQ(servidor.driver.chamar("rede_situacao")["ok"]["estacoes"][0]["nome"], "SALA-1");

    // Accepted because nothing is waiting in the queue; rows left there would bring the refusal
    // seen with kCaixaComFila.
    EXPECT_EQ(estacao.driver.chamar("rede_sozinho")["ok"]["papel"], "sozinho");
    EXPECT_EQ(estacao.driver.esperar_fim(), 0) << estacao.driver.erros();
    EXPECT_EQ(servidor.driver.esperar_fim(), 0) << servidor.driver.erros();

    // Working alone again, the next start finds every user sealed: the user from the server
    // signs in.
    Driver depois{{},
                  testes::ambiente_com({{"KX_QV_PASTA_DADOS", (estacao.pasta / "dados").string()},
                                        {"KX_QV_DEMO", std::nullopt},
                                        {"XDG_CONFIG_HOME", (estacao.pasta / "config").string()},
                                        {"COMPUTERNAME", "SALA-1"}})};
    // A fresh process over the station's folders, so the sign-in rests on what was stored when it
    // left the network, not on the old session.
    const json entrou =
        depois.chamar("gestao_entrar", json{{"login", "ana"}, {"senha", "senha-do-socio"}});
    EXPECT_TRUE(entrou.contains("ok")) << entrou.dump();
    EXPECT_TRUE(depois.chamar("selo_situacao")["ok"].is_null());
    EXPECT_EQ(depois.esperar_fim(), 0) << depois.erros();
}

}  // namespace
}  // namespace quorvel::app
