// The rules a login, a person's name and a new password must follow before they are written,
// who may set whose password, who may create or change whom and grant what, and the owner's
// login and name at the first run; ErroUsuario carries the sentence the user commands answer
// when one of these refuses.
//
// Lengths are counted in Unicode scalar values; "white space" is Unicode's White_Space.
// Pure functions; safe from several threads at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"
#include "dominio/permissoes.hpp"

namespace quorvel::dominio {

class ErroUsuario {
  public:
    enum class Tipo {
        LoginInvalido,
        NomeInvalido,
        SenhaTamanho,
        PerfilSemDireito,
        MudancaPropria,
        AcessoNaoTido
    };

    static ErroUsuario login_invalido() { return {Tipo::LoginInvalido, Perfil::operador, 0}; }
    static ErroUsuario nome_invalido() { return {Tipo::NomeInvalido, Perfil::operador, 0}; }
    // The profile whose rule was broken and its minimum length.
    static ErroUsuario senha_tamanho(Perfil perfil, int minimo) {
        return {Tipo::SenhaTamanho, perfil, minimo};
    }
    // The profile the acting user may not manage (its plural goes into the sentence).
    static ErroUsuario perfil_sem_direito(Perfil perfil) {
        return {Tipo::PerfilSemDireito, perfil, 0};
    }
    static ErroUsuario mudanca_propria() { return {Tipo::MudancaPropria, Perfil::operador, 0}; }
    static ErroUsuario acesso_nao_tido() { return {Tipo::AcessoNaoTido, Perfil::operador, 0}; }

    Tipo tipo() const { return tipo_; }
    // What the user reads.
    std::string texto() const;
    // Lets Resultado<T> (errors as sentences) take an ErroUsuario directly.
    operator std::string() const { return texto(); }
    bool operator==(const ErroUsuario&) const = default;

  private:
    ErroUsuario(Tipo tipo, Perfil perfil, int minimo)
        : tipo_(tipo), perfil_(perfil), minimo_(minimo) {}
    Tipo tipo_;
    Perfil perfil_;
    int minimo_;
};

// 4 to 64 characters for `operador` and `fiscal`, 6 to 64 for `gerente` and `dono`.
Resultado<void, ErroUsuario> validar_tamanho_senha(Perfil perfil, std::string_view senha);

// The name trimmed of white space: 1 to 80 characters, no control character.
Resultado<std::string, ErroUsuario> validar_nome_usuario(std::string_view nome);

// The login trimmed and in lower case (full Unicode mapping): 2 to 40 of a-z, 0-9, '.', '-', '_'.
Resultado<std::string, ErroUsuario> validar_login(std::string_view login);

// One side of a password change.
struct UsuarioTroca {
    std::string_view login;
    Perfil perfil;
};

// Anyone may set his own password (logins compared without ASCII case); `dono` anyone's;
// `gerente` those of `operador` and `fiscal`. Then the length rule of the target's profile.
Resultado<void, ErroUsuario> validar_troca_senha(UsuarioTroca quem_troca, UsuarioTroca alvo,
                                                 std::string_view senha);

// Who may create whom: `dono` any profile, `gerente` only `operador` and `fiscal`, nobody else.
Resultado<void, ErroUsuario> pode_criar(Perfil ator, Perfil novo);

// Who may change whom into what; the refusal names the profile the rule stopped at.
Resultado<void, ErroUsuario> pode_alterar(Perfil ator, Perfil atual, Perfil novo);

// Every listed permission must be one the actor holds himself.
Resultado<void, ErroUsuario> pode_dar(const ListaPermissoes& do_ator, const ListaPermissoes& dadas);

// The owner's login at the first run: trimmed, lower case, 1 to 40 of a-z, 0-9, '.', '_'.
std::optional<std::string> login_do_dono(std::string_view login);

// The owner's name at the first run: trimmed, 1 to 80 characters.
std::optional<std::string> nome_do_dono(std::string_view nome);

}  // namespace quorvel::dominio
