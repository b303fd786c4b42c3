/*
 * Checks the command table against the interface's list of names and against the rules its users
 * rely on: the same names in the same order, a known set of synchronous commands, one kind of
 * handler in each entry and lookup by exact name.
 */
#include "app/comandos/registro.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/transporte/comandos_permitidos.hpp"

namespace quorvel::app {
namespace {

TEST(Registro, MesmosNomesQueAListaDaInterface) {
    std::vector<std::string> registrados;
    for (const auto& entrada : registro_de_comandos())
        registrados.emplace_back(entrada.nome);
    std::vector<std::string> da_interface;
    for (auto nome : comandos_da_interface())
        da_interface.emplace_back(nome);
    EXPECT_EQ(registrados.size(), kQuantidadeComandos);
    // Vectors compare position by position, so a command added to both lists at different places
    // fails too.
    EXPECT_EQ(registrados, da_interface);
}

TEST(Registro, OitoComandosSincronos) {
    // A set, so the table's order does not matter here.
    std::set<std::string> sincronos;
    for (const auto& entrada : registro_de_comandos())
        if (entrada.modo == Modo::sincrono) sincronos.emplace(entrada.nome);
    EXPECT_EQ(sincronos,
              (std::set<std::string>{"abrir_externo", "atualizacao_situacao",
                                     "calculadora_situacao", "gestao_sair", "gestao_situacao",
                                     "info_app", "selo_situacao", "suporte_situacao"}));
}

TEST(Registro, CadaEntradaTemExatamenteUmManipulador) {
    for (const auto& entrada : registro_de_comandos()) {
        const bool sem_estado = static_cast<bool>(entrada.sem_estado);
        // Each handler present adds 1: a sum of 0 is an entry that nothing can run, 2 one with
        // rival handlers.
        EXPECT_EQ(static_cast<int>(static_cast<bool>(entrada.manipulador)) + sem_estado +
                      static_cast<bool>(entrada.em_texto),
                  1)
            << entrada.nome;
        EXPECT_EQ(sem_estado, entrada.nome == "abrir_externo") << entrada.nome;
    }
}

TEST(Registro, ProcuraPeloNomeExato) {
    ASSERT_NE(procurar_comando("info_app"), nullptr);
    EXPECT_EQ(procurar_comando("info_app")->nome, "info_app");
    for (const char* nome : {"INFO_APP", "Info_app", "info_app ", " info_app", "info_ap",
                             "info_appx", "", "info-app", "info_app\n"})
        EXPECT_EQ(procurar_comando(nome), nullptr) << "[" << nome << "]";
    // The explicit length keeps the final null byte in the name; passed as a plain C string it
    // would end before it and match "info_app".
    EXPECT_EQ(procurar_comando(std::string_view("info_app\0", 9)), nullptr);
}

}  // namespace
}  // namespace quorvel::app
