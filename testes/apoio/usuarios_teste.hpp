// Test fixtures for users: inserts a user row straight into the database (the password hashed as
// the program hashes it) and reseals it with the cached seal key, as the user commands do; and a
// raw connection to the database file for changing rows behind the program's back (triggers and
// checks included), the way someone editing the file would. Throw std::runtime_error on failure.
// One fixture per test; not shared by threads.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "dados/banco.hpp"
#include "dominio/permissoes.hpp"

namespace quorvel::testes {

struct NovoUsuarioTeste {
    std::string login = "ana";
    std::string senha = "senha-certa";
    dominio::Perfil perfil = dominio::Perfil::dono;
    std::string nome = "Ana Souza";
    std::optional<dominio::ListaPermissoes> permissoes;  // none: the profile's defaults
    bool ativo = true;
};

// Inserts the user and reseals his row (nothing is sealed when no key is cached); his id.
std::int64_t criar_usuario_teste(dados::Banco& banco, const NovoUsuarioTeste& usuario);

// A connection of its own to a database file, outside the pool.
class ConexaoCrua {
  public:
    explicit ConexaoCrua(const std::filesystem::path& arquivo);
    ~ConexaoCrua();
    ConexaoCrua(const ConexaoCrua&) = delete;
    ConexaoCrua& operator=(const ConexaoCrua&) = delete;
    // Runs fixed SQL (one or more statements); throws with SQLite's message on failure.
    void executar(std::string_view sql);

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace quorvel::testes
