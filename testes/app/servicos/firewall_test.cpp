// The firewall rule against stand-in firewall programs: what each firewall state answers, the
// exact argument vectors of the additions (through pkexec when not root), and every refusal.
#include "app/servicos/firewall.hpp"

#include <gtest/gtest.h>

#include "testes/apoio/firewall_falso.hpp"

namespace quorvel::app {
namespace {

using Chamadas = std::vector<std::string>;

// The digits matter to the ufw table below, which puts 478000 and 4780 beside this port to check
// that a longer or shorter number isn't taken for it.
constexpr std::uint16_t kPorta = 47800;
// Passing the administrator flag by hand makes each test give the same result whether or not the
// suite itself runs as root.
const AcessoFirewall kRoot{.administrador = true};
const AcessoFirewall kUsuario{.administrador = false};

// Builds the whole expected answer, so comparing with it also fails when a network profile turns
// up where none was expected, as with ufw or no firewall.
FirewallSituacao situacao(bool regra, std::optional<std::string> perfil = std::nullopt) {
    return FirewallSituacao{.regra = regra, .perfil_rede = std::move(perfil)};
}

TEST(Firewall, SemFirewallAtivoNadaBloqueiaENadaComeca) {
    testes::FirewallFalso falso;
    EXPECT_EQ(situacao_firewall(kPorta), situacao(true));
    // firewalld is asked first and ufw second. Reading the log also empties it, which is why the
    // same two commands are expected again below instead of four.
    EXPECT_EQ(falso.chamadas(), (Chamadas{"firewall-cmd --state", "ufw status"}));
    auto liberada = liberar_firewall(kPorta, kUsuario);
    ASSERT_TRUE(liberada) << liberada.erro();
    EXPECT_EQ(*liberada, situacao(true));
    // An inactive firewall counts as a port already open, so the request stops after looking: no
    // pkexec and no addition, even for a normal user.
    EXPECT_EQ(falso.chamadas(), (Chamadas{"firewall-cmd --state", "ufw status"}));
}

TEST(Firewall, FirewalldAbrePortaNaZonaPadraoAgoraEParaSempre) {
    struct Caso {
        bool root;
        Chamadas adicao;
    };
    // firewalld keeps its running rules apart from its permanent ones. The first addition opens
    // the port now and the second keeps it after a reload, so both are needed. Without root, each
    // one goes through pkexec, and the log then shows two lines for it: pkexec with the full
    // command, then the command that pkexec started.
    for (const auto& c : {
             Caso{true,
                  {"firewall-cmd --add-port=47800/tcp",
                   "firewall-cmd --permanent --add-port=47800/tcp"}},
             Caso{false,
                  {"pkexec firewall-cmd --add-port=47800/tcp", "firewall-cmd --add-port=47800/tcp",
                   "pkexec firewall-cmd --permanent --add-port=47800/tcp",
                   "firewall-cmd --permanent --add-port=47800/tcp"}},
         }) {
        SCOPED_TRACE(c.root);
        testes::FirewallFalso falso;
        falso.ligar_firewalld("public");
        EXPECT_EQ(situacao_firewall(kPorta), situacao(false, "pública"));
        (void)falso.chamadas();
        auto liberada = liberar_firewall(kPorta, c.root ? kRoot : kUsuario);
        ASSERT_TRUE(liberada) << liberada.erro();
        EXPECT_EQ(*liberada, situacao(true, "pública"));
        // The log was emptied just before the request, so this is its full course: a short check
        // of state and port, the additions, then a complete reading. Only the last reading asks
        // for the default zone, because the first one just has to know whether the rule exists.
        Chamadas esperadas{"firewall-cmd --state", "firewall-cmd --query-port=47800/tcp"};
        esperadas.insert(esperadas.end(), c.adicao.begin(), c.adicao.end());
        esperadas.insert(esperadas.end(),
                         {"firewall-cmd --state", "firewall-cmd --query-port=47800/tcp",
                          "firewall-cmd --get-default-zone"});
        EXPECT_EQ(falso.chamadas(), esperadas);
    }
}

TEST(Firewall, RegraExistenteNaoPedeAdministrador) {
    testes::FirewallFalso falso;
    falso.ligar_firewalld("home");
    falso.porta_firewalld("47800/tcp");
    auto liberada = liberar_firewall(kPorta, kUsuario);
    ASSERT_TRUE(liberada) << liberada.erro();
    EXPECT_EQ(*liberada, situacao(true, "privada"));
    // Searching for the bare option covers both forms of the addition, since a pkexec line carries
    // the whole command it was given.
    for (const auto& chamada : falso.chamadas())
        EXPECT_EQ(chamada.find("add-port"), std::string::npos) << chamada;
    // Another port's rule doesn't count.
    EXPECT_FALSE(situacao_firewall(47801).regra);
}

TEST(Firewall, PerfilDaZona) {
    // Zone names are matched exactly, capitals included: "public" has a profile and "Public" has
    // none. A zone outside the known ones gives no profile instead of a guess, and "trusted" is
    // among those.
    const std::pair<const char*, std::optional<std::string>> casos[] = {
        {"home", "privada"},
        {"work", "privada"},
        {"internal", "privada"},
        {"public", "pública"},
        {"trusted", {}},
        {"Public", {}},
        {"", {}},
    };
    for (const auto& [zona, perfil] : casos)
        EXPECT_EQ(perfil_da_zona(zona), perfil) << zona;
}

TEST(Firewall, UfwRegraComONomeNoComentario) {
    testes::FirewallFalso falso;
    falso.ligar_ufw();
    // With ufw the answer has no network profile, either before or after the rule is added.
    EXPECT_EQ(situacao_firewall(kPorta), situacao(false));
    (void)falso.chamadas();
    auto liberada = liberar_firewall(kPorta, kRoot);
    ASSERT_TRUE(liberada) << liberada.erro();
    EXPECT_EQ(*liberada, situacao(true));
    auto chamadas = falso.chamadas();
    // Guards the index below. The first two entries are the firewalld and ufw checks, so the
    // addition is the third; what follows it is left open here.
    ASSERT_GE(chamadas.size(), 3u);
    // The log joins the arguments with spaces, so the comment shows no quotes although it contains
    // spaces itself.
    EXPECT_EQ(chamadas[2], "ufw allow 47800/tcp comment Quorvel - servidor do escritório");
}

TEST(Firewall, LinhasDoUfwQueLiberamAPorta) {
    // The port must match as a whole and the protocol must be tcp or absent. An "ALLOW" limited to
    // one source network still counts, and so does a match on any line after the first, but "ALLOW
    // OUT" and "DENY" don't.
    const std::pair<const char*, bool> casos[] = {
        {"47800/tcp                  ALLOW       Anywhere\n", true},
        {"47800                      ALLOW IN    Anywhere\n", true},
        {"47800/tcp (v6)             ALLOW       Anywhere (v6)\n", true},
        {"22/tcp                     ALLOW       Anywhere\n"
         "47800/tcp                  ALLOW       192.168.0.0/24\n",
         true},
        {"478000/tcp                 ALLOW       Anywhere\n", false},
        {"4780/tcp                   ALLOW       Anywhere\n", false},
        {"47800/udp                  ALLOW       Anywhere\n", false},
        {"47800/tcp                  ALLOW OUT   Anywhere\n", false},
        {"47800/tcp                  DENY        Anywhere\n", false},
        {"", false},
    };
    for (const auto& [linhas, liberada] : casos) {
        testes::FirewallFalso falso;
        falso.ligar_ufw();
        falso.regras_ufw(linhas);
        // Asks for the rule alone, without the profile, so a wrong row points at the reading of
        // the ufw lines.
        EXPECT_EQ(consultar_regra_firewall(kPorta), liberada) << linhas;
    }
}

TEST(Firewall, UfwSoParaRootAceitaOQueOUfwAceitou) {
    testes::FirewallFalso falso;
    falso.ligar_ufw();
    // ufw shows its status to root only, so a normal user can't confirm a new rule by reading it
    // back. The success expected below has to rest on the elevated addition having been accepted.
    falso.criar("ufw_so_root");
    EXPECT_EQ(situacao_firewall(kPorta), situacao(false));
    (void)falso.chamadas();
    auto liberada = liberar_firewall(kPorta, kUsuario);
    ASSERT_TRUE(liberada) << liberada.erro();
    EXPECT_EQ(*liberada, situacao(true));
    auto chamadas = falso.chamadas();
    ASSERT_GE(chamadas.size(), 3u);
    EXPECT_EQ(chamadas[2], "pkexec ufw allow 47800/tcp comment Quorvel - servidor do escritório");
}

// On Linux the refusals speak of the system's administrator password (pkexec), not of Windows.
constexpr std::string_view kRecusado =
    "O sistema não liberou: a senha de administrador foi recusada ou falhou.";
// Used when the addition itself reported no failure but the rule is still absent on the reading
// that follows. It is a different case from a refused password.
constexpr std::string_view kNaoApareceu =
    "A regra não apareceu no firewall. Tente de novo como administrador.";

TEST(Firewall, Recusas) {
    struct Caso {
        const char* nome;
        bool firewalld;
        const char* marca;
        bool root;
        std::string_view texto;
    };
    // The first three cases fail in the command that adds the rule, directly or in pkexec. The
    // last one succeeds there and saves nothing, so only the second reading can notice it.
    for (const auto& c : {
             Caso{"firewalld recusa", true, "recusar", true, kRecusado},
             Caso{"pkexec recusa", true, "pkexec_recusa", false, kRecusado},
             Caso{"ufw recusa", false, "recusar", true, kRecusado},
             Caso{"ufw aceita e não grava", false, "ufw_nao_grava", true, kNaoApareceu},
         }) {
        SCOPED_TRACE(c.nome);
        testes::FirewallFalso falso;
        if (c.firewalld)
            falso.ligar_firewalld();
        else
            falso.ligar_ufw();
        // The marker is created after the firewall is switched on and before the request, so it
        // shapes the run being tested.
        falso.criar(c.marca);
        auto liberada = liberar_firewall(kPorta, c.root ? kRoot : kUsuario);
        ASSERT_FALSE(liberada);
        EXPECT_EQ(liberada.erro(), c.texto);
        // A refusal must also leave the state as it was, not just return an error.
        EXPECT_FALSE(situacao_firewall(kPorta).regra);
    }
}

TEST(Firewall, ComandosDoWindows) {
    // The Windows commands are built as plain text, which lets this test check them on any system.
    // The rule names the program instead of a port and applies to private networks only.
    EXPECT_EQ(argumentos_netsh_regra(R"(C:\Program Files\Quorvel\quorvel.exe)"),
              R"(advfirewall firewall add rule name="Quorvel - servidor do escritório" dir=in )"
              R"(action=allow program="C:\Program Files\Quorvel\quorvel.exe" profile=private )"
              R"(enable=yes)");
    // The netsh arguments travel inside a PowerShell string in single quotes, so the apostrophe of
    // D'Ávila is doubled; a single one would end the string early. The double quotes around the
    // path stay as they are for netsh. RunAs asks for elevation, and -Wait holds PowerShell until
    // netsh has finished.
    EXPECT_EQ(comando_elevacao_regra(R"(C:\Users\D'Ávila\quorvel.exe)"),
              R"(Start-Process -FilePath netsh -ArgumentList 'advfirewall firewall add rule )"
              R"(name="Quorvel - servidor do escritório" dir=in action=allow )"
              R"(program="C:\Users\D''Ávila\quorvel.exe" profile=private enable=yes' -Verb )"
              R"(RunAs -Wait -WindowStyle Hidden)");
}

}  // namespace
}  // namespace quorvel::app
