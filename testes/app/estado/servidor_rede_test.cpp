// Starting the office server (what it serves, announces and publishes, and what a busy port or an
// unusable identity leave behind) and the network's start in each stored role, over a real office
// database, a real listening port and a stand-in mDNS publisher.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/estado/estado_rede.hpp"
#include "dados/loja.hpp"
#include "dados/rede.hpp"
#include "rede/servidor.hpp"
#include "rede/tls.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/porta_livre.hpp"
#include "testes/apoio/publicador_falso.hpp"
#include "testes/apoio/sonda_rede.hpp"
#include "testes/apoio/usuarios_teste.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

using rede::ErroRede;
using Tipo = rede::ErroRede::Tipo;

// Fixture state lives in members declared in the order they depend on each other. The tests tell
// servers apart by pointer, by the answer to a probe on the port, and by the fake publisher's
// lists of published and withdrawn names.
class ServidorRede : public ::testing::Test {
  protected:
    // Reads `publicador` at each call, so a test that replaces the member before starting gets the
    // new publisher. The server always goes into the state of `t`; calling this twice therefore
    // starts over an existing server.
    Resultado<void> iniciar(const rede::IdentidadeRede& id, std::uint16_t porta) {
        return iniciar_servidor(ServicosRede{execucao, publicador}, id, t->estado_rede, t->banco,
                                t->computador, porta);
    }
    // Takes the state as a parameter, unlike `iniciar`, so that each stored role can be tried on
    // an office of its own while the executor and the publisher stay shared.
    Resultado<void> iniciar_na_rede(Estado& e) {
        return iniciar_rede(ServicosRede{execucao, publicador}, e.computador, e.estado_rede,
                            e.acordar_sincronizacao, e.banco, e.plataforma);
    }
    // A port nobody listens on right now.
    std::uint16_t porta_livre() {
        // The port is free only at the moment of asking; nothing holds it until the server listens
        // on it. A failure is recorded without ending the test, and the 0 goes on to the caller.
        const std::uint16_t porta = testes::porta_para_servidor();
        EXPECT_NE(porta, 0);
        return porta;
    }
    // Starts the server on a port nobody listens on: another test may take a free port before
    // the server does, so a busy port is tried again with another. The port, or 0.
    std::uint16_t iniciar_numa_porta_livre(const rede::IdentidadeRede& id) {
        for (int vez = 0; vez < 5; ++vez) {
            const std::uint16_t porta = porta_livre();
            auto r = iniciar(id, porta);
            if (r) return porta;
            // Errors arrive as text, so the busy port is recognised by comparing with the text
            // that ErroRede gives for it. Any other error ends the attempts at once, since another
            // port would not cure it.
            if (r.erro() != ErroRede(Tipo::PortaEmUso).texto()) {
                ADD_FAILURE() << r.erro();
                return 0;
            }
        }
        ADD_FAILURE() << "no free port";
        return 0;
    }
    // The refusal of whatever answers on `porta` as a server with that certificate.
    std::optional<Tipo> sondar(std::uint16_t porta, const std::string& impressao_esperada) {
        // In these tests VersaoDiferente is the sign of life: something answered the probe made
        // with that fingerprint. SemResposta means that nothing serves there.
        return testes::sondar_servidor(execucao, porta, impressao_esperada).recusa;
    }
    std::shared_ptr<rede::EstadoServidor> rodando() {
        return servidor_em_execucao(*t->estado_rede);
    }
    std::optional<std::string> anunciado() {
        // The lock is held until the function returns, and the name is copied into the result
        // before it is released. The caller never keeps a reference into the guarded state.
        auto g = t->estado_rede->travar();
        if (!(*g)->anuncio) return std::nullopt;
        return (*g)->anuncio->nome_completo();
    }

    // Declared first so that it is destroyed last: the state in `t`, with any server still
    // running, goes while the executor still exists.
    so::Execucao execucao{2, 4};
    testes::PastaTemporaria pasta_configuracao;
    // Comes after the folder whose path it uses and before `t`, so the variable already points to
    // the temporary folder when the state is built, and is destroyed before the folder is.
    testes::VariavelTemporaria configuracao{"XDG_CONFIG_HOME",
                                            pasta_configuracao.caminho().c_str()};
    testes::EstadoTeste t;
    std::shared_ptr<testes::PublicadorFalso> publicador =
        std::make_shared<testes::PublicadorFalso>();
    const rede::IdentidadeRede identidade = *rede::gerar_identidade("ESTACAO-TESTE");
    // Depends on `identidade` being declared above it, because members are initialised in
    // declaration order.
    const std::string impressao = rede::impressao_de(identidade.cert_der);
    // A second valid identity, used for its key alone: paired with the certificate of `identidade`
    // it makes a mismatched pair.
    const rede::IdentidadeRede estacao = *rede::gerar_identidade("CAIXA 1");
};

