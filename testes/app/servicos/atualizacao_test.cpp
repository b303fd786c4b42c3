// The update check against a fake platform over HTTPS: the address and headers it sends, what
// each answer gives, what is stored; the download and signature check before a package is handed
// on; and the periodic task's timing and stop.
#include "app/servicos/atualizacao.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testes/apoio/atualizacao_teste.hpp"
#include "testes/apoio/servidor_https_falso.hpp"

namespace quorvel::app {
namespace {

using namespace std::chrono_literals;
using testes::RespostaFalsa;

constexpr const char* kCaminho = "/functions/v1/atualizacoes";

// A check made through verificar() leaves its result in estado, and the tests read it back through
// guardada(), so what is returned and what is stored can be compared. GoogleTest builds a new
// fixture for each test, so no finding passes from one test to another.
class ConsultaAtualizacao : public ::testing::Test {
  protected:
    // The fake server's own CA path goes into the client's settings, so the HTTPS connection to it
    // can be verified.
    ClientePlataforma cliente(const std::string& base) {
        return ClientePlataforma(relogio, {base, "chave-api", servidor.caminho_ca()});
    }
    // Goes through verificar_atualizacao, which takes estado and stores the finding there. The
    // tests that call consultar_atualizacao directly pass no state and look at the returned value
    // alone.
    Resultado<std::optional<VersaoEncontrada>> verificar(const std::string& base) {
        auto c = cliente(base);
        return verificar_atualizacao(c, false, "1.0.0", estado);
    }
    // The lock is held until the end of the full expression, so the copy is complete before it is
    // released. It needs a usable lock, which is why the poisoned-lock test looks at the returned
    // value instead.
    std::optional<VersaoEncontrada> guardada() { return estado.travar().value()->encontrada; }
    void oferecer(const std::string& corpo) {
        servidor.responder(kCaminho, RespostaFalsa::json(200, corpo));
    }

