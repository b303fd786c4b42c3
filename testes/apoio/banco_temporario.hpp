// Test fixtures for the database: a temporary folder that is removed with everything in it when
// the fixture ends, and an office database (loja.db) opened and migrated inside one, with a
// fake clock driving its pool. Open failures throw std::runtime_error with the error's debug
// form, so a test fails at once with the reason. One fixture per test; not shared by threads
// (the Banco it holds is).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "dados/banco.hpp"
#include "dados/migracoes.hpp"
#include "base/relogio.hpp"

namespace quorvel::testes {

class PastaTemporaria {
  public:
    PastaTemporaria();
    ~PastaTemporaria();
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;

    const std::filesystem::path& caminho() const { return caminho_; }
    std::filesystem::path operator/(std::string_view nome) const { return caminho_ / nome; }

  private:
    std::filesystem::path caminho_;
};

class BancoTemporario {
  public:
    // Opens loja.db in a new temporary folder with the given migrations (the program's by
    // default).
    explicit BancoTemporario(
        std::span<const dados::Migracao> migracoes = dados::migracoes_do_programa());

    dados::Banco& banco() { return *banco_; }
    dados::Banco* operator->() { return banco_.get(); }
    const std::shared_ptr<dados::Banco>& compartilhado() const { return banco_; }
    base::RelogioFalso& relogio() { return relogio_; }
    const PastaTemporaria& pasta() const { return pasta_; }
    std::filesystem::path arquivo() const { return pasta_ / "loja.db"; }

  private:
    PastaTemporaria pasta_;
    base::RelogioFalso relogio_;
    std::shared_ptr<dados::Banco> banco_;
};

// The first column of the first row of a fixed query, for checks in tests; throws
// std::runtime_error when the query fails or returns no row.
std::int64_t ler_inteiro(dados::Banco& banco, std::string_view sql);
std::string ler_texto(dados::Banco& banco, std::string_view sql);

}  // namespace quorvel::testes
