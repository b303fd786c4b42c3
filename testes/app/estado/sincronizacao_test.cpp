// An office server and a station, each with its own data folder, paired through the station's
// pairing entry point over TLS on 127.0.0.1: what each side stores, the station's loop pulling and
// applying the catalogue (a synchronised user signs in at once), leaving the network with sealed
// users, a server whose certificate changes, pairings that fail and leave the station as it was,
// and the loop's wake-ups and stops during a pass against a server that holds its replies.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "app/comandos/rede.hpp"
#include "app/estado/estado_rede.hpp"
#include "app/servicos/autenticacao.hpp"
#include "app/servicos/rede.hpp"
#include "dados/loja.hpp"
#include "dados/rede.hpp"
#include "dados/selo.hpp"
#include "dominio/hash.hpp"
#include "rede/mensagens.hpp"
#include "rede/rotas.hpp"
#include "rede/servidor.hpp"
#include "rede/spake2.hpp"
#include "testes/apoio/aplicacao_teste.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/obrigacoes_teste.hpp"
#include "testes/apoio/porta_livre.hpp"
#include "testes/apoio/usuarios_teste.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

using namespace std::chrono_literals;
using rede::ErroRede;
using Tipo = rede::ErroRede::Tipo;

// Polls `condicao` for at most 10 s.
bool aguardar(const std::function<bool()>& condicao) {
    // The limit is taken from the steady clock, so a change of the computer's time neither
    // shortens nor stretches the wait.
    const auto limite = std::chrono::steady_clock::now() + 10s;
    while (!condicao()) {
        // The limit is looked at only after a failed try, so the condition runs at least once. A
        // slow condition can overrun the 10 s, since nothing interrupts it. Some callers pass a
        // condition that acts, such as starting a server, and rely on it being repeated until it
        // works.
        if (std::chrono::steady_clock::now() > limite) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A server of our own on 127.0.0.1 with the given routes.
struct ServidorFalso {
    // Each instance generates its own identity, so two of them never share a fingerprint even when
    // they take the same port. A requested port of 0 lets the system pick a free one. Failure to
    // listen isn't reported here: callers must look at `porta` before using the address.
    ServidorFalso(so::Execucao& execucao, std::vector<rede::Rota> rotas,
                  std::uint16_t porta_pedida = 0,
                  std::shared_ptr<rede::ContextoServidor> contexto = {},
                  std::shared_ptr<rede::EstadoServidor> estado = {})
        : identidade(*rede::gerar_identidade("FALSO")) {
        auto escuta = rede::abrir_escuta(execucao, "127.0.0.1", porta_pedida);
        if (!escuta) return;  // porta stays 0
        // The port must be read now, because the listener is moved into the server task below.
        porta = escuta->porta();
        if (!contexto) contexto = std::make_shared<rede::ContextoServidor>();
        // `impressao()` reads `identidade`, which the initialiser list has already filled by this
        // point.
        if (!estado) estado = std::make_shared<rede::EstadoServidor>("Falso", impressao());
        // The task gets the receiving end of `parada`; a test ends this server early through
        // `parada.parar()`.
        rede::tarefa_servidor(execucao, std::move(*escuta), identidade,
                              rede::EstadoRoteador{std::move(contexto), std::move(estado)},
                              parada.receptor(), std::move(rotas));
    }
    std::string impressao() const { return rede::impressao_de(identidade.cert_der); }
    std::string endereco() const { return "127.0.0.1:" + std::to_string(porta); }

    rede::IdentidadeRede identidade;
    so::EmissorParada parada;
    std::uint16_t porta = 0;
};

rede::Rota rota(
    std::string caminho,
    std::function<rede::RespostaRede(const rede::EstadoRoteador&, const rede::Par&, std::string)>
        f) {
    return {rede::MetodoRede::post, std::move(caminho), std::move(f), true};
}

// Holds both sides of the pairing. The server knows only bia and the station only ana, so a login
// found on the station tells which side it came from. Tests call `ligar_servidor`, then
// `novo_codigo`, then `parear`, in that order, because the code lives in the running server and
// the pairing needs both.
class Escritorio : public ::testing::Test {
  protected:
    Escritorio() {
        servidor->computador = "SERVIDOR";
        EXPECT_TRUE(dados::criar_loja(servidor.banco(), "Escritório Modelo"));
        testes::criar_usuario_teste(
            servidor.banco(), testes::NovoUsuarioTeste{"bia", "senha-da-bia", dominio::Perfil::dono,
                                                       "Bia Lima", std::nullopt, true});
        // The station worked alone before: its own partner, sealed by its start-up check.
        testes::criar_usuario_teste(
            estacao.banco(), testes::NovoUsuarioTeste{"ana", "senha-certa", dominio::Perfil::dono,
                                                      "Ana Souza", std::nullopt, true});
        // `Novo` is the answer for a database checked for the first time. It leaves ana sealed,
        // the state of a station that has already been started once.
        EXPECT_EQ(
            dados::conferir_selo_usuarios(estacao.banco(), estacao.pasta(), "ESTACAO-TESTE").tipo,
            dados::EstadoSelo::Tipo::Novo);
        // The open session is part of what the tests watch: a successful pairing closes it and a
        // refused one must leave it open.
        estacao.entrar(dominio::Perfil::dono);
    }
    // The loops and servers end before the runtime that runs them.
    ~Escritorio() override {
        parar_rede(*estacao->estado_rede);
        parar_rede(*servidor->estado_rede);
        // A stopped loop lets go of the station's database once its pass is over.
        EXPECT_TRUE(aguardar([&] { return estacao->banco.use_count() == 2; }));
    }

    // Only the first call picks a port; later calls reuse it. A restart with another identity
    // therefore answers at the very address the station has stored.
    void ligar_servidor(const rede::IdentidadeRede& identidade) {
        if (porta == 0) {
            porta = testes::porta_para_servidor();
            ASSERT_NE(porta, 0);
        }
        // The port of a server just stopped is free again a moment later.
        ASSERT_TRUE(aguardar([&] {
            // The start itself is the polled condition, so a bind refused because the port is
            // still held is simply tried again.
            return iniciar_servidor(ServicosRede{execucao, nullptr}, identidade,
                                    servidor->estado_rede, servidor->banco, "SERVIDOR", porta)
                .ok();
        }));
    }
    // Needs a server already running, since the code is kept in its state and not in the database.
    // The code matches the default of `parear`, where it is typed as "123-456" with a separator.
    void novo_codigo() {
        auto rodando = servidor_em_execucao(*servidor->estado_rede);
        ASSERT_TRUE(rodando);
        ASSERT_TRUE(rede::definir_codigo(*rodando, "123456", std::chrono::steady_clock::now()));
    }
    // Attempts left on the current code, or nothing when no code is in force. The running server
    // is dereferenced directly, so call it only between `ligar_servidor` and the server's stop.
    std::optional<std::uint32_t> tentativas() {
        auto c = rede::codigo_em_vigor(*servidor_em_execucao(*servidor->estado_rede),
                                       std::chrono::steady_clock::now());
        return c ? std::optional<std::uint32_t>(c->tentativas) : std::nullopt;
    }
    // No address given means the fixture's own server, whose port is known only after
    // `ligar_servidor`. The login "ana" is the one the station's audit row will name.
    Resultado<void> parear(std::string codigo = "123-456", std::string endereco = {}) {
        if (endereco.empty()) endereco = "127.0.0.1:" + std::to_string(porta);
        return parear_estacao(execucao, estacao.estado(), "ana", endereco, codigo);
    }
    std::string na_estacao(std::string_view sql) { return testes::ler_texto(estacao.banco(), sql); }
    std::string no_servidor(std::string_view sql) {
        return testes::ler_texto(servidor.banco(), sql);
    }
    bool sessao_aberta() { return (*estacao->sessao_gerencia.travar())->has_value(); }
    bool conectado() { return ler_situacao_estacao(*estacao->estado_rede).conectado; }
    // The station as pairing may leave it: role, identity, server, audit, session.
    std::string retrato_estacao() {
        // Both nullable columns need `ifnull`, because in SQLite joining NULL with `||` makes the
        // whole text NULL and the comparison would lose every other field. An unpaired station
        // with ana signed in reads "sozinho - - 0 sessão".
        return na_estacao(
                   "SELECT papel || ' ' || ifnull(length(cert_der), '-') || ' ' || "
                   "ifnull(servidor_endereco, '-') || ' ' || (SELECT COUNT(*) FROM auditoria "
                   "WHERE acao = 'rede_caixa_pareado') FROM rede_config") +
               (sessao_aberta() ? " sessão" : " sem sessão");
    }

    // Declared first so that it is destroyed last, after both states whose tasks run on it.
    so::Execucao execucao{2, 8};
    // The folder comes before the variable that points to it, and both before the two states, so
    // the redirected configuration folder is in place for as long as the states exist.
    testes::PastaTemporaria pasta_configuracao;
    testes::VariavelTemporaria configuracao{"XDG_CONFIG_HOME",
                                            pasta_configuracao.caminho().c_str()};
    testes::EstadoTeste servidor;
    testes::EstadoTeste estacao;
    // One identity for the whole test. Starting the server again with it would be the same server
    // to the station, while a freshly generated one is a stranger, even under the same name.
    const rede::IdentidadeRede id_servidor = *rede::gerar_identidade("SERVIDOR");
    std::uint16_t porta = 0;
};

// The steps build on each other: pairing, first pass, sign-in, a pass caused by a wake-up, and
// last a pass against a replaced certificate. Moving one changes what the next finds in the
// databases.
TEST_F(Escritorio, PareiaSincronizaEOUsuarioEntraSemReiniciar) {
    ligar_servidor(id_servidor);
    novo_codigo();
    // A former station of another office that happens to hold the server's version number.
    testes::ConexaoCrua(estacao.pasta() / "loja.db")
        .executar("UPDATE rede_config SET catalogo_versao = " +
                  no_servidor("SELECT versao FROM sinc_versao"));

    // The station now holds the same version number as the server. If pairing let that number
    // count, the first pass could take the catalogue for up to date and bia would never arrive, so
    // the user checks below also cover this.
    auto pareado = parear();
    ASSERT_TRUE(pareado) << pareado.erro();
    const std::string impressao = rede::impressao_de(id_servidor.cert_der);
    // The id the server gave the station must be the one the station stores, which the next
    // comparison of `rede_config` checks.
    const std::string id = no_servidor("SELECT id FROM estacoes");
    EXPECT_EQ(no_servidor("SELECT nome || ' ' || ultimo_ip FROM estacoes"),
              "ESTACAO-TESTE 127.0.0.1");
    EXPECT_EQ(
        na_estacao("SELECT papel || ' ' || servidor_endereco || ' ' || servidor_impressao || "
                   "' ' || servidor_nome || ' ' || estacao_id FROM rede_config"),
        "caixa 127.0.0.1:" + std::to_string(porta) + " " + impressao + " Escritório Modelo " + id);
    // The audit row carries the short form of the fingerprint, while `rede_config` above keeps the
    // full one.
    EXPECT_EQ(na_estacao("SELECT usuario || ' ' || detalhe FROM auditoria WHERE acao = "
                         "'rede_caixa_pareado'"),
              "ana {\"impressao_servidor\":\"" + dominio::impressao_curta(impressao) +
                  "\",\"servidor\":\"127.0.0.1:" + std::to_string(porta) + "\"}");
    EXPECT_FALSE(sessao_aberta());
    EXPECT_EQ(papel_atual(*estacao->estado_rede), PapelRede::caixa);

    // The first pass brings the office and its users; the local partner is deactivated.
    ASSERT_TRUE(aguardar([&] { return conectado(); }));
    // The inner ORDER BY gives the joined list a fixed order. The local partner is kept with
    // `ativo` 0 rather than deleted.
    EXPECT_EQ(na_estacao("SELECT group_concat(login || ':' || ativo, ' ') FROM (SELECT * FROM "
                         "usuarios ORDER BY login)"),
              "ana:0 bia:1");
    // The hash must arrive unchanged, or bia's password would not open the station. The server
    // query needs no WHERE because bia is its only user at this point.
    EXPECT_EQ(na_estacao("SELECT senha_hash FROM usuarios WHERE login = 'bia'"),
              no_servidor("SELECT senha_hash FROM usuarios"));
    EXPECT_EQ(na_estacao("SELECT nome FROM loja"), "Escritório Modelo");
    EXPECT_EQ(na_estacao("SELECT catalogo_versao FROM rede_config"),
              no_servidor("SELECT versao FROM sinc_versao"));
    auto entrou = entrar_gestao(estacao.estado(), "bia", "senha-da-bia", "");
    ASSERT_TRUE(entrou) << entrou.erro();

    // A wake-up brings a change at once.
    testes::criar_usuario_teste(
        servidor.banco(),
        testes::NovoUsuarioTeste{"caio", "senha-do-caio", dominio::Perfil::operador, "Caio",
                                 std::nullopt, true});
    // The signal comes after the user is written, so the pass it causes already finds caio on the
    // server.
    estacao->acordar_sincronizacao->sinalizar();
    ASSERT_TRUE(aguardar(
        [&] { return na_estacao("SELECT COUNT(*) FROM usuarios WHERE login = 'caio'") == "1"; }));

    // Another certificate on the server's address: the pass fails and nothing is applied.
    parar_rede(*servidor->estado_rede);
    // Port and name stay the same and only the certificate differs, so the failure that follows
    // can't come from the address.
    ligar_servidor(*rede::gerar_identidade("SERVIDOR"));
    // davi is in the server's database before the wake-up, so there is something to bring. His
    // absence from the station then shows that the pass stopped before applying the catalogue.
    testes::criar_usuario_teste(
        servidor.banco(),
        testes::NovoUsuarioTeste{"davi", "senha-do-davi", dominio::Perfil::operador, "Davi",
                                 std::nullopt, true});
    estacao->acordar_sincronizacao->sinalizar();
    // The earlier passes left this true, so turning false is the sign that the failed pass has
    // finished and its warning can be read.
    ASSERT_TRUE(aguardar([&] { return !conectado(); }));
    EXPECT_EQ(ler_situacao_estacao(*estacao->estado_rede).aviso,
              ErroRede(Tipo::ServidorTrocado).texto());
    EXPECT_EQ(na_estacao("SELECT COUNT(*) FROM usuarios WHERE login = 'davi'"), "0");
}

TEST_F(Escritorio, SairDaRedeSelaOsUsuariosQueVieramDoServidor) {
    ligar_servidor(id_servidor);
    novo_codigo();
    ASSERT_TRUE(parear());
    ASSERT_TRUE(aguardar([&] { return conectado(); }));
    // Pairing closed ana's session and the first pass deactivated her, so the command runs under
    // the partner that came from the server.
    estacao.entrar(dominio::Perfil::dono, "bia", "Bia Lima");
    testes::AplicacaoTeste aplicacao;
    auto saiu =
        rede_sozinho(aplicacao.app, estacao.estado(), Argumentos::de_texto("rede_sozinho", "{}"));
    ASSERT_TRUE(saiu) << saiu.erro();

    // The next start: the check finds every row sealed, and the users sign in.
    estacao.banco().definir_chave_selo(std::nullopt);
    // With the key dropped from memory, this check starts as it would after a restart. It can only
    // answer `Intacto` if leaving the network sealed the received rows in a way the station itself
    // can verify.
    EXPECT_EQ(dados::conferir_selo_usuarios(estacao.banco(), estacao.pasta(), "ESTACAO-TESTE"),
              (dados::EstadoSelo{dados::EstadoSelo::Tipo::Intacto, {}}));
    auto entrou = entrar_gestao(estacao.estado(), "bia", "senha-da-bia", "");
    EXPECT_TRUE(entrou) << entrou.erro();
}

// The cases share one server and one code, so the attempts left carry over from row to row and the
// order of the table matters.
TEST_F(Escritorio, PareamentoRecusadoNaoGuardaNada) {
    ligar_servidor(id_servidor);
    novo_codigo();
    const std::string antes = retrato_estacao();
    EXPECT_EQ(antes, "sozinho - - 0 sessão");
    const std::string endereco = "127.0.0.1:" + std::to_string(porta);
    std::uint16_t porta_sem_ninguem = 0;
    {
        // Opened only to learn a free port number. The listener closes at the end of this block,
        // which leaves an address where nobody answers.
        auto escuta = rede::abrir_escuta(execucao, "127.0.0.1", 0);
        ASSERT_TRUE(escuta);
        porta_sem_ninguem = escuta->porta();
    }
    // A code of five digits and a malformed address are refused on the station, so the server
    // still has 5 attempts. "654 321" is well formed but wrong and costs one, leaving 4. The last
    // case never reaches this server, so 4 stays.
    const struct {
        const char* codigo;
        std::string endereco;
        std::string erro;
        std::uint32_t tentativas;  // the server's code afterwards
    } casos[] = {
        {"12345", endereco, ErroRede(Tipo::CodigoMalFormado).texto(), 5},
        {"123456", "servidor:80", ErroRede(Tipo::EnderecoInvalido).texto(), 5},
        {"654 321", endereco, ErroRede(Tipo::CodigoRecusado).texto(), 4},
        {"123456", "127.0.0.1:" + std::to_string(porta_sem_ninguem),
         ErroRede(Tipo::SemResposta).texto(), 4},
    };
    for (const auto& c : casos) {
        auto r = parear(c.codigo, c.endereco);
        ASSERT_FALSE(r) << c.codigo;
        EXPECT_EQ(r.erro(), c.erro) << c.codigo;
        EXPECT_EQ(tentativas(), c.tentativas) << c.codigo;
        EXPECT_EQ(retrato_estacao(), antes) << c.codigo;
    }
    // One case did get as far as the server's code check, and even that must not register a
    // station.
    EXPECT_EQ(no_servidor("SELECT COUNT(*) FROM estacoes"), "0");

    // A computer with clients is refused before any traffic.
    testes::inserir_cliente(estacao.banco(), {});
    // This uses the right code, still in force, and the right address, so only the client just
    // inserted can cause the refusal. The attempts staying at 4 show that the code was not tried.
    auto r = parear();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.erro(),
              "Os dados gravados estão inválidos: este computador já tem clientes cadastrados. Só "
              "um computador novo (sem dados) pode virar estação da rede, para nada se perder.");
    EXPECT_EQ(tentativas(), 4u);
    EXPECT_EQ(retrato_estacao(), antes);
}

// Each case gets a new fake server that answers the two pairing requests in its own way. The
// station must report the right kind of error and keep its role, identity, audit and session as
// they were.
TEST_F(Escritorio, RespostasMalFormadasDoServidorNaoMudamAEstacao) {
    // A real pairing start, on a server state of its own.
    auto contexto = std::make_shared<rede::ContextoServidor>(
        rede::ContextoServidor{"SERVIDOR", servidor->banco});
    // Answers like a true server. The code has to be set on the fake's state at each start, as
    // nothing else puts one there. The context with the database replaces the fake's empty one,
    // while the fake's own state, with its fingerprint, is kept.
    auto inicio_real = [contexto](const rede::EstadoRoteador& estado, const rede::Par& par,
                                  std::string corpo) {
        EXPECT_TRUE(
            rede::definir_codigo(*estado.servidor, "123456", std::chrono::steady_clock::now()));
        return rede::parear_inicio(rede::EstadoRoteador{contexto, estado.servidor}, par,
                                   std::move(corpo));
    };
    // Gives the same reply whatever is asked. The body is captured by copy because the handler
    // outlives this call.
    auto fixa = [](std::string corpo) {
        return [corpo](const rede::EstadoRoteador&, const rede::Par&, std::string) {
            return rede::resposta_json(corpo);
        };
    };
    // A genuine message of the station's side. It is valid hexadecimal, so its refusal is about
    // the side it comes from and not its format.
    const std::string msg_a = dominio::hex(rede::iniciar_spake_caixa("123456").mensagem());
    // 64 hexadecimal digits, or 32 bytes: readable as a proof, so it gets as far as being compared
    // and fails there.
    const std::string prova_zero(64, '0');
    // The first three cases fail on the reply to the start, so their confirmation route is only a
    // filler. The last three need the real start to reach the confirmation. A readable proof that
    // doesn't match means another server, while an unreadable one is just an invalid reply.
    const struct {
        const char* caso;
        rede::ManipuladorRota inicio;
        rede::ManipuladorRota confirmar;
        Tipo erro;
    } casos[] = {
        {"início vazio", fixa("{}"), fixa("{}"), Tipo::RespostaInvalida},
        {"msg não hexadecimal", fixa(R"({"sessao":"s","msg":"zz"})"), fixa("{}"),
         Tipo::RespostaInvalida},
        {"msg do lado errado", fixa(R"({"sessao":"s","msg":")" + msg_a + "\"}"), fixa("{}"),
         Tipo::RespostaInvalida},
        {"confirmação vazia", inicio_real, fixa("{}"), Tipo::RespostaInvalida},
        {"prova com outra chave", inicio_real,
         fixa(R"({"estacao":"e","nome_servidor":"n","prova":")" + prova_zero + "\"}"),
         Tipo::ServidorTrocado},
        {"prova não hexadecimal", inicio_real,
         fixa(R"({"estacao":"e","nome_servidor":"n","prova":"xx"})"), Tipo::RespostaInvalida},
    };
    const std::string antes = retrato_estacao();
    for (const auto& c : casos) {
        ServidorFalso falso(execucao, {rota("/v1/parear/inicio", c.inicio),
                                       rota("/v1/parear/confirmar", c.confirmar)});
        ASSERT_NE(falso.porta, 0);
        auto r = parear("123456", falso.endereco());
        ASSERT_FALSE(r) << c.caso;
        EXPECT_EQ(r.erro(), ErroRede(c.erro).texto()) << c.caso;
        EXPECT_EQ(retrato_estacao(), antes) << c.caso;
    }

    // Between the two requests another server takes the address.
    std::unique_ptr<ServidorFalso> trocado;
    // Declared before it is built because the route's handler captures it by reference and uses it
    // while serving the request.
    std::unique_ptr<ServidorFalso> primeiro;
    primeiro = std::make_unique<ServidorFalso>(
        execucao,
        std::vector<rede::Rota>{rota("/v1/parear/inicio", [&](const rede::EstadoRoteador& estado,
                                                              const rede::Par& par,
                                                              std::string corpo) {
            // The genuine reply is prepared first and returned only after the swap, so the
            // station's second request finds the new server.
            auto resposta = inicio_real(estado, par, std::move(corpo));
            primeiro->parada.parar();
            EXPECT_TRUE(aguardar([&] {
                // The port may still be held by the server just stopped. A try that can't listen
                // has `porta` 0 and is thrown away by the next assignment.
                trocado = std::make_unique<ServidorFalso>(
                    execucao,
                    std::vector<rede::Rota>{rota("/v1/parear/confirmar", rede::parear_confirmar)},
                    primeiro->porta);
                return trocado->porta != 0;
            }));
            return resposta;
        })});
    auto r = parear("123456", primeiro->endereco());
    ASSERT_FALSE(r);
    // The second fake has its own certificate, so a station that holds on to the one seen in the
    // first request must refuse to go on.
    EXPECT_EQ(r.erro(), ErroRede(Tipo::ServidorTrocado).texto());
    EXPECT_EQ(retrato_estacao(), antes);
}

