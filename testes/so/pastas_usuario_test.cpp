/*
 * Checks how the user's configuration folder is chosen: an absolute XDG variable first, then a
 * default below HOME, then the home folder in the user database. Each test changes the environment
 * through definir, which remembers the earlier values that TearDown restores.
 */
#include "so/pastas_usuario.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>

namespace quorvel::so {
namespace {

// Sets environment variables for one test and puts the old values back.
class PastasUsuario : public ::testing::Test {
  protected:
    void TearDown() override {
        for (auto& [nome, valor] : antes_) {
            if (valor)
                setenv(nome.c_str(), valor->c_str(), 1);
            else
                unsetenv(nome.c_str());
        }
    }
    void definir(const std::string& nome, const char* valor) {
        // Saves just the first value seen. PastaDeConfiguracao sets XDG_CONFIG_HOME five times,
        // and a later save would record the test's own "/cfg/ana" as the value to restore.
        if (!antes_.count(nome)) {
            const char* atual = getenv(nome.c_str());
            antes_[nome] = atual ? std::optional<std::string>(atual) : std::nullopt;
        }
        if (valor)
            setenv(nome.c_str(), valor, 1);
        else
            unsetenv(nome.c_str());
    }

  private:
    std::map<std::string, std::optional<std::string>> antes_;
};

TEST_F(PastasUsuario, PastaDeConfiguracao) {
    definir("HOME", "/casa/ana");
    definir("XDG_CONFIG_HOME", "/cfg/ana");
    EXPECT_EQ(pasta_config_usuario(), std::filesystem::path("/cfg/ana"));
    // Relative and empty values count as unset, so the result falls back to HOME plus .config.
    for (const char* ignorado : {"relativa/cfg", "", "./cfg"}) {
        definir("XDG_CONFIG_HOME", ignorado);
        EXPECT_EQ(pasta_config_usuario(), std::filesystem::path("/casa/ana/.config")) << ignorado;
    }
    definir("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(pasta_config_usuario(), std::filesystem::path("/casa/ana/.config"));
    EXPECT_EQ(pasta_base_xdg("XDG_DATA_HOME_TESTE_QV", ".local/share"),
              std::filesystem::path("/casa/ana/.local/share"));
}

TEST_F(PastasUsuario, SemHomeUsaOCadastroDoUsuario) {
    definir("XDG_CONFIG_HOME", nullptr);
    passwd* registro = getpwuid(getuid());
    ASSERT_NE(registro, nullptr);
    // The cast gives the list a single element type; a bare nullptr next to string literals would
    // not compile here.
    for (const char* home : {static_cast<const char*>(nullptr), "", "relativa"}) {
        definir("HOME", home);
        EXPECT_EQ(pasta_config_usuario(), std::filesystem::path(registro->pw_dir) / ".config");
    }
}

}  // namespace
}  // namespace quorvel::so
