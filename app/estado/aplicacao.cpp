#include "app/estado/aplicacao.hpp"

#include <algorithm>

#include "app/estado/estado.hpp"

namespace quorvel::app {

Aplicacao::Aplicacao(so::Shell& shell, so::Execucao& execucao, base::Relogio& relogio,
                     so::Arquivos& arquivos, ContextoAplicacao contexto,
                     integracoes::ConfiguracaoServicos servicos,
                     std::vector<std::string> argumentos, so::InicioComSessao inicio_com_sessao)
    : shell(shell),
      execucao(execucao),
      relogio(relogio),
      arquivos(arquivos),
      contexto(std::move(contexto)),
      servicos(std::move(servicos)),
      argumentos(std::move(argumentos)),
      inicio_com_sessao(std::move(inicio_com_sessao)) {}

bool Aplicacao::registrar_estado(std::shared_ptr<Estado> estado) {
    std::lock_guard<std::mutex> l(mutex_);
    if (estado_) return false;
    estado_ = std::move(estado);
    return true;
}

std::shared_ptr<Estado> Aplicacao::estado() const {
    std::lock_guard<std::mutex> l(mutex_);
    return estado_;
}

bool Aplicacao::tem_argumento(std::string_view argumento) const {
    return std::find(argumentos.begin(), argumentos.end(), argumento) != argumentos.end();
}

}  // namespace quorvel::app
