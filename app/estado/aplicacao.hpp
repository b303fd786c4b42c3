// Aplicacao: the application handle. What the set-up, the window and tray handlers and the
// commands reach besides the state: the window shell, the asynchronous runtime, the clock, the
// file operations of the start, the built-in context, the service settings, the command line,
// the start-with-session facility and the restart; and the registry of the application state, which
// the set-up fills once.
//
// Everything but the registry is fixed when the handle is made. The registry may be read from
// any thread; the shell's members follow so::Shell's thread rule.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/estado/contexto.hpp"
#include "base/relogio.hpp"
#include "integracoes/configuracao.hpp"
#include "so/arquivos.hpp"
#include "so/execucao.hpp"
#include "so/inicio_sessao.hpp"
#include "so/janela.hpp"
#include "so/reinicio.hpp"

namespace quorvel::app {

struct Estado;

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
    // Restart now: this run ends through its normal exit and, in the program, a new one starts
    // with `argumentos` (in the command driver the process only ends).
    so::Reinicio& reinicio;

    // Registers the state; false (and nothing changes) when one is registered already.
    bool registrar_estado(std::shared_ptr<Estado> estado);
    // The registered state, or null before the set-up registered it.
    std::shared_ptr<Estado> estado() const;

    // Whether any command-line argument is exactly `argumento`.
    bool tem_argumento(std::string_view argumento) const;

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<Estado> estado_;
};

}  // namespace quorvel::app
