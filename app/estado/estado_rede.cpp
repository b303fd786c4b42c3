/*
 * Starts and stops this computer's part in the shop network: the server that other stations use,
 * or the loop that synchronises a station with its server. At start-up iniciar_rede reads the
 * stored configuration, opens the protected key and hands over to iniciar_servidor or
 * iniciar_sincronizacao. Both first call parar_rede, launch their task with a stop receiver, and
 * then keep the matching sender in the shared state, where the next parar_rede finds it. The loop
 * reports each pass into the same state, from which ler_situacao_estacao takes its copy.
 */
#include "app/estado/estado_rede.hpp"

#include <utility>
#include <vector>

#include "cofre/cofre.hpp"
#include "dados/loja.hpp"
#include "rede/rotas.hpp"
#include "rede/servidor.hpp"
#include "rede/sincronizacao.hpp"
#include "rede/tls.hpp"

namespace quorvel::app {

PapelRede papel_atual(base::Trava<EstadoRede>& rede) {
    auto guarda = rede.travar();
    if (!guarda) return PapelRede::caixa;
    return (*guarda)->papel;
}

// Changes only the recorded role; nothing is started or stopped.
void definir_papel(base::Trava<EstadoRede>& rede, PapelRede papel) {
    if (auto guarda = rede.travar()) (*guarda)->papel = papel;
}

void parar_rede(base::Trava<EstadoRede>& rede) {
    auto guarda = rede.travar();
    if (!guarda) return;
    EstadoRede& estado = **guarda;
    // The server and the synchronisation loop keep their sender in this same field, so one stop
    // serves both. With none there, only the fields below are cleared. The role is left as it was.
    if (estado.parar) {
        estado.parar->parar();
        estado.parar.reset();
    }
    estado.servidor_rodando.reset();
    estado.aviso.reset();
    estado.ultimo_contato.reset();
    estado.conectado = false;
    estado.anuncio.reset();
}

SituacaoEstacao ler_situacao_estacao(base::Trava<EstadoRede>& rede) {
    auto guarda = rede.travar();
    if (!guarda) return {};
    return {(*guarda)->aviso, (*guarda)->ultimo_contato, (*guarda)->conectado};
}

std::shared_ptr<rede::EstadoServidor> servidor_em_execucao(base::Trava<EstadoRede>& rede) {
    auto guarda = rede.travar();
    if (!guarda) return nullptr;
    // The caller gets a share of the server's state, which stays valid for it even if parar_rede
    // clears the field meanwhile.
    return (*guarda)->servidor_rodando;
}

Resultado<rede::IdentidadeRede> abrir_chave_rede(const dados::ChaveRede& chave) {
    // An empty or oversized value is refused before the vault is called, with the same sentence as
    // a key the vault can't open.
    if (chave.chave_protegida.empty() || chave.chave_protegida.size() > cofre::kMaximoProtegido)
        return falha(std::string(kTextoChaveRedeNaoAbre));
    auto aberta = cofre::abrir_do_cofre(chave.chave_protegida);
    if (!aberta) return falha(std::string(kTextoChaveRedeNaoAbre));
    return rede::IdentidadeRede{chave.cert_der, std::move(*aberta)};
}

Resultado<dados::ChaveRede> proteger_chave_rede(const rede::IdentidadeRede& identidade) {
    // Only the private key goes through the vault; the certificate is stored as it is.
    // abrir_chave_rede does the reverse.
    auto protegida = cofre::guardar_no_cofre(identidade.chave);
    if (!protegida) return protegida.falha();
    return dados::ChaveRede{identidade.cert_der, std::move(*protegida)};
}

Resultado<void> iniciar_servidor(const ServicosRede& servicos,
                                 const rede::IdentidadeRede& identidade,
                                 const std::shared_ptr<base::Trava<EstadoRede>>& rede,
                                 const std::shared_ptr<dados::Banco>& banco,
                                 const std::string& computador, std::uint16_t porta) {
    // Built before anything is stopped: an identity that can't serve leaves what runs as it is.
    auto tls = rede::config_servidor_tls(identidade);
    if (!tls) return tls.falha();

    // From here on a failure does not bring back what was running: if the port can't be opened,
    // the network stays stopped and the error is returned.
    parar_rede(*rede);
    auto escuta = rede::abrir_escuta(servicos.execucao, "0.0.0.0", porta);
    if (!escuta) return escuta.falha();

    std::string nome(kNomeServidorPadrao);
    // A failed read and a shop not yet registered both leave the default name; neither prevents
    // the server from starting.
    if (auto loja = dados::ler_loja(*banco); loja && *loja) nome = (*loja)->nome;
    // Must come before the next statement, which moves the name away.
    const auto anuncio_dados = rede::anuncio_do_servidor(computador, nome, porta);
    auto servidor = std::make_shared<rede::EstadoServidor>(std::move(nome),
                                                           rede::impressao_de(identidade.cert_der));

    // Stays none when there is no publisher, when publishing is refused or when it throws.
    std::optional<rede::AnuncioMdns> anuncio;
    if (servicos.publicador) {
        try {
            if (auto nome_completo = servicos.publicador->publicar(anuncio_dados))
                anuncio.emplace(std::move(*nome_completo), servicos.publicador);
        } catch (...) {
            // The server runs unannounced.
        }
    }

    so::EmissorParada parar;
    auto contexto =
        std::make_shared<rede::ContextoServidor>(rede::ContextoServidor{computador, banco});
    // The router receives a copy of the `servidor` pointer, while the original is kept in the
    // state below, so the routes and servidor_em_execucao work on the same object.
    rede::tarefa_servidor(servicos.execucao, std::move(*escuta), std::move(*tls),
                          rede::EstadoRoteador{std::move(contexto), servidor}, parar.receptor(),
                          rede::rotas_do_servidor());

    // The lock is taken only now, so it isn't held while the port is opened, the shop is read or
    // the name is published.
    auto guarda = rede->travar();
    if (!guarda) {
        // Letting the sender and the announcement go ends the new task and withdraws the name.
        return falha(std::string(kTextoRedeIndisponivel));
    }
    EstadoRede& estado = **guarda;
    // A sender left by a concurrent start is dropped, which ends that start's server.
    estado.parar = std::move(parar);
    estado.servidor_rodando = std::move(servidor);
    // Destroys an announcement left by a concurrent start before the new one is moved in.
    estado.anuncio.reset();
    estado.anuncio = std::move(anuncio);
    estado.papel = PapelRede::servidor;
    return {};
}

namespace {

// Records the outcome of one pass in the station fields; nothing when the lock is unusable.
void registrar_rodada(base::Trava<EstadoRede>& rede, const Resultado<void>& resultado) {
    auto guarda = rede.travar();
    if (!guarda) return;
    EstadoRede& estado = **guarda;
    if (resultado) {
        estado.aviso.reset();
        estado.ultimo_contato = std::chrono::steady_clock::now();
        estado.conectado = true;
    } else {
        // ultimo_contato is not touched, so after a failure it still tells when the last
        // successful pass ended.
        estado.aviso = resultado.erro();
        estado.conectado = false;
    }
}

// The loop: a pass, its record, then the first of the stop, a wake-up or the interval. A pass in
// flight is completed and recorded before a stop is seen.
void ciclo_sincronizacao(so::Execucao& execucao, std::shared_ptr<base::Trava<EstadoRede>> rede,
                         std::shared_ptr<so::Sinal> acordar, std::shared_ptr<dados::Banco> banco,
                         rede::AlvoSincronizacao alvo, so::ReceptorParada parada,
                         std::chrono::steady_clock::duration intervalo) {
    for (;;) {
        // The first pass runs at once, before any wait. A failed pass is only recorded; the loop
        // goes on and tries again after the next wake-up or interval.
        const auto resultado = rede::rodada_sincronizacao(execucao, *banco, alvo);
        registrar_rodada(*rede, resultado);
        if (so::esperar_primeiro(parada, *acordar, intervalo) == so::Despertar::parada) return;
    }
}

}  // namespace

void iniciar_sincronizacao(so::Execucao& execucao,
                           const std::shared_ptr<base::Trava<EstadoRede>>& rede,
                           const std::shared_ptr<so::Sinal>& acordar_sincronizacao,
                           const std::shared_ptr<dados::Banco>& banco,
                           const std::string& endereco_servidor,
                           const rede::IdentidadeRede& identidade,
                           const std::string& impressao_servidor,
                           std::chrono::steady_clock::duration intervalo) {
    parar_rede(*rede);
    so::EmissorParada parar;
    // A thread of its own: a pass waits on the event loop, which must not hold up the shutdown of
    // the blocking pool, and the loop may wait there for the life of the program.
    execucao.em_thread_propria(
        "sincronizacao",
        [&execucao, rede, acordar_sincronizacao, banco,
         alvo = rede::AlvoSincronizacao{endereco_servidor, identidade, impressao_servidor},
         parada = parar.receptor(), intervalo]() mutable {
            // The lambda is mutable so that its own copies can be moved into the loop. Only
            // execucao is held by reference, so it must outlive this thread.
            ciclo_sincronizacao(execucao, std::move(rede), std::move(acordar_sincronizacao),
                                std::move(banco), std::move(alvo), std::move(parada), intervalo);
        });
    // The thread is already running and may have recorded its first pass, so only the sender and
    // the role are set from here on. The station fields were cleared by parar_rede before the
    // launch.
    auto guarda = rede->travar();
    // With the lock unusable the sender goes here: the loop ends at its first wait.
    if (!guarda) return;
    (*guarda)->parar = std::move(parar);
    (*guarda)->papel = PapelRede::caixa;
}

Resultado<void> iniciar_rede(const ServicosRede& servicos, const std::string& computador,
                             const std::shared_ptr<base::Trava<EstadoRede>>& rede,
                             const std::shared_ptr<so::Sinal>& acordar_sincronizacao,
                             const std::shared_ptr<dados::Banco>& banco,
                             const std::shared_ptr<ClientePlataforma>&) {
    auto config = dados::ler_config_rede(*banco);
    if (!config) return config.falha();
    // Recorded before the key is read, so papel_atual gives the configured role even when nothing
    // can be started below.
    definir_papel(*rede, config->papel);
    auto chave = dados::ler_chave_rede(*banco);
    if (!chave) return chave.falha();
    // Having no key yet is not an error: the start succeeds with the network off. A key that is
    // stored but doesn't open is reported as a failure further down.
    if (!*chave) return {};

    switch (config->papel) {
        case PapelRede::sozinho:
            return {};
        case PapelRede::caixa: {
            // A station without its server's address or fingerprint has nothing to synchronise
            // with, so this too counts as success.
            if (!config->servidor_endereco || !config->servidor_impressao) return {};
            auto identidade = abrir_chave_rede(**chave);
            if (!identidade) return identidade.falha();
            iniciar_sincronizacao(servicos.execucao, rede, acordar_sincronizacao, banco,
                                  *config->servidor_endereco, *identidade,
                                  *config->servidor_impressao);
            return {};
        }
        case PapelRede::servidor: {
            auto identidade = abrir_chave_rede(**chave);
            if (!identidade) return identidade.falha();
            return iniciar_servidor(servicos, *identidade, rede, banco, computador, config->porta);
        }
    }
    return {};
}

}  // namespace quorvel::app
