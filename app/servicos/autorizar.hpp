// The permission guard: the only way commands check who may do what.
//
// Every command that reads the office's data calls exigir_permissao with the one permission it
// names, every command that changes data calls exigir_escrita, and answers the guard's sentence
// unchanged on refusal. The two make the same check: exigir_escrita only names, at the call
// site, that the command writes (what a station may not write is decided by the permission,
// through reservada_ao_servidor, not by which of the two is called). The guard checks that someone
// is signed in, that the session has not been idle longer than the session time (strictly longer
// expires), that the permission is held and, on a station, that it is not one of the actions
// reserved to the office server. Only a successful check refreshes the time of last use.
//
// Lock order: sessao_gerencia's lock is held for the whole check; tempo_sessao's and the network
// state's are taken under it, one at a time, each for a read. Safe from several threads.
#pragma once

#include <string>
#include <vector>

#include "app/estado/estado.hpp"
#include "base/resultado.hpp"
#include "dominio/permissoes.hpp"

namespace quorvel::app {

// The signed-in user as a command receives it: a copy, which does not follow later changes of
// the session.
struct UsuarioSessao {
    std::string login;
    std::string nome;
    std::vector<dominio::Permissao> permissoes;
    dominio::Perfil perfil = dominio::Perfil::operador;
};

inline constexpr std::string_view kTextoEntreComUsuario = "Entre com seu usuário e senha.";
inline constexpr std::string_view kTextoSessaoExpirou = "Sua sessão expirou. Entre de novo.";
inline constexpr std::string_view kTextoSemPermissao =
    "Seu usuário não tem permissão para esta ação.";
inline constexpr std::string_view kTextoEstacaoRecusa =
    "Este computador é uma estação da rede: faça isso no servidor do escritório (os dados ficam "
    "lá).";
inline constexpr std::string_view kTextoSoSocio = "Só o sócio pode fazer isso.";

// The actions whose data live on the office server: a station refuses them.
inline constexpr dominio::Permissao kReservadasAoServidor[] = {
    dominio::Permissao::configurar_loja,        dominio::Permissao::gerenciar_usuarios,
    dominio::Permissao::cadastrar_clientes,     dominio::Permissao::baixar_obrigacoes,
    dominio::Permissao::gerar_obrigacoes,       dominio::Permissao::gerenciar_modelos,
    dominio::Permissao::importar_notas,         dominio::Permissao::conferir_notas,
    dominio::Permissao::criar_tarefas,          dominio::Permissao::gerenciar_tarefas,
    dominio::Permissao::gerenciar_honorarios,   dominio::Permissao::registrar_atendimento,
    dominio::Permissao::configurar_atendimento, dominio::Permissao::gerenciar_certificados,
    dominio::Permissao::capturar_notas,
};

// Whether a station refuses the permission (one of kReservadasAoServidor).
bool reservada_ao_servidor(dominio::Permissao permissao);

Resultado<UsuarioSessao> exigir_permissao(Estado& estado, dominio::Permissao permissao);

// The guard of every command that changes the office's data: the same check as
// exigir_permissao.
Resultado<UsuarioSessao> exigir_escrita(Estado& estado, dominio::Permissao permissao);

// Reserves an action to the partner, on top of the permission the guard checked; the refusal
// is `frase` (by default "Só o sócio pode fazer isso.").
Resultado<void> exigir_socio(dominio::Perfil perfil, std::string_view frase = kTextoSoSocio);

}  // namespace quorvel::app
