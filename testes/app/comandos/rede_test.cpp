// The office network's status, leaving the network and removing stations, over a real office
// database whose network rows each test sets as pairing or becoming the server would have left
// them; the network state's fields are set by hand, as the server task and the station's loop
// will.
#include "app/comandos/rede.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>

#include "app/estado/estado_rede.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/rede.hpp"
#include "testes/apoio/comandos_teste.hpp"
#include "testes/apoio/usuarios_teste.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

using namespace std::chrono_literals;
using dominio::Perfil;
using nlohmann::ordered_json;

// This computer as the office server: identity x'01' (fingerprint 4bf5122f344554c5...).
constexpr const char* kServidor =
    "UPDATE rede_config SET papel = 'servidor', cert_der = x'01', chave_protegida = x'02';";
// Two active stations and a removed one.
constexpr const char* kEstacoes = R"(
INSERT INTO estacoes (id, nome, impressao, pareada_em, ultimo_ip, ultimo_contato) VALUES
    ('e1', 'Caixa 2', '1111111111111111111111111111111111111111111111111111111111111111',
     '2026-01-02T00:00:00.000Z', NULL, NULL),
    ('e2', 'Balcao', '2222222222222222222222222222222222222222222222222222222222222222',
     '2026-01-01T00:00:00.000Z', NULL, NULL),
    ('e3', 'Caixa 1', '3333333333333333333333333333333333333333333333333333333333333333',
     '2026-01-02T00:00:00.000Z', '192.168.0.21', '2026-01-03T00:00:00.000Z');
UPDATE estacoes SET removida_em = '2026-01-04T00:00:00.000Z', removida_por = 'ana'
WHERE id = 'e2';)";
// This computer as a station: identity x'0a0b' (fingerprint bea0b72e71bfe7f1...), paired with
// "Matriz" (fingerprint a1b2c3d4e5f60718...), three rows still queued.
constexpr const char* kCaixa = R"(
UPDATE rede_config SET papel = 'caixa', cert_der = x'0a0b', chave_protegida = x'02',
    servidor_endereco = '192.168.0.10:47800',
    servidor_impressao = 'a1b2c3d4e5f60718000000000000000000000000000000000000000000000000',
    servidor_nome = 'Matriz', estacao_id = 'e7', pareado_em = '2026-01-05T10:00:00.000Z',
    ultima_sinc = '2026-01-06T10:00:00.000Z';
INSERT INTO sinc_fila (tipo, chave) VALUES ('venda', 'v1'), ('venda', 'v2'), ('turno', 't1');)";

// Expected for a computer whose network row was never changed. The tests compare dumped text and
// ordered_json keeps insertion order, so adding, renaming or moving a key in the status breaks
// these constants.
constexpr const char* kSozinho =
    R"({"papel":"sozinho","porta":47800,"computador":"ESTACAO-TESTE","minhaImpressao":null,)"
    R"("enderecoLocal":null,"servidor":null,"estacoes":[],"codigo":null})";
// The rows go in as e1, e2, e3 and must come out as e3, e1, e2: active stations first, by name,
// then the removed one, although "Balcao" sorts before both. A fingerprint shows as its first 16
// hex digits, in upper case and groups of four, so 4bf5122f344554c5... becomes
// 4BF5-122F-3445-54C5.
constexpr const char* kServidorSituacao =
    R"({"papel":"servidor","porta":47800,"computador":"ESTACAO-TESTE",)"
    R"("minhaImpressao":"4BF5-122F-3445-54C5","enderecoLocal":null,"servidor":null,"estacoes":[)"
    R"({"id":"e3","nome":"Caixa 1","impressao":"3333-3333-3333-3333",)"
    R"("pareadaEm":"2026-01-02T00:00:00.000Z","ultimoIp":"192.168.0.21",)"
    R"("ultimoContato":"2026-01-03T00:00:00.000Z","removidaEm":null},)"
    R"({"id":"e1","nome":"Caixa 2","impressao":"1111-1111-1111-1111",)"
    R"("pareadaEm":"2026-01-02T00:00:00.000Z","ultimoIp":null,"ultimoContato":null,)"
    R"("removidaEm":null},)"
    R"({"id":"e2","nome":"Balcao","impressao":"2222-2222-2222-2222",)"
    R"("pareadaEm":"2026-01-01T00:00:00.000Z","ultimoIp":null,"ultimoContato":null,)"
    R"("removidaEm":"2026-01-04T00:00:00.000Z"}],"codigo":null})";
