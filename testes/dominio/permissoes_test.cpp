/*
 * Pins down how access rights are named, numbered, stored and resolved for each profile. A stored
 * text goes through ler_lista_permissoes, which gives either a list or nothing;
 * resolver_permissoes then turns the profile and that result into the final rights. The difference
 * between an empty list and no list runs through the tests: the first leaves almost nothing, the
 * second brings the profile's defaults. Results come out in the order of kOrdemPermissoes.
 */
#include "dominio/permissoes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::dominio {
namespace {

using P = Permissao;

// Turns rights into their names so that a failed comparison shows readable words. Order and
// duplicates are kept, which lets the tests check both.
std::vector<std::string> nomes(const ListaPermissoes& lista) {
    std::vector<std::string> saida;
    for (Permissao p : lista)
        saida.emplace_back(nome_da_permissao(p));
    return saida;
}

TEST(Permissoes, NomesECodigosNaNumeracaoFixa) {
    // The position in this list is the numeric code: "configurar_loja" is 0 and "capturar_notas"
    // is 23. A new right goes at the end, since one placed in the middle would shift the codes
    // after it.
    const std::vector<std::string> esperados = {
        "configurar_loja",        "acessar_gerencia",       "gerenciar_usuarios",
        "configurar_rede",        "ver_clientes",           "cadastrar_clientes",
        "ver_obrigacoes",         "baixar_obrigacoes",      "gerar_obrigacoes",
        "gerenciar_modelos",      "simular_reforma",        "ver_notas",
        "importar_notas",         "conferir_notas",         "ver_tarefas",
        "criar_tarefas",          "gerenciar_tarefas",      "ver_honorarios",
        "gerenciar_honorarios",   "ver_atendimento",        "registrar_atendimento",
        "configurar_atendimento", "gerenciar_certificados", "capturar_notas"};
    // Checked before the loop, so that no position is cast to a right that does not exist.
    ASSERT_EQ(esperados.size(), kQuantasPermissoes);
    for (std::size_t codigo = 0; codigo < esperados.size(); ++codigo) {
        auto p = static_cast<Permissao>(codigo);
        EXPECT_EQ(nome_da_permissao(p), esperados[codigo]);
        EXPECT_EQ(permissao_do_nome(esperados[codigo]), p);
    }
    // Lookup is exact: a capital, a space at either end or a space in place of the underscore
    // finds nothing.
    for (const char* nome : {"", "Ver_clientes", "ver_clientes ", " ver_clientes", "ver clientes"})
        EXPECT_EQ(permissao_do_nome(nome), std::nullopt) << nome;
}

TEST(Permissoes, PerfisPorNomeExato) {
    struct Caso {
        Perfil perfil;
        int codigo;
        const char* nome;
        const char* rotulo;
    };
    // The stored name and the label shown to people differ, as in "operador" and "Assistente".
    // Only the name can be read back, so labels can change without touching stored data.
    for (auto [perfil, codigo, nome, rotulo] : {Caso{Perfil::operador, 0, "operador", "Assistente"},
                                                Caso{Perfil::fiscal, 1, "fiscal", "Analista"},
                                                Caso{Perfil::gerente, 2, "gerente", "Coordenador"},
                                                Caso{Perfil::dono, 3, "dono", "Sócio"}}) {
        EXPECT_EQ(static_cast<int>(perfil), codigo);
        EXPECT_EQ(nome_do_perfil(perfil), nome);
        EXPECT_EQ(perfil_do_nome(nome), perfil);
        EXPECT_EQ(rotulo_do_perfil(perfil), rotulo);
    }
    EXPECT_EQ(descricao_do_perfil(Perfil::dono),
              "Tudo, inclusive cadastrar coordenadores e outros sócios.");
    for (const char* nome : {"Dono", "dono ", " dono", "", "DONO", "socio"})
        EXPECT_EQ(perfil_do_nome(nome), std::nullopt) << nome;
}

TEST(Permissoes, OrdemDeResolucao) {
    ASSERT_EQ(kOrdemPermissoes.size(), kQuantasPermissoes);
    EXPECT_EQ(kOrdemPermissoes.front(), P::configurar_loja);
    EXPECT_EQ(kOrdemPermissoes.back(), P::acessar_gerencia);
    // acessar_gerencia has code 1 but comes last, so the ones between the ends sit one place
    // earlier than their code: position 1 holds code 2 and position 22 holds code 23.
    for (std::size_t i = 1; i + 1 < kOrdemPermissoes.size(); ++i)
        EXPECT_EQ(static_cast<int>(kOrdemPermissoes[i]), static_cast<int>(i) + 1);
}

TEST(Permissoes, PadraoDeCadaPerfil) {
    // Both lists are written in resolution order, which is why acessar_gerencia closes each of
    // them.
    const std::vector<std::string> operador = {
        "ver_clientes",    "ver_obrigacoes",        "baixar_obrigacoes",
        "ver_notas",       "ver_tarefas",           "criar_tarefas",
        "ver_atendimento", "registrar_atendimento", "acessar_gerencia"};
    const std::vector<std::string> fiscal = {
        "ver_clientes",     "cadastrar_clientes",    "ver_obrigacoes", "baixar_obrigacoes",
        "gerar_obrigacoes", "simular_reforma",       "ver_notas",      "importar_notas",
        "conferir_notas",   "ver_tarefas",           "criar_tarefas",  "gerenciar_tarefas",
        "ver_atendimento",  "registrar_atendimento", "capturar_notas", "acessar_gerencia"};
    const auto todas = nomes({kOrdemPermissoes.begin(), kOrdemPermissoes.end()});
    // nullopt stands for "no list of its own", which brings the profile's defaults.
    EXPECT_EQ(nomes(resolver_permissoes(Perfil::operador, std::nullopt)), operador);
    EXPECT_EQ(nomes(resolver_permissoes(Perfil::fiscal, std::nullopt)), fiscal);
    EXPECT_EQ(nomes(resolver_permissoes(Perfil::gerente, std::nullopt)), todas);
    EXPECT_EQ(nomes(resolver_permissoes(Perfil::dono, std::nullopt)), todas);
}

TEST(Permissoes, ListaPropria) {
    struct Caso {
        Perfil perfil;
        ListaPermissoes lista;
        std::vector<std::string> esperado;
    };
    const auto todas = nomes({kOrdemPermissoes.begin(), kOrdemPermissoes.end()});
    // An own list replaces the defaults instead of adding to them: a manager with an empty list
    // loses everything but acessar_gerencia, which is added even when the list lacks it.
    const std::vector<Caso> casos = {
        // An empty list is a list: only the right to sign in.
        {Perfil::operador, {}, {"acessar_gerencia"}},
        {Perfil::gerente, {}, {"acessar_gerencia"}},
        // Duplicates collapse; the list may go beyond the profile's defaults.
        {Perfil::operador,
         {P::configurar_loja, P::configurar_loja},
         {"configurar_loja", "acessar_gerencia"}},
        {Perfil::fiscal, {P::ver_clientes, P::ver_clientes}, {"ver_clientes", "acessar_gerencia"}},
        // The list's order plays no part.
        {Perfil::fiscal,
         {P::capturar_notas, P::acessar_gerencia, P::ver_notas, P::configurar_loja},
         {"configurar_loja", "ver_notas", "capturar_notas", "acessar_gerencia"}},
        // The partner holds everything whatever the list says.
        {Perfil::dono, {P::ver_clientes}, todas},
        {Perfil::dono, {}, todas},
    };
    // The message can dereference the text because each case holds a list; only an absent list
    // gives no text.
    for (const auto& caso : casos)
        EXPECT_EQ(nomes(resolver_permissoes(caso.perfil, caso.lista)), caso.esperado)
            << nome_do_perfil(caso.perfil) << " " << *texto_lista_permissoes(caso.lista);
}

TEST(Permissoes, LeituraDaListaGravada) {
    struct Caso {
        const char* texto;
        // Absent means that the text is unusable as a list, which is not the same as an empty
        // list.
        std::optional<ListaPermissoes> esperado;
    };
    // Inside a valid array, items that name no right are skipped one by one: unknown names,
    // numbers, null, nested arrays and wrong case. An object counts only when its single member is
    // null, so {"capturar_notas":null} is read as that right while {"ver_tarefas":1} is not.
    // Duplicates stay, since collapsing them is left to resolver_permissoes.
    const std::vector<Caso> casos = {
        {"[]", ListaPermissoes{}},
        {" \t\r\n[ \"ver_clientes\", \"nao_existe\", 3, \"ver_clientes\" ] \n",
         ListaPermissoes{P::ver_clientes, P::ver_clientes}},
        {R"(["ver_notas",{"capturar_notas":null},{"ver_tarefas":1},{"a":null,"b":null},null,)"
         R"(["ver_clientes"],"VER_NOTAS",{}])",
         ListaPermissoes{P::ver_notas, P::capturar_notas}},
        // Not one array: the profile's defaults apply.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {R"({"ver_clientes":null})", std::nullopt},
        {"[\"ver_clientes\"", std::nullopt},
        {"[\"ver_clientes\"] x", std::nullopt},
        {"[][]", std::nullopt},
        {"3", std::nullopt},
        {"\"ver_clientes\"", std::nullopt},
        {"\xEF\xBB\xBF[\"ver_clientes\"]", std::nullopt},
        {"\v[\"ver_clientes\"]", std::nullopt},
    };
    // The refused texts show how strict the outer form is: nothing may follow the array, and only
    // JSON white space may come before it, so a byte order mark or a vertical tab spoils the whole
    // text.
    for (const auto& caso : casos)
        EXPECT_EQ(ler_lista_permissoes(std::string_view(caso.texto)), caso.esperado) << caso.texto;
    EXPECT_EQ(ler_lista_permissoes(std::nullopt), std::nullopt);
}

TEST(Permissoes, TextoDaListaIdaEVolta) {
    EXPECT_EQ(texto_lista_permissoes(std::nullopt), std::nullopt);
    // An empty list is written as "[]" and not as an absent value; otherwise reading it back would
    // restore the profile's defaults.
    EXPECT_EQ(texto_lista_permissoes(ListaPermissoes{}), "[]");
    auto texto = texto_lista_permissoes(ListaPermissoes{P::ver_notas, P::ver_clientes});
    EXPECT_EQ(texto, R"(["ver_notas","ver_clientes"])");
    // Two brackets, 11 and 14 characters for the quoted names and one comma make 28, so no spaces
    // are added.
    EXPECT_EQ(texto->size(), 28u);
    // Writing and reading keep the order and the duplicates, unlike resolving.
    ListaPermissoes com_repetidas = {P::capturar_notas, P::configurar_loja, P::capturar_notas};
    EXPECT_EQ(ler_lista_permissoes(*texto_lista_permissoes(com_repetidas)), com_repetidas);
}

}  // namespace
}  // namespace quorvel::dominio
