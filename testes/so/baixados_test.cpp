/*
 * Checks how a suggested download name becomes a plain file name, and how that name then gets a
 * path that collides with no file in the folder.
 */
#include "so/baixados.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "testes/apoio/banco_temporario.hpp"

namespace quorvel::so {
namespace {

TEST(Baixados, NomeSeguro) {
    const std::pair<std::string, std::string> casos[] = {
        {"DANFSe-123.pdf", "DANFSe-123.pdf"},
        {"../../.bashrc", "bashrc"},
        {"C:\\Windows\\win.ini", "win.ini"},
        {"a<b>c:d\"e|f?g*h.pdf", "abcdefgh.pdf"},
        {"linha\nnova\t.pdf", "linhanova.pdf"},
        {"  ...  ", "download"},
        {"", "download"},
        {"nota. ", "nota"},
        {"relatório de março.pdf", "relatório de março.pdf"},
    };
    for (const auto& [sugerido, esperado] : casos)
        EXPECT_EQ(nome_seguro_de_download(sugerido), esperado) << sugerido;
    // Long names are cut on a character boundary.
    const std::string longo = nome_seguro_de_download(std::string(119, 'a') + "ção");
    // In UTF-8 "ç" takes two bytes, here the 120th and 121st, so a cut after byte 120 would split
    // it; the whole letter goes and 119 bytes stay.
    EXPECT_EQ(longo, std::string(119, 'a'));
}

TEST(Baixados, DestinoNaoSobrescreve) {
    testes::PastaTemporaria pasta;
    EXPECT_EQ(destino_de_download(pasta.caminho(), "a/DANFSe-1.pdf"),
              pasta.caminho() / "DANFSe-1.pdf");
    std::ofstream(pasta.caminho() / "DANFSe-1.pdf") << "x";
    // With the plain name and "(2)" both taken, numbering goes on to 3, placed before the
    // extension, or at the end for "leia".
    std::ofstream(pasta.caminho() / "DANFSe-1 (2).pdf") << "x";
    EXPECT_EQ(destino_de_download(pasta.caminho(), "DANFSe-1.pdf"),
              pasta.caminho() / "DANFSe-1 (3).pdf");
    std::ofstream(pasta.caminho() / "leia") << "x";
    EXPECT_EQ(destino_de_download(pasta.caminho(), "leia"), pasta.caminho() / "leia (2)");
}

}  // namespace
}  // namespace quorvel::so