    base::RelogioFalso relogio;
    testes::ServidorHttpsFalso servidor;
    base::Trava<EstadoAtualizacao> estado;
    // Built from servidor, so it must stay declared after it: members are initialised in
    // declaration order.
    const std::string url_pacote = servidor.endereco() + "/pacotes/q.tar.gz";
};

TEST_F(ConsultaAtualizacao, EnderecoCabecalhosEBarrasFinais) {
    servidor.responder(kCaminho, RespostaFalsa::json(204, ""));
    // With zero, one or three trailing slashes the request must come out the same, with no doubled
    // slash before the path.
    for (const std::string final : {"", "/", "///"}) {
        // Drops the previous round's request, so the count of one below speaks for this base
        // alone.
        servidor.esquecer_pedidos();
        ASSERT_TRUE(verificar(servidor.endereco() + final).ok()) << final;
        const auto pedidos = servidor.pedidos();
        ASSERT_EQ(pedidos.size(), 1u);
        EXPECT_EQ(pedidos[0].metodo, "GET");
        EXPECT_EQ(pedidos[0].alvo, std::string(kCaminho) + "?produto=org.telmaris.quorvel&alvo=" +
                                       testes::alvo_desta_maquina() + "&versao=1.0.0")
            << final;
        EXPECT_EQ(pedidos[0].cabecalho("apikey"), "chave-api");
        EXPECT_EQ(pedidos[0].cabecalho("user-agent"), "Quorvel/1.0.0");
    }
    // Here the placeholders stay in the text; the request checked above carries the machine's
    // target and 1.0.0 in their place.
    EXPECT_EQ(endereco_atualizacao("https://p.example//"),
              "https://p.example/functions/v1/atualizacoes?produto=org.telmaris.quorvel"
              "&alvo={{target}}-{{arch}}&versao={{current_version}}");
}

// Having nowhere to ask is not an error: the result is ok and holds an empty optional. An address
// that is present but malformed gives an error text instead.
TEST_F(ConsultaAtualizacao, SemConsultaNaDemonstracaoOuSemEndereco) {
    auto vazio = cliente("");
    EXPECT_FALSE(consultar_atualizacao(vazio, false, "1.0.0").valor().has_value());
    // Once the trailing slashes are dropped nothing is left, so this counts as no address rather
    // than as an invalid one.
    auto barras = cliente("///");
    EXPECT_FALSE(consultar_atualizacao(barras, false, "1.0.0").valor().has_value());
    auto real = cliente(servidor.endereco());
    EXPECT_FALSE(consultar_atualizacao(real, true, "1.0.0").valor().has_value());
    ClientePlataforma demonstracao(relogio);
    EXPECT_FALSE(consultar_atualizacao(demonstracao, false, "1.0.0").valor().has_value());
    // The client named real does point at this server, so an empty list shows that the
    // demonstration flag stops the check before anything is sent.
    EXPECT_TRUE(servidor.pedidos().empty());

    // In order: no scheme, a scheme other than HTTPS, no host, and a space in the host.
    for (const std::string base : {"api.example", "ftp://api.example", "https://", "https://a b"}) {
        auto invalido = cliente(base);
        EXPECT_EQ(consultar_atualizacao(invalido, false, "1.0.0").erro(),
                  kTextoEnderecoAtualizacaoInvalido)
            << base;
    }
}

TEST_F(ConsultaAtualizacao, RespostasQueFalhamGuardamOAchadoAnterior) {
    // Seeds a finding with version and notes, so that the later checks can tell a kept finding
    // from a cleared or overwritten one.
    oferecer(testes::manifesto_com("1.2.0", url_pacote, "sig", R"({"notas":"novas"})"));
    ASSERT_TRUE(verificar(servidor.endereco()).ok());
    ASSERT_TRUE(guardada().has_value());

    // Server error, not found, a body that is not JSON, a manifest without packages, and a body 10
    // bytes over kLimiteManifesto: the caller sees the same sentence for each.
    const RespostaFalsa falhas[] = {
        RespostaFalsa::json(500, "{}"),
        RespostaFalsa::json(404, ""),
        RespostaFalsa::json(200, "não é json"),
        RespostaFalsa::json(200, R"({"versao":"1.2.0"})"),
        RespostaFalsa::json(200, std::string(kLimiteManifesto + 10, ' ')),
    };
    for (const auto& resposta : falhas) {
        servidor.responder(kCaminho, resposta);
        EXPECT_EQ(verificar(servidor.endereco()).erro(), kTextoConsultaAtualizacaoFalhou)
            << resposta.corpo.substr(0, 40);
        ASSERT_TRUE(guardada().has_value());
        EXPECT_EQ(guardada()->versao, "1.2.0");
    }
    // Nothing answering at all.
    EXPECT_EQ(verificar("https://127.0.0.1:1").erro(), kTextoConsultaAtualizacaoFalhou);
    EXPECT_EQ(guardada()->notas, "novas");
}

TEST_F(ConsultaAtualizacao, AchadoGuardadoObrigatoriedadeENotas) {
    const std::string longas(2500, 'n');
    struct Caso {
        std::string extra;
        bool obrigatoria;
    };
    // The installed version is 1.0.0, so a minimum of 1.0.1 makes the update mandatory, while an
    // equal or lower one does not. 0.10.0 is lower because its first part is 0. A minimum that is
    // not three numbers in a string, such as "1.1", the number 2 or "", does not make it
    // mandatory.
    const Caso casos[] = {
        {R"({"versaoMinima":"1.0.1"})", true},
        {R"({"versaoMinima":"1.0.0"})", false},
        {R"({"versaoMinima":"0.10.0"})", false},
        {R"({"versaoMinima":"1.1"})", false},
        {R"({"versaoMinima":2})", false},
        {R"({"versaoMinima":""})", false},
        {"", false},
    };
    for (const auto& caso : casos) {
        // The case with an empty extra carries the 2500-character notes and expects them cut to
        // 2000; the others send no notes and expect an empty text.
        oferecer(testes::manifesto_com(
            "1.1.0", url_pacote, "sig",
            caso.extra.empty() ? R"({"notas":")" + longas + R"("})" : caso.extra));
        auto achado = verificar(servidor.endereco());
        ASSERT_TRUE(achado.ok()) << caso.extra << achado.erro();
        ASSERT_TRUE(guardada().has_value());
        EXPECT_EQ(guardada()->versao, "1.1.0");
        EXPECT_EQ(guardada()->obrigatoria, caso.obrigatoria) << caso.extra;
        EXPECT_EQ(guardada()->notas, caso.extra.empty() ? std::string(2000, 'n') : "");
    }

    // Nothing newer, nothing for this target, or nothing at all: the finding is cleared.
    for (const std::string& corpo :
         {testes::manifesto_com("1.0.0", url_pacote, "sig"),
          std::string(
              R"({"versao":"2.0.0","pacotes":{"outro-alvo":{"url":"u","assinatura":"a"}}})")}) {
        // Stores a finding again in each round, so that the empty state checked afterwards can
        // come only from the answer under test.
        oferecer(testes::manifesto_com("1.1.0", url_pacote, "sig"));
        ASSERT_TRUE(verificar(servidor.endereco()).ok());
        oferecer(corpo);
        ASSERT_TRUE(verificar(servidor.endereco()).ok());
        EXPECT_FALSE(guardada().has_value()) << corpo;
    }
    oferecer(testes::manifesto_com("1.1.0", url_pacote, "sig"));
    ASSERT_TRUE(verificar(servidor.endereco()).ok());
    servidor.responder(kCaminho, RespostaFalsa::json(204, ""));
    ASSERT_TRUE(verificar(servidor.endereco()).ok());
    EXPECT_FALSE(guardada().has_value());
}

TEST_F(ConsultaAtualizacao, AchadoNaoGuardadoComTravaInutilizavel) {
    oferecer(testes::manifesto_com("1.1.0", url_pacote, "sig"));
    // Storing becomes impossible from here on, yet the check still has to hand its finding to the
    // caller.
    estado.envenenar();
    auto achado = verificar(servidor.endereco());
    ASSERT_TRUE(achado.ok());
    EXPECT_EQ((*achado)->versao, "1.1.0");
}

class DownloadAtualizacao : public ConsultaAtualizacao {
  protected:
    // Offers the package directly, without a check first. The signature is verified against the
    // public key of chave, so a test chooses the outcome by what it signs and with which key.
    Resultado<void> instalar(const std::string& assinatura) {
        auto c = cliente(servidor.endereco());
        integracoes::AtualizacaoOferecida oferecida{"1.1.0", "", false, {url_pacote, assinatura}};
        return baixar_e_instalar(c, oferecida, chave.arquivo_publico(), "/opt/quorvel",
                                 atualizador);
    }

