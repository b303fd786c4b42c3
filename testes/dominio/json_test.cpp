/*
 * Pins the strict JSON reader, the compact output and the streaming writer. Text goes through
 * ler_json_estrito and comes back as a value tree or as a fault with its kind and path;
 * ler_objeto_estrito also lets one named member fail on its own. json_compacto turns a tree back
 * into bytes. Its output is checked against literals, and it also serves as the reference for
 * EscritorJson, which is called member by member. A change to json_compacto therefore moves the
 * expected results of the writer tests too.
 */
#include "dominio/json.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::dominio {
namespace {

using nlohmann::json;
using Tipo = ErroJson::Tipo;
using Caminho = std::vector<std::string>;

TEST(JsonEstrito, AceitaJsonBemFormado) {
    const std::vector<std::string> aceitos = {
        "{}",
        " \t\r\n{\"a\":1} \n",
        "[1,2,3]",
        "\"texto\"",
        "null",
        R"({"a":{"x":1},"b":{"x":1}})",  // the same key in different objects
        R"([{"x":1},{"x":2}])",
        R"({"":1})",
        "\"\xC3\xA9\xF0\x9F\x98\x80\"",  // é and an emoji, raw
        R"("\u00e9\ud83d\ude00")",
    };
    for (const auto& texto : aceitos) {
        EXPECT_TRUE(ler_json_estrito(texto).ok()) << texto;
    }
    // In an initializer list nlohmann makes an object of pairs that all start with a string and an
    // array of anything else, so {true, nullptr} is a list here.
    EXPECT_EQ(*ler_json_estrito(R"({"b":[true,null],"a":"x"})"),
              json({{"a", "x"}, {"b", {true, nullptr}}}));
}

TEST(JsonEstrito, RecusaChaveRepetidaEmQualquerProfundidade) {
    struct Caso {
        std::string texto;
        Caminho caminho;
    };
    // Paths hold keys as written and list positions as "[n]" counted from 0. The fourth case
    // repeats x inside the second element only, so the path says "[1]"; the last gives a path of
    // one empty string, not an empty path.
    const std::vector<Caso> casos = {
        {R"({"a":1,"a":1})", {"a"}},
        {R"({"a":1,"b":2,"a":3})", {"a"}},
        {R"({"cliente":{"documento":"1","documento":"2"}})", {"cliente", "documento"}},
        {R"({"lista":[{"x":1},{"x":1,"x":2}]})", {"lista", "[1]", "x"}},
        {R"([[{"p":{"q":null,"q":{}}}]])", {"[0]", "[0]", "p", "q"}},
        {R"({"":1,"":2})", {""}},
    };
    for (const auto& caso : casos) {
        auto lido = ler_json_estrito(caso.texto);
        ASSERT_FALSE(lido.ok()) << caso.texto;
        EXPECT_EQ(lido.erro().tipo, Tipo::ChaveRepetida) << caso.texto;
        EXPECT_EQ(lido.erro().caminho, caso.caminho) << caso.texto;
    }
}

TEST(JsonEstrito, RecusaTextoMalFormado) {
    // Comments, trailing commas and a leading byte-order mark get no leniency. 1e400 follows the
    // number grammar but is still reported as a syntax fault.
    const std::vector<std::string> recusados = {
        "",
        "   ",
        "{",
        "{\"a\":1,}",
        "[1,]",
        "{a:1}",
        "'x'",
        "{} {}",
        "{}x",
        "// comentário\n{}",
        "{/* c */}",
        "\xEF\xBB\xBF{}",    // byte-order mark
        "\"a\xFF\"",         // invalid UTF-8 byte
        "\"\xC3\"",          // truncated sequence
        "\"\xC0\xAF\"",      // overlong form
        "\"\xED\xA0\x80\"",  // UTF-16 surrogate written in UTF-8
        R"("\ud800")",       // lone surrogate escape
        "\"tab\there\"",     // raw control character
        "1e400",             // does not fit a double
        "NaN",
        "01",
    };
    for (const auto& texto : recusados) {
        auto lido = ler_json_estrito(texto);
        ASSERT_FALSE(lido.ok()) << texto;
        EXPECT_EQ(lido.erro().tipo, Tipo::Sintaxe) << texto;
    }
}

TEST(JsonEstrito, CaminhoDoErroDeSintaxeApontaOValorEmLeitura) {
    struct Caso {
        std::string texto;
        Caminho caminho;
    };
    // The path leaves out members already read to their end, so "a" is absent from the second
    // case. After the comma in {"a":1,} no key has begun and the path is empty; after [1,2 the
    // list has counted two elements and points at position 2.
    const std::vector<Caso> casos = {
        {"{\"senha\":\"a\xFF\"}", {"senha"}},
        {"{\"a\":1,\"b\":{\"c\":[1,\"\xFF\"]}}", {"b", "c", "[1]"}},
        {R"({"a":1,})", {}},
        {R"({"a":[1,2})", {"a", "[2]"}},
    };
    for (const auto& caso : casos) {
        auto lido = ler_json_estrito(caso.texto);
        ASSERT_FALSE(lido.ok()) << caso.texto;
        EXPECT_EQ(lido.erro().caminho, caso.caminho) << caso.texto;
    }
}

TEST(JsonEstrito, LimiteDeProfundidade) {
    auto aninhado = [](std::size_t niveis) {
        return std::string(niveis, '[') + std::string(niveis, ']');
    };
    // The constant is the first depth refused, not the last one accepted, hence the - 1.
    EXPECT_TRUE(ler_json_estrito(aninhado(kProfundidadeRecusadaJson - 1)).ok());
    auto fundo = ler_json_estrito(aninhado(kProfundidadeRecusadaJson));
    ASSERT_FALSE(fundo.ok());
    EXPECT_EQ(fundo.erro().tipo, Tipo::FundoDemais);
    // Far beyond the limit: refused without exhausting the stack.
    EXPECT_FALSE(ler_json_estrito(aninhado(1'000'000)).ok());
    EXPECT_FALSE(ler_json_estrito(std::string(1'000'000, '[')).ok());
}

TEST(JsonEstrito, NulELimiteDeValores) {
    using namespace std::string_literals;
    struct Caso {
        std::string texto;
        std::size_t maximo;
        std::optional<Tipo> erro;
    };
    // The s suffix keeps the bytes after a NUL; a plain literal would end there and the first text
    // would pass as {"a":1}. The limit counts values, containers included but keys not: [1,2,3] is
    // 1 + 3 = 4, and the object with two empty members is 3. Reaching the limit is allowed,
    // passing it is not.
    const std::vector<Caso> casos = {
        {"{\"a\":1}\0{\"b\":2}"s, kMaximoValoresJson, Tipo::Sintaxe},  // nothing dropped
        {"\0"s, kMaximoValoresJson, Tipo::Sintaxe},
        {"\"a\0b\""s, kMaximoValoresJson, Tipo::Sintaxe},     // a raw NUL inside a string
        {R"("a\u0000b")", kMaximoValoresJson, std::nullopt},  // escaped, it is a character
        {"[1,2,3]", 4, std::nullopt},                         // the array and its three elements
        {"[1,2,3]", 3, Tipo::ValoresDemais},
        {R"({"a":{},"b":[]})", 3, std::nullopt},
        {R"({"a":{},"b":[]})", 2, Tipo::ValoresDemais},
    };
    for (const auto& c : casos) {
        auto lido = ler_json_estrito(c.texto, c.maximo);
        if (!c.erro) {
            EXPECT_TRUE(lido.ok()) << c.texto;
            continue;
        }
        ASSERT_FALSE(lido.ok()) << c.texto;
        EXPECT_EQ(lido.erro().tipo, *c.erro) << c.texto;
    }
    EXPECT_EQ(ler_json_estrito(R"("a\u0000b")")->get<std::string>(), "a\0b"s);
}

// A repeated key or too much depth inside the named member costs only that member: it reads as
// null and its fault is handed back apart, with a path that starts inside the member. The same
// faults elsewhere, a repeat of the member itself and bad syntax refuse the whole text.
TEST(JsonEstrito, ObjetoComMembroTolerado) {
    struct Caso {
        std::string texto;
        bool lido;
        std::string valor;  // compact, when read
        std::optional<Tipo> erro_no_membro;
        std::vector<std::string> caminho;  // how the member fault's path begins
    };
    const std::string fundo = std::string(200'000, '[') + std::string(200'000, ']');
    const std::vector<Caso> casos = {
        {R"({"id":1,"args":{"a":1}})", true, R"({"args":{"a":1},"id":1})", {}, {}},
        {R"({"id":1,"args":{"a":1,"a":2},"x":[2]})",
         true,
         R"({"args":null,"id":1,"x":[2]})",
         Tipo::ChaveRepetida,
         {"a"}},
        {R"({"args":{"b":{"c":1,"c":2}},"id":"z"})",
         true,
         R"({"args":null,"id":"z"})",
         Tipo::ChaveRepetida,
         {"b", "c"}},
        {R"({"id":7,"args":{"a":)" + fundo + "}}",
         true,
         R"({"args":null,"id":7})",
         Tipo::FundoDemais,
         {"a", "[0]"}},
        // Outside the member every fault is the whole text's.
        {R"({"id":)" + fundo + R"(,"args":{}})", false, "", {}, {}},
        {R"({"id":1,"id":2,"args":{}})", false, "", {}, {}},
        {R"({"args":{"a":1,"a":2},"args":{}})", false, "", {}, {}},
        {R"({"args":{"a":1,"a":2},"id":)" + fundo + "}", false, "", {}, {}},
        {R"({"args":{"a":1,"a":2})", false, "", {}, {}},  // syntax: never tolerated
        {R"([1,2])", false, "", {}, {}},
    };
    for (const auto& c : casos) {
        std::optional<ErroJson> erro_no_membro;
        auto lido = ler_objeto_estrito(c.texto, "args", erro_no_membro);
        // Some texts run to 400'000 characters, so messages show just the start.
        const std::string rotulo = c.texto.substr(0, 60);
        ASSERT_EQ(lido.ok(), c.lido) << rotulo;
        if (!c.lido) continue;
        EXPECT_EQ(json_compacto(*lido), c.valor) << rotulo;
        ASSERT_EQ(erro_no_membro.has_value(), c.erro_no_membro.has_value()) << rotulo;
        if (erro_no_membro) {
            EXPECT_EQ(erro_no_membro->tipo, *c.erro_no_membro) << rotulo;
            // std::equal below reads as many steps as the expected path has, so a shorter actual
            // path must stop the test here.
            ASSERT_GE(erro_no_membro->caminho.size(), c.caminho.size()) << rotulo;
            EXPECT_TRUE(
                std::equal(c.caminho.begin(), c.caminho.end(), erro_no_membro->caminho.begin()))
                << rotulo;
        }
    }
}

TEST(JsonEstrito, NumerosInteirosSoSemFracaoNemExpoente) {
    struct Caso {
        std::string texto;
        bool inteiro;
    };
    // What fits neither signed nor unsigned 64 bits becomes a floating number, so one past either
    // end is no integer, though still a number. A fraction or exponent has the same effect even
    // when the value is whole, as in 1.0 and 1E0. is_number_integer is true for unsigned values as
    // well.
    const std::vector<Caso> casos = {
        {"1", true},
        {"-1", true},
        {"0", true},
        {"-0", true},
        {"9223372036854775807", true},
        {"-9223372036854775808", true},
        {"9223372036854775808", true},  // fits unsigned 64 bits
        {"18446744073709551615", true},
        {"18446744073709551616", false},
        {"-9223372036854775809", false},
        {"1.0", false},
        {"1e3", false},
        {"1E0", false},
        {"0.5", false},
    };
    for (const auto& caso : casos) {
        auto lido = ler_json_estrito(caso.texto);
        ASSERT_TRUE(lido.ok()) << caso.texto;
        EXPECT_EQ(lido->is_number_integer(), caso.inteiro) << caso.texto;
        EXPECT_TRUE(lido->is_number()) << caso.texto;
    }
    EXPECT_EQ(ler_json_estrito("-1")->get<std::int64_t>(), -1);
    EXPECT_EQ(ler_json_estrito("18446744073709551615")->get<std::uint64_t>(), UINT64_MAX);
}

// The estimate follows what the allocator really holds for values of very different shapes.
TEST(MemoriaJson, AcompanhaOQueOAlocadorGuarda) {
    auto repetido = [](const std::string& item, int vezes) {
        std::string texto = "[";
        for (int i = 0; i < vezes; ++i)
            texto += (i ? "," : "") + item;
        return texto + "]";
    };
    // Each key is 20 letters plus a running number, at least 21 characters; libstdc++ keeps only
    // up to 15 inside the string, so there every key needs a heap block of its own.
    std::string chaves = "{";
    for (int i = 0; i < 50'000; ++i)
        chaves += (i ? ",\"" : "\"") + std::string(20, 'k') + std::to_string(i) + "\":1";
    chaves += "}";
    const std::vector<std::string> textos = {
        repetido("{}", 200'000),
        repetido("\"" + std::string(40, 'x') + "\"", 100'000),
        repetido("[1,2,3]", 100'000),
        chaves,
    };
    for (const auto& texto : textos) {
        SCOPED_TRACE(texto.substr(0, 30));
        // Blocks of the heap and blocks mapped on their own (large arrays).
        auto em_uso = [] {
            const auto info = mallinfo2();
            return info.uordblks + info.hblkhd;
        };
        // The counters cover more than this value, so nothing else should allocate between the two
        // readings, and valor must still be alive at the second.
        const std::size_t antes = em_uso();
        auto valor = ler_json_estrito(texto);
        ASSERT_TRUE(valor);
        const double real = static_cast<double>(em_uso() - antes);
        const double estimado = static_cast<double>(memoria_json(*valor));
        // 0.8 and 1.25 are reciprocals: the estimate may be off by the same factor either way.
        EXPECT_GT(estimado, real * 0.8);
        EXPECT_LT(estimado, real * 1.25);
    }
    // A number is held inside the value itself, so there is no heap block to add.
    EXPECT_EQ(memoria_json(nlohmann::json(1)), sizeof(nlohmann::json));
}

// nlohmann::json keeps keys in a std::map, and std::string compares chars as unsigned bytes: Z
// (5A), _ (5F), a (61), z (7A), then C3 and E2.
TEST(JsonCompacto, ChavesEmOrdemDeBytesSemEspacos) {
    json detalhe;
    detalhe["z"] = 1;
    detalhe["\xC3\xA9"] = 2;  // é: bytes C3 A9, after every ASCII key
    detalhe["Z"] = 3;
    detalhe["a"] = {{"y", true}, {"b", nullptr}, {"B", json::array({1, "x"})}};
    detalhe["_"] = "valor com espaço";
    detalhe["\xE2\x82\xAC"] = 0;  // €: E2 82 AC, after é
    EXPECT_EQ(json_compacto(detalhe),
              "{\"Z\":3,\"_\":\"valor com espaço\",\"a\":{\"B\":[1,\"x\"],\"b\":null,\"y\":true},"
              "\"z\":1,\"\xC3\xA9\":2,\"\xE2\x82\xAC\":0}");
}

// Ill-formed sequences become U+FFFD, the bytes EF BF BD, instead of making the dump throw, which
// is what nlohmann does by default.
TEST(JsonCompacto, Utf8CruEInvalidoSubstituido) {
    EXPECT_EQ(json_compacto(json("ação \xF0\x9F\x98\x80")), "\"ação \xF0\x9F\x98\x80\"");
    // The literal is split because a hex escape takes every hex digit that follows, so the b would
    // become part of the escape.
    EXPECT_EQ(json_compacto(json("a\xFF"
                                 "b")),
              "\"a\xEF\xBF\xBD"
              "b\"");
    EXPECT_EQ(json_compacto(json("fim\xC3")), "\"fim\xEF\xBF\xBD\"");
    json chave_invalida;
    chave_invalida["k\xFF"] = 1;
    EXPECT_EQ(json_compacto(chave_invalida), "{\"k\xEF\xBF\xBD\":1}");
    // Escapes JSON requires are still written.
    EXPECT_EQ(json_compacto(json("a\"b\\c\n\x01")), R"("a\"b\\c\n\u0001")");
}

// ordered_json keeps members as inserted, so z stays before a here, while plain json would sort
// them.
TEST(JsonCompacto, OrdenadoMantemAOrdemDeInsercao) {
    nlohmann::ordered_json registro;
    registro["versao"] = "1.0.0";
    registro["demonstracao"] = false;
    registro["avulso"] = {{"z", 1}, {"a", "\xC3\xA9"}};
    EXPECT_EQ(
        json_compacto(registro),
        "{\"versao\":\"1.0.0\",\"demonstracao\":false,\"avulso\":{\"z\":1,\"a\":\"\xC3\xA9\"}}");
    nlohmann::ordered_json invalido = "x\xFF";
    EXPECT_EQ(json_compacto(invalido), "\"x\xEF\xBF\xBD\"");
}

TEST(JsonCompacto, LidoEReescritoFicaCompacto) {
    auto lido = ler_json_estrito(" { \"b\" : [ 1 , 2 ] , \"a\" : { } } ");
    ASSERT_TRUE(lido.ok());
    EXPECT_EQ(json_compacto(*lido), R"({"a":{},"b":[1,2]})");
}

// The writer must give the very bytes the value tree gives, for every kind of text.
TEST(EscritorJson, TextoIgualAoDaArvore) {
    // The explicit 13 keeps the text whole past its NUL. A new text must not be "a" or "k": each
    // text is also used as a key beside those two, and the tree would drop the repeated member
    // while the writer is still told to write it.
    std::vector<std::string> textos = {
        "", "simples", "aspas \" e barra \\ e /", "Comércio e Serviços Ltda — ação",
        "emoji \xF0\x9F\x98\x80 e \xE2\x82\xAC", std::string("nul \0 no meio", 13), "\x7F",
        // Ill-formed UTF-8: cut sequence, overlong, surrogate, beyond U+10FFFF, stray bytes.
        "\xC3", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
        "a\xFF"
        "b",
        "\x80\x80ç\xC3(", "ok\xE2\x82"};
    for (int c = 1; c < 0x20; ++c)
        textos.push_back("c" + std::string(1, static_cast<char>(c)) + "c");
    // Around the length up to which a plain text is put together on the stack.
    for (std::size_t n : {251u, 252u, 253u, 254u, 255u, 256u, 300u}) {
        textos.push_back(std::string(n, 'a'));
        // Same length, but the final quote mark has to be escaped, so what is written grows by one
        // byte.
        textos.push_back(std::string(n - 1, 'a') + "\"");
    }
    for (const auto& t : textos) {
        // As a value and as a key, after another member.
        std::string escrito;
        EscritorJson e(escrito);
        e.abrir_objeto();
        e.inteiro("a", 1);
        e.texto("k", t);
        e.texto(t, "v");
        e.fechar_objeto();
        EXPECT_EQ(escrito, json_compacto(nlohmann::ordered_json{{"a", 1}, {"k", t}, {t, "v"}}))
            << json(t).dump(-1, ' ', true, json::error_handler_t::replace);
    }
}

TEST(EscritorJson, FormaComVirgulasNulosENumeros) {
    std::string escrito;
    EscritorJson e(escrito);
    e.abrir_lista();
    e.fechar_lista();
    EXPECT_EQ(escrito, "[]");

    escrito.clear();
    EscritorJson f(escrito);
    f.abrir_lista();
    for (int i = 0; i < 3; ++i) {
        f.abrir_objeto();
        f.inteiro("min", i == 0 ? INT64_MIN : i);
        f.inteiro("max", INT64_MAX);
        // Each optional member is present in one round and missing in the others; a missing one is
        // written as null, not left out.
        f.inteiro_ou_nulo("talvez", i == 1 ? std::optional<std::int64_t>(-7) : std::nullopt);
        f.texto_ou_nulo("obs", i == 2 ? std::optional<std::string>("x") : std::nullopt);
        f.logico("sim", i == 1);
        f.fechar_objeto();
    }
    f.abrir_objeto();
    f.fechar_objeto();
    f.fechar_lista();
    nlohmann::ordered_json arvore = nlohmann::ordered_json::array();
    for (int i = 0; i < 3; ++i)
        arvore.push_back({{"min", i == 0 ? INT64_MIN : i},
                          {"max", INT64_MAX},
                          {"talvez", i == 1 ? nlohmann::ordered_json(-7) : nullptr},
                          {"obs", i == 2 ? nlohmann::ordered_json("x") : nullptr},
                          {"sim", i == 1}});
    arvore.push_back(nlohmann::ordered_json::object());
    EXPECT_EQ(escrito, json_compacto(arvore));
}

// Lists and objects as members, bare elements in lists, and the commas around each of them.
TEST(EscritorJson, MembrosAninhadosEElementos) {
    std::string escrito;
    EscritorJson e(escrito);
    e.abrir_objeto();
    e.abrir_lista("vazia");
    e.fechar_lista();
    e.abrir_lista("pares");
    for (int i = 0; i < 2; ++i) {
        e.abrir_lista();
        e.item_inteiro(i - 1);
        e.item_texto(i ? "b\"" : "");
        e.fechar_lista();
    }
    e.fechar_lista();
    e.abrir_objeto("dentro");
    e.nulo("n");
    e.abrir_objeto("fundo");
    e.fechar_objeto();
    // A member that follows a nested object needs a comma even though that object was empty: what
    // the outer level has already written must still count after the inner one closes.
    e.inteiro("depois", 0);
    e.fechar_objeto();
    e.abrir_lista("soltos");
    e.item_texto("x");
    e.abrir_objeto();
    e.fechar_objeto();
    e.item_inteiro(INT64_MIN);
    e.fechar_lista();
    e.inteiro("fim", 3);
    e.fechar_objeto();

    nlohmann::ordered_json arvore;
    arvore["vazia"] = nlohmann::ordered_json::array();
    // Each inner pair starts with a number, so nlohmann builds lists; starting with strings, the
    // pairs would become the members of an object.
    arvore["pares"] = {{-1, ""}, {0, "b\""}};
    arvore["dentro"]["n"] = nullptr;
    arvore["dentro"]["fundo"] = nlohmann::ordered_json::object();
    arvore["dentro"]["depois"] = 0;
    arvore["soltos"] = {"x", nlohmann::ordered_json::object(), INT64_MIN};
    arvore["fim"] = 3;
    EXPECT_EQ(escrito, json_compacto(arvore));
}

}  // namespace
}  // namespace quorvel::dominio
