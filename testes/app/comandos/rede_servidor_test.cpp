// Making this computer the office server and drawing pairing codes: the release gate first, then,
// with the gate open, the port rules, the refusals that leave everything as it was, the identity
// made once and served again, and the code as the status shows it. Over a real office database,
// a real listening port and a stand-in mDNS publisher.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/comandos/rede.hpp"
#include "app/estado/estado_rede.hpp"
#include "dados/rede.hpp"
#include "dominio/recurso.hpp"
#include "dominio/rede.hpp"
#include "rede/servidor.hpp"
#include "testes/apoio/comandos_teste.hpp"
#include "testes/apoio/porta_livre.hpp"
#include "testes/apoio/publicador_falso.hpp"
#include "testes/apoio/usuarios_teste.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

using nlohmann::ordered_json;

// Calls the server and pairing code commands in the test's own process and compares three places
// that must agree: the stored rede_config row, the running server held in estado_rede, and the
// mDNS publications. The RedeServidor fixture supplies the publisher and short forms for turning
// the server on, reading the row and asking whether anything changed. Tests that need the commands
// to work hold a PortaoAberto, and the server is stopped in TearDown. A code can be drawn once the
// server is on.
constexpr const char* kPortaEmUso =
    "Não foi possível ligar o servidor do escritório nesta porta (ela pode estar em uso).";

// Opens the release gate for the life of the object.
struct PortaoAberto {
    // The gate is one setting for the whole process. The destructor closes it without restoring an
    // earlier value, so a second object inside the life of the first would leave it closed too
    // early.
    PortaoAberto() { dominio::liberar_recursos(true); }
    ~PortaoAberto() { dominio::liberar_recursos(false); }
};

class RedeServidor : public testes::ComandosTeste {
  protected:
    RedeServidor() { aplicacao.app.publicador_mdns = publicador; }
    // The server's tasks end before the runtime that runs them.
    void TearDown() override { parar_rede(*t->estado_rede); }

    std::string virar(std::uint32_t porta) {
        return erro(rede_virar_servidor, "{\"porta\":" + std::to_string(porta) + "}");
    }
    ordered_json virar_ok(std::uint16_t porta) {
        return ok(rede_virar_servidor, "{\"porta\":" + std::to_string(porta) + "}");
    }
    std::uint16_t porta_livre() {
        const std::uint16_t porta = testes::porta_para_servidor();
        // A 0 would otherwise go on to the command and come back as a port out of range, hiding
        // the real cause.
        EXPECT_NE(porta, 0);
        return porta;
    }
    // The stored role, port and identity, as one line.
    std::string guardado() {
        // The certificate is written in hex and the protected key as its length: a lone computer
        // with cert_der x'01' and chave_protegida x'02' reads "sozinho 47800 01 1". The ifnull is
        // needed because one NULL joined with || makes the whole line NULL.
        return texto(
            "SELECT papel || ' ' || porta || ' ' || ifnull(hex(cert_der), '-') || ' ' || "
            "ifnull(length(chave_protegida), '-') FROM rede_config");
    }
    bool autostart_ligado() { return aplicacao.app.inicio_com_sessao.ligado(); }
    // Whether anything was started or published.
    bool algo_mudou() {
        // Looks at the state in memory, not at the row. A test may write papel = 'caixa' in the
        // database and still expect false here, as long as the command started nothing.
        return servidor_em_execucao(*t->estado_rede) != nullptr ||
               !publicador->publicados().empty() ||
               papel_atual(*t->estado_rede) != PapelRede::sozinho;
    }

    testes::VariavelTemporaria xdg{"XDG_CONFIG_HOME", (t.pasta() / "config").c_str()};
    std::shared_ptr<testes::PublicadorFalso> publicador =
        std::make_shared<testes::PublicadorFalso>();
};

TEST_F(RedeServidor, PortaoRespondeDepoisDaPermissaoENadaMuda) {
    const std::string antes = guardado();
    t.sair();
    EXPECT_EQ(virar(47800), "Entre com seu usuário e senha.");
    EXPECT_EQ(erro(rede_gerar_codigo), "Entre com seu usuário e senha.");
    t.entrar(dominio::Perfil::dono);
    // Ports 0 and 1023 break the port rule, yet they get the gate's text like the others: the gate
    // answers before the port is checked.
    for (std::uint32_t porta : {0u, 1023u, 1024u, 47800u, 65535u})
        EXPECT_EQ(virar(porta), "Este recurso chega numa próxima atualização do Quorvel.") << porta;
    EXPECT_EQ(erro(rede_gerar_codigo), "Este recurso chega numa próxima atualização do Quorvel.");
    EXPECT_EQ(guardado(), antes);
    EXPECT_FALSE(algo_mudou());
    EXPECT_TRUE(auditoria().empty());
}

