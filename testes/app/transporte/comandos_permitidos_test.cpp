/*
 * Pins down which window label may call which command, as decided by comando_permitido. One test
 * walks the whole list from comandos_da_interface(), so a newly registered command is covered
 * without a new row. A table then fixes exact label and key pairs, including plugin calls that the
 * list does not hold. The last test looks only at the wording of the refusal. The tests share no
 * state and can run in any order.
 */
#include "app/transporte/comandos_permitidos.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/comandos/registro.hpp"

namespace quorvel::app {
namespace {

TEST(ComandosPermitidos, JanelaPrincipalChamaTodosOsComandosDaInterface) {
    auto comandos = comandos_da_interface();
    // A wrong count ends the test here, so the checks below run only on a list of the declared
    // length.
    ASSERT_EQ(comandos.size(), kQuantidadeComandos);
    EXPECT_TRUE(std::ranges::is_sorted(comandos));
    // adjacent_find compares neighbours only, so it is the sorted order checked above that makes
    // it catch every duplicate.
    EXPECT_EQ(std::ranges::adjacent_find(comandos), comandos.end());
    int na_faixa = 0;
    for (auto comando : comandos) {
        EXPECT_TRUE(comando_permitido("main", comando)) << comando;
        // With only lowercase letters and underscores, no listed name can collide with a
        // "plugin:event|listen" style key.
        EXPECT_TRUE(std::ranges::all_of(comando, [](char c) {
            return c == '_' || (c >= 'a' && c <= 'z');
        })) << comando;
        if (comando_permitido("suporte-faixa", comando)) ++na_faixa;
    }
    // The three are the suporte_ commands the table below allows for the banner; allowing it a
    // fourth listed command fails here even if no row mentions it.
    EXPECT_EQ(na_faixa, 3);
}

// One row: a window label, the key it calls with (a plain command name or a plugin key) and the
// expected answer.
struct Caso {
    const char* janela;
    const char* chave;
    bool permitido;
};

TEST(ComandosPermitidos, TabelaDeJanelasEChamadas) {
    const Caso casos[] = {
        // The banner reads and ends the support session and withdraws control, nothing more.
        {"suporte-faixa", "suporte_situacao", true},
        {"suporte-faixa", "suporte_encerrar", true},
        {"suporte-faixa", "suporte_retirar_controle", true},
        {"suporte-faixa", "clientes_listar", false},
        {"suporte-faixa", "gestao_entrar", false},
        {"suporte-faixa", "suporte_aceitar", false},
        {"suporte-faixa", "suporte_controle", false},
        {"suporte-faixa", "abrir_externo", false},
        // Events: both windows.
        {"main", "plugin:event|listen", true},
        {"main", "plugin:event|unlisten", true},
        {"main", "plugin:event|emit", true},
        {"main", "plugin:event|emit_to", true},
        {"suporte-faixa", "plugin:event|listen", true},
        {"suporte-faixa", "plugin:event|unlisten", true},
        {"suporte-faixa", "plugin:event|emit", true},
        {"suporte-faixa", "plugin:event|emit_to", true},
        // Window operations: the title for the main window, dragging for the banner.
        {"main", "plugin:window|set_title", true},
        {"suporte-faixa", "plugin:window|set_title", false},
        {"main", "plugin:window|start_dragging", false},
        {"suporte-faixa", "plugin:window|start_dragging", true},
        // Nothing else of the shell is open to a page.
        {"main", "plugin:window|close", false},
        {"main", "plugin:window|set_size", false},
        {"main", "plugin:path|resolve_directory", false},
        {"main", "plugin:updater|check", false},
        {"main", "plugin:opener|open_url", false},
        {"main", "plugin:event", false},
        {"main", "plugin:window|", false},
        // Unknown commands and labels; exact comparison.
        {"main", "comando_inexistente", false},
        {"main", "", false},
        {"main", "CLIENTES_LISTAR", false},
        {"main", "clientes_listar ", false},
        {"main", "clientes-listar", false},
        {"main", "allow-clientes-listar", false},
        {"Main", "clientes_listar", false},
        {"main ", "clientes_listar", false},
        {"", "clientes_listar", false},
        {"outra", "suporte_situacao", false},
        {"outra", "plugin:event|listen", false},
    };
    for (const auto& caso : casos) {
        // A failed row does not stop the loop, so the message names the pair to tell the rows
        // apart.
        EXPECT_EQ(comando_permitido(caso.janela, caso.chave), caso.permitido)
            << caso.janela << " / " << caso.chave;
    }
}

TEST(ComandosPermitidos, TextoDaRecusaNaoPareceSessaoPerdida) {
    std::string texto(kTextoChamadaRecusada);
    // The match is an exact, case-sensitive substring search; a refusal containing one of these
    // phrases would read as a lost session.
    for (const char* gatilho :
         {"Entre com seu usuário", "sessão expirou", "Entre na gerência", "sessão da gerência"}) {
        EXPECT_EQ(texto.find(gatilho), std::string::npos);
    }
}

}  // namespace
}  // namespace quorvel::app
