// The permission guard: the only way commands check who may do what.
//
// Every command that reads the office's data calls exigir_permissao with the one permission it
// names, every command that changes data calls exigir_escrita, and answers the guard's sentence
// unchanged on refusal. The guard checks that someone is signed in, that the session has not
// been idle longer than the session time (strictly longer expires), that the permission is held
// and, on a station, that it is not one of the actions reserved to the office server. Only a
// successful check refreshes the time of last use.
//
// Lock order: sessao_gerencia's lock is held for the whole check; tempo_sessao's and the network
// state's are taken under it, one at a time, each for a read. Safe from several threads.
#pragma once

#include <string>
#include <vector>

#include "app/estado.hpp"
#include "dominio/permissoes.hpp"
#include "base/resultado.hpp"

namespace quorvel::app {

// The signed-in user as a command receives it: a copy, which does not follow later changes of
// the session.
struct UsuarioSessao {
    std::string login;
    std::string nome;
    std::vector<dominio::Permissao> permissoes;
    dominio::Perfil perfil = dominio::Perfil::operador;
};

inline constexpr std::string_view texto_entre_com_usuario = "Entre com seu usuário e senha.";
inline constexpr std::string_view texto_sessao_expirou = "Sua sessão expirou. Entre de novo.";
inline constexpr std::string_view texto_sem_permissao =
    "Seu usuário não tem permissão para esta ação.";
inline constexpr std::string_view texto_estacao_recusa =
    "Este computador é uma estação da rede: faça isso no servidor do escritório (os dados ficam "
    "lá).";
inline constexpr std::string_view texto_so_socio = "Só o sócio pode fazer isso.";

// Whether a station refuses the permission (the actions whose data live on the office server).
bool reservada_ao_servidor(dominio::Permissao permissao);

Resultado<UsuarioSessao> exigir_permissao(Estado& estado, dominio::Permissao permissao);

// The guard of every command that changes the office's data.
Resultado<UsuarioSessao> exigir_escrita(Estado& estado, dominio::Permissao permissao);

// Reserves an action to the partner, on top of the permission the guard checked.
Resultado<void> exigir_socio(dominio::Perfil perfil);

}  // namespace quorvel::app
