/*
 * Runs the office network commands: arguments are read, the right is checked, the stored
 * configuration or the running network is changed, the change is audited and a fresh status is
 * built. rede_ligacao alone skips the right and that status. The stored role lives in the database
 * and the role in force in `estado_rede`, so the order of steps matters: rede_sozinho stops the
 * network before it writes, while rede_virar_servidor writes only once the server has started. A
 * step that fails returns at once and undoes nothing done before it.
 */
#include "app/comandos/rede.hpp"

#include <openssl/crypto.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "app/estado/estado.hpp"
#include "app/servicos/auditar.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/rede.hpp"
#include "dados/rede.hpp"
#include "dados/selo.hpp"
#include "dominio/json.hpp"
#include "dominio/recurso.hpp"
#include "rede/servidor_estado.hpp"

namespace quorvel::app {

namespace {

using dominio::Permissao;
using nlohmann::ordered_json;

// Reads the state anew at each call, so a command calls it after its last change. A failure here
// answers with an error although that change is already made.
RespostaComando responder_situacao(Estado& estado) {
    auto situacao = montar_situacao_rede(estado);
    if (!situacao) return situacao.falha();
    return serializar_situacao_rede(*situacao);
}

}  // namespace

std::string texto_registros_pendentes(std::int64_t registros) {
    return "Ainda há " + std::to_string(registros) +
           " registro(s) desta estação que não chegaram ao servidor. Ligue o servidor e espere a "
           "sincronização antes de tirar a estação da rede.";
}

RespostaComando rede_situacao(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    if (auto usuario = exigir_permissao(estado, Permissao::configurar_rede); !usuario)
        return usuario.falha();
    return responder_situacao(estado);
}

RespostaComando rede_sincronizar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    if (auto usuario = exigir_permissao(estado, Permissao::configurar_rede); !usuario)
        return usuario.falha();
    // With no loop running the wake-up stays stored for the next one.
    estado.acordar_sincronizacao->sinalizar();
    // A fixed pause, not a wait for the pass to end: a pass longer than 1.5 s is reported only as
    // far as it has got.
    std::this_thread::sleep_for(kEsperaSincronizar);
    return responder_situacao(estado);
}

RespostaComando rede_ligacao(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto config = dados::ler_config_rede(*estado.banco);
    if (!config) return config.falha();
    // The role and the server's name come from the database, the link from the running state. They
    // can disagree, for instance after rede_sozinho stopped the network but failed to store the
    // new role.
    const SituacaoEstacao estacao = ler_situacao_estacao(*estado.estado_rede);
    ordered_json j;
    j["papel"] = std::string(dominio::texto_do_papel(config->papel));
    j["conectado"] = estacao.conectado;
    j["servidor"] = dominio::ou_nulo(config->servidor_nome);
    return j;
}

// Puts its own checks before parar_rede, so a refusal by them leaves the network running. The old
// role is kept in `antes` because the sealing, the start with the session and the audit still need
// it after the stored one has changed.
RespostaComando rede_sozinho(Aplicacao& app, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_escrita(estado, Permissao::configurar_rede);
    if (!usuario) return usuario.falha();
    if (auto sem_estacoes = exigir_sem_estacoes(*estado.banco); !sem_estacoes)
        return sem_estacoes.falha();
    auto config = dados::ler_config_rede(*estado.banco);
    if (!config) return config.falha();
    const PapelRede antes = config->papel;
    auto pendentes = dados::contar_pendentes(*estado.banco);
    if (!pendentes) return pendentes.falha();
    // Only a station is held back by unsent records: with 3 pending it is refused and told the
    // number, while the same 3 in another role don't stop the command.
    if (antes == PapelRede::caixa && *pendentes > 0)
        return falha(texto_registros_pendentes(*pendentes));

    parar_rede(*estado.estado_rede);
    // A refusal here leaves the stored role and the role in force as they were; what was just
    // stopped stays stopped until the next start brings the role up again.
    if (auto voltou = dados::voltar_a_sozinho(*estado.banco); !voltou) return voltou.falha();
    definir_papel(*estado.estado_rede, PapelRede::sozinho);
    // A station's users came from its server without seals; working alone they are checked again,
    // so every row is sealed now with this folder's key (the catalogue can no longer be applied).
    if (antes == PapelRede::caixa && estado.pasta_dados) {
        if (auto chave = dados::carregar_chave_selo(*estado.pasta_dados)) {
            auto selados = dados::adotar_chave_selo(*estado.banco, *chave);
            // Wiped before the result is looked at, so the failure path clears this buffer too.
            // OPENSSL_cleanse is used because the compiler may drop a plain memset on memory that
            // is about to be released.
            OPENSSL_cleanse(chave->data(), chave->size());
            if (!selados) return selados.falha();
        }
    }
    if (antes == PapelRede::servidor && !estado.demonstracao) iniciar_com_windows(app, false);

    nlohmann::json detalhe;
    detalhe["papel_antes"] = std::string(dominio::texto_do_papel(antes));
    if (auto auditado = auditar(estado, usuario->login, "rede_desligada", detalhe); !auditado)
        return auditado.falha();
    return responder_situacao(estado);
}

