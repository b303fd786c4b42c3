/*
 * Tests the key file behind the vault: where it lives, its permissions and how it comes into
 * being. ler_chave_cofre only reads, while obter_chave_cofre and guardar_no_cofre create the key
 * when there is none. The fixture points XDG_CONFIG_HOME into a temporary folder, and apontar
 * switches to another subfolder, which starts without a key.
 */
#include "cofre/chave_cofre.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "cofre/cofre.hpp"
#include "testes/cofre/pasta_temporaria.hpp"

namespace quorvel::cofre {
namespace {

class ChaveDoCofre : public testes::PastaConfigTemporaria {};

// Gives the permission bits, with setuid, setgid and sticky but without the file type. If stat
// fails, the expectation records it and the zeroed struct yields 0.
unsigned modo(const std::filesystem::path& p) {
    struct stat info {};
    EXPECT_EQ(stat(p.c_str(), &info), 0) << p;
    return info.st_mode & 07777;
}

// The order of a directory listing is unspecified, so callers here compare only with a single
// expected name.
std::vector<std::string> entradas(const std::filesystem::path& pasta) {
    std::vector<std::string> nomes;
    for (auto& e : std::filesystem::directory_iterator(pasta))
        nomes.push_back(e.path().filename().string());
    return nomes;
}

TEST_F(ChaveDoCofre, CriadaUmaVezNaPastaDoUsuario) {
    EXPECT_EQ(caminho_chave_cofre(), arquivo_chave());
    // Must come before obter_chave_cofre, while there is still no key to read.
    EXPECT_FALSE(ler_chave_cofre());
    auto primeira = obter_chave_cofre();
    ASSERT_TRUE(primeira);
    // Folders made on the way are private to the user; so is the file.
    EXPECT_EQ(modo(arquivo_chave().parent_path()), 0700u);
    // The fixture makes only the root folder, so both "config" and "quorvel" are created along
    // with the key.
    EXPECT_EQ(modo(arquivo_chave().parent_path().parent_path()), 0700u);
    EXPECT_EQ(modo(arquivo_chave()), 0600u);
    EXPECT_EQ(std::filesystem::file_size(arquivo_chave()), 32u);
    // Also shows that no temporary file stays beside the key.
    EXPECT_EQ(entradas(arquivo_chave().parent_path()), std::vector<std::string>{"cofre.chave"});

    auto lida = ler_chave_cofre();
    auto de_novo = obter_chave_cofre();
    ASSERT_TRUE(lida && de_novo);
    EXPECT_EQ(lida->bytes, primeira->bytes);
    EXPECT_EQ(de_novo->bytes, primeira->bytes);
    EXPECT_NE(primeira->bytes, decltype(primeira->bytes){});
}

TEST_F(ChaveDoCofre, PastaExistenteEhUsadaComoEsta) {
    std::filesystem::create_directories(arquivo_chave().parent_path());
    std::filesystem::permissions(arquivo_chave().parent_path(), std::filesystem::perms::owner_all);
    ASSERT_TRUE(obter_chave_cofre());
    // A file where the folder should be makes the key impossible, and is left alone.
    apontar("outro");
    // Makes only "outro"; the name "quorvel" inside it is then taken by a regular file.
    std::filesystem::create_directories(arquivo_chave("outro").parent_path().parent_path());
    std::ofstream(arquivo_chave("outro").parent_path()) << "não é pasta";
    EXPECT_FALSE(obter_chave_cofre());
    EXPECT_TRUE(std::filesystem::is_regular_file(arquivo_chave("outro").parent_path()));
}

TEST_F(ChaveDoCofre, CriacaoSimultaneaDaUmaSoChave) {
    for (int rodada = 0; rodada < 20; ++rodada) {
        // A new subfolder each round, so the threads race to create a key 20 times instead of
        // finding the first one.
        apontar("rodada" + std::to_string(rodada));
        constexpr int quantas = 8;
        std::vector<std::optional<ChaveCofre>> chaves(quantas);
        // Each slot starts as a failure, so one that no thread filled would not pass below.
        std::vector<Resultado<dominio::Bytes, ErroCofre>> protegidos(
            quantas, falha_de(ErroCofre(ErroCofre::Tipo::GuardarFalhou)));
        std::vector<std::thread> threads;
        for (int i = 0; i < quantas; ++i)
            threads.emplace_back([&, i] {
                // Even threads ask for the key directly and odd ones through guardar_no_cofre, so
                // both ways of creating it race each other. Each thread writes only its own slot.
                if (i % 2 == 0)
                    chaves[i] = obter_chave_cofre();
                else
                    protegidos[i] = guardar_no_cofre(dominio::Bytes{static_cast<std::uint8_t>(i)});
            });
        for (auto& t : threads)
            t.join();

        // The key left on disk is the one all eight must have used: a secret sealed with a key
        // that lost the race would not open below.
        auto final = ler_chave_cofre();
        ASSERT_TRUE(final);
        for (int i = 0; i < quantas; ++i) {
            if (i % 2 == 0) {
                ASSERT_TRUE(chaves[i]) << i;
                EXPECT_EQ(chaves[i]->bytes, final->bytes) << i;
            } else {
                ASSERT_TRUE(protegidos[i].ok()) << i;
                auto aberto = abrir_do_cofre(*protegidos[i]);
                ASSERT_TRUE(aberto.ok()) << i;
                EXPECT_EQ(*aberto, dominio::Bytes{static_cast<std::uint8_t>(i)});
            }
        }
        EXPECT_EQ(entradas(arquivo_chave("rodada" + std::to_string(rodada)).parent_path()),
                  std::vector<std::string>{"cofre.chave"});
    }
}

TEST_F(ChaveDoCofre, SemPastaDeConfiguracao) {
    // A relative XDG_CONFIG_HOME is ignored in favour of $HOME/.config.
    setenv("XDG_CONFIG_HOME", "relativa", 1);
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    std::string home_antes = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", (raiz_ / "casa").c_str(), 1);
    // These checks are EXPECT and not ASSERT, so a failure still reaches the lines that put HOME
    // back.
    EXPECT_EQ(caminho_chave_cofre(), raiz_ / "casa" / ".config" / "quorvel" / "cofre.chave");
    EXPECT_TRUE(guardar_no_cofre(dominio::Bytes{1}).ok());
    EXPECT_TRUE(
        std::filesystem::is_regular_file(raiz_ / "casa" / ".config" / "quorvel" / "cofre.chave"));
    if (home_antes.empty())
        unsetenv("HOME");
    else
        setenv("HOME", home_antes.c_str(), 1);
}

}  // namespace
}  // namespace quorvel::cofre