TEST_F(RedeServidor, RecusasQueNaoMudamNada) {
    PortaoAberto portao;
    // Port 0 lets the system pick a free one. The listener has to live until the last case, which
    // asks for this same port and must find it taken.
    auto outro_programa = rede::abrir_escuta(aplicacao.execucao, "0.0.0.0", 0);
    ASSERT_TRUE(outro_programa);
    const std::string caixa =
        "UPDATE rede_config SET papel = 'caixa', cert_der = x'01', chave_protegida = x'02', "
        "servidor_endereco = '192.168.0.10:47800', servidor_impressao = '" +
        std::string(64, 'a') + "', estacao_id = 'e7';";
    const struct {
        const char* nome;
        std::string linhas;
        std::uint32_t porta;
        std::string erro;
    } casos[] = {
        {"porta 1023", "", 1023, "Use uma porta de 1024 a 65535 (o padrão é 47800)."},
        {"porta 0", "", 0, "Use uma porta de 1024 a 65535 (o padrão é 47800)."},
        {"estação", caixa, 47800,
         "Este computador é uma estação pareada. Desligue-o da rede antes de torná-lo servidor."},
        {"banco de outro computador",
         "UPDATE rede_config SET cert_der = x'01', chave_protegida = x'02';", 47800,
         "A chave de rede deste computador não abre aqui (o banco veio de outro computador?). "
         "Faça o pareamento de novo."},
        {"porta ocupada", "", outro_programa->porta(), kPortaEmUso},
    };
    for (const auto& c : casos) {
        testes::ConexaoCrua(t.pasta() / "loja.db").executar(c.linhas);
        // Read after the case's own rows are in, so the comparison shows what the command did. For
        // the busy port it also proves that no new identity was stored.
        const std::string antes = guardado();
        EXPECT_EQ(virar(c.porta), c.erro) << c.nome;
        EXPECT_EQ(guardado(), antes) << c.nome;
        EXPECT_FALSE(algo_mudou()) << c.nome;
        // Back to a lone computer without an identity; otherwise the rows of one case would decide
        // the answer of the next.
        testes::ConexaoCrua(t.pasta() / "loja.db")
            .executar(
                "UPDATE rede_config SET papel = 'sozinho', cert_der = NULL, chave_protegida = "
                "NULL, "
                "servidor_endereco = NULL, servidor_impressao = NULL, estacao_id = NULL;");
    }
    EXPECT_TRUE(auditoria().empty());
    EXPECT_FALSE(autostart_ligado());
}

TEST_F(RedeServidor, IdentidadeFeitaUmaVezEServidaDeNovo) {
    PortaoAberto portao;
    const std::uint16_t primeira = porta_livre();
    ordered_json s = virar_ok(primeira);
    EXPECT_EQ(s["papel"], "servidor");
    EXPECT_EQ(s["porta"], primeira);
    EXPECT_TRUE(s["codigo"].is_null());
    const std::string impressao = s["minhaImpressao"];
    const std::string primeiro_guardado = guardado();
    // An rfind from position 0 that returns 0 means "starts with". DER certificates open with the
    // SEQUENCE tag, byte 30 in hex, so this also shows that a certificate was stored.
    EXPECT_EQ(primeiro_guardado.rfind("servidor " + std::to_string(primeira) + " 30", 0), 0u)
        << primeiro_guardado;
    auto servidor = servidor_em_execucao(*t->estado_rede);
    ASSERT_TRUE(servidor);
    EXPECT_EQ(dominio::impressao_curta(servidor->impressao), impressao);
    EXPECT_EQ(papel_atual(*t->estado_rede), PapelRede::servidor);
    EXPECT_TRUE(autostart_ligado());

    // Again on another port: the same identity, the first server gone.
    const std::uint16_t segunda = porta_livre();
    s = virar_ok(segunda);
    EXPECT_EQ(s["minhaImpressao"], impressao);
    EXPECT_NE(servidor_em_execucao(*t->estado_rede), servidor);
    // Still reads the first server after its replacement, so the pointer kept in the test has to
    // hold it alive.
    EXPECT_EQ(servidor_em_execucao(*t->estado_rede)->impressao, servidor->impressao);
    const std::string segundo_guardado = guardado();
    // "servidor " takes positions 0 to 8, so the search from 9 skips the port and stops at the
    // blank after it. With port 47800 that blank is at 14, and the rest is the certificate and the
    // key's length.
    EXPECT_EQ(segundo_guardado.substr(segundo_guardado.find(' ', 9)),
              primeiro_guardado.substr(primeiro_guardado.find(' ', 9)))
        << "the stored identity is kept";
    EXPECT_EQ(publicador->publicados().size(), 2u);
    EXPECT_EQ(publicador->retirados().size(), 1u);
    EXPECT_EQ(auditoria(),
              (std::vector<std::string>{
                  "rede_servidor_ligado {\"porta\":" + std::to_string(primeira) + "}",
                  "rede_servidor_ligado {\"porta\":" + std::to_string(segunda) + "}"}));

    // The port of the running server taken by another program: no server is left.
    auto outro_programa = rede::abrir_escuta(aplicacao.execucao, "0.0.0.0", 0);
    ASSERT_TRUE(outro_programa);
    // A failed change of port does not bring the earlier server back: none is running afterwards,
    // while the row keeps the role and the second port.
    EXPECT_EQ(virar(outro_programa->porta()), kPortaEmUso);
    EXPECT_EQ(servidor_em_execucao(*t->estado_rede), nullptr);
    EXPECT_EQ(guardado(), segundo_guardado);
}

