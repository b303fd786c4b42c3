/*
 * Tests storing and removing a client's A1 certificate. A test authority issues certificates with
 * a chosen holder, document and dates; they are packed as password-protected files in Base64 and
 * given to the service, and the checks then read the table, the vault and the audit trail. The
 * commands are tested for their permission check and feature gate, while the other tests call the
 * service functions directly, behind both.
 */
#include "app/comandos/certificados.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cofre/cofre.hpp"
#include "dominio/base64.hpp"
#include "dominio/calendario.hpp"
#include "dominio/recurso.hpp"
#include "testes/apoio/captura_teste.hpp"
#include "testes/apoio/certificados_teste.hpp"
#include "testes/apoio/documentos_teste.hpp"

namespace quorvel::app {
namespace {

using testes::EscritorioCaptura;
using testes::PedidoCertificadoTeste;

// The same sentence answers a wrong password and text that isn't proper Base64, so the reply
// doesn't tell the user which of them failed.
const std::string kInvalido = "Senha incorreta ou arquivo de certificado inválido.";

// Built on first use and shared by the tests of this file, so their certificates come from the
// same issuer.
testes::AutoridadeA1Teste& autoridade() {
    static testes::AutoridadeA1Teste a;
    return a;
}

// The A1 file, in Base64, of a new certificate for `pedido` with the password "senha".
std::string arquivo(const PedidoCertificadoTeste& pedido) {
    return dominio::base64(testes::pfx_de(autoridade().emitir(pedido), "senha"));
}

// A company certificate: the CNPJ goes in as an alternative name, which is where the service is
// expected to find it. The dates are the helper's defaults until a test changes them.
PedidoCertificadoTeste e_cnpj(const std::string& cnpj) {
    return testes::pedido_certificado("EMPRESA TESTE LTDA", {testes::outro_nome_cnpj(cnpj)});
}

TEST(Certificados, FechadosPeloPortaoDepoisDaGuarda) {
    EscritorioCaptura e;
    const std::int64_t id = e.criar_cliente(testes::cnpj_de_teste(1), "Alfa");
    // The file, password and client are all good, so the refusals below can't come from the data.
    const nlohmann::json salvar{{"clienteId", id},
                                {"arquivo", arquivo(e_cnpj(testes::cnpj_de_teste(1)))},
                                {"senha", "senha"}};
    const nlohmann::json remover{{"clienteId", id}};
    EXPECT_EQ(e.erro(certificado_salvar, salvar), dominio::kTextoRecursoEmBreve);
    EXPECT_EQ(e.erro(certificado_remover, remover), dominio::kTextoRecursoEmBreve);
    // For an operator the permission refusal takes the place of the gate's text, so permission is
    // checked first.
    e.t.entrar(dominio::Perfil::operador, "bia", "Bia");
    EXPECT_EQ(e.erro(certificado_salvar, salvar), "Seu usuário não tem permissão para esta ação.");
    EXPECT_EQ(e.erro(certificado_remover, remover),
              "Seu usuário não tem permissão para esta ação.");
    EXPECT_EQ(testes::ler_inteiro(e.t.banco(), "SELECT count(*) FROM certificados"), 0);
}

TEST(Certificados, RecusasDeSalvarNaOrdem) {
    EscritorioCaptura e;
    const std::string cnpj = testes::cnpj_de_teste(7);
    const std::int64_t id = e.criar_cliente(cnpj, "Alfa");
    const std::string bom = arquivo(e_cnpj(cnpj));
    // The right CNPJ with an end date of yesterday, so that nothing but the date can refuse it.
    auto ontem = e_cnpj(cnpj);
    ontem.valido_ate = testes::hoje_mais(-1);
    struct Caso {
        const char* nome;
        std::int64_t cliente;
        std::string arquivo;
        std::string senha;
        std::string erro;
    };
    // The limit applies twice: 262145 characters are refused by length, and 262144 are accepted as
    // text but decode to 262144 / 4 * 3 = 196608 bytes, still too large for the file. Base64 is
    // read strictly, so a line break inside or missing padding ("Zg" instead of "Zg==") fails. The
    // password is used exactly as typed: "senha " with a trailing space is wrong.
    const std::vector<Caso> casos{
        {"arquivo acima de 262144", id, std::string(262'145, 'A'), "senha",
         "Arquivo grande demais para ser um certificado A1."},
        {"262144 de Base64 decodifica para um arquivo grande", id, std::string(262'144, 'A'),
         "senha", "Arquivo grande demais para ser um certificado A1."},
        {"quebra de linha dentro", id, bom.substr(0, 40) + "\n" + bom.substr(40), "senha",
         kInvalido},
        {"sem preenchimento", id, "Zg", "senha", kInvalido},
        {"cliente inexistente", id + 100, bom, "senha", "Cliente não encontrado."},
        {"senha errada", id, bom, "senha ", kInvalido},
        {"sem documento", id, arquivo(testes::pedido_certificado("SEM DOC", {}, 0)), "senha",
         "Não achei o CNPJ ou CPF dentro do certificado. Confira se é um e-CNPJ ou e-CPF A1 da "
         "ICP-Brasil."},
        {"outro CNPJ", id, arquivo(e_cnpj(testes::cnpj_de_teste(8))), "senha",
         "Este certificado é de outro CNPJ ou CPF: não serve para este cliente."},
        {"e-CPF para cliente de CNPJ", id,
         arquivo(testes::pedido_certificado("FULANO",
                                            {testes::outro_nome_cpf(testes::cpf_de_teste(3))})),
         "senha", "Este certificado é de outro CNPJ ou CPF: não serve para este cliente."},
        {"venceu ontem", id, arquivo(ontem), "senha",
         "Este certificado venceu em " + dominio::exibir_data(testes::hoje_mais(-1)) + "."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Nothing is written by a refusal, so the cases don't affect each other and can share one
        // client.
        auto r = salvar_certificado_cliente(e.t.estado(), "ana", c.cliente, c.arquivo, c.senha);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.erro(), c.erro);
    }
    EXPECT_EQ(testes::ler_inteiro(e.t.banco(), "SELECT count(*) FROM certificados"), 0);
    // Refused attempts leave no audit entry either.
    EXPECT_TRUE(e.auditoria("certificado").empty());
}

TEST(Certificados, AceitaMatrizParaFilialVencendoHojeFuturoEClienteInativo) {
    EscritorioCaptura e;
    const std::string matriz = testes::cnpj_de_teste(20);
    const std::string filial = matriz.substr(0, 8) + "000291";  // check digits aren't compared
    const std::int64_t id_filial = e.criar_cliente(testes::cnpj_de_teste(21), "Filial");
    // The client becomes a branch of the certificate's holder: the two numbers agree in the first
    // eight characters, which identify the company, and that is enough to accept it.
    e.executar("UPDATE clientes SET documento = '" + filial +
               "' WHERE id = " + std::to_string(id_filial));
    const std::int64_t inativo = e.criar_cliente(testes::cnpj_de_teste(22), "Inativa", false);

    // The borders of the validity check: a certificate that ends today is accepted, and so is one
    // that starts tomorrow. The end date alone can refuse a file here.
    auto hoje = e_cnpj(matriz);
    hoje.valido_ate = testes::hoje_mais(0);
    auto amanha = e_cnpj(matriz);
    amanha.valido_de = testes::hoje_mais(1);
    for (const auto& pedido : {hoje, amanha}) {
        // Spaces and line breaks around the Base64 are dropped before the strict reading; inside
        // the text they would be refused.
        auto r = salvar_certificado_cliente(e.t.estado(), "ana", id_filial,
                                            "\n  " + arquivo(pedido) + " \r\n", "senha");
        ASSERT_TRUE(r) << r.erro();
    }
    // The row records the document found in the certificate, not the branch's own number.
    EXPECT_EQ(testes::ler_texto(e.t.banco(), "SELECT documento FROM certificados"), matriz);
    // An inactive client can still be given a certificate.
    auto r = salvar_certificado_cliente(e.t.estado(), "ana", inativo,
                                        arquivo(e_cnpj(testes::cnpj_de_teste(22))), "senha");
    EXPECT_TRUE(r) << r.erro();
}

TEST(Certificados, GuardaProtegidoSubstituiERemoveDuasVezes) {
    EscritorioCaptura e;
    const std::string cnpj = testes::cnpj_de_teste(30);
    const std::int64_t id = e.criar_cliente(cnpj, "Alfa");
    auto pedido = e_cnpj(cnpj);
    // A fixed end date, so the stored column and the audit entry can be compared with a literal.
    pedido.valido_ate = dominio::Data{2031, 5, 4};
    // The accented letter checks that the password keeps its bytes on the way through the file,
    // the service and the vault.
    const auto pfx = testes::pfx_de(autoridade().emitir(pedido), "sênha");
    ASSERT_TRUE(salvar_certificado_cliente(e.t.estado(), "ana", id, dominio::base64(pfx), "sênha"));

    {
        // Stored protected: only the vault opens the file and the password again.
        auto con = e.t.banco().conexao();
        auto ler = con.preparar(
            "SELECT pfx_cifrado, senha_cifrada, titular, documento, valido_ate, sha256, "
            "cadastrado_por FROM certificados WHERE cliente_id = ?1");
        ler.com(id);
        ASSERT_TRUE(ler.passo());
        // The stored bytes must differ from the file yet open to exactly the same bytes.
        EXPECT_NE(ler.blob(0), pfx);
        EXPECT_EQ(cofre::abrir_do_cofre(ler.blob(0)).valor(), pfx);
        const auto senha = cofre::abrir_do_cofre(ler.blob(1)).valor();
        EXPECT_EQ(std::string(senha.begin(), senha.end()), "sênha");
        EXPECT_EQ(ler.texto(2), "EMPRESA TESTE LTDA");
        EXPECT_EQ(ler.texto(3), cnpj);
        EXPECT_EQ(ler.texto(4), "2031-05-04");
        // The hash is taken from the file as sent, before protection, so it identifies the
        // certificate itself.
        EXPECT_EQ(ler.texto(5), dominio::hex(dominio::sha256(pfx)));
        EXPECT_EQ(ler.texto(6), "ana");
    }

    // Saving again replaces the client's row: the new registrant is read back, and a single
    // removal afterwards leaves nothing to remove.
    ASSERT_TRUE(
        salvar_certificado_cliente(e.t.estado(), "bia", id, arquivo(e_cnpj(cnpj)), "senha"));
    EXPECT_EQ(testes::ler_texto(e.t.banco(), "SELECT cadastrado_por FROM certificados"), "bia");
    ASSERT_TRUE(remover_certificado_cliente(e.t.estado(), "ana", id));
    auto de_novo = remover_certificado_cliente(e.t.estado(), "ana", id);
    ASSERT_FALSE(de_novo);
    EXPECT_EQ(de_novo.erro(), "Este cliente não tem certificado cadastrado.");

    const std::string i = std::to_string(id);
    // The second certificate keeps the helper's default end date, 365 days from today.
    const std::string ate = dominio::exibir_data(testes::hoje_mais(365));
    // Three entries for four calls: the second removal found nothing, so it was refused and not
    // recorded. The replacement is logged as another registration.
    EXPECT_EQ(e.auditoria("certificado"),
              (std::vector<std::string>{
                  "certificado_cadastrado ana {\"cliente_id\":" + i +
                      ",\"titular\":\"EMPRESA TESTE LTDA\",\"valido_ate\":\"2031-05-04\"}",
                  "certificado_cadastrado bia {\"cliente_id\":" + i +
                      ",\"titular\":\"EMPRESA TESTE LTDA\",\"valido_ate\":\"" + ate + "\"}",
                  "certificado_removido ana {\"cliente_id\":" + i + "}",
              }));
}

}  // namespace
}  // namespace quorvel::app
