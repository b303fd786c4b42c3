#include "dominio/rede.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::dominio {
namespace {

TEST(Rede, PapelIdaEVoltaSoComOTextoExato) {
    for (auto papel : {PapelRede::sozinho, PapelRede::servidor, PapelRede::caixa})
        EXPECT_EQ(papel_do_texto(texto_do_papel(papel)), papel);
    EXPECT_EQ(texto_do_papel(PapelRede::caixa), "caixa");
    for (const char* outro : {"Servidor", "servidor ", "", "estacao"})
        EXPECT_FALSE(papel_do_texto(outro)) << outro;
}

TEST(Rede, ImpressaoCurtaEmQuatroGruposMaiusculos) {
    const struct {
        std::string entrada;
        std::string esperado;
    } casos[] = {
        {"a1b2c3d4e5f60718" + std::string(48, 'f'), "A1B2-C3D4-E5F6-0718"},
        {"abcdef", "ABCD-EF"},
        {"", ""},
        {"abcd", "ABCD"},
        // Characters, not bytes: a multi-byte letter counts one and keeps its case.
        {"éàbcdefghijklmnopq", "éàBC-DEFG-HIJK-LMNO"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(impressao_curta(c.entrada), c.esperado) << c.entrada;
}

}  // namespace
}  // namespace quorvel::dominio