TEST_F(ServidorRede, ServeComAGuardaAnunciaEPublicaEUmNovoInicioTrocaTudo) {
    const std::uint16_t primeira = iniciar_numa_porta_livre(identidade);
    ASSERT_NE(primeira, 0);
    EXPECT_EQ(papel_atual(*t->estado_rede), PapelRede::servidor);
    // Held until the end of the test. While this pointer lives, the second server cannot be
    // allocated at the same address, so the later comparison of pointers really tells two servers
    // apart.
    auto servidor = rodando();
    ASSERT_TRUE(servidor);
    EXPECT_EQ(servidor->nome, "Servidor do escritório") << "no office row yet";
    EXPECT_EQ(servidor->impressao, impressao);
    // A start alone puts no pairing code in force.
    EXPECT_FALSE(rede::codigo_em_vigor(*servidor, std::chrono::steady_clock::now()));
    EXPECT_EQ(sondar(primeira, impressao), Tipo::VersaoDiferente);
    ASSERT_EQ(publicador->publicados().size(), 1u);
    EXPECT_EQ(publicador->publicados()[0],
              rede::anuncio_do_servidor("ESTACAO-TESTE", "Servidor do escritório", primeira));
    EXPECT_EQ(anunciado(), "Quorvel ESTACAO-TESTE._quorvel._tcp.local.");

    // Again on another port, with the office named: the first server ends and is withdrawn.
    ASSERT_TRUE(dados::gravar_nome_loja(t.banco(), "Contábil Silva"));
    // The office name is picked up at the start, so the name saved just above shows only in this
    // second server and its announcement.
    const std::uint16_t segunda = iniciar_numa_porta_livre(identidade);
    ASSERT_NE(segunda, 0);
    EXPECT_NE(rodando(), servidor);
    EXPECT_EQ(rodando()->nome, "Contábil Silva");
    EXPECT_EQ(rodando()->impressao, impressao);
    EXPECT_EQ(sondar(segunda, impressao), Tipo::VersaoDiferente);
    EXPECT_EQ(sondar(primeira, impressao), Tipo::SemResposta);
    // Comparing the whole list also checks the count: one withdrawal, that of the first server,
    // and none of the second.
    EXPECT_EQ(publicador->retirados(),
              std::vector<std::string>{"Quorvel ESTACAO-TESTE._quorvel._tcp.local."});
    EXPECT_EQ(publicador->publicados().back().txt[0].second, "Contábil Silva");
}

TEST_F(ServidorRede, PortaOcupadaNaoDeixaServidorMesmoQuandoUmRodavaAntes) {
    // The order matters: the round without an earlier server comes first and leaves nothing
    // running, so the second round's single withdrawal can only belong to `anterior`.
    for (const bool rodava : {false, true}) {
        std::optional<std::uint16_t> anterior;
        if (rodava) {
            anterior = iniciar_numa_porta_livre(identidade);
            ASSERT_NE(*anterior, 0);
        }
        // Port 0 lets the system choose a free port. The listener lives to the end of the round,
        // which keeps that port taken during the start below.
        auto outro_programa = rede::abrir_escuta(execucao, "0.0.0.0", 0);
        ASSERT_TRUE(outro_programa);
        auto r = iniciar(identidade, outro_programa->porta());
        ASSERT_FALSE(r) << rodava;
        EXPECT_EQ(r.erro(),
                  "Não foi possível ligar o servidor do escritório nesta porta (ela pode estar em "
                  "uso).");
        EXPECT_EQ(rodando(), nullptr) << rodava;
        EXPECT_EQ(anunciado(), std::nullopt) << rodava;
        if (anterior) {
            // The earlier server had a port of its own that nobody disputed, and still it is gone:
            // a start that fails on the port does not bring the previous server back.
            EXPECT_EQ(sondar(*anterior, impressao), Tipo::SemResposta);
            EXPECT_EQ(publicador->retirados().size(), 1u);
        }
    }
}

