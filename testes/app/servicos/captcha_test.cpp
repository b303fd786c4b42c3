// The human-check window: which navigations carry a token and which are allowed, and the call's
// ends (token, closed by the user, taken over by a newer call, time-out, no check at all),
// driven on the screenless shell running its loop on a thread of its own.
#include "app/servicos/captcha.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "testes/apoio/aplicacao_teste.hpp"

namespace quorvel::app {
namespace {

using namespace std::chrono_literals;
using ResultadoHumano = Resultado<std::optional<std::string>>;

constexpr const char* kHost = "checa.exemplo";

TEST(CaptchaNavegacao, TokenDoEndereco) {
    const std::string longo(2048, 'a');
    struct Caso {
        std::string endereco;
        std::optional<std::string> token;
    };
    const Caso casos[] = {
        {"https://checa.exemplo/pronto?t=abcDEF", "abcDEF"},
        {"https://CHECA.exemplo:8443/pronto?t=abc#frag", "abc"},  // port and fragment ignored
        {"https://checa.exemplo/pronto?t=abc&x=1", "abc&x=1"},
        {"https://checa.exemplo/pronto?t=a%2Fb+c%2f", "a/b+c/"},
        {"https://checa.exemplo/pronto?t=a%zz", "a%zz"},
        {"https://checa.exemplo/pronto?t=" + longo, longo},
        {"https://checa.exemplo/pronto?t=" + longo + "a", std::nullopt},
        {"https://checa.exemplo/pronto?t=", std::nullopt},
        {"https://checa.exemplo/pronto?t=a%20b", std::nullopt},
        {"https://checa.exemplo/pronto?t=%C3%A9", std::nullopt},
        {"https://checa.exemplo/pronto?x=1&t=abc", std::nullopt},
        {"https://checa.exemplo/pronto/?t=abc", std::nullopt},
        {"https://checa.exemplo/outra?t=abc", std::nullopt},
        {"http://checa.exemplo/pronto?t=abc", std::nullopt},
        {"https://checa.exemplo.mal/pronto?t=abc", std::nullopt},
        {"https://checa.exemplo@mal.exemplo/pronto?t=abc", std::nullopt},
        {"https://mal.exemplo/pronto?t=abc", std::nullopt},
        {"nada", std::nullopt},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(token_da_navegacao(c.endereco, kHost), c.token) << c.endereco;
}

TEST(CaptchaNavegacao, RegraDosEnderecos) {
    struct Caso {
        const char* endereco;
        bool permitido;
    };
    const Caso casos[] = {
        {"https://checa.exemplo/", true},
        {"https://checa.exemplo/pronto?t=", true},
        {"https://desafio.exemplo/api.js", true},
        {"about:blank", true},
        {"http://checa.exemplo/", false},
        {"https://outro.exemplo/", false},
        {"file:///etc/passwd", false},
        {"quorvel://app/index.html", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(navegacao_permitida(c.endereco, kHost, "desafio.exemplo"), c.permitido)
            << c.endereco;
}

integracoes::ConfiguracaoServicos servicos(std::string plataforma = "https://plataforma.exemplo",
                                           std::string confirmacao = "https://checa.exemplo/") {
    auto s = integracoes::configuracao_compilada();
    s.url_plataforma = std::move(plataforma);
    s.url_confirmacao = std::move(confirmacao);
    s.host_desafio = "desafio.exemplo";
    return s;
}

// The shell's loop runs on its own thread, with a main window that keeps it alive; the checks
// run on the test's thread, as on the blocking pool.
class CaptchaJanela : public ::testing::Test {
  protected:
    explicit CaptchaJanela(integracoes::ConfiguracaoServicos s = servicos()) : t(std::move(s)) {
        EXPECT_TRUE(t.shell.criar_janela({}, {}));
        laco = std::thread([this] { t.shell.executar([] {}); });
    }
    ~CaptchaJanela() override {
        t.shell.sair(0);
        laco.join();
    }

    std::future<ResultadoHumano> chamar() {
        return std::async(std::launch::async, [this] { return confirmar_humano(t.app); });
    }

    // Runs `f` on the loop's thread and gives its result.
    template <class F>
    auto no_laco(F f) {
        std::packaged_task<decltype(f())()> tarefa(std::move(f));
        auto futuro = tarefa.get_future();
        t.shell.postar([&tarefa] { tarefa(); });
        return futuro.get();
    }

    // Waits until a check window is open (or gone, with `aberta` false); gives up only after
    // a minute, however loaded the machine is.
    bool esperar_janela(bool aberta = true) {
        for (int i = 0; i < 6000; ++i) {
            if (no_laco([this] { return t.shell.janela(kRotuloCaptcha) != nullptr; }) == aberta)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // The page goes to `endereco`: whether the window lets it.
    bool navegar(const std::string& endereco) {
        return no_laco(
            [&] { return t.shell.janela(kRotuloCaptcha)->conteudo().navegar(endereco, false); });
    }

    static std::string texto(std::future<ResultadoHumano>& f) {
        auto r = f.get();
        return r ? "token " + r->value_or("nenhum") : r.erro();
    }

    testes::AplicacaoTeste t;
    std::thread laco;
};

TEST_F(CaptchaJanela, TokenChegaEAJanelaFecha) {
    auto f = chamar();
    ASSERT_TRUE(esperar_janela());
    no_laco([this] {
        auto* j = t.shell.janela(kRotuloCaptcha);
        const auto& d = j->definicao();
        EXPECT_EQ(d.titulo, "Confirmação de segurança — Telmaris");
        EXPECT_EQ(std::pair(d.largura, d.altura), std::pair(460, 420));
        EXPECT_FALSE(d.redimensionavel);
        EXPECT_TRUE(d.centralizada && d.recebe_foco && j->focada());
        EXPECT_EQ(j->conteudo().endereco_inicial, "https://checa.exemplo/");
        EXPECT_FALSE(j->conteudo().receber);  // the page reaches no command
        EXPECT_FALSE(j->conteudo().navegar("https://desafio.exemplo/", true));  // no new windows
        return 0;
    });
    EXPECT_TRUE(navegar("https://desafio.exemplo/desafio"));
    EXPECT_TRUE(navegar("https://checa.exemplo/pronto?t="));
    EXPECT_FALSE(navegar("https://outro.exemplo/"));
    EXPECT_EQ(f.wait_for(100ms), std::future_status::timeout);
    // The token address itself never loads.
    EXPECT_FALSE(navegar("https://checa.exemplo/pronto?t=abc"));
    EXPECT_EQ(texto(f), "token abc");
    EXPECT_TRUE(esperar_janela(false));
}

TEST_F(CaptchaJanela, UsuarioFechaAJanela) {
    auto f = chamar();
    ASSERT_TRUE(esperar_janela());
    EXPECT_TRUE(no_laco([this] { return t.shell.pedir_fechar(kRotuloCaptcha); }));
    EXPECT_EQ(texto(f), "Confirmação de segurança cancelada.");
}

TEST_F(CaptchaJanela, PaginaQueNaoCarregaEncerraNaHoraSemConexao) {
    auto f = chamar();
    ASSERT_TRUE(esperar_janela());
    // The web view reports that the check host can't be reached (it shows no page of its own).
    no_laco([this] {
        t.shell.janela(kRotuloCaptcha)->conteudo().falhou("https://checa.exemplo/");
        return 0;
    });
    EXPECT_EQ(f.wait_for(5s), std::future_status::ready) << "the call waited for its deadline";
    EXPECT_EQ(texto(f), "Sem conexão com a Telmaris. Confira a internet e tente de novo.");
    EXPECT_TRUE(esperar_janela(false));
}

TEST_F(CaptchaJanela, DialogoFechadoFechaAJanelaEOTokenTardioNaoChega) {
    auto f = chamar();
    ASSERT_TRUE(esperar_janela());
    // The check window's handler, kept as the page would hold it after the dialog closed.
    auto navegar_depois =
        no_laco([this] { return t.shell.janela(kRotuloCaptcha)->conteudo().navegar; });
    no_laco([this] {
        cancelar_confirmacao_humana(t.app);
        return 0;
    });
    EXPECT_TRUE(esperar_janela(false));
    EXPECT_EQ(texto(f), "Confirmação de segurança cancelada.");
    // A check solved afterwards hands nothing to anybody.
    EXPECT_FALSE(
        no_laco([&] { return navegar_depois("https://checa.exemplo/pronto?t=tarde", false); }));
    // Without a window, cancelling does nothing.
    no_laco([this] {
        cancelar_confirmacao_humana(t.app);
        return 0;
    });
}

TEST_F(CaptchaJanela, SegundaChamadaFechaAPrimeira) {
    auto primeira = chamar();
    ASSERT_TRUE(esperar_janela());
    auto segunda = chamar();
    EXPECT_EQ(texto(primeira), "Confirmação de segurança cancelada.");
    ASSERT_TRUE(esperar_janela());
    // The first call's closing leaves the second's window alone.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(navegar("https://checa.exemplo/pronto?t=dois"));
    EXPECT_EQ(texto(segunda), "token dois");
    EXPECT_TRUE(esperar_janela(false));
}

TEST_F(CaptchaJanela, PrazoDeTresMinutosNoRelogio) {
    auto f = chamar();
    ASSERT_TRUE(esperar_janela());
    t.relogio.avancar(179s);
    EXPECT_EQ(f.wait_for(200ms), std::future_status::timeout);
    t.relogio.avancar(1s);
    EXPECT_EQ(texto(f), "A confirmação de segurança demorou demais. Tente de novo.");
    EXPECT_TRUE(esperar_janela(false));
}

class CaptchaSemHttps : public CaptchaJanela {
  protected:
    CaptchaSemHttps() : CaptchaJanela(servicos("http://127.0.0.1:9")) {}
};

TEST_F(CaptchaSemHttps, SemConfirmacaoNemJanela) {
    auto f = chamar();
    EXPECT_EQ(texto(f), "token nenhum");
    EXPECT_TRUE(esperar_janela(false));
}

class CaptchaEnderecoRuim : public CaptchaJanela {
  protected:
    CaptchaEnderecoRuim() : CaptchaJanela(servicos("https://plataforma.exemplo", "sem esquema")) {}
};

TEST_F(CaptchaEnderecoRuim, EnderecoDaPaginaInvalido) {
    auto f = chamar();
    EXPECT_EQ(texto(f), "Endereço da confirmação inválido.");
    EXPECT_TRUE(esperar_janela(false));
}

}  // namespace
}  // namespace quorvel::app