TEST_F(RedeServidor, NaDemonstracaoNaoLigaOInicioComASessao) {
    PortaoAberto portao;
    t->demonstracao = true;
    virar_ok(porta_livre());
    EXPECT_NE(servidor_em_execucao(*t->estado_rede), nullptr);
    EXPECT_FALSE(autostart_ligado());
}

TEST_F(RedeServidor, CodigoSoNoServidorESubstituiOAnterior) {
    PortaoAberto portao;
    for (const PapelRede papel : {PapelRede::sozinho, PapelRede::caixa}) {
        t.definir_papel(papel);
        EXPECT_EQ(erro(rede_gerar_codigo),
                  "Ligue o servidor do escritório antes de gerar o código.");
    }
    // The loop ended on caixa, and a station may not become the server.
    t.definir_papel(PapelRede::sozinho);
    virar_ok(porta_livre());

    ordered_json s = ok(rede_gerar_codigo);
    ASSERT_TRUE(s["codigo"].is_object()) << s.dump();
    const std::string primeiro = s["codigo"]["codigo"];
    EXPECT_EQ(primeiro.size(), 6u);
    EXPECT_EQ(s["codigo"]["segundos"], 600) << "the fake clock has not moved";
    EXPECT_EQ(s["codigo"]["tentativas"], 5);
    t.relogio().avancar(std::chrono::milliseconds(1));
    s = ok(rede_situacao);
    EXPECT_EQ(s["codigo"]["codigo"], primeiro);
    // One millisecond leaves 599.999 seconds, and the status shows whole seconds rounded down.
    EXPECT_EQ(s["codigo"]["segundos"], 599);

    // A new code replaces the first at once.
    auto servidor = servidor_em_execucao(*t->estado_rede);
    s = ok(rede_gerar_codigo);
    auto em_vigor = rede::codigo_em_vigor(*servidor, t.relogio().agora_monotonico());
    ASSERT_TRUE(em_vigor);
    EXPECT_EQ(s["codigo"]["codigo"], em_vigor->texto);
    // The new code gets its full 600 seconds from now. The first would have run out one
    // millisecond earlier.
    EXPECT_EQ(em_vigor->expira_em, t.relogio().agora_monotonico() + std::chrono::seconds(600));

    // Five pairing starts spend it: the status no longer shows it.
    (**servidor->codigo.travar())->tentativas = 0;
    EXPECT_TRUE(ok(rede_situacao)["codigo"].is_null());
    // Comes last because no code can be drawn from this server afterwards.
    servidor->codigo.envenenar();
    EXPECT_EQ(erro(rede_gerar_codigo),
              "Não foi possível criar a identidade deste computador na rede.");

    const auto linhas = auditoria();
    // One line for the server and two for the codes drawn: none of the refusals was audited. The
    // details are empty, so the code itself stays out of the audit.
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[1], "rede_codigo_gerado {}");
    EXPECT_EQ(linhas[2], "rede_codigo_gerado {}");
}

}  // namespace
}  // namespace quorvel::app
