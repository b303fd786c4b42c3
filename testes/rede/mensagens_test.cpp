// The protocol's messages: writers in member order, strict readers, the synchronisation readers.
#include "rede/mensagens.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::rede {
namespace {

// Compares whole texts, so a changed member order, an added space or an escaped accent fails.
// Quotes inside values are escaped, while "ó" and "é" stay as UTF-8. A missing catalogue is
// written as null, and a given one is inserted as JSON, not as a quoted string.
TEST(Mensagens, EscritoresCompactosNaOrdemDosMembros) {
    const struct {
        std::string escrito;
        std::string esperado;
    } casos[] = {
        {escrever(PedidoInicio{"Caixa 1", "02ab"}), R"({"nome_caixa":"Caixa 1","msg":"02ab"})"},
        {escrever(RespostaInicio{"0190-a", "03cd"}), R"({"sessao":"0190-a","msg":"03cd"})"},
        {escrever(PedidoConfirmar{"0190-a", "ff"}), R"({"sessao":"0190-a","prova":"ff"})"},
        {escrever(RespostaConfirmar{"e1", "Escritório \"Sé\"", "00"}),
         R"({"estacao":"e1","nome_servidor":"Escritório \"Sé\"","prova":"00"})"},
        {escrever(RespostaOla{"Escritório", "e1", "Caixa 1"}),
         R"({"nome_servidor":"Escritório","estacao":"e1","nome_caixa":"Caixa 1"})"},
        {escrever_pedido_catalogo(7), R"({"versao":7})"},
        {escrever_resposta_catalogo(8, std::nullopt), R"({"versao":8,"catalogo":null})"},
        {escrever_resposta_catalogo(9, R"({"loja":null,"usuarios":[]})"),
         R"({"versao":9,"catalogo":{"loja":null,"usuarios":[]}})"},
        {escrever_pedido_lote(12), R"({"ate_seq":12})"},
        {escrever_resposta_lote(12), R"({"ate_seq":12})"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(c.escrito, c.esperado);
}

// Each pair must agree on the same struct, including accented text and an empty field, which is a
// valid value and not a missing member.
TEST(Mensagens, LeitoresDevolvemOQueOsEscritoresGravaram) {
    const PedidoInicio inicio{"Caixa ç", "02"};
    EXPECT_EQ(*ler_pedido_inicio(escrever(inicio)), inicio);
    const RespostaInicio resposta_inicio{"s", ""};
    EXPECT_EQ(*ler_resposta_inicio(escrever(resposta_inicio)), resposta_inicio);
    const PedidoConfirmar confirmar{"s", "ab"};
    EXPECT_EQ(*ler_pedido_confirmar(escrever(confirmar)), confirmar);
    const RespostaConfirmar resposta_confirmar{"e", "n", "p"};
    EXPECT_EQ(*ler_resposta_confirmar(escrever(resposta_confirmar)), resposta_confirmar);
    const RespostaOla ola{"n", "e", "c"};
    EXPECT_EQ(*ler_resposta_ola(escrever(ola)), ola);
    // Members in another order are the same message.
    EXPECT_EQ(*ler_resposta_inicio(R"({"msg":"m","sessao":"s"})"), (RespostaInicio{"s", "m"}));
}

// Runs one reader, whose message has exactly the text members sessao and msg, through both kinds
// of failure. NaoJson covers more than syntax: invalid UTF-8, text after the closing brace and a
// repeated member also count. OutraForma means the text parsed but its members or their types
// differ.
TEST(Mensagens, LeituraEstritaSeparaNaoJsonDeOutraForma) {
    using M = MensagemIlegivel;
    const struct {
        const char* texto;
        M motivo;
    } casos[] = {
        {"", M::NaoJson},
        {"nome_caixa=x", M::NaoJson},
        {R"({"sessao":"s","msg":"m"} x)", M::NaoJson},
        {"{\"sessao\":\"\xff\",\"msg\":\"m\"}", M::NaoJson},       // not UTF-8
        {R"({"sessao":"s","sessao":"t","msg":"m"})", M::NaoJson},  // a member given twice
        {R"(["s","m"])", M::OutraForma},
        {R"("s")", M::OutraForma},
        {R"({"sessao":"s"})", M::OutraForma},                      // a member missing
        {R"({"sessao":"s","msg":"m","extra":1})", M::OutraForma},  // a member more
        {R"({"sessao":"s","msg":null})", M::OutraForma},           // another type
        {R"({"sessao":1,"msg":"m"})", M::OutraForma},
        {R"({"sessao":"s","mensagem":"m"})", M::OutraForma},
    };
    for (const auto& c : casos) {
        auto lido = ler_resposta_inicio(c.texto);
        // ASSERT leaves the test here because the next line asks for the error, which exists only
        // when reading failed.
        ASSERT_FALSE(lido) << c.texto;
        EXPECT_EQ(lido.erro(), c.motivo) << c.texto;
    }
}

// An error body is read as strictly as the other messages: one text member and nothing more. A
// plain-text body comes back as NaoJson, and quotes and backslashes survive the trip through
// corpo_erro.
TEST(Mensagens, CorpoDeErro) {
    EXPECT_EQ(*ler_erro(R"({"erro":"muitos pareamentos"})"), "muitos pareamentos");
    EXPECT_EQ(*ler_erro(corpo_erro("aspas \" e \\")), "aspas \" e \\");
    EXPECT_EQ(ler_erro(R"({"erro":"x","detalhe":1})").erro(), MensagemIlegivel::OutraForma);
    EXPECT_EQ(ler_erro(R"({"erro":3})").erro(), MensagemIlegivel::OutraForma);
    EXPECT_EQ(ler_erro("Internal Server Error").erro(), MensagemIlegivel::NaoJson);
}

// This reader reports no error: whatever is not an integer in the int64 range becomes 0, so a
// caller cannot tell a sent 0 from an unreadable body. The edge is exact: 9223372036854775807 is
// kept and one more gives 0. The form counts too, since 7.0 is refused although its value is
// whole.
TEST(Mensagens, VersaoDoPedidoDeCatalogoOuZero) {
    const struct {
        const char* texto;
        std::int64_t versao;
    } casos[] = {
        {R"({"versao":7})", 7},
        {R"({"versao":-1})", -1},
        {R"({"versao":9223372036854775807})", 9223372036854775807},
        {R"({"versao":9223372036854775808})", 0},
        {R"({"versao":7.0})", 0},
        {R"({"versao":"7"})", 0},
        {R"({"versao":null})", 0},
        {R"({"outra":7})", 0},
        {R"({})", 0},
        {R"([7])", 0},
        {"não é json", 0},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ler_pedido_catalogo(c.texto), c.versao) << c.texto;
}

// Looser than the strict readers, as it ignores other members such as itens, but ate_seq must be
// an integer in the int64 range. The 409 texts tell three cases apart: JSON without a usable
// ate_seq, text that does not parse, and bytes that are not UTF-8, whose message has no prefix.
TEST(Mensagens, AteSeqDoLote) {
    constexpr const char* kSemAteSeq = "Os dados gravados estão inválidos: lote sem ate_seq";
    constexpr const char* kNaoJson = "Os dados gravados estão inválidos: lote ilegível";
    // The erro column is read only in rows without an ate_seq, so it is left empty in the others.
    const struct {
        const char* texto;
        std::optional<std::int64_t> ate_seq;
        const char* erro;
    } casos[] = {
        {R"({"ate_seq":12})", 12, ""},
        {R"({"ate_seq":0,"itens":[1,2]})", 0, ""},
        {R"({"ate_seq":-9223372036854775808})", INT64_MIN, ""},
        {R"({})", std::nullopt, kSemAteSeq},
        {R"({"ate_seq":9223372036854775808})", std::nullopt, kSemAteSeq},
        {R"({"ate_seq":1.5})", std::nullopt, kSemAteSeq},
        {R"({"ate_seq":"12"})", std::nullopt, kSemAteSeq},
        {R"([12])", std::nullopt, kSemAteSeq},
        {R"({"ate_seq":)", std::nullopt, kNaoJson},
        {"{\"ate_seq\":1,\"x\":\"\xc3\"}", std::nullopt, "lote ilegível"},
    };
    for (const auto& c : casos) {
        auto lido = ler_pedido_lote(c.texto);
        // Tests whether the optional holds a value, not the number itself, so the row expecting 0
        // takes the success branch.
        if (c.ate_seq) {
            ASSERT_TRUE(lido) << c.texto;
            EXPECT_EQ(*lido, *c.ate_seq);
        } else {
            ASSERT_FALSE(lido) << c.texto;
            EXPECT_EQ(lido.erro(), (RespostaErro{409, c.erro})) << c.texto;
        }
    }
}

}  // namespace
}  // namespace quorvel::rede