// "pendentes" is 3 for the three rows in sinc_fila. "estacoes" is empty even when the table has
// rows, since the "caixa" case below loads kEstacoes too: the list belongs to the server's role.
constexpr const char* kCaixaSituacao =
    R"({"papel":"caixa","porta":47800,"computador":"ESTACAO-TESTE",)"
    R"("minhaImpressao":"BEA0-B72E-71BF-E7F1","enderecoLocal":null,"servidor":{)"
    R"("endereco":"192.168.0.10:47800","nome":"Matriz","impressao":"A1B2-C3D4-E5F6-0718",)"
    R"("conectado":false,"segundosDesdeContato":null,"aviso":null,"pendentes":3,)"
    R"("ultimaSinc":"2026-01-06T10:00:00.000Z"},"estacoes":[],"codigo":null})";

// The status mixes two sources: rows in loja.db, written through a raw connection, and the
// in-memory estado_rede, set under its lock. A test can change one and leave the other as it was.
class Rede : public testes::ComandosTeste {
  protected:
    // The connection is a temporary destroyed at the end of the statement, so it does not outlive
    // the write it was made for.
    void sql(std::string_view texto) { testes::ConexaoCrua(t.pasta() / "loja.db").executar(texto); }

    // The status; the local address, which depends on this machine's network, is checked for its
    // shape and then left out.
    std::string situacao(const Manipulador& comando = rede_situacao,
                         const std::string& argumentos = "{}") {
        ordered_json s = ok(comando, argumentos);
        // Indexing a null JSON value would turn it into an object. This text equals no expected
        // status, so a refused command shows up plainly in the comparison.
        if (s.is_null()) return "(recusado)";
        auto& endereco = s["enderecoLocal"];
        // Null is accepted in any role, because the machine running the tests may have no usable
        // address; an address is accepted only from a server.
        if (endereco.is_string()) {
            EXPECT_EQ(s["papel"], "servidor");
            EXPECT_TRUE(std::regex_match(endereco.get<std::string>(),
                                         std::regex(R"(\d{1,3}(\.\d{1,3}){3}:47800)")))
                << endereco;
            // endereco is a reference into s, so this changes the object dumped below.
            endereco = nullptr;
        }
        return s.dump();
    }
    // A stop signal as the server task or the station's loop would hold it.
    so::ReceptorParada algo_rodando() {
        auto rede = t->estado_rede->travar();
        (*rede)->parar.emplace();
        return (*rede)->parar->receptor();
    }
    // The setting hangs on the application, not on an office, so its value carries over between
    // the cases of a loop.
    bool autostart_ligado() { return aplicacao.app.inicio_com_sessao.ligado(); }

    // Points the configuration folder into the test's own, away from the user's. As a member of
    // the derived class it is built after the base, whose t supplies the path.
    testes::VariavelTemporaria xdg{"XDG_CONFIG_HOME", (t.pasta() / "config").c_str()};
};

TEST_F(Rede, SituacaoEmCadaPapel) {
    const struct {
        const char* nome;
        std::string linhas;
        const char* esperado;
    } casos[] = {
        {"sozinho", "", kSozinho},
        {"servidor", std::string(kServidor) + kEstacoes, kServidorSituacao},
        {"caixa", std::string(kCaixa) + kEstacoes, kCaixaSituacao},
    };
    // Each case gets an office of its own, since the rows of one role would still be there for the
    // next. The command is called directly because situacao() is tied to t.
    for (const auto& c : casos) {
        testes::EstadoTeste outro;
        outro.entrar(Perfil::dono);
        testes::ConexaoCrua(outro.pasta() / "loja.db").executar(c.linhas);
        auto s = rede_situacao(aplicacao.app, outro.estado(), Argumentos::de_texto("c", "{}"));
        // Stops the test here on a refusal, before the result is dereferenced below.
        ASSERT_TRUE(s) << c.nome << ": " << s.erro();
        (*s)["enderecoLocal"] = nullptr;
        EXPECT_EQ(s->dump(), c.esperado) << c.nome;
    }
}

