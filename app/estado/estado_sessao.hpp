// The signed-in team member (SessaoGerencia), at most one per running application, kept in the
// `sessao_gerencia` part of the application state under its own lock. Nothing of it is stored.
// A plain value; the lock around it is the state's.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "dominio/permissoes.hpp"

namespace quorvel::app {

struct SessaoGerencia {
    std::string login;
    std::string nome;
    std::vector<dominio::Permissao> permissoes;  // resolved at sign-in
    dominio::Perfil perfil = dominio::Perfil::operador;
    std::chrono::steady_clock::time_point ultimo_uso;  // sign-in or last authorised call
};

// What the session's parts answer when their lock is unusable.
inline constexpr std::string_view kTextoSessaoIndisponivel =
    "A sessão ficou indisponível. Entre de novo.";

}  // namespace quorvel::app