RespostaComando rede_virar_servidor(Aplicacao& app, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("porta", ler_inteiro<std::uint16_t>()));
    if (!lidos) return lidos.falha();
    const auto& [porta] = *lidos;
    auto usuario = exigir_permissao(estado, Permissao::configurar_rede);
    if (!usuario) return usuario.falha();
    if (auto liberado = dominio::recurso_em_breve(); !liberado) return liberado.falha();
    // The 16-bit type already caps the port at 65535, so only the lower end is tested: 1023 is
    // refused, 1024 passes.
    if (porta < 1024) return falha(std::string(kTextoPortaInvalida));

    auto config = dados::ler_config_rede(*estado.banco);
    if (!config) return config.falha();
    if (config->papel == PapelRede::caixa) return falha(std::string(kTextoCaixaNaoViraServidor));
    auto guardada = dados::ler_chave_rede(*estado.banco);
    if (!guardada) return guardada.falha();
    rede::IdentidadeRede identidade;
    // The outer layer of `guardada` says whether the read worked, the inner one whether a key is
    // stored. A stored key that can't be opened ends the command; a new identity is drawn only
    // when none is stored.
    if (*guardada) {
        auto aberta = abrir_chave_rede(**guardada);
        if (!aberta) return aberta.falha();
        identidade = std::move(*aberta);
    } else {
        auto nova = rede::gerar_identidade(estado.computador);
        if (!nova) return nova.falha();
        identidade = std::move(*nova);
    }

    if (auto iniciado =
            iniciar_servidor(ServicosRede{app.execucao, app.publicador_mdns}, identidade,
                             estado.estado_rede, estado.banco, estado.computador, porta);
        !iniciado)
        return iniciado.falha();
    // From here on the server runs whatever fails: the stored role decides the next start.
    // A stored identity stays as it is; the new protected form is then dropped.
    auto protegida = proteger_chave_rede(identidade);
    if (!protegida) return protegida.falha();
    if (auto gravado = dados::gravar_servidor(*estado.banco, porta, *protegida); !gravado)
        return gravado.falha();

    nlohmann::json detalhe;
    detalhe["porta"] = porta;
    if (auto auditado = auditar(estado, usuario->login, "rede_servidor_ligado", detalhe); !auditado)
        return auditado.falha();
    if (!estado.demonstracao) iniciar_com_windows(app, true);
    return responder_situacao(estado);
}

RespostaComando rede_gerar_codigo(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_permissao(estado, Permissao::configurar_rede);
    if (!usuario) return usuario.falha();
    if (auto liberado = dominio::recurso_em_breve(); !liberado) return liberado.falha();
    // Asks for the server actually running, not the stored role: a computer stored as the server
    // is refused too while its server is stopped.
    auto servidor = servidor_em_execucao(*estado.estado_rede);
    if (!servidor) return falha(std::string(kTextoServidorDesligado));
    const rede::ErroRede identidade_falhou(rede::ErroRede::Tipo::IdentidadeFalhou);
    auto codigo = rede::gerar_codigo_pareamento();
    if (!codigo) return falha(identidade_falhou.texto());
    // The code is moved into the server, so this function keeps no copy. The time comes from the
    // monotonic clock, which changes to the system's date and time don't move.
    if (!rede::definir_codigo(*servidor, std::move(*codigo), estado.relogio.agora_monotonico()))
        return falha(identidade_falhou.texto());
    // The code itself stays out of the audit.
    if (auto auditado =
            auditar(estado, usuario->login, "rede_codigo_gerado", nlohmann::json::object());
        !auditado)
        return auditado.falha();
    return responder_situacao(estado);
}

RespostaComando rede_parear(Aplicacao& app, Estado& estado, const Argumentos& argumentos) {
    auto lidos =
        argumentos.ler(obrigatorio("endereco", ler_texto()), obrigatorio("codigo", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [endereco, codigo] = *lidos;
    auto usuario = exigir_permissao(estado, Permissao::configurar_rede);
    if (!usuario) return usuario.falha();
    if (auto liberado = dominio::recurso_em_breve(); !liberado) return liberado.falha();
    // The login goes along because this function writes no audit itself. A refusal returns before
    // the wait below.
    if (auto pareado = parear_estacao(app.execucao, estado, usuario->login, endereco, codigo);
        !pareado)
        return pareado.falha();
    // The loop's first pass runs meanwhile; what it has finished shows in the status.
    std::this_thread::sleep_for(kEsperaSincronizar);
    return responder_situacao(estado);
}

RespostaComando rede_remover_estacao(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [id] = *lidos;
    auto usuario = exigir_escrita(estado, Permissao::configurar_rede);
    if (!usuario) return usuario.falha();

    // The removal hands back the station's name, which the audit records. An empty inner value
    // means no station was removed for that id: it is answered as not found and not audited.
    auto nome = dados::remover_estacao(*estado.banco, id, usuario->login);
    if (!nome) return nome.falha();
    if (!*nome) return falha(std::string(kTextoCaixaNaoEncontrado));

    nlohmann::json detalhe;
    detalhe["estacao"] = id;
    detalhe["nome"] = **nome;
    if (auto auditado = auditar(estado, usuario->login, "rede_caixa_removido", detalhe); !auditado)
        return auditado.falha();
    return responder_situacao(estado);
}

}  // namespace quorvel::app