TEST_F(Rede, LigacaoDaEstacaoComONoticiarioDoLaco) {
    sql(kCaixa);
    // Contact times are set back from the test's clock, the one that other tests move by hand, so
    // the expected ages are exact. Seconds are cut, not rounded: 2900 ms ago reads as 2.
    const auto agora = t.relogio().agora_monotonico();
    const struct {
        const char* nome;
        bool conectado;
        std::optional<std::chrono::steady_clock::time_point> contato;
        std::optional<std::string> aviso;
        const char* trecho;
    } casos[] = {
        {"antes do primeiro passo",
         false,
         {},
         {},
         R"("conectado":false,"segundosDesdeContato":null,"aviso":null,)"},
        {"passo certo",
         true,
         agora - 2900ms,
         {},
         R"("conectado":true,"segundosDesdeContato":2,"aviso":null,)"},
        {"passo falhou", false, agora - 61s, "O servidor não respondeu.",
         R"("conectado":false,"segundosDesdeContato":61,"aviso":"O servidor não respondeu.",)"},
    };
    for (const auto& c : casos) {
        {
            // The inner block ends the lock before the commands below read the same state.
            auto rede = t->estado_rede->travar();
            (*rede)->conectado = c.conectado;
            (*rede)->ultimo_contato = c.contato;
            (*rede)->aviso = c.aviso;
        }
        EXPECT_NE(situacao().find(c.trecho), std::string::npos) << c.nome;
        // The short link answer carries the role, the connection and the server's name, but
        // neither the age of the contact nor the warning.
        const ordered_json ligacao = ok(rede_ligacao);
        EXPECT_EQ(ligacao.dump(), std::string(R"({"papel":"caixa","conectado":)") +
                                      (c.conectado ? "true" : "false") + R"(,"servidor":"Matriz"})")
            << c.nome;
    }

    // An unusable lock reads as a station that never linked; the status is still built.
    t->estado_rede->envenenar();
    // The last case left a contact 61 s old and a warning in the state. Getting null for both
    // shows that the poisoned state was not used, while the rows of the database still were.
    EXPECT_EQ(situacao(), kCaixaSituacao);
    // Nobody signed in: only the link answers.
    t.sair();
    EXPECT_EQ(ok(rede_ligacao).dump(),
              R"({"papel":"caixa","conectado":false,"servidor":"Matriz"})");
    EXPECT_EQ(erro(rede_situacao), kTextoEntreComUsuario);
}

TEST_F(Rede, CodigoPendenteDoServidorRodando) {
    sql(kServidor);
    auto servidor = std::make_shared<rede::EstadoServidor>("Escritório", std::string(64, 'f'));
    **servidor->codigo.travar() =
        rede::CodigoPendente{"004217", t.relogio().agora_monotonico() + 1900ms, 4};
    (*t->estado_rede->travar())->servidor_rodando = servidor;
    // 1900 ms left reads as 1 second, cut down like the age of a contact.
    EXPECT_NE(situacao().find(R"("codigo":{"codigo":"004217","segundos":1,"tentativas":4})"),
              std::string::npos);

    // This lands exactly on the deadline: with zero time left the code already counts as expired,
    // though it is still stored in the running server's state.
    t.relogio().avancar(1900ms);  // expired
    EXPECT_NE(situacao().find(R"("codigo":null)"), std::string::npos);
}

TEST_F(Rede, SemPermissaoNadaAcontece) {
    t.entrar(Perfil::operador, "bia", "Bia");
    // These three take no arguments; removing a station needs an id and is checked apart below.
    for (const Manipulador& comando :
         {Manipulador(rede_situacao), Manipulador(rede_sincronizar), Manipulador(rede_sozinho)})
        EXPECT_EQ(erro(comando), kTextoSemPermissao);
    // No station was inserted here, yet the answer is about permission and not about an unknown
    // station: permission is checked before the id is looked up.
    EXPECT_EQ(erro(rede_remover_estacao, R"({"id":"e1"})"), kTextoSemPermissao);
    // tentar() would succeed if a wake-up were stored, so this shows that the refused
    // rede_sincronizar did not signal the loop.
    EXPECT_FALSE(t->acordar_sincronizacao->tentar());
    EXPECT_TRUE(auditoria().empty());
}

