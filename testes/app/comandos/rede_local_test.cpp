// The firewall and search commands: their guards, the audit of an opened firewall (also when the
// rule was there), and the search's answer, with stand-in firewall programs and a stand-in mDNS
// browser.
#include "app/comandos/rede_local.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "app/servicos/autorizar.hpp"
#include "app/servicos/firewall.hpp"
#include "testes/apoio/comandos_teste.hpp"
#include "testes/apoio/firewall_falso.hpp"
#include "testes/apoio/usuarios_teste.hpp"

namespace quorvel::app {
namespace {

using dominio::Perfil;

// Runs the firewall and search commands in the test's own process and checks their replies, the
// programs they called and the audit lines they left. The RedeLocal fixture hands this browser to
// the application and keeps a pointer to it, so a test sets the next answer or failure and reads
// back the number of searches. The browser ignores the service name and the time limit and answers
// at once, and it counts a call before throwing, so a failed search is counted too.
class NavegadorFalso : public rede::NavegadorMdns {
  public:
    Resultado<std::vector<rede::RespostaMdns>, rede::FalhaMdns> procurar(
        std::string_view, std::chrono::milliseconds) override {
        ++chamadas;
        if (lancar) throw std::runtime_error("worker died");
        return respostas;
    }
    // Atomic, so the count can be read whichever thread runs the search. The two fields below are
    // plain and are set between commands, while no search is running.
    std::atomic<int> chamadas = 0;
    bool lancar = false;
    Resultado<std::vector<rede::RespostaMdns>, rede::FalhaMdns> respostas =
        std::vector<rede::RespostaMdns>{};
};

class RedeLocal : public testes::ComandosTeste {
  protected:
    // Members are built before this body runs, so navegador already exists here.
    RedeLocal() { aplicacao.app.navegador_mdns = navegador; }
    void sql_rede(std::string_view texto) {
        testes::ConexaoCrua(t.pasta() / "loja.db").executar(texto);
    }
    std::shared_ptr<NavegadorFalso> navegador = std::make_shared<NavegadorFalso>();
    testes::FirewallFalso firewall;
};

TEST_F(RedeLocal, SemPermissaoNadaComeca) {
    t.entrar(Perfil::operador, "bia", "Bia");
    for (const Manipulador& comando :
         {Manipulador(rede_firewall), Manipulador(rede_liberar_firewall),
          Manipulador(rede_procurar)})
        EXPECT_EQ(erro(comando), kTextoSemPermissao);
    EXPECT_TRUE(firewall.chamadas().empty());
    EXPECT_EQ(navegador->chamadas, 0);
    EXPECT_TRUE(auditoria().empty());
}

TEST_F(RedeLocal, FirewallNaPortaGuardada) {
    firewall.ligar_firewalld("work");
    firewall.porta_firewalld("47900/tcp");
    // The rule is looked up for the stored port: 47900 is open, but rede_config still holds the
    // default 47800, so the answer is false until the row changes.
    EXPECT_EQ(ok(rede_firewall).dump(), R"({"regra":false,"perfilRede":"privada"})");
    sql_rede("UPDATE rede_config SET porta = 47900;");
    EXPECT_EQ(ok(rede_firewall).dump(), R"({"regra":true,"perfilRede":"privada"})");
    EXPECT_TRUE(auditoria().empty());
}

TEST_F(RedeLocal, LiberarAuditaTambemQuandoARegraJaExistia) {
    const std::string detalhe =
        R"(rede_firewall_liberado {"regra":"Quorvel - servidor do escritório"})";
    // No active firewall: nothing to open, still audited.
    EXPECT_EQ(ok(rede_liberar_firewall).dump(), R"({"regra":true,"perfilRede":null})");
    EXPECT_EQ(auditoria(), std::vector<std::string>{detalhe});

    // A rule for the port already in ufw: nothing is added, still audited.
    firewall.ligar_ufw();
    firewall.regras_ufw("47800/tcp                  ALLOW       Anywhere\n");
    (void)firewall.chamadas();
    EXPECT_EQ(ok(rede_liberar_firewall).dump(), R"({"regra":true,"perfilRede":null})");
    EXPECT_EQ(auditoria(), (std::vector<std::string>{detalhe, detalhe}));
    // Both calls are questions, first to firewalld and then to ufw. An attempt to add the rule
    // would show up as a third entry.
    EXPECT_EQ(firewall.chamadas(),
              (std::vector<std::string>{"firewall-cmd --state", "ufw status"}));
}

TEST_F(RedeLocal, LiberarRecusadoNaoAudita) {
    firewall.ligar_ufw();
    firewall.criar("recusar");
    EXPECT_EQ(erro(rede_liberar_firewall), kTextoFirewallRecusado);
    EXPECT_TRUE(auditoria().empty());
}

TEST_F(RedeLocal, DemonstracaoNaoMexeNoFirewall) {
    t->demonstracao = true;
    firewall.ligar_ufw();
    EXPECT_EQ(erro(rede_liberar_firewall), kTextoFirewallDemonstracao);
    // Checked before rede_firewall is asked, so the empty list speaks for the refused opening
    // alone: the demonstration is turned away before a program runs.
    EXPECT_TRUE(firewall.chamadas().empty());
    EXPECT_EQ(ok(rede_firewall).dump(), R"({"regra":false,"perfilRede":null})");
}

TEST_F(RedeLocal, ProcurarServidores) {
    EXPECT_EQ(ok(rede_procurar).dump(), "[]");
    navegador->respostas = std::vector<rede::RespostaMdns>{
        {"Quorvel B._quorvel._tcp.local.",
         47800,
         {"192.168.0.10", "10.0.0.7"},
         {{"loja", "Contábil Silva"}, {"pc", "SERVIDOR"}, {"v", "+1"}}},
        {"Quorvel A._quorvel._tcp.local.", 47801, {"fe80::2"}, {}},
    };
    EXPECT_EQ(ok(rede_procurar).dump(),
              R"([{"loja":"Contábil Silva","computador":"SERVIDOR","endereco":"10.0.0.7:47800",)"
              R"("versao":1}])");

    // No discovery service on this computer: said at once, with the reason.
    navegador->respostas = falha_de(rede::FalhaMdns::SemServico);
    EXPECT_EQ(erro(rede_procurar),
              "Este computador não consegue procurar servidores: o serviço de descoberta da rede "
              "local (avahi-daemon) não está funcionando. Digite o endereço que aparece no "
              "servidor.");
    // The service is there but the browse doesn't start.
    navegador->respostas = falha_de(rede::FalhaMdns::NaoComecou);
    EXPECT_EQ(erro(rede_procurar),
              "O servidor não respondeu. Confira se ele está ligado e na mesma rede.");
    // The throw comes before respostas is returned, so the failure set above no longer matters.
    // The command has to turn the exception into a text for the user.
    navegador->lancar = true;
    EXPECT_EQ(erro(rede_procurar), "A rede ficou indisponível. Feche e abra o programa.");
    EXPECT_TRUE(auditoria().empty());
}

}  // namespace
}  // namespace quorvel::app
