/*
 * Checks how paths are classified and how files are renamed, on real entries in a temporary
 * folder. The type queries follow symbolic links, whereas the existence query counts the link
 * itself, so a broken link exists but is neither folder nor file. Renaming moves the content and
 * refuses a destination that is already there. Each failure is checked by its error code and by
 * what remains on disk.
 */
#include "so/arquivos.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testes/apoio/banco_temporario.hpp"

namespace quorvel::so {
namespace {

std::string ler(const std::filesystem::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(Arquivos, TipoDoCaminho) {
    testes::PastaTemporaria pasta;
    std::ofstream(pasta / "arquivo") << "x";
    std::filesystem::create_directory(pasta / "pasta");
    std::filesystem::create_symlink(pasta / "pasta", pasta / "link_pasta");
    std::filesystem::create_symlink(pasta / "arquivo", pasta / "link_arquivo");
    // The target is never created, so following this link leads nowhere.
    std::filesystem::create_symlink(pasta / "nada", pasta / "link_quebrado");
    struct Caso {
        const char* nome;
        bool pasta;
        bool arquivo;
    };
    // "arquivo/dentro" treats a regular file as a folder. The queries answer false for it, just as
    // for an absent name.
    for (const Caso& caso :
         {Caso{"arquivo", false, true}, Caso{"pasta", true, false}, Caso{"link_pasta", true, false},
          Caso{"link_arquivo", false, true}, Caso{"link_quebrado", false, false},
          Caso{"ausente", false, false}, Caso{"arquivo/dentro", false, false}}) {
        EXPECT_EQ(e_pasta(pasta / caso.nome), caso.pasta) << caso.nome;
        EXPECT_EQ(e_arquivo(pasta / caso.nome), caso.arquivo) << caso.nome;
    }
}

TEST(Arquivos, RenomearMoveOArquivo) {
    testes::PastaTemporaria pasta;
    std::ofstream(pasta / "a") << "conteudo";
    ASSERT_TRUE(arquivos_do_sistema().renomear(pasta / "a", pasta / "b").ok());
    EXPECT_FALSE(std::filesystem::exists(pasta / "a"));
    EXPECT_EQ(ler(pasta / "b"), "conteudo");
}

TEST(Arquivos, RenomearNuncaSubstitui) {
    testes::PastaTemporaria pasta;
    std::ofstream(pasta / "a") << "novo";
    std::ofstream(pasta / "b") << "antigo";
    auto r = arquivos_do_sistema().renomear(pasta / "a", pasta / "b");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro(), std::errc::file_exists);
    // Both contents are read back, since a refused rename must leave source and destination
    // untouched.
    EXPECT_EQ(ler(pasta / "a"), "novo");
    EXPECT_EQ(ler(pasta / "b"), "antigo");
}

TEST(Arquivos, RenomearOrigemAusenteFalha) {
    testes::PastaTemporaria pasta;
    auto r = arquivos_do_sistema().renomear(pasta / "nada", pasta / "b");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro(), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(std::filesystem::exists(pasta / "b"));
}

TEST(Arquivos, ExisteContaQualquerEntrada) {
    testes::PastaTemporaria pasta;
    auto& arquivos = arquivos_do_sistema();
    EXPECT_FALSE(arquivos.existe(pasta / "nada"));
    // A missing parent folder also counts as "does not exist".
    EXPECT_FALSE(arquivos.existe(pasta / "nada" / "dentro"));
    std::ofstream(pasta / "arquivo");
    std::filesystem::create_directory(pasta / "pasta");
    std::filesystem::create_symlink(pasta / "nada", pasta / "quebrado");
    EXPECT_TRUE(arquivos.existe(pasta / "arquivo"));
    EXPECT_TRUE(arquivos.existe(pasta / "pasta"));
    EXPECT_TRUE(arquivos.existe(pasta / "quebrado"));
}

}  // namespace
}  // namespace quorvel::so
