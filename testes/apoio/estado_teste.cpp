/*
 * Builds an application state over the temporary database and writes the session and network role
 * straight into it, under their locks.
 */
#include "testes/apoio/estado_teste.hpp"

namespace quorvel::testes {

// The state is built on the database's fake clock, so banco_ has to be declared before estado_.
EstadoTeste::EstadoTeste() : estado_(banco_.relogio()) {
    estado_.banco = banco_.compartilhado();
    estado_.computador = "ESTACAO-TESTE";
    estado_.pasta_dados = banco_.pasta().caminho();
}

void EstadoTeste::entrar(dominio::Perfil perfil, std::string login, std::string nome,
                         std::optional<dominio::ListaPermissoes> permissoes) {
    app::SessaoGerencia sessao;
    sessao.login = std::move(login);
    sessao.nome = std::move(nome);
    sessao.perfil = perfil;
    sessao.permissoes = dominio::resolver_permissoes(perfil, permissoes);
    // Taken from the fake clock, so the session starts as just used.
    sessao.ultimo_uso = relogio().agora_monotonico();
    **estado_.sessao_gerencia.travar() = std::move(sessao);
}

void EstadoTeste::sair() {
    estado_.sessao_gerencia.travar().value()->reset();
}

void EstadoTeste::definir_papel(app::PapelRede papel) {
    (*estado_.estado_rede->travar())->papel = papel;
}

}  // namespace quorvel::testes