TEST_F(ServidorRede, IdentidadeInutilizavelDeixaOServidorQueRodaComoEstava) {
    const std::uint16_t porta = iniciar_numa_porta_livre(identidade);
    ASSERT_NE(porta, 0);
    auto servidor = rodando();
    // Each entry spoils one thing: the key, the certificate, or the match between two halves that
    // are valid by themselves. All three must end in the same error.
    const rede::IdentidadeRede quebradas[] = {
        {identidade.cert_der, {0x30, 0x03, 0x02, 0x01, 0x00}},
        {{0x30, 0x00}, identidade.chave},
        {identidade.cert_der, estacao.chave},  // a key that is not the certificate's
    };
    for (const auto& quebrada : quebradas) {
        // A free port each time, so the refusal can come only from the identity. Unlike with a
        // busy port, the running server must stay the very same object.
        auto r = iniciar(quebrada, porta_livre());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.erro(), "Não foi possível criar a identidade deste computador na rede.");
        EXPECT_EQ(rodando(), servidor);
        EXPECT_EQ(anunciado(), "Quorvel ESTACAO-TESTE._quorvel._tcp.local.");
    }
    EXPECT_EQ(sondar(porta, impressao), Tipo::VersaoDiferente);
    EXPECT_TRUE(publicador->retirados().empty());
    EXPECT_EQ(publicador->publicados().size(), 1u);
}

TEST_F(ServidorRede, SemPublicadorOServidorRodaSemAnuncio) {
    // Must be replaced before the start, which passes the member on. The start still has to
    // succeed: a missing announcement is no error, and the server answers without it.
    publicador = std::make_shared<testes::PublicadorFalso>(true);
    const std::uint16_t porta = iniciar_numa_porta_livre(identidade);
    ASSERT_NE(porta, 0);
    EXPECT_EQ(anunciado(), std::nullopt);
    EXPECT_EQ(sondar(porta, impressao), Tipo::VersaoDiferente);
}

TEST_F(ServidorRede, ChaveGuardadaAbreSoNesteComputador) {
    auto protegida = proteger_chave_rede(identidade);
    ASSERT_TRUE(protegida);
    EXPECT_EQ(protegida->cert_der, identidade.cert_der);
    EXPECT_NE(protegida->chave_protegida, identidade.chave);
    auto aberta = abrir_chave_rede(*protegida);
    ASSERT_TRUE(aberta);
    EXPECT_EQ(aberta->chave, identidade.chave);
    EXPECT_EQ(aberta->cert_der, identidade.cert_der);

    const std::string nao_abre =
        "A chave de rede deste computador não abre aqui (o banco veio de outro computador?). "
        "Faça o pareamento de novo.";
    auto alterada = *protegida;
    // Flipping the lowest bit changes the byte whatever its value, for example 0x10 to 0x11, so a
    // single altered bit is enough to be refused.
    alterada.chave_protegida.back() ^= 1;
    // Empty, a single byte, one bit altered, and 0x200001 = 2,097,153 bytes, one more than 2 MiB.
    // Each gets the same message, so the size printed on failure tells which one it was.
    const dados::ChaveRede ruins[] = {
        {identidade.cert_der, {}},
        {identidade.cert_der, {0x02}},
        alterada,
        {identidade.cert_der, std::vector<std::uint8_t>(0x200001, 0)},
    };
    for (const auto& ruim : ruins) {
        auto r = abrir_chave_rede(ruim);
        ASSERT_FALSE(r) << ruim.chave_protegida.size();
        EXPECT_EQ(r.erro(), nao_abre);
    }
    // 0x100001 = 1,048,577 bytes, one more than 1 MiB: a key this long is refused when it is to be
    // protected, not later when it is opened.
    auto grande = proteger_chave_rede({identidade.cert_der, std::vector<std::uint8_t>(0x100001)});
    ASSERT_FALSE(grande);
    EXPECT_EQ(grande.erro(), "Não foi possível guardar o segredo no cofre do Windows.");
}

