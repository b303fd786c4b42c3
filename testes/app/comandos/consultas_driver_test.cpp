// The public lookups from outside: the driver takes the lookup addresses and the extra trust
// anchor from its environment, so a signed-in partner's lookup reaches the fake HTTPS service.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/servidor_https_falso.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;

// A refused lookup and an accepted one go through the same driver process, so both the sign-in
// check and the redirected address are covered.
TEST(ConsultasDriver, OAmbienteApontaAsConsultasParaOServicoFalso) {
    testes::PastaTemporaria pasta;
    testes::ServidorHttpsFalso servidor;
    testes::RespostaFalsa cep;
    cep.corpo = R"({"cep":"01001-000","logradouro":"Praça da Sé","bairro":"Sé",)"
                R"("localidade":"São Paulo","uf":"SP","ibge":"3550308"})";
    // The service gets only the digits in its path: 01001-000 is asked for as /ws/01001000/json/.
    servidor.responder("/ws/01001000/json/", cep);

    testes::Driver d({}, testes::ambiente_com({{"KX_QV_PASTA_DADOS", (pasta / "dados").string()},
                                               {"KX_QV_DEMO", std::nullopt},
                                               {"XDG_CONFIG_HOME", (pasta / "config").string()},
                                               {"KX_QV_URL_CEP", servidor.endereco()},
                                               {"KX_QV_URL_CNPJ", servidor.endereco()},
                                               {"KX_QV_CA_EXTRA", servidor.caminho_ca()}}));
    // Nobody is signed in yet, so this call uses up request id 1 and is refused.
    EXPECT_EQ(d.chamar("consultar_cep", json{{"cep", "01001-000"}})["erro"],
              "Entre com seu usuário e senha.");
    testes::instalar_escritorio(d);

    // The answer renames the service's fields: localidade becomes municipio and ibge becomes
    // codigo_ibge, and the CEP loses its hyphen. The id is 4 because the office's set-up took the
    // two ids after the refused lookup.
    EXPECT_EQ(d.chamar_texto("consultar_cep", json{{"cep", "01001-000"}}),
              R"({"id":4,"ok":{"cep":"01001000","logradouro":"Praça da Sé","bairro":"Sé",)"
              R"("municipio":"São Paulo","uf":"SP","codigo_ibge":"3550308"}})");
    // One request in all: the lookup made before signing in never went out.
    EXPECT_EQ(servidor.pedidos().size(), 1u);
    EXPECT_EQ(d.esperar_fim(), 0);
}

}  // namespace
}  // namespace quorvel::app
