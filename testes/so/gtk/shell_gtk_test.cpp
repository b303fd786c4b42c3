// The window shell in a real GTK window with WebKitGTK, on the virtual screen the test runs on
// (Xvfb). The test runs under LC_ALL=C.UTF-8 and LANGUAGE=en_US:en, the least Portuguese a
// system can be; the window still speaks Brazilian Portuguese.
#include "so/gtk/shell_gtk.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "so/ambiente.hpp"

namespace quorvel::so::gtk {
namespace {

// What the page reads of its own language: the web view's languages, the default locale of its
// dates and a date and a month written in that locale.
constexpr const char* kPagina = R"(<!doctype html>
<html><body><script>
const dia = new Date(2026, 11, 17);
window.webkit.messageHandlers.quorvel.postMessage([
  navigator.languages.join(','),
  new Intl.DateTimeFormat().resolvedOptions().locale,
  dia.toLocaleDateString(),
  dia.toLocaleDateString(undefined, { month: 'long' }),
].join('|'));
</script></body></html>)";

bool contem(const std::vector<std::string>& ambiente, const std::string& entrada) {
    return std::find(ambiente.begin(), ambiente.end(), entrada) != ambiente.end();
}

bool tem_nome(const std::vector<std::string>& ambiente, const std::string& nome) {
    return std::any_of(ambiente.begin(), ambiente.end(),
                       [&](const std::string& e) { return e.rfind(nome + "=", 0) == 0; });
}

TEST(JanelaGtk, FalaPortuguesDoBrasilSobUmSistemaEmCUtf8) {
    preparar_ambiente_webkit();
    char nome[] = "testes_so_gtk";
    char* argumentos[] = {nome, nullptr};
    int argc = 1;
    char** argv = argumentos;
    auto shell = criar_shell_gtk(argc, argv);
    ASSERT_TRUE(shell) << shell.erro();

    // GTK's own dialogs (printing, files) and the calendar of date fields.
    EXPECT_STREQ(g_dgettext("gtk30", "Print"), "Imprimir");
    std::tm dia{};
    dia.tm_year = 2026 - 1900;
    dia.tm_mon = 11;
    dia.tm_mday = 17;
    dia.tm_wday = 4;
    char texto[64];
    ASSERT_GT(std::strftime(texto, sizeof texto, "%B, %a", &dia), 0u);
    EXPECT_STREQ(texto, "dezembro, qui");
    // Numbers keep the system's locale.
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    // The programs the window starts get the environment as it was.
    const auto filhos = ambiente_para_filhos();
    EXPECT_TRUE(contem(filhos, "LC_ALL=C.UTF-8"));
    EXPECT_TRUE(contem(filhos, "LANG=C.UTF-8"));
    EXPECT_TRUE(contem(filhos, "LANGUAGE=en_US:en"));
    EXPECT_FALSE(tem_nome(filhos, "LC_MESSAGES"));
    EXPECT_FALSE(tem_nome(filhos, "LC_TIME"));

    // The page of a window.
    std::optional<std::string> lido;
    ConteudoWeb conteudo;
    conteudo.endereco_inicial = "quorvel://teste/";
    conteudo.servir = [](const PedidoEsquema&) {
        RespostaEsquema resposta;
        resposta.corpo = kPagina;
        return resposta;
    };
    Shell& janelas = **shell;
    conteudo.receber = [&](MensagemPagina mensagem) {
        lido = mensagem.corpo;
        mensagem.responder({true, "null"});
        janelas.sair(0);
    };
    DefinicaoJanela definicao;
    definicao.largura = 400;
    definicao.altura = 300;
    auto janela = janelas.criar_janela(definicao, std::move(conteudo));
    ASSERT_TRUE(janela) << janela.erro();
    // Only a page that never answers ends the loop this way.
    g_timeout_add_seconds(
        120,
        [](gpointer dados) -> gboolean {
            static_cast<Shell*>(dados)->sair(2);
            return G_SOURCE_REMOVE;
        },
        &janelas);
    ASSERT_EQ(janelas.executar([] {}), 0) << "a página não respondeu";
    ASSERT_TRUE(lido);
    EXPECT_EQ(*lido, R"("pt-BR|pt-BR|17/12/2026|dezembro")");

    // A window asked to close goes as by its close button, and says so once when it is gone.
    DefinicaoJanela segunda;
    segunda.rotulo = "segunda";
    auto outra = janelas.criar_janela(segunda, {});
    ASSERT_TRUE(outra) << outra.erro();
    int avisos = 0;
    (*outra)->ao_destruir([&] {
        ++avisos;
        janelas.sair(0);
    });
    janelas.executar([&] { EXPECT_TRUE(janelas.janela("segunda")->fechar()); });
    EXPECT_EQ(avisos, 1);
    EXPECT_EQ(janelas.janela("segunda"), nullptr);
}

// A page that can't be loaded (a host that doesn't resolve) is reported to the program once, and
// the web view shows no error page of its own (in English under this system's locale): the
// window stays on a blank document.
TEST(JanelaGtk, PaginaQueNaoCarregaEAvisadaSemPaginaDeErro) {
    preparar_ambiente_webkit();
    char nome[] = "testes_so_gtk";
    char* argumentos[] = {nome, nullptr};
    int argc = 1;
    char** argv = argumentos;
    auto shell = criar_shell_gtk(argc, argv);
    ASSERT_TRUE(shell) << shell.erro();
    Shell& janelas = **shell;

    std::vector<std::string> falhas;
    ConteudoWeb conteudo;
    conteudo.endereco_inicial = "https://nao-existe.invalid/";
    conteudo.navegar = [](const std::string&, bool nova_janela) { return !nova_janela; };
    conteudo.falhou = [&](const std::string& endereco) {
        falhas.push_back(endereco);
        // A second later, what the page holds: the text of an error page, if the web view put
        // one there after the report.
        g_timeout_add(
            1000,
            [](gpointer dados) -> gboolean {
                static_cast<Shell*>(dados)->janela("falha")->executar_script(
                    "window.webkit.messageHandlers.quorvel.postMessage(document.body ? "
                    "document.body.innerText : '')");
                return G_SOURCE_REMOVE;
            },
            &janelas);
    };
    std::optional<std::string> texto_da_pagina;
    conteudo.receber = [&](MensagemPagina mensagem) {
        texto_da_pagina = mensagem.corpo;
        mensagem.responder({true, "null"});
        janelas.sair(0);
    };
    DefinicaoJanela definicao;
    definicao.rotulo = "falha";
    definicao.largura = 460;
    definicao.altura = 420;
    ASSERT_TRUE(janelas.criar_janela(definicao, std::move(conteudo)));
    g_timeout_add_seconds(
        120,
        [](gpointer dados) -> gboolean {
            static_cast<Shell*>(dados)->sair(2);
            return G_SOURCE_REMOVE;
        },
        &janelas);
    ASSERT_EQ(janelas.executar([] {}), 0) << "the failure was never reported";
    ASSERT_EQ(falhas.size(), 1u);
    EXPECT_EQ(falhas[0], "https://nao-existe.invalid/");
    ASSERT_TRUE(texto_da_pagina);
    EXPECT_EQ(texto_da_pagina->find("Error"), std::string::npos) << *texto_da_pagina;
    EXPECT_EQ(texto_da_pagina->find("resolving"), std::string::npos) << *texto_da_pagina;
}

}  // namespace
}  // namespace quorvel::so::gtk
