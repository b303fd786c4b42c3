// The rules a login, a person's name and a new password must follow before they are written,
// and who may set whose password; ErroUsuario carries the sentence the user commands answer
// when one of these (or the commands' own rules on profiles and grants) refuses.
//
// Lengths are counted in Unicode scalar values; "white space" is Unicode's White_Space.
// Pure functions; safe from several threads at once.
#pragma once

#include <string>
#include <string_view>

#include "dominio/permissoes.hpp"
#include "base/resultado.hpp"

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

}  // namespace quorvel::dominio
