// Test fixture: an application handle over the screenless window shell, for calling command
// handlers directly with an EstadoTeste. The service settings default to the compiled-in ones;
// tests that reach a fake service pass their own.
#pragma once

#include "app/estado/aplicacao.hpp"
#include "app/estado/contexto.hpp"
#include "integracoes/configuracao.hpp"
#include "so/shell_sem_tela.hpp"

namespace quorvel::testes {

struct AplicacaoTeste {
    explicit AplicacaoTeste(
        integracoes::ConfiguracaoServicos servicos = integracoes::configuracao_compilada())
        : app(shell, execucao, relogio, so::arquivos_do_sistema(), app::criar_contexto(),
              std::move(servicos), {"quorvel"}, so::InicioComSessao("teste", "Teste", {})) {}

    so::ShellSemTela shell;
    so::Execucao execucao{1, 2};
    base::RelogioFalso relogio;
    app::Aplicacao app;
};

}  // namespace quorvel::testes
