/*
 * Pins down the small rules of the network protocol that have fixed answers: the sentence of every
 * error listed here, the accepted version, the ready error responses, and the reading of ports and
 * hexadecimal fields. The tests call plain functions and share no state, so they can run in any
 * order. An ErroRede supplies the sentence, a RespostaErro pairs a sentence with an HTTP status,
 * and corpo_erro wraps one as a JSON body. Sentences are compared in full, so a change of wording
 * must be made here as well.
 */
#include "rede/protocolo.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvel::rede {
namespace {

using Tipo = ErroRede::Tipo;

// recusado appends the server's own reason to a fixed prefix, and an empty reason leaves the
// prefix with its trailing space.
TEST(ErroRede, TextosFixos) {
    const struct {
        ErroRede erro;
        std::string texto;
    } casos[] = {
        {ErroRede(Tipo::IdentidadeFalhou),
         "Não foi possível criar a identidade deste computador na rede."},
        {ErroRede(Tipo::EnderecoInvalido),
         "Endereço do servidor inválido. Use o IP do servidor, por exemplo 192.168.0.10."},
        {ErroRede(Tipo::CodigoMalFormado), "O código de pareamento tem 6 números."},
        {ErroRede(Tipo::CodigoRecusado),
         "Código de pareamento errado ou vencido. Gere um código novo no servidor."},
        {ErroRede(Tipo::SemResposta),
         "O servidor não respondeu. Confira se ele está ligado e na mesma rede."},
        {ErroRede(Tipo::ServidorTrocado),
         "O servidor encontrado não é o servidor pareado. Ninguém deve trocar o servidor sem "
         "avisar: chame o responsável pela loja."},
        {ErroRede(Tipo::NaoPareada),
         "Esta estação não está pareada com o servidor (ou foi removida). Faça o pareamento de "
         "novo."},
        {ErroRede(Tipo::VersaoDiferente),
         "Servidor e estação estão em versões diferentes do sistema. Atualize os dois."},
        {ErroRede::recusado("caixa lotado"), "O servidor recusou: caixa lotado"},
        {ErroRede::recusado(""), "O servidor recusou: "},
        {ErroRede(Tipo::RespostaInvalida), "Resposta inválida do servidor."},
        {ErroRede(Tipo::PortaEmUso),
         "Não foi possível ligar o servidor do escritório nesta porta (ela pode estar em uso)."},
    };
    for (const auto& c : casos)
        EXPECT_EQ(c.erro.texto(), c.texto);
    // A command answers it as its sentence.
    Resultado<int> resposta = falha_de(ErroRede(Tipo::SemResposta));
    // Index 4 is the SemResposta row; a row inserted above it would shift this expectation.
    EXPECT_EQ(resposta.erro(), casos[4].texto);
}

// The version is read as a number, so a plus sign and leading zeros still give 1, but "1.0" and "1
// " are refused.
TEST(Protocolo, SoAVersaoUmPassa) {
    for (const char* aceito : {"1", "+1", "01", "0001"})
        EXPECT_TRUE(protocolo_aceito(std::string_view(aceito))) << aceito;
    // 4294967297 is 2^32 + 1, which would wrap to 1 in 32 bits, so overflow has to be refused and
    // not truncated.
    const std::optional<std::string_view> recusados[] = {
        std::nullopt, "",   "2",  "0",        "1.0",        "um",
        "+",          "-1", "1 ", "\xc3\xa1", "4294967297", "99999999999999999999"};
    // The first entry holds no value, so the failure message must not dereference it.
    for (const auto& valor : recusados)
        EXPECT_FALSE(protocolo_aceito(valor)) << (valor ? std::string(*valor) : "(ausente)");
    EXPECT_EQ(erro_versao_diferente(),
              (RespostaErro{426, ErroRede(Tipo::VersaoDiferente).texto()}));
}

TEST(Protocolo, RespostasDeErroProntas) {
    EXPECT_EQ(erro_pedido_invalido(), (RespostaErro{400, "pedido inválido"}));
    EXPECT_EQ(erro_codigo_recusado(), (RespostaErro{403, ErroRede(Tipo::CodigoRecusado).texto()}));
    EXPECT_EQ(corpo_erro("pedido inválido"), R"({"erro":"pedido inválido"})");
    // The expected text is a raw string: its \n is a backslash and an n, the JSON escape for the
    // real newline passed in.
    EXPECT_EQ(corpo_erro("diz \"não\"\n"), R"({"erro":"diz \"não\"\n"})");
}

// Accepts 1024 to 65535 with at most one plus sign. Leading zeros do not mean octal: "047800" is
// 47800. An empty {} marks text that must be refused.
TEST(Protocolo, PortaDoTexto) {
    const struct {
        const char* texto;
        std::optional<std::uint16_t> porta;
    } casos[] = {
        {"1024", 1024}, {"65535", 65535}, {"+1024", 1024}, {"047800", 47800},   {"1023", {}},
        {"0", {}},      {"65536", {}},    {"", {}},        {"+", {}},           {"-", {}},
        {"-80", {}},    {"80a", {}},      {"++1024", {}},  {"99999999999", {}},
    };
    for (const auto& c : casos) {
        const auto lida = porta_do_texto(c.texto);
        if (c.porta) {
            ASSERT_TRUE(lida) << c.texto;
            EXPECT_EQ(*lida, *c.porta) << c.texto;
        } else {
            ASSERT_FALSE(lida) << c.texto;
            EXPECT_EQ(lida.erro().tipo(), Tipo::EnderecoInvalido) << c.texto;
        }
    }
}

// Digits of either case are read in pairs, so "AbcD" gives ab cd and an odd count is refused.
// Empty text is a valid field of zero bytes. The limit is 256 digits, or 128 bytes.
TEST(Protocolo, HexDoPedido) {
    const auto dois = decodificar_hex_campo("AbcD");
    ASSERT_TRUE(dois);
    EXPECT_EQ(*dois, (std::vector<std::uint8_t>{0xab, 0xcd}));
    ASSERT_TRUE(decodificar_hex_campo(""));
    EXPECT_TRUE(decodificar_hex_campo("")->empty());
    const auto maximo = decodificar_hex_campo(std::string(256, 'f'));
    ASSERT_TRUE(maximo);
    EXPECT_EQ(maximo->size(), 128u);
    for (const std::string& recusado :
         {std::string(258, 'f'), std::string("abc"), std::string("zz")})
        EXPECT_EQ(decodificar_hex_campo(recusado).erro(), erro_pedido_invalido()) << recusado;
}

}  // namespace
}  // namespace quorvel::rede
