/*
 * Decides from the shared session whether the current user may act, and hands back a copy of that
 * user. The checks run in the order signed in, not expired, permission held, allowed on this
 * computer, and the first one that fails gives the sentence. The partner check is separate and
 * works on the profile that copy carries.
 */
#include "app/servicos/autorizar.hpp"

#include <algorithm>
#include <iterator>

namespace quorvel::app {

using dominio::Permissao;

bool reservada_ao_servidor(Permissao permissao) {
    return std::find(std::begin(kReservadasAoServidor), std::end(kReservadasAoServidor),
                     permissao) != std::end(kReservadasAoServidor);
}

Resultado<UsuarioSessao> exigir_permissao(Estado& estado, Permissao permissao) {
    auto sessao = estado.sessao_gerencia.travar();
    if (!sessao) return falha(std::string(kTextoSessaoIndisponivel));
    if (!sessao->operator*().has_value()) return falha(std::string(kTextoEntreComUsuario));
    SessaoGerencia& atual = *sessao->operator*();

    // Stays empty when no session time is set, and then the session does not expire by idleness.
    std::optional<std::chrono::seconds> tempo;
    {
        auto trava_tempo = estado.tempo_sessao.travar();
        if (!trava_tempo) return falha(std::string(kTextoSessaoIndisponivel));
        tempo = **trava_tempo;
    }

    const auto agora = estado.relogio.agora_monotonico();
    if (tempo) {
        // A last use later than `agora` counts as zero idle time. With a limit of 600 seconds,
        // exactly 600 still passes and 601 expires.
        const auto decorrido = std::max(agora - atual.ultimo_uso, decltype(agora - agora)::zero());
        if (decorrido > *tempo) {
            // Clearing the session means the expiry sentence is given once; later calls find no
            // session and ask for a sign-in.
            sessao->operator*().reset();
            return falha(std::string(kTextoSessaoExpirou));
        }
    }

    if (std::find(atual.permissoes.begin(), atual.permissoes.end(), permissao) ==
        atual.permissoes.end())
        return falha(std::string(kTextoSemPermissao));

    if (reservada_ao_servidor(permissao) && papel_atual(*estado.estado_rede) == PapelRede::caixa)
        return falha(std::string(kTextoEstacaoRecusa));

    atual.ultimo_uso = agora;
    return UsuarioSessao{atual.login, atual.nome, atual.permissoes, atual.perfil};
}

Resultado<UsuarioSessao> exigir_escrita(Estado& estado, Permissao permissao) {
    return exigir_permissao(estado, permissao);
}

Resultado<void> exigir_socio(dominio::Perfil perfil, std::string_view frase) {
    if (perfil == dominio::Perfil::dono) return {};
    return falha(std::string(frase));
}

}  // namespace quorvel::app
