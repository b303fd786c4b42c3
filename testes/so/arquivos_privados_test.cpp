#include "so/arquivos_privados.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "testes/apoio/banco_temporario.hpp"

namespace quorvel::so {
namespace {

unsigned modo(const std::filesystem::path& caminho) {
    struct stat info {};
    if (::stat(caminho.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Under the usual umask a new folder is 0700 and a new file 0600; what exists keeps its mode
// (and a file its content).
TEST(ArquivosPrivados, NovosSaoPrivadosExistentesFicamComoEstao) {
    const mode_t antes = ::umask(022);
    testes::PastaTemporaria pasta;
    struct Caso {
        std::string nome;
        bool pasta;
        unsigned modo_existente;  // 0: nothing there before
        unsigned esperado;
    };
    const std::vector<Caso> casos = {
        {"nova/sub/dados", true, 0, 0700},
        {"existente", true, 0755, 0755},
        {"loja.db", false, 0, 0600},
        {"antigo.db", false, 0644, 0644},
    };
    for (const auto& c : casos) {
        const auto caminho = pasta / c.nome;
        if (c.modo_existente != 0) {
            if (c.pasta)
                std::filesystem::create_directory(caminho);
            else
                std::ofstream(caminho) << "conteudo";
            ::chmod(caminho.c_str(), c.modo_existente);
        }
        auto feito = c.pasta ? criar_pasta_privada(caminho) : criar_arquivo_privado(caminho);
        EXPECT_TRUE(feito.ok()) << c.nome;
        EXPECT_EQ(modo(caminho), c.esperado) << c.nome;
    }
    EXPECT_EQ(std::filesystem::file_size(pasta / "antigo.db"), 8u);
    // A file where the folder should be is an error, not a folder.
    EXPECT_FALSE(criar_pasta_privada(pasta / "loja.db").ok());
    ::umask(antes);
}

}  // namespace
}  // namespace quorvel::so
