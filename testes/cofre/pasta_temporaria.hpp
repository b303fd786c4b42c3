// A fresh folder for one test, with XDG_CONFIG_HOME pointed at its "config" subfolder while
// the test runs; the variable's previous value comes back and the folder goes away afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace quorvel::testes {

class PastaConfigTemporaria : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string modelo = (std::filesystem::temp_directory_path() / "qv-cofre-XXXXXX").string();
        ASSERT_NE(mkdtemp(modelo.data()), nullptr);
        raiz_ = modelo;
        if (const char* antes = getenv("XDG_CONFIG_HOME")) anterior_ = antes;
        apontar("config");
    }
    void TearDown() override {
        if (anterior_)
            setenv("XDG_CONFIG_HOME", anterior_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::error_code erro;
        std::filesystem::permissions(raiz_, std::filesystem::perms::owner_all, erro);
        std::filesystem::remove_all(raiz_, erro);
    }
    // Points XDG_CONFIG_HOME at another subfolder: another user's configuration.
    void apontar(const std::string& subpasta) {
        setenv("XDG_CONFIG_HOME", (raiz_ / subpasta).c_str(), 1);
    }
    std::filesystem::path arquivo_chave(const std::string& subpasta = "config") const {
        return raiz_ / subpasta / "quorvel" / "cofre.chave";
    }
    std::filesystem::path raiz_;

  private:
    std::optional<std::string> anterior_;
};

}  // namespace quorvel::testes