TEST_F(Rede, SincronizarAcordaOLacoEmQualquerPapel) {
    // The reply is the full status, the same as rede_situacao gives, even with no server to
    // synchronize with.
    EXPECT_EQ(situacao(rede_sincronizar), kSozinho);
    EXPECT_TRUE(t->acordar_sincronizacao->tentar()) << "the wake-up stays stored";
}

TEST_F(Rede, RecusasDeSairDaRedeNaoMudamNada) {
    // The server has three station rows but one is removed, so the text says 2. The station is
    // held back by its three queued rows.
    const struct {
        std::string linhas;
        std::string texto;
    } casos[] = {
        {std::string(kServidor) + kEstacoes,
         "Este computador é o servidor de 2 estação(ões). Remova as estações da lista antes de "
         "mudar o papel dele."},
        {kCaixa,
         "Ainda há 3 registro(s) desta estação que não chegaram ao servidor. Ligue o servidor e "
         "espere a sincronização antes de tirar a estação da rede."},
    };
    for (const auto& c : casos) {
        testes::EstadoTeste outro;
        outro.entrar(Perfil::dono);
        testes::ConexaoCrua(outro.pasta() / "loja.db").executar(c.linhas);
        // The lambda drops the lock on return, so the commands below can take it. The receiver it
        // hands out stays linked to the signal kept in the state.
        auto rodando = [&] {
            auto rede = outro->estado_rede->travar();
            (*rede)->parar.emplace();
            return (*rede)->parar->receptor();
        }();
        // The whole status is compared before and after, so a refusal that changed the role, the
        // list or the queue would be seen. The local address is left out, as it comes from the
        // machine.
        auto antes = rede_situacao(aplicacao.app, outro.estado(), Argumentos::de_texto("c", "{}"));
        auto r = rede_sozinho(aplicacao.app, outro.estado(), Argumentos::de_texto("c", "{}"));
        ASSERT_FALSE(r) << r->dump();
        EXPECT_EQ(r.erro(), c.texto);
        EXPECT_FALSE(rodando.deve_parar()) << "what runs for the role goes on";
        auto depois = rede_situacao(aplicacao.app, outro.estado(), Argumentos::de_texto("c", "{}"));
        (*antes)["enderecoLocal"] = (*depois)["enderecoLocal"] = nullptr;
        EXPECT_EQ(depois->dump(), antes->dump());
    }
}