    testes::ChaveDeTeste chave;
    testes::AtualizadorGravado atualizador;
    const testes::Bytes pacote = testes::bytes_de("conteúdo do pacote");
};

TEST_F(DownloadAtualizacao, PacoteAssinadoVaiParaOAtualizador) {
    servidor.responder("/pacotes/q.tar.gz",
                       RespostaFalsa::json(200, std::string(pacote.begin(), pacote.end())));
    ASSERT_TRUE(instalar(chave.minisig(pacote)).ok());
    ASSERT_EQ(atualizador.pacotes.size(), 1u);
    EXPECT_EQ(atualizador.pacotes[0], pacote);
    EXPECT_EQ(atualizador.pastas[0], "/opt/quorvel");
    // The package's address gets no platform key.
    EXPECT_FALSE(servidor.pedidos().back().cabecalho("apikey").has_value());

    // The fake updater now refuses, and its sentence must reach the caller unchanged.
    atualizador.recusa = "Sem permissão para gravar na pasta do programa (/opt/quorvel).";
    EXPECT_EQ(instalar(chave.minisig(pacote)).erro(), *atualizador.recusa);
}

TEST_F(DownloadAtualizacao, NadaChegaAoAtualizadorSemAssinaturaValida) {
    servidor.responder("/pacotes/q.tar.gz",
                       RespostaFalsa::json(200, std::string(pacote.begin(), pacote.end())));
    testes::ChaveDeTeste outra;
    testes::Bytes alterado = pacote;
    // Flips one bit of the last byte: the length stays the same and only the content differs from
    // what is served.
    alterado.back() ^= 1;
    std::string comentario = chave.minisig(pacote);
    // Replaces the 11 characters of "timestamp:1". If the text were absent, replace would throw on
    // npos, so the case cannot quietly run with an unchanged signature.
    comentario.replace(comentario.find("timestamp:1"), 11, "timestamp:2");
    const std::string assinaturas[] = {
        outra.minisig(pacote),    // another key id
        chave.minisig(alterado),  // made for another file
        comentario,               // trusted comment changed after signing
        "nada de assinatura",
    };
    for (const auto& assinatura : assinaturas) {
        auto r = instalar(assinatura);
        ASSERT_FALSE(r.ok()) << assinatura;
        EXPECT_FALSE(r.erro().empty());
    }

    // Downloads that fail.
    const RespostaFalsa falhas[] = {
        RespostaFalsa::json(404, ""),
        [] {
            auto cortada = RespostaFalsa::json(200, "metade");
            // Declares 1000 bytes for a body of 6, so the transfer ends short although the status
            // is 200.
            cortada.tamanho_declarado = 1000;
            return cortada;
        }(),
    };
    for (const auto& resposta : falhas) {
        servidor.responder("/pacotes/q.tar.gz", resposta);
        EXPECT_FALSE(instalar(chave.minisig(pacote)).ok());
    }
    // Covers both loops at once: neither a bad signature nor a failed download left a package with
    // the updater.
    EXPECT_TRUE(atualizador.pacotes.empty());
}

TEST(TarefaAtualizacao, PrimeiraDepoisDoPrazoDepoisACadaIntervaloAtePararem) {
    so::EmissorParada parar;
    std::atomic<int> vezes{0};
    const auto inicio = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration primeira{};
    // The receiver is captured by value, while the counter and the time are shared by reference,
    // so the thread must be joined before they go out of scope.
    std::thread tarefa([&, receptor = parar.receptor()] {
        repetir_verificacao(receptor, 150ms, 40ms, [&] {
            // The old value of the counter is compared, so the time is taken on the first run
            // alone. primeira is not atomic: it may be read only after the join.
            if (vezes++ == 0) primeira = std::chrono::steady_clock::now() - inicio;
        });
    });
    // Three runs show that the task repeats after its first delay.
    while (vezes.load() < 3)
        std::this_thread::sleep_for(5ms);
    parar.parar();
    tarefa.join();
    EXPECT_GE(primeira, 150ms);
    // Taken after the join, so a run already under way when the stop came is counted. The 100 ms
    // that follow span more than two 40 ms intervals, enough for a further run to show.
    const int ate_parar = vezes.load();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(vezes.load(), ate_parar);

    // Stopped before the first check: none runs.
    so::EmissorParada cedo;
    // The stop is given before the call, which runs on the test's own thread and so must also
    // return by itself.
    cedo.parar();
    int nenhuma = 0;
    repetir_verificacao(cedo.receptor(), 10ms, 10ms, [&] { ++nenhuma; });
    EXPECT_EQ(nenhuma, 0);
}

}  // namespace
}  // namespace quorvel::app
