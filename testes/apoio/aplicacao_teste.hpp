// Test fixture: an application handle over the screenless window shell, for calling command
// handlers directly with an EstadoTeste. The service settings default to the compiled-in ones;
// tests that reach a fake service pass their own (the built-in context follows them). A restart is
// only counted.
#pragma once

#include <atomic>

#include "app/estado/aplicacao.hpp"
#include "app/estado/contexto.hpp"
#include "integracoes/configuracao.hpp"
#include "so/reinicio.hpp"
#include "so/shell_sem_tela.hpp"

namespace quorvel::testes {

// A restart that records how many times it was asked, and nothing else.
class ReinicioGravado : public so::Reinicio {
  public:
    void reiniciar() override { ++pedidos; }
    std::atomic<int> pedidos{0};
};

struct AplicacaoTeste {
    explicit AplicacaoTeste(
        integracoes::ConfiguracaoServicos servicos = integracoes::configuracao_compilada())
        : app(shell, execucao, relogio, so::arquivos_do_sistema(), app::criar_contexto(servicos),
              servicos, {"quorvel"}, so::InicioComSessao("teste", "Teste", {}), reinicio) {}

    so::ShellSemTela shell;
    so::Execucao execucao{1, 2};
    base::RelogioFalso relogio;
    ReinicioGravado reinicio;
    app::Aplicacao app;
};

}  // namespace quorvel::testes
