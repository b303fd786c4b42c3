// Test fixture: an application state over a fresh office database in a temporary folder, with
// a fake clock, and a way to put a signed-in user of any profile straight into the session
// (without the sign-in command), so feature commands can be called directly.
// One fixture per test; the Estado it holds may be shared by threads like the real one.
#pragma once

#include <optional>
#include <string>

#include "app/estado/estado.hpp"
#include "dominio/permissoes.hpp"
#include "testes/apoio/banco_temporario.hpp"

namespace quorvel::testes {

class EstadoTeste {
  public:
    EstadoTeste();

    app::Estado& estado() { return estado_; }
    app::Estado* operator->() { return &estado_; }
    dados::Banco& banco() { return banco_.banco(); }
    base::RelogioFalso& relogio() { return banco_.relogio(); }
    const std::filesystem::path& pasta() const { return banco_.pasta().caminho(); }

    // Signs a user in with the profile's default permissions, or with `permissoes` when given.
    void entrar(dominio::Perfil perfil, std::string login = "ana", std::string nome = "Ana Souza",
                std::optional<dominio::ListaPermissoes> permissoes = std::nullopt);
    void sair();
    void definir_papel(app::PapelRede papel);

  private:
    BancoTemporario banco_;
    app::Estado estado_;
};

}  // namespace quorvel::testes
