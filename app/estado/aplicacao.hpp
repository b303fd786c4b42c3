// Aplicacao: the application handle. What the set-up, the window and tray handlers and the
// commands reach besides the state: the window shell, the asynchronous runtime, the clock, the
// file operations of the start, the built-in context, the service settings, the command line,
// the start-with-session facility, the restart and the program-folder updater; and the registry
// of the application state, which the set-up fills once.
//
// Everything but the registry and the web bridge is fixed when the handle is made; `dispositivos`,
// `publicador_mdns` and `navegador_mdns` are set by the process start before the event loop runs
// (tests set their fakes, and their own `atualizador`). The registry and the bridge may be read
// from any thread; the shell's members and the bridge's follow so::Shell's thread rule.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/estado/contexto.hpp"
#include "base/relogio.hpp"
#include "integracoes/configuracao.hpp"
#include "rede/anuncio_mdns.hpp"
#include "rede/descoberta.hpp"
#include "so/arquivos.hpp"
#include "so/atualizador.hpp"
#include "so/entrada_remota.hpp"
#include "so/execucao.hpp"
#include "so/inicio_sessao.hpp"
#include "so/janela.hpp"
#include "so/reinicio.hpp"

namespace quorvel::app {

struct Estado;

// What the program needs of the web bridge (app/transporte/ponte_web.hpp, a higher layer): the
// content of a window it serves and the events it pushes to the pages. Used on the window
// system's thread only.
class PonteJanelas {
  public:
    virtual ~PonteJanelas() = default;
    virtual so::ConteudoWeb conteudo(std::string_view rotulo) = 0;
    virtual void emitir(std::string_view evento, std::string_view carga = "null") = 0;
};

class Aplicacao {
  public:
    Aplicacao(so::Shell& shell_app, so::Execucao& execucao_app, base::Relogio& relogio_app,
              so::Arquivos& arquivos_app, ContextoAplicacao contexto_app,
              integracoes::ConfiguracaoServicos servicos_app,
              std::vector<std::string> argumentos_app, so::InicioComSessao inicio_com_sessao_app,
              so::Reinicio& reinicio_app = so::sem_reinicio());

    so::Shell& shell;
    so::Execucao& execucao;
    base::Relogio& relogio;
    so::Arquivos& arquivos;
    const ContextoAplicacao contexto;
    const integracoes::ConfiguracaoServicos servicos;
    // The command line, the program's own path first.
    const std::vector<std::string> argumentos;
    const so::InicioComSessao inicio_com_sessao;
    // The desktop as remote support reaches it (stand-ins without a desktop).
    so::DispositivosSuporte dispositivos = so::dispositivos_ausentes();
    // Restart now: this run ends through its normal exit and, in the program, a new one starts
    // with `argumentos` (in the command driver the process only ends).
    so::Reinicio& reinicio;
    // Puts an update package in place of the program folder (tests set a recording stand-in).
    so::AtualizadorPrograma* atualizador = &so::atualizador_do_sistema();
    // The mDNS publishing service that announces the office server; none: it is not announced.
    // Set like `dispositivos`.
    std::shared_ptr<rede::PublicadorMdns> publicador_mdns;
    // The mDNS browser that finds office servers; none: nothing can be found. Set likewise.
    std::shared_ptr<rede::NavegadorMdns> navegador_mdns;

    // Registers the state; false (and nothing changes) when one is registered already.
    bool registrar_estado(std::shared_ptr<Estado> estado);
    // The registered state, or null before the set-up registered it.
    std::shared_ptr<Estado> estado() const;

    // The bridge that serves the windows' pages; null until the start (or a test) registers it.
    void definir_ponte(std::shared_ptr<PonteJanelas> ponte);
    std::shared_ptr<PonteJanelas> ponte() const;

    // Whether any command-line argument is exactly `argumento`.
    bool tem_argumento(std::string_view argumento) const;

    // Set once the program has started ending after its closing backup (window system's thread).
    std::atomic<bool> encerrando{false};

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<Estado> estado_;
    std::shared_ptr<PonteJanelas> ponte_;
};

}  // namespace quorvel::app
