// The screenless shell's close request and destruction notice, and the page it plays for a
// window label.
#include "so/shell_sem_tela.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::so {
namespace {

TEST(ShellSemTela, FecharPassaPeloPedidoEAvisaUmaVez) {
    ShellSemTela shell;
    ASSERT_TRUE(shell.criar_janela({}, {}));  // "main" keeps the loop alive
    DefinicaoJanela d;
    d.rotulo = "outra";
    auto janela = shell.criar_janela(d, {});
    ASSERT_TRUE(janela);
    int avisos = 0;
    bool deixar = false;
    (*janela)->ao_pedir_fechar([&] { return deixar; });
    (*janela)->ao_destruir([&] { ++avisos; });

    // The request waits for the loop, and the close handler may keep the window.
    EXPECT_TRUE((*janela)->fechar());
    EXPECT_NE(shell.janela("outra"), nullptr);
    shell.processar_pendentes();
    EXPECT_NE(shell.janela("outra"), nullptr);
    EXPECT_EQ(avisos, 0);

    deixar = true;
    EXPECT_TRUE(shell.janela("outra")->fechar());
    shell.processar_pendentes();
    EXPECT_EQ(shell.janela("outra"), nullptr);
    EXPECT_EQ(avisos, 1);

    // Destroyed outright, a window tells too; a label reused starts without the old notice.
    auto nova = shell.criar_janela(d, {});
    ASSERT_TRUE(nova);
    (*nova)->ao_destruir([&] { avisos += 10; });
    EXPECT_TRUE(shell.destruir_janela("outra"));
    EXPECT_FALSE(shell.destruir_janela("outra"));
    EXPECT_EQ(avisos, 11);
}

TEST(ShellSemTela, PaginaQueNavegaSozinhaParaUmRotulo) {
    ShellSemTela shell;
    shell.navegar_ao_criar("captcha", "https://checa.exemplo/pronto?t=abc");
    std::vector<std::string> vistos;
    ConteudoWeb conteudo;
    conteudo.navegar = [&](const std::string& endereco, bool nova_janela) {
        vistos.push_back(endereco + (nova_janela ? " nova" : ""));
        return false;
    };
    ASSERT_TRUE(shell.criar_janela({}, conteudo));  // another label: nothing happens
    DefinicaoJanela d;
    d.rotulo = "captcha";
    ASSERT_TRUE(shell.criar_janela(d, conteudo));
    shell.processar_pendentes();
    EXPECT_EQ(vistos, std::vector<std::string>{"https://checa.exemplo/pronto?t=abc"});
}

}  // namespace
}  // namespace quorvel::so
