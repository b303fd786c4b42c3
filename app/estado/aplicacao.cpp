/*
 * Holds the application's shared services and guards the two pointers that can be replaced after
 * construction, the state and the bridge, with one mutex. Readers get their own shared pointer, so
 * the object outlives the lock.
 */
#include "app/estado/aplicacao.hpp"

#include <algorithm>

#include "app/estado/estado.hpp"

namespace quorvel::app {

Aplicacao::Aplicacao(so::Shell& shell_app, so::Execucao& execucao_app, base::Relogio& relogio_app,
                     so::Arquivos& arquivos_app, ContextoAplicacao contexto_app,
                     integracoes::ConfiguracaoServicos servicos_app,
                     std::vector<std::string> argumentos_app,
                     so::InicioComSessao inicio_com_sessao_app, so::Reinicio& reinicio_app)
    : shell(shell_app),
      execucao(execucao_app),
      relogio(relogio_app),
      arquivos(arquivos_app),
      contexto(std::move(contexto_app)),
      servicos(std::move(servicos_app)),
      argumentos(std::move(argumentos_app)),
      inicio_com_sessao(std::move(inicio_com_sessao_app)),
      reinicio(reinicio_app) {}

bool Aplicacao::registrar_estado(std::shared_ptr<Estado> estado) {
    std::lock_guard<std::mutex> l(mutex_);
    // The first registration wins; a later one just drops its argument.
    if (estado_) return false;
    estado_ = std::move(estado);
    return true;
}

std::shared_ptr<Estado> Aplicacao::estado() const {
    std::lock_guard<std::mutex> l(mutex_);
    return estado_;
}

void Aplicacao::definir_ponte(std::shared_ptr<PonteJanelas> ponte) {
    std::lock_guard<std::mutex> l(mutex_);
    // Unlike the state, the bridge may be replaced or cleared with null. If this drops the last
    // reference to the old one, its destructor runs under the mutex and must not call back into
    // these accessors.
    ponte_ = std::move(ponte);
}

std::shared_ptr<PonteJanelas> Aplicacao::ponte() const {
    std::lock_guard<std::mutex> l(mutex_);
    return ponte_;
}

bool Aplicacao::tem_argumento(std::string_view argumento) const {
    return std::find(argumentos.begin(), argumentos.end(), argumento) != argumentos.end();
}

}  // namespace quorvel::app
