/*
 * Checks the CEP and CNPJ lookup handlers by calling them directly, with an application, a state
 * and JSON arguments built in each test. Where the outcome depends on requests, the application is
 * configured against a local HTTPS server whose record shows whether anything was sent. The cases
 * cover the refusals for a missing argument, session or permission and for a network station, the
 * pacing between lookups, and demonstration mode, which answers without a request.
 */
#include "app/comandos/consultas.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testes/apoio/aplicacao_teste.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/servidor_https_falso.hpp"

namespace quorvel::app {
namespace {

using dominio::Perfil;

// Owns the fake server and points both lookups at it, adding the server's CA as extra trust so
// that its certificate can be accepted. It must stay alive while the application may still make
// requests.
struct Servico {
    testes::ServidorHttpsFalso servidor;
    integracoes::ConfiguracaoServicos configuracao() {
        auto c = integracoes::configuracao_compilada();
        c.url_cep = servidor.endereco();
        c.url_cnpj = servidor.endereco();
        c.ca_extra = servidor.caminho_ca();
        return c;
    }
};

Argumentos args(const std::string& comando, const std::string& texto) {
    return Argumentos::de_texto(comando, texto);
}

TEST(Consultas, CepPeloServicoComOGuarda) {
    Servico s;
    testes::RespostaFalsa resposta;
    resposta.cabecalhos = {{"Content-Type", "application/json"}};
    resposta.corpo = R"({"cep":"01001-000","logradouro":"Praça da Sé","bairro":"Sé",)"
                     R"("localidade":"São Paulo","uf":"SP","ibge":"3550308"})";
    s.servidor.responder("/ws/01001000/json/", resposta);
    testes::AplicacaoTeste a(s.configuracao());
    testes::EstadoTeste t;
    t.relogio().avancar(std::chrono::hours(1));  // clear of any earlier lookup's pacing

    EXPECT_EQ(
        consultar_cep(a.app, t.estado(), args("consultar_cep", R"({"cep":"01001-000"})")).erro(),
        "Entre com seu usuário e senha.");
    // The refusal for lack of a session comes before the request, so the server has seen nothing.
    EXPECT_TRUE(s.servidor.pedidos().empty());

    t.entrar(Perfil::gerente);
    auto r = consultar_cep(a.app, t.estado(), args("consultar_cep", R"({"cep":"01001-000"})"));
    ASSERT_TRUE(r.ok()) << r.erro();
    EXPECT_EQ(r->dump(), R"({"cep":"01001000","logradouro":"Praça da Sé","bairro":"Sé",)"
                         R"("municipio":"São Paulo","uf":"SP","codigo_ibge":"3550308"})");

    // The pacing is shared by both lookups.
    auto cedo = consultar_cnpj(a.app, t.estado(),
                               args("consultar_cnpj", R"({"cnpj":"11.222.333/0001-81"})"));
    // The test's clock has not moved since the CEP lookup, so the CNPJ one comes too early.
    EXPECT_EQ(cedo.erro(), "Aguarde um instante entre uma consulta e outra.");
}

TEST(Consultas, EstacaoESemPermissaoRecusam) {
    testes::AplicacaoTeste a;
    testes::EstadoTeste t;
    t.entrar(Perfil::dono);
    // Even the owner is refused once the machine has the caixa role: the profile doesn't lift that
    // limit.
    t.definir_papel(PapelRede::caixa);
    EXPECT_EQ(consultar_cnpj(a.app, t.estado(),
                             args("consultar_cnpj", R"({"cnpj":"11.222.333/0001-81"})"))
                  .erro(),
              "Este computador é uma estação da rede: faça isso no servidor do escritório (os "
              "dados ficam lá).");

    testes::EstadoTeste u;
    // The explicit list holds ver_clientes alone, which is not enough for a CEP lookup.
    u.entrar(Perfil::operador, "op", "Op",
             dominio::ListaPermissoes{dominio::Permissao::ver_clientes});
    EXPECT_EQ(
        consultar_cep(a.app, u.estado(), args("consultar_cep", R"({"cep":"01001000"})")).erro(),
        "Seu usuário não tem permissão para esta ação.");
}

TEST(Consultas, ArgumentoAusenteNaoChegaAoGuarda) {
    testes::AplicacaoTeste a;
    testes::EstadoTeste t;
    // Nobody is signed in here, so a session check made first would answer with the sign-in text.
    // An error that names cep instead shows that the arguments are read before it.
    auto r = consultar_cep(a.app, t.estado(), args("consultar_cep", "{}"));
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.erro().find("cep"), std::string::npos);
    EXPECT_EQ(r.erro().find("Entre com"), std::string::npos);
}

TEST(Consultas, DemonstracaoNaoFazPedido) {
    // The server has no answer registered, yet both lookups must succeed; its empty request list
    // then shows that they never asked it.
    Servico s;
    testes::AplicacaoTeste a(s.configuracao());
    testes::EstadoTeste t;
    t->demonstracao = true;
    t.entrar(Perfil::dono);
    EXPECT_TRUE(
        consultar_cep(a.app, t.estado(), args("consultar_cep", R"({"cep":"13010100"})")).ok());
    EXPECT_TRUE(consultar_cnpj(a.app, t.estado(),
                               args("consultar_cnpj", R"({"cnpj":"11.222.333/0001-81"})"))
                    .ok());
    EXPECT_TRUE(s.servidor.pedidos().empty());
}

}  // namespace
}  // namespace quorvel::app
