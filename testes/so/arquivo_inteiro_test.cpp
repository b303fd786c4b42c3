/*
 * Checks reading, replacing and creating whole files against a real temporary folder. Reading
 * takes a size limit and reports failures as error codes. The two ways of writing differ when the
 * name is taken: one replaces the content, the other refuses and leaves it as it was. After
 * either, the folder is listed to show that no helper file stays behind.
 */
#include "so/arquivo_inteiro.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "testes/apoio/banco_temporario.hpp"

namespace quorvel::so {
namespace {

std::vector<std::uint8_t> bytes(std::string_view texto) {
    return {texto.begin(), texto.end()};
}

std::vector<std::string> entradas(const std::filesystem::path& pasta) {
    std::vector<std::string> nomes;
    for (const auto& e : std::filesystem::directory_iterator(pasta))
        nomes.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to be comparable with a
    // fixed list.
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

TEST(ArquivoInteiro, LeSoArquivoComumDentroDoLimite) {
    testes::PastaTemporaria pasta;
    std::ofstream(pasta / "chave", std::ios::binary) << "abcdef";
    std::ofstream(pasta / "vazio", std::ios::binary);
    // Nothing ever opens the other end of this FIFO, so a plain blocking open for reading would
    // wait forever.
    ASSERT_EQ(::mkfifo((pasta / "fila").c_str(), 0600), 0);

    // The limit is inclusive: six bytes pass with a limit of 6 and give `file_too_large` with 5.
    EXPECT_EQ(*ler_arquivo_inteiro(pasta / "chave", 6), bytes("abcdef"));
    EXPECT_TRUE(ler_arquivo_inteiro(pasta / "vazio", 6)->empty());
    EXPECT_EQ(ler_arquivo_inteiro(pasta / "chave", 5).erro(), std::errc::file_too_large);
    EXPECT_EQ(ler_arquivo_inteiro(pasta / "falta", 6).erro(), std::errc::no_such_file_or_directory);
    // Neither a FIFO (the call must not hang on it) nor a folder is a file to read.
    EXPECT_EQ(ler_arquivo_inteiro(pasta / "fila", 6).erro(), std::errc::invalid_argument);
    EXPECT_EQ(ler_arquivo_inteiro(pasta.caminho(), 6).erro(), std::errc::invalid_argument);
}

TEST(ArquivoInteiro, GravarSubstituiSemDeixarTemporario) {
    testes::PastaTemporaria pasta;
    ASSERT_TRUE(gravar_arquivo_inteiro(pasta / "a", bytes("primeiro")).ok());
    ASSERT_TRUE(gravar_arquivo_inteiro(pasta / "a", bytes("segundo")).ok());
    EXPECT_EQ(*ler_arquivo_inteiro(pasta / "a", 100), bytes("segundo"));
    EXPECT_EQ(entradas(pasta.caminho()), std::vector<std::string>{"a"});
    struct stat info {};
    ASSERT_EQ(::stat((pasta / "a").c_str(), &info), 0);
    // The permission bits are read after the second write, so they belong to the file that did the
    // replacing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ArquivoInteiro, CriarNuncaSubstitui) {
    testes::PastaTemporaria pasta;
    ASSERT_TRUE(criar_arquivo_inteiro(pasta / "a", bytes("primeiro")).ok());
    auto outra = criar_arquivo_inteiro(pasta / "a", bytes("segundo"));
    ASSERT_FALSE(outra.ok());
    EXPECT_EQ(outra.erro(), std::errc::file_exists);
    EXPECT_EQ(*ler_arquivo_inteiro(pasta / "a", 100), bytes("primeiro"));
    EXPECT_EQ(entradas(pasta.caminho()), std::vector<std::string>{"a"});
}

TEST(ArquivoInteiro, PastaAusenteFalhaSemCriarNada) {
    testes::PastaTemporaria pasta;
    EXPECT_EQ(gravar_arquivo_inteiro(pasta / "nao" / "a", bytes("x")).erro(),
              std::errc::no_such_file_or_directory);
    EXPECT_EQ(criar_arquivo_inteiro(pasta / "nao" / "a", bytes("x")).erro(),
              std::errc::no_such_file_or_directory);
    // The missing parent is not created on the way: both calls leave the folder empty.
    EXPECT_TRUE(entradas(pasta.caminho()).empty());
}

}  // namespace
}  // namespace quorvel::so
