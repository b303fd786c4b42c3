/*
 * Answers two commands about the program's version: one checks the platform again and returns the
 * refreshed status, the other installs the version on offer. Both work on the locked update state
 * held in Estado, where an installation claims its turn before the slow steps and gives it back on
 * leaving. The installation keeps a fixed order of claim, fresh query, safety backup, download and
 * restart, and a failed query, local backup or download ends it there.
 */
#include "app/comandos/atualizacao.hpp"

#include <nlohmann/json.hpp>

#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "app/servicos/atualizacao.hpp"
#include "app/servicos/auditar.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/backup_local.hpp"
#include "app/servicos/backup_nuvem.hpp"
#include "dominio/texto.hpp"

namespace quorvel::app {

namespace {

using dominio::Permissao;

// Sets `instalando` back to false whatever way the installation leaves.
class FimDaInstalacao {
  public:
    // Build it only after comecar_instalacao succeeded: a refused caller holding one would clear
    // the mark of the installation still running.
    explicit FimDaInstalacao(base::Trava<EstadoAtualizacao>& estado) : estado_(estado) {}
    ~FimDaInstalacao() { terminar(); }
    FimDaInstalacao(const FimDaInstalacao&) = delete;
    FimDaInstalacao& operator=(const FimDaInstalacao&) = delete;
    // Ends the installation at most once: after an early call the destructor has nothing left to
    // do.
    void terminar() {
        if (ativo_) terminar_instalacao(estado_);
        ativo_ = false;
    }

  private:
    base::Trava<EstadoAtualizacao>& estado_;
    bool ativo_ = true;
};

}  // namespace

RespostaComando atualizacao_procurar(Aplicacao& app, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    if (auto usuario = exigir_permissao(estado, Permissao::acessar_gerencia); !usuario)
        return usuario.falha();
    if (estado.demonstracao) return falha(std::string(kTextoProcurarNaDemonstracao));
    auto verificada =
        verificar_atualizacao(*estado.plataforma, estado.demonstracao,
                              app.contexto.identidade.versao, *estado.estado_atualizacao);
    if (!verificada) return verificada.falha();
    // Built from the shared state the check was given; the check's own result serves here only to
    // report failure.
    return serializar_situacao_atualizacao(
        situacao_atualizacao(app.contexto.identidade.versao, *estado.estado_atualizacao));
}

RespostaComando atualizacao_instalar(Aplicacao& app, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_permissao(estado, Permissao::configurar_loja);
    if (!usuario) return usuario.falha();
    auto pasta_dados = pasta_dados_backup(estado);
    if (!pasta_dados) return pasta_dados.falha();
    if (auto comecou = comecar_instalacao(*estado.estado_atualizacao); !comecou)
        return comecou.falha();
    FimDaInstalacao fim(*estado.estado_atualizacao);

    const std::string_view versao_atual = app.contexto.identidade.versao;
    auto consultada = consultar_atualizacao(*estado.plataforma, estado.demonstracao, versao_atual);
    if (!consultada) return consultada.falha();
    // The outer result tells whether the query worked, the inner optional whether there is a
    // version to install.
    if (!*consultada) return falha(std::string(kTextoNadaParaInstalar));
    const integracoes::AtualizacaoOferecida& oferecida = **consultada;

    // A station keeps no data of its own to back up (and is normally refused by the guard).
    if (papel_atual(*estado.estado_rede) != PapelRede::caixa) {
        // A failed local backup stops the installation before the download. The cloud copy that
        // follows is not checked, so it cannot stop it.
        auto seguranca = fazer_backup_local(*estado.banco, *pasta_dados, estado.computador,
                                            MotivoBackup::antes_de_atualizar, estado.relogio,
                                            *estado.vez_do_backup);
        if (!seguranca) return seguranca.falha();
        enviar_backup_nuvem(*estado.banco, *estado.plataforma, seguranca->arquivo,
                            MotivoBackup::antes_de_atualizar);
    }

    (void)auditar(estado, usuario->login, "atualizacao_iniciada",
                  {{"de", std::string(versao_atual)}, {"para", oferecida.versao}});

    // Starts as a failure, so a missing program folder takes the same path as a refused package:
    // the reason goes to the audit entry, the general text to the user.
    Resultado<void> instalada = falha(std::string("A pasta do programa não foi encontrada."));
    if (const auto pasta_programa = pasta_do_programa(app))
        instalada =
            baixar_e_instalar(*estado.plataforma, oferecida, app.contexto.atualizacao.chave_publica,
                              *pasta_programa, *app.atualizador);
    if (!instalada) {
        (void)auditar(
            estado, usuario->login, "atualizacao_recusada",
            {{"motivo", dominio::primeiros_caracteres(instalada.erro(), kMaximoMotivoRecusa)},
             {"versao", oferecida.versao}});
        return falha(std::string(kTextoAtualizacaoNaoInstalada));
    }
    // Gives the turn back before the restart is asked for, not when the function returns.
    fim.terminar();
    app.reinicio.reiniciar();
    return nlohmann::ordered_json(nullptr);
}

}  // namespace quorvel::app