TEST_F(Rede, SairDaRedeGuardaAIdentidadeSoDoServidor) {
    const struct {
        // More than a label: papel_do_texto turns it into the role in memory, and the log must
        // show it as papel_antes. It therefore has to be a valid role text, and two cases share
        // "servidor".
        const char* nome;
        std::string linhas;
        bool demonstracao;
        const char* minha_impressao;
        // Only the server outside demonstration mode loses the start with the session; a station
        // and a computer already alone keep it.
        bool autostart_depois;
    } casos[] = {
        {"servidor",
         std::string(kServidor) +
             "INSERT INTO estacoes (id, nome, impressao, removida_em, removida_por) "
             "VALUES ('e1', 'Caixa', '" +
             std::string(64, '1') + "', '2026-01-04T00:00:00.000Z', 'ana');",
         false, R"("4BF5-122F-3445-54C5")", false},
        {"servidor", kServidor, true, R"("4BF5-122F-3445-54C5")", true},
        {"caixa",
         "UPDATE rede_config SET papel = 'caixa', cert_der = x'0a0b', "
         "chave_protegida = x'02', servidor_endereco = '192.168.0.10:47800', "
         "servidor_impressao = '" +
             std::string(64, 'a') + "', estacao_id = 'e7';",
         false, "null", true},
        {"sozinho", "", false, "null", true},
    };
    // The first case also shows that a removed station does not hold the server back, and the last
    // that leaving while already alone succeeds and is logged.
    for (const auto& c : casos) {
        testes::EstadoTeste outro;
        outro.entrar(Perfil::dono);
        outro->demonstracao = c.demonstracao;
        testes::ConexaoCrua(outro.pasta() / "loja.db").executar(c.linhas);
        // Turned on again for each case, since the first one leaves it off in the shared
        // application.
        ASSERT_TRUE(aplicacao.app.inicio_com_sessao.ligar());
        auto rodando = [&] {
            auto rede = outro->estado_rede->travar();
            (*rede)->parar.emplace();
            (*rede)->conectado = true;
            (*rede)->papel = *dominio::papel_do_texto(c.nome);
            return (*rede)->parar->receptor();
        }();

        auto r = rede_sozinho(aplicacao.app, outro.estado(), Argumentos::de_texto("c", "{}"));
        ASSERT_TRUE(r) << c.nome << ": " << r.erro();
        EXPECT_EQ((*r)["papel"], "sozinho") << c.nome;
        EXPECT_EQ((*r)["minhaImpressao"].dump(), c.minha_impressao) << c.nome;
        EXPECT_TRUE((*r)["servidor"].is_null()) << c.nome;
        // The receiver was taken before the command, so it still reports the stop of what was
        // running for the old role.
        EXPECT_TRUE(rodando.deve_parar()) << c.nome;
        // The role in memory must follow the one in the database, as must the connection flag that
        // was set to true above.
        EXPECT_EQ(papel_atual(*outro->estado_rede), PapelRede::sozinho) << c.nome;
        EXPECT_FALSE(ler_situacao_estacao(*outro->estado_rede).conectado) << c.nome;
        EXPECT_EQ(autostart_ligado(), c.autostart_depois) << c.nome;
        EXPECT_EQ(testes::ler_texto(outro.banco(),
                                    "SELECT acao || ' ' || detalhe FROM auditoria ORDER BY id "
                                    "DESC LIMIT 1"),
                  std::string(R"(rede_desligada {"papel_antes":")") + c.nome + "\"}");
        // Counting 1 shows that the row was kept with these columns cleared; a deleted row would
        // give 0.
        EXPECT_EQ(testes::ler_texto(outro.banco(),
                                    "SELECT count(*) FROM rede_config WHERE servidor_endereco IS "
                                    "NULL AND estacao_id IS NULL"),
                  "1");
    }
}

TEST_F(Rede, RemoverEstacaoUmaVez) {
    sql(std::string(kServidor) + kEstacoes);
    const ordered_json s = ok(rede_remover_estacao, R"({"id":"e3"})");
    // Still three: a removal marks the row and keeps it in the list.
    ASSERT_EQ(s["estacoes"].size(), 3u);
    EXPECT_EQ(s["estacoes"][0]["id"], "e1");  // the only active one left
    EXPECT_EQ(s["estacoes"][2]["id"], "e3");  // removed ones by name: Balcao, Caixa 1
    EXPECT_TRUE(s["estacoes"][2]["removidaEm"].is_string());
    EXPECT_EQ(auditoria().back(), R"(rede_caixa_removido {"estacao":"e3","nome":"Caixa 1"})");
    EXPECT_EQ(texto("SELECT removida_por FROM estacoes WHERE id = 'e3'"), "ana");

    // A station just removed, one removed earlier, an id in the wrong case and an empty one get
    // the same answer, so ids match exactly and a second removal is refused.
    for (const char* id : {R"({"id":"e3"})", R"({"id":"e2"})", R"({"id":"E1"})", R"({"id":""})"})
        EXPECT_EQ(erro(rede_remover_estacao, id), kTextoCaixaNaoEncontrado) << id;
    // Still the single entry from the first removal: the refusals are not logged.
    EXPECT_EQ(auditoria().size(), 1u);
    // A missing, numeric or null id fails as a bad argument, unlike the empty string above, which
    // is a valid text that matches no station.
    for (const char* sem_id : {"{}", R"({"id":7})", R"({"id":null})"})
        EXPECT_TRUE(erro(rede_remover_estacao, sem_id).starts_with("O comando comando ")) << sem_id;

    // With nothing paired to it (a computer working alone, a station) there is nothing to remove.
    testes::EstadoTeste sozinho;
    sozinho.entrar(Perfil::dono);
    auto r = rede_remover_estacao(aplicacao.app, sozinho.estado(),
                                  Argumentos::de_texto("c", R"({"id":"e1"})"));
    EXPECT_EQ(r.erro(), kTextoCaixaNaoEncontrado);
}

}  // namespace
}  // namespace quorvel::app