TEST_F(ServidorRede, InicioDaRedeSegueOPapelGuardado) {
    const std::string nao_abre =
        "A chave de rede deste computador não abre aqui (o banco veio de outro computador?). "
        "Faça o pareamento de novo.";
    const std::string porta_em_uso =
        "Não foi possível ligar o servidor do escritório nesta porta (ela pode estar em uso).";
    // Kept open for the whole test, so `ocupada` is still taken when its case comes.
    auto outro_programa = rede::abrir_escuta(execucao, "0.0.0.0", 0);
    ASSERT_TRUE(outro_programa);
    const std::uint16_t ocupada = outro_programa->porta();
    auto guardada = proteger_chave_rede(identidade);
    ASSERT_TRUE(guardada);
    enum class Guardado {
        nada,
        caixa_de_outro_pc,
        caixa,
        servidor_de_outro_pc,
        servidor_porta_ocupada,
        servidor
    };
    // `papel` is expected even where `erro` is set: a start that fails still reports the stored
    // role, and not `sozinho`.
    const struct {
        const char* nome;
        Guardado guardado;
        PapelRede papel;
        std::optional<std::string> erro;
        bool servidor;
    } casos[] = {
        {"novo", Guardado::nada, PapelRede::sozinho, std::nullopt, false},
        {"estação com o banco de outro computador", Guardado::caixa_de_outro_pc, PapelRede::caixa,
         nao_abre, false},
        {"estação", Guardado::caixa, PapelRede::caixa, std::nullopt, false},
        {"banco de outro computador", Guardado::servidor_de_outro_pc, PapelRede::servidor, nao_abre,
         false},
        {"porta ocupada", Guardado::servidor_porta_ocupada, PapelRede::servidor, porta_em_uso,
         false},
        {"servidor", Guardado::servidor, PapelRede::servidor, std::nullopt, true},
    };
    for (const auto& c : casos) {
        // Each case its own office; the server of the one before stops with its state.
        testes::EstadoTeste caso;
        // A direct connection to the case's own database file, to write rows as they would be
        // found at a start. Declared after `caso`, it closes before the case goes.
        testes::ConexaoCrua banco(caso.pasta() / "loja.db");
        std::uint16_t porta = 0;
        switch (c.guardado) {
            case Guardado::nada:
                break;
            case Guardado::caixa_de_outro_pc:
                banco.executar(
                    "UPDATE rede_config SET papel = 'caixa', cert_der = x'01', chave_protegida = "
                    "x'02', servidor_endereco = '192.168.0.10:47800', servidor_impressao = '" +
                    std::string(64, 'a') + "', estacao_id = 'e7'");
                break;
            case Guardado::caixa:
                // Stores a key that opens on this computer; the update below then changes the role
                // and fills in the server's details, leaving that key in place. This is what sets
                // this case apart from `caixa_de_outro_pc`.
                ASSERT_TRUE(dados::gravar_servidor(caso.banco(), 47800, *guardada));
                // A server that refuses at once: the loop's first pass fails quickly.
                banco.executar(
                    "UPDATE rede_config SET papel = 'caixa', servidor_endereco = '127.0.0.1:" +
                    std::to_string(porta_livre()) + "', servidor_impressao = '" +
                    std::string(64, 'a') + "', estacao_id = 'e7'");
                break;
            case Guardado::servidor_de_outro_pc:
                banco.executar(
                    "UPDATE rede_config SET papel = 'servidor', cert_der = x'01', "
                    "chave_protegida = x'02'");
                break;
            case Guardado::servidor_porta_ocupada:
                ASSERT_TRUE(dados::gravar_servidor(caso.banco(), ocupada, *guardada));
                break;
            case Guardado::servidor:
                // Kept in `porta` for the probe after the start; in the other cases it stays 0 and
                // is not probed.
                porta = porta_livre();
                ASSERT_TRUE(dados::gravar_servidor(caso.banco(), porta, *guardada));
                break;
        }
        auto r = iniciar_na_rede(caso.estado());
        // Turns success into nullopt, so one comparison covers both outcomes: no error where none
        // is expected, or exactly the expected text.
        EXPECT_EQ(r ? std::nullopt : std::optional<std::string>(r.erro()), c.erro) << c.nome;
        EXPECT_EQ(papel_atual(*caso->estado_rede), c.papel) << c.nome;
        auto servidor = servidor_em_execucao(*caso->estado_rede);
        EXPECT_EQ(servidor != nullptr, c.servidor) << c.nome;
        if (servidor) {
            EXPECT_EQ(servidor->impressao, impressao) << "the stored identity serves again";
            EXPECT_EQ(sondar(porta, impressao), Tipo::VersaoDiferente);
        }
        if (c.guardado == Guardado::caixa) {
            // The station's loop ran its first pass; stopped, it lets go of the database.
            const auto ate = [](const std::function<bool()>& condicao) {
                // At most 1000 waits of 10 ms, about 10 s. The condition is tested once more after
                // the loop, so one that comes true during the last wait still counts.
                for (int i = 0; i < 1000 && !condicao(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return condicao();
            };
            EXPECT_TRUE(
                ate([&] { return ler_situacao_estacao(*caso->estado_rede).aviso.has_value(); }));
            parar_rede(*caso->estado_rede);
            // Polled because the loop may let go of the database only after `parar_rede` has
            // returned. Two holders is the count once the loop no longer has its share.
            EXPECT_TRUE(ate([&] { return caso->banco.use_count() == 2; }));
        }
    }
}

}  // namespace
}  // namespace quorvel::app