TEST_F(Escritorio, AcordarEPararDuranteUmaRodada) {
    // Counted on the runtime's threads and read by the test, hence atomic.
    std::atomic<int> chegaram{0};
    // Starts at zero, so each pass waits inside the handler until the test grants one release.
    // That is how the test acts at a known moment of a pass.
    std::counting_semaphore<8> liberar{0};
    ServidorFalso falso(execucao,
                        {{rede::MetodoRede::post, "/v1/sinc/receber",
                          [&](const rede::EstadoRoteador&, const rede::Par&, std::string) {
                              ++chegaram;
                              liberar.acquire();
                              // A reply without a catalogue still completes the pass, which counts
                              // as connected.
                              return rede::resposta_json(R"({"versao":1,"catalogo":null})");
                          }}});
    ASSERT_NE(falso.porta, 0);
    const rede::IdentidadeRede id_caixa = *rede::gerar_identidade("ESTACAO-TESTE");
    // The pairing is written by hand, since this fake has no pairing routes. The loop is then
    // started directly with the same address and fingerprint.
    ASSERT_TRUE(dados::gravar_pareamento(
        estacao.banco(),
        {{id_caixa.cert_der, {1}}, falso.endereco(), falso.impressao(), "Falso", "e1"}));
    // With an interval of one hour, any pass after the first within this test must come from a
    // wake-up.
    iniciar_sincronizacao(execucao, estacao->estado_rede, estacao->acordar_sincronizacao,
                          estacao->banco, falso.endereco(), id_caixa, falso.impressao(), 1h);
    EXPECT_EQ(papel_atual(*estacao->estado_rede), PapelRede::caixa);

    // Two wake-ups during a pass make one more pass, at once.
    ASSERT_TRUE(aguardar([&] { return chegaram == 1; }));
    // The first pass is still held in the handler, so both signals arrive while it is running and
    // merge into one.
    estacao->acordar_sincronizacao->sinalizar();
    estacao->acordar_sincronizacao->sinalizar();
    liberar.release();
    ASSERT_TRUE(aguardar([&] { return chegaram == 2; }));
    liberar.release();
    ASSERT_TRUE(aguardar([&] { return conectado(); }));
    // Time for an unwanted third pass to show itself. It would be counted on arrival, before
    // needing a release.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(chegaram, 2);
    EXPECT_NE(na_estacao("SELECT ifnull(ultima_sinc, '-') FROM rede_config"), "-");

    // A stop during a pass: the pass ends and is recorded, and no other follows.
    estacao->acordar_sincronizacao->sinalizar();
    ASSERT_TRUE(aguardar([&] { return chegaram == 3; }));
    parar_rede(*estacao->estado_rede);
    // The stop resets the situation at once, without waiting for the pass still held in the
    // handler.
    EXPECT_FALSE(conectado());
    liberar.release();
    // Since the stop cleared this, only the result of the third pass can set it again.
    ASSERT_TRUE(aguardar([&] { return conectado(); }));
    // With the loop gone, this signal has nobody to wake and the count must stay at 3.
    estacao->acordar_sincronizacao->sinalizar();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(chegaram, 3);
}

}  // namespace
}  // namespace quorvel::app
