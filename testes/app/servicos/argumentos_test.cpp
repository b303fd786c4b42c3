/*
 * Checks how a command's JSON arguments become typed C++ values, and the exact sentence given for
 * each refusal. The text goes through Argumentos::de_texto into ler, which matches it against
 * descriptors made of a name, a rule for absence and a reader, and gives a tuple or the first
 * error. Readers nest, so lists and records are built from simpler ones and an error carries the
 * path down to the bad value. A text that can't be parsed doesn't fail in de_texto: the error is
 * kept and comes out of ler. Most tests go through ler_x, which reads a single argument.
 */
#include "app/servicos/argumentos.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quorvel::app {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

// The values must keep the order of kNomesEsfera, because a name is turned into a value by its
// position: "municipal" is at index 2 and gives Esfera::Municipal.
enum class Esfera { Federal, Estadual, Municipal };
const std::vector<std::string> kNomesEsfera = {"federal", "estadual", "municipal"};

// Reads one argument "x" of the command "teste" from the text of the arguments.
template <class T>
Resultado<T> ler_x(std::string_view texto, Argumento<T> argumento) {
    // ler gives a tuple even for one argument. A failure is passed on untouched, so the tests can
    // compare the full sentence.
    auto lidos = Argumentos::de_texto("teste", texto).ler(argumento);
    if (!lidos) return lidos.falha();
    return std::get<0>(std::move(*lidos));
}

TEST(Argumentos, LeVariosDeUmaVez) {
    auto args = Argumentos::de_texto(
        "clientes_listar",
        R"({"busca":"ana","pagina":2,"ativo":true,"esfera":"municipal","ignorado":[1,{}]})");
    // The order of the descriptors sets the order of the tuple, and so of the names bound below;
    // the order of the keys in the JSON plays no part. An opcional gives a std::optional, an
    // obrigatorio the bare value. The key "ignorado" has no descriptor and does no harm.
    auto lidos = args.ler(opcional("busca", ler_texto()),
                          obrigatorio("pagina", ler_inteiro<std::int64_t>(1, INT64_MAX)),
                          obrigatorio("ativo", ler_booleano()),
                          opcional("esfera", ler_enumeracao<Esfera>(kNomesEsfera)),
                          opcional("regime", ler_texto()));
    ASSERT_TRUE(lidos.ok()) << lidos.erro();
    auto [busca, pagina, ativo, esfera, regime] = std::move(*lidos);
    EXPECT_EQ(busca, "ana");
    EXPECT_EQ(pagina, 2);
    EXPECT_TRUE(ativo);
    EXPECT_EQ(esfera, Esfera::Municipal);
    EXPECT_FALSE(regime.has_value());
}

TEST(Argumentos, PrimeiroErroNaOrdemDosArgumentos) {
    // All three arguments are at fault: a and b have the wrong type and falta is absent. Only a is
    // reported, as the first descriptor, with the limits of int taken from the type.
    auto args = Argumentos::de_texto("c", R"({"a":"x","b":"y"})");
    auto lidos = args.ler(obrigatorio("a", ler_inteiro<int>()), obrigatorio("b", ler_booleano()),
                          obrigatorio("falta", ler_texto()));
    ASSERT_FALSE(lidos.ok());
    EXPECT_EQ(lidos.erro(),
              "O comando c recebeu o argumento a inválido: esperava um número inteiro de "
              "-2147483648 a 2147483647.");
}

TEST(Argumentos, ObrigatorioEOpcional) {
    // Absent and null under both kinds.
    EXPECT_EQ(ler_x("{}", obrigatorio("x", ler_texto())).erro(),
              "O comando teste precisa do argumento x.");
    // A null counts as present, so a required argument hands it to the reader, which refuses it as
    // not a text. That is why the sentence differs from the one for an absent key.
    EXPECT_EQ(ler_x(R"({"x":null})", obrigatorio("x", ler_texto())).erro(),
              "O comando teste recebeu o argumento x inválido: esperava um texto.");
    // The star opens the Resultado only; what is compared is the optional inside, where absent and
    // null both end as none.
    EXPECT_EQ(*ler_x("{}", opcional("x", ler_texto())), std::nullopt);
    EXPECT_EQ(*ler_x(R"({"x":null})", opcional("x", ler_texto())), std::nullopt);
    // An empty text is a value of its own and doesn't turn into none.
    EXPECT_EQ(*ler_x(R"({"x":""})", opcional("x", ler_texto())), "");
    // Being optional excuses absence and null only; a value of the wrong type is still an error.
    EXPECT_EQ(ler_x(R"({"x":5})", opcional("x", ler_texto())).erro(),
              "O comando teste recebeu o argumento x inválido: esperava um texto.");
    // Keys are compared exactly.
    EXPECT_FALSE(ler_x(R"({"X":"a"})", obrigatorio("x", ler_texto())).ok());
    EXPECT_FALSE(ler_x(R"({"x ":"a"})", obrigatorio("x", ler_texto())).ok());
}

TEST(Argumentos, Inteiros) {
    // A lido of none means that the value must be refused.
    struct Caso {
        std::string valor;
        std::optional<std::int64_t> lido;
    };
    // The number must be written as an integer and fit without wrapping: 18446744073709551615 cast
    // to a signed 64-bit type would become -1. Forms with a fraction or an exponent, such as 1.0
    // and 1e3, are parsed as floating point and refused even though they are whole.
    const std::vector<Caso> casos = {
        {"1", 1},
        {"-1", -1},
        {"0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"1.5", std::nullopt},
        {"\"1\"", std::nullopt},
        {"true", std::nullopt},
        {"[1]", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const auto& caso : casos) {
        auto lido =
            ler_x("{\"x\":" + caso.valor + "}", obrigatorio("x", ler_inteiro<std::int64_t>()));
        if (caso.lido) {
            ASSERT_TRUE(lido.ok()) << caso.valor;
            EXPECT_EQ(*lido, *caso.lido);
        } else {
            ASSERT_FALSE(lido.ok()) << caso.valor;
            // No range is named here, as the reader covers all of int64_t; a narrower range is
            // spelled out in the sentence.
            EXPECT_EQ(lido.erro(),
                      "O comando teste recebeu o argumento x inválido: esperava um número "
                      "inteiro.")
                << caso.valor;
        }
    }
}

TEST(Argumentos, InteirosPorTipoEIntervalo) {
    auto u32 = [](std::string valor) {
        return ler_x("{\"x\":" + valor + "}", obrigatorio("x", ler_inteiro<std::uint32_t>()));
    };
    EXPECT_EQ(*u32("4294967295"), 4294967295u);
    EXPECT_EQ(*u32("0"), 0u);
    EXPECT_EQ(u32("4294967296").erro(),
              "O comando teste recebeu o argumento x inválido: esperava um número inteiro de 0 "
              "a 4294967295.");
    // Cast without a check, -1 would become 4294967295 and pass as the largest value.
    EXPECT_FALSE(u32("-1").ok());
    // Equal to zero, but written with a fraction, so it isn't an integer.
    EXPECT_FALSE(u32("-0.0").ok());

    // Twice INT64_MAX plus one: the value must stay unsigned all the way, since passing through
    // int64_t would lose it.
    auto u64 =
        ler_x(R"({"x":18446744073709551615})", obrigatorio("x", ler_inteiro<std::uint64_t>()));
    EXPECT_EQ(*u64, UINT64_MAX);

    // An interval given to the reader replaces the limits of the type, in the check and in the
    // sentence alike: 0 fits int64_t but falls below 1.
    auto pagina = [](std::string valor) {
        return ler_x("{\"x\":" + valor + "}",
                     obrigatorio("x", ler_inteiro<std::int64_t>(1, INT64_MAX)));
    };
    EXPECT_EQ(*pagina("1"), 1);
    EXPECT_EQ(pagina("0").erro(),
              "O comando teste recebeu o argumento x inválido: esperava um número inteiro de 1 "
              "a 9223372036854775807.");
    // One below the lowest int8_t. That type is a character type in C++, yet its limits have to be
    // printed as numbers.
    EXPECT_EQ(ler_x(R"({"x":-129})", obrigatorio("x", ler_inteiro<std::int8_t>())).erro(),
              "O comando teste recebeu o argumento x inválido: esperava um número inteiro de "
              "-128 a 127.");
}

TEST(Argumentos, Booleanos) {
    EXPECT_EQ(*ler_x(R"({"x":false})", obrigatorio("x", ler_booleano())), false);
    // Nothing is converted: neither the numbers 0 and 1 nor the text "true" stand for a boolean.
    for (std::string valor : {"0", "1", "\"true\"", "null"}) {
        EXPECT_EQ(ler_x("{\"x\":" + valor + "}", obrigatorio("x", ler_booleano())).erro(),
                  "O comando teste recebeu o argumento x inválido: esperava true ou false.")
            << valor;
    }
}

TEST(Argumentos, Enumeracoes) {
    // The names come in the order of kNomesEsfera, so reordering that list changes this sentence
    // too.
    const std::string recusa =
        "O comando teste recebeu o argumento x inválido: esperava um destes nomes: federal, "
        "estadual, municipal.";
    struct Caso {
        std::string valor;
        std::optional<Esfera> lido;
    };
    // A value may come as its name or as an object with that name as its one key and null as its
    // value. Two keys, none, or anything but null under the key is refused. Names are compared
    // exactly, so a capital letter or a trailing space is enough to fail, and the position as a
    // number isn't taken.
    const std::vector<Caso> casos = {
        {R"("federal")", Esfera::Federal},
        {R"("municipal")", Esfera::Municipal},
        {R"({"estadual":null})", Esfera::Estadual},
        {R"({"estadual":1})", std::nullopt},
        {R"({"estadual":{}})", std::nullopt},
        {R"({"estadual":null,"federal":null})", std::nullopt},
        {R"({})", std::nullopt},
        {R"("Federal")", std::nullopt},
        {R"("federal ")", std::nullopt},
        {R"("")", std::nullopt},
        {R"("distrital")", std::nullopt},
        {R"({"distrital":null})", std::nullopt},
        {R"(["federal"])", std::nullopt},
        {"0", std::nullopt},
    };
    for (const auto& caso : casos) {
        auto lido = ler_x("{\"x\":" + caso.valor + "}",
                          obrigatorio("x", ler_enumeracao<Esfera>(kNomesEsfera)));
        if (caso.lido) {
            ASSERT_TRUE(lido.ok()) << caso.valor;
            EXPECT_EQ(*lido, *caso.lido);
        } else {
            ASSERT_FALSE(lido.ok()) << caso.valor;
            EXPECT_EQ(lido.erro(), recusa) << caso.valor;
        }
    }
    // The names can also come from a fixed array of string_view, here shorter than the enum; index
    // 1 still gives Estadual.
    constexpr std::string_view fixos[] = {"federal", "estadual"};
    EXPECT_EQ(*ler_x(R"({"x":"estadual"})", obrigatorio("x", ler_enumeracao<Esfera>(fixos))),
              Esfera::Estadual);
}

TEST(Argumentos, Listas) {
    // The list reader hands each item to the inner reader, so both written forms of an enumeration
    // can be mixed in one list.
    auto lidos = ler_x(R"({"x":["federal",{"municipal":null}]})",
                       obrigatorio("x", ler_lista(ler_enumeracao<Esfera>(kNomesEsfera))));
    EXPECT_EQ(*lidos, (std::vector<Esfera>{Esfera::Federal, Esfera::Municipal}));
    EXPECT_TRUE(ler_x(R"({"x":[]})", obrigatorio("x", ler_lista(ler_texto())))->empty());
    // Positions in the path count from zero: the 2 is the second item, hence x[1].
    EXPECT_EQ(ler_x(R"({"x":["a",2]})", obrigatorio("x", ler_lista(ler_texto()))).erro(),
              "O comando teste recebeu o argumento x inválido (em x[1]): esperava um texto.");
    EXPECT_EQ(ler_x(R"({"x":"a"})", obrigatorio("x", ler_lista(ler_texto()))).erro(),
              "O comando teste recebeu o argumento x inválido: esperava uma lista.");
}

// ---- Records ----

struct Endereco {
    std::string cep;
    std::optional<std::string> numero;
};

// Each field starts with what it keeps when its key is left out. The list form fills the fields in
// the order given in ler_ficha, so moving an entry there changes what a list means.
struct Ficha {
    std::string documento;               // may be left out: empty text
    std::optional<std::string> apelido;  // absent or null: none
    std::optional<Esfera> esfera;        // enumeration or null
    std::optional<std::uint8_t> anexo;   // 0..255 or null
    std::optional<std::int64_t> responsavel_id;
    std::vector<std::string> ufs;  // may be left out: empty
    bool ativo = true;             // may be left out: true
};

// Refuses unknown keys; also read as a list of its values.
Leitor<Ficha> ler_ficha() {
    // The two kinds of field that may be missing treat null differently. An opcional turns null
    // into none, while a facultativo leaves the member's initial value when the key is absent but
    // passes a null to its reader, which refuses it.
    return ler_registro<Ficha>(
        "Ficha", ChavesDesconhecidas::Recusar, FormaLista::Aceitar,
        {facultativo("documento", &Ficha::documento, ler_texto()),
         opcional("apelido", &Ficha::apelido, ler_texto()),
         opcional("esfera", &Ficha::esfera, ler_enumeracao<Esfera>(kNomesEsfera)),
         opcional("anexo", &Ficha::anexo, ler_inteiro<std::uint8_t>()),
         opcional("responsavel_id", &Ficha::responsavel_id, ler_inteiro<std::int64_t>()),
         facultativo("ufs", &Ficha::ufs, ler_lista(ler_texto())),
         facultativo("ativo", &Ficha::ativo, ler_booleano())});
}

struct Modelo {
    std::string nome;
    Esfera esfera = Esfera::Federal;
    std::optional<std::uint32_t> mes;
    std::uint32_t dias = 0;
    std::vector<std::string> ufs;
};

// Required fields, then optional ones; array form with 2 to 5 values.
Leitor<Modelo> ler_modelo() {
    // The required fields come first because a list is matched by position and a short one leaves
    // out the last fields. A required field placed after an optional one would raise the shortest
    // length allowed.
    return ler_registro<Modelo>(
        "Modelo", ChavesDesconhecidas::Recusar, FormaLista::Aceitar,
        {obrigatorio("nome", &Modelo::nome, ler_texto()),
         obrigatorio("esfera", &Modelo::esfera, ler_enumeracao<Esfera>(kNomesEsfera)),
         opcional("mes", &Modelo::mes, ler_inteiro<std::uint32_t>()),
         facultativo("dias", &Modelo::dias, ler_inteiro<std::uint32_t>()),
         facultativo("ufs", &Modelo::ufs, ler_lista(ler_texto()))});
}

struct Pessoa {
    std::string nome;
    Endereco endereco;
};

// Ignores unknown keys; objects only.
Leitor<Pessoa> ler_pessoa() {
    // The inner record's reader is an ordinary reader, so it serves as the reader of a field, and
    // its errors gain the outer path, as in x.endereco.z. Each record has its own rule for unknown
    // keys, so it is set on both.
    auto endereco =
        ler_registro<Endereco>("Endereco", ChavesDesconhecidas::Ignorar, FormaLista::Recusar,
                               {obrigatorio("cep", &Endereco::cep, ler_texto()),
                                opcional("numero", &Endereco::numero, ler_texto())});
    return ler_registro<Pessoa>("Pessoa", ChavesDesconhecidas::Ignorar, FormaLista::Recusar,
                                {obrigatorio("nome", &Pessoa::nome, ler_texto()),
                                 obrigatorio("endereco", &Pessoa::endereco, endereco)});
}

TEST(ArgumentosRegistro, CamposAusentesNulosEPadroes) {
    // With no key at all the record is still accepted, and ativo stays true from the member's
    // initializer rather than false.
    auto vazia = ler_x(R"({"x":{}})", obrigatorio("x", ler_ficha()));
    ASSERT_TRUE(vazia.ok()) << vazia.erro();
    EXPECT_EQ(vazia->documento, "");
    EXPECT_FALSE(vazia->apelido.has_value());
    EXPECT_TRUE(vazia->ativo);
    EXPECT_TRUE(vazia->ufs.empty());

    // 255 is the top of uint8_t, and -4 passes because responsavel_id has no limits beyond its
    // type.
    auto cheia = ler_x(R"({"x":{"documento":"123","apelido":null,"esfera":{"estadual":null},
                            "anexo":255,"responsavel_id":-4,"ufs":["SP","RJ"],"ativo":false}})",
                       obrigatorio("x", ler_ficha()));
    ASSERT_TRUE(cheia.ok()) << cheia.erro();
    EXPECT_EQ(cheia->documento, "123");
    EXPECT_FALSE(cheia->apelido.has_value());
    EXPECT_EQ(cheia->esfera, Esfera::Estadual);
    EXPECT_EQ(cheia->anexo, 255);
    EXPECT_EQ(cheia->responsavel_id, -4);
    EXPECT_EQ(cheia->ufs, (std::vector<std::string>{"SP", "RJ"}));
    EXPECT_FALSE(cheia->ativo);
}

TEST(ArgumentosRegistro, RecusasComCaminho) {
    struct Caso {
        std::string valor;
        std::string erro;
    };
    const std::string inicio = "O comando teste recebeu o argumento x inválido";
    // The path begins at the argument, adds a dot and a name for a field, and brackets for a list
    // position, as in x.ufs[1]. When the argument itself has the wrong shape there is no path, and
    // the sentence names the record instead.
    const std::vector<Caso> casos = {
        {R"({"documento":null})", inicio + " (em x.documento): esperava um texto."},
        {R"({"anexo":256})", inicio + " (em x.anexo): esperava um número inteiro de 0 a 255."},
        {R"({"anexo":1.0})", inicio + " (em x.anexo): esperava um número inteiro de 0 a 255."},
        {R"({"esfera":"distrital"})",
         inicio + " (em x.esfera): esperava um destes nomes: federal, estadual, municipal."},
        {R"({"ufs":["SP",null]})", inicio + " (em x.ufs[1]): esperava um texto."},
        {R"({"ufs":null})", inicio + " (em x.ufs): esperava uma lista."},
        {R"({"documento":"1","extra":1})", inicio + " (em x.extra): campo desconhecido."},
        {R"("texto")", inicio + ": esperava um objeto ou uma lista (struct Ficha)."},
        {R"(null)", inicio + ": esperava um objeto ou uma lista (struct Ficha)."},
    };
    for (const auto& caso : casos) {
        auto lido = ler_x("{\"x\":" + caso.valor + "}", obrigatorio("x", ler_ficha()));
        ASSERT_FALSE(lido.ok()) << caso.valor;
        EXPECT_EQ(lido.erro(), caso.erro) << caso.valor;
    }
    // A missing field has no value to point at, so the error belongs to the record that lacks it;
    // here that is the argument itself, and no path is shown.
    EXPECT_EQ(ler_x(R"({"x":{"esfera":"federal"}})", obrigatorio("x", ler_modelo())).erro(),
              inicio + ": falta o campo nome.");
}

TEST(ArgumentosRegistro, ChaveRepetidaSempreRecusada) {
    // Under both policies: the strict reader refuses before any record sees it.
    EXPECT_EQ(
        ler_x(R"({"x":{"documento":"1","documento":"2"}})", obrigatorio("x", ler_ficha())).erro(),
        "O comando teste recebeu o argumento x inválido (em x.documento): campo repetido.");
    // Both values are the same, and the repetition is refused all the same.
    EXPECT_EQ(ler_x(R"({"x":{"nome":"a","nome":"a","endereco":{"cep":"1"}}})",
                    obrigatorio("x", ler_pessoa()))
                  .erro(),
              "O comando teste recebeu o argumento x inválido (em x.nome): campo repetido.");
    // Endereco ignores unknown keys and has no z, yet the repeated z is refused, with its path
    // through the nested record.
    EXPECT_EQ(ler_x(R"({"x":{"nome":"a","endereco":{"cep":"1","z":1,"z":1}}})",
                    obrigatorio("x", ler_pessoa()))
                  .erro(),
              "O comando teste recebeu o argumento x inválido (em x.endereco.z): campo "
              "repetido.");
    // A repeated key the record doesn't know, and a repeated argument nobody reads.
    EXPECT_FALSE(ler_x(R"({"x":{"nome":"a","endereco":{"cep":"1"},"q":1,"q":2}})",
                       obrigatorio("x", ler_pessoa()))
                     .ok());
    // A repetition among the arguments themselves gets a sentence of its own, without a path. It
    // stops the command although x alone could be read.
    EXPECT_EQ(ler_x(R"({"x":"a","y":1,"y":1})", obrigatorio("x", ler_texto())).erro(),
              "O comando teste recebeu o argumento y mais de uma vez.");
}

TEST(ArgumentosRegistro, ChavesDesconhecidasIgnoradas) {
    // There is an unknown key at both levels, extra and bairro, so both records' rules are
    // exercised.
    auto lido =
        ler_x(R"({"x":{"nome":"Ana","extra":[1],"endereco":{"cep":"01001000","bairro":"Sé"}}})",
              obrigatorio("x", ler_pessoa()));
    ASSERT_TRUE(lido.ok()) << lido.erro();
    EXPECT_EQ(lido->nome, "Ana");
    EXPECT_EQ(lido->endereco.cep, "01001000");
    EXPECT_FALSE(lido->endereco.numero.has_value());
    // Fields it knows are still checked, with the path through the nested record.
    EXPECT_EQ(
        ler_x(R"({"x":{"nome":"Ana","endereco":{"numero":"1"}}})", obrigatorio("x", ler_pessoa()))
            .erro(),
        "O comando teste recebeu o argumento x inválido (em x.endereco): falta o campo "
        "cep.");
    // Objects only.
    EXPECT_EQ(ler_x(R"({"x":["Ana",{"cep":"1"}]})", obrigatorio("x", ler_pessoa())).erro(),
              "O comando teste recebeu o argumento x inválido: esperava um objeto (struct "
              "Pessoa).");
}

TEST(ArgumentosRegistro, FormaDeLista) {
    const std::string inicio = "O comando teste recebeu o argumento x inválido";
    auto modelo = [](std::string valor) {
        return ler_x("{\"x\":" + valor + "}", obrigatorio("x", ler_modelo()));
    };
    // Two values fill nome and esfera; the other three fields keep their initial values, as if
    // their keys were absent from an object.
    auto duas = modelo(R"(["DCTF","federal"])");
    ASSERT_TRUE(duas.ok()) << duas.erro();
    EXPECT_EQ(duas->nome, "DCTF");
    EXPECT_EQ(duas->esfera, Esfera::Federal);
    EXPECT_FALSE(duas->mes.has_value());
    EXPECT_EQ(duas->dias, 0u);

    // The null holds the place of mes, so that 5 lands in dias and the list in ufs. Without it, 5
    // would be read as the month.
    auto todas = modelo(R"(["DCTF",{"municipal":null},null,5,["SP"]])");
    ASSERT_TRUE(todas.ok()) << todas.erro();
    EXPECT_EQ(todas->esfera, Esfera::Municipal);
    EXPECT_FALSE(todas->mes.has_value());
    EXPECT_EQ(todas->dias, 5u);
    EXPECT_EQ(todas->ufs, (std::vector<std::string>{"SP"}));
    EXPECT_EQ(modelo(R"(["DCTF","federal",3])")->mes, 3u);

    // One value against two required fields. The length is refused as a whole, without naming
    // esfera as the missing one.
    EXPECT_EQ(modelo(R"(["DCTF"])").erro(),
              inicio + ": lista com valores de menos (pelo menos 2).");
    EXPECT_EQ(modelo(R"([])").erro(), inicio + ": lista com valores de menos (pelo menos 2).");
    EXPECT_EQ(modelo(R"(["DCTF","federal",null,5,[],6])").erro(),
              inicio + ": lista com valores demais (no máximo 5).");
    // The path names the field and not the position, so the error reads the same for a list as for
    // an object: x.dias, not x[3].
    EXPECT_EQ(modelo(R"(["DCTF","federal",null,-5])").erro(),
              inicio + " (em x.dias): esperava um número inteiro de 0 a 4294967295.");
    EXPECT_EQ(modelo(R"([null,"federal"])").erro(), inicio + " (em x.nome): esperava um texto.");

    // A record whose fields may all be left out takes any length up to its field count.
    auto ficha = ler_x(R"({"x":[]})", obrigatorio("x", ler_ficha()));
    ASSERT_TRUE(ficha.ok());
    EXPECT_EQ(ficha->documento, "");
    // By position these are documento, apelido and esfera.
    auto ficha3 = ler_x(R"({"x":["1",null,"estadual"]})", obrigatorio("x", ler_ficha()));
    ASSERT_TRUE(ficha3.ok()) << ficha3.erro();
    EXPECT_EQ(ficha3->esfera, Esfera::Estadual);
    // Eight values for seven fields. The first seven all suit their fields, so only the length is
    // at fault.
    EXPECT_EQ(ler_x(R"({"x":["1",null,null,null,null,[],true,"a"]})", obrigatorio("x", ler_ficha()))
                  .erro(),
              inicio + ": lista com valores demais (no máximo 7).");
}

TEST(ArgumentosRegistro, RegistroOpcionalComoArgumento) {
    // The arrow looks inside the Resultado: the reading succeeded and gave an optional with no
    // record in it.
    EXPECT_FALSE(ler_x(R"({"x":null})", opcional("x", ler_modelo()))->has_value());
    EXPECT_FALSE(ler_x(R"({})", opcional("x", ler_modelo()))->has_value());
    auto lido = ler_x(R"({"x":{"nome":"a","esfera":"federal"}})", opcional("x", ler_modelo()));
    ASSERT_TRUE(lido.ok() && lido->has_value());
    EXPECT_EQ((*lido)->nome, "a");
}

// A reader of one's own: a tagged record, as a handler would write it.
struct Regra {
    // Decides whether dia is read: it is required for "dia", and for "ultimo" it stays 0 and means
    // nothing.
    std::string tipo;
    std::uint32_t dia = 0;
};

TEST(ArgumentosRegistro, LeitorProprio) {
    // Must ignore unknown keys, because the same object also carries dia, which this first reading
    // doesn't know. ler_dia needs the same rule because of tipo.
    auto ler_tipo = ler_registro<Regra>("Regra", ChavesDesconhecidas::Ignorar, FormaLista::Recusar,
                                        {obrigatorio("tipo", &Regra::tipo, ler_texto())});
    auto ler_dia =
        ler_registro<Regra>("Regra", ChavesDesconhecidas::Ignorar, FormaLista::Recusar,
                            {obrigatorio("dia", &Regra::dia, ler_inteiro<std::uint32_t>())});
    // The two readers are captured by value, so the new reader owns its copies and can be copied
    // into a list reader or an argument.
    Leitor<Regra> ler_regra([=](const json& valor) -> Lido<Regra> {
        auto regra = ler_tipo(valor);
        if (!regra) return regra;
        if (regra->tipo == "dia") {
            // Reads the same object a second time, now that its tipo is known. An error is
            // returned as it came, so its path survives.
            auto dia = ler_dia(valor);
            if (!dia) return dia;
            // Only the day is copied over, since the record from ler_dia has an empty tipo.
            regra->dia = dia->dia;
        } else if (regra->tipo != "ultimo") {
            // A bare reason is enough: the command, the argument and any path are put around it by
            // the caller.
            return falha("esperava tipo dia ou ultimo");
        }
        return regra;
    });
    EXPECT_EQ(ler_x(R"({"x":{"tipo":"dia","dia":20,"n":1}})", obrigatorio("x", ler_regra))->dia,
              20u);
    EXPECT_EQ(ler_x(R"({"x":{"tipo":"dia"}})", obrigatorio("x", ler_regra)).erro(),
              "O comando teste recebeu o argumento x inválido: falta o campo dia.");
    EXPECT_EQ(ler_x(R"({"x":{"tipo":"outro"}})", obrigatorio("x", ler_regra)).erro(),
              "O comando teste recebeu o argumento x inválido: esperava tipo dia ou ultimo.");
    // The path is put together from two levels: the list adds [1] and the record adds .dia. The
    // day is refused because it is a text.
    auto lista = ler_x(R"({"x":[{"tipo":"ultimo"},{"tipo":"dia","dia":"1"}]})",
                       obrigatorio("x", ler_lista(ler_regra)));
    EXPECT_EQ(lista.erro(),
              "O comando teste recebeu o argumento x inválido (em x[1].dia): esperava um número "
              "inteiro de 0 a 4294967295.");
}

TEST(Argumentos, ArgumentosIlegiveis) {
    struct Caso {
        std::string texto;
        std::string erro;
    };
    // The sentence says as much about the place as was known when parsing stopped. The byte FF
    // never occurs in UTF-8, and C3 opens a two-byte sequence that the closing quote cuts short;
    // both sit under a key already read, so the argument is named. Two hundred nested lists pass
    // the depth allowed. Valid JSON whose top value isn't an object gets a sentence of its own.
    const std::vector<Caso> casos = {
        {"", "O comando c recebeu argumentos que não são JSON válido."},
        {"{\"a\":1,}", "O comando c recebeu argumentos que não são JSON válido."},
        {"{\"senha\":\"abc\xFF\"}",
         "O comando c recebeu o argumento senha inválido: JSON mal formado."},
        {"{\"x\":{\"y\":\"\xC3\"}}",
         "O comando c recebeu o argumento x inválido (em x.y): JSON mal formado."},
        {"{\"x\":" + std::string(200, '[') + std::string(200, ']') + "}",
         "O comando c recebeu o argumento x inválido: JSON aninhado fundo demais."},
        {"[1]", "O comando c precisa receber seus argumentos num objeto JSON."},
        {"null", "O comando c precisa receber seus argumentos num objeto JSON."},
    };
    for (const auto& caso : casos) {
        auto args = Argumentos::de_texto("c", caso.texto);
        // The argument x is optional and mostly absent, but the kept error comes before any
        // descriptor is looked at. Reading doesn't use it up, so the second call gives it again.
        EXPECT_EQ(args.ler(opcional("x", ler_texto())).erro(), caso.erro) << caso.texto;
        // Even a command that names no argument is refused.
        EXPECT_EQ(args.ler().erro(), caso.erro) << caso.texto;
    }
    // The counterpart: an empty object with nothing asked of it is accepted.
    EXPECT_TRUE(Argumentos::de_texto("c", "{}").ler().ok());
}

TEST(Argumentos, DeValorERecusados) {
    // Starts from a JSON value already built, so no text is parsed; the readers apply the same
    // rules to it.
    auto args = Argumentos::de_valor("c", json{{"id", 7}});
    EXPECT_EQ(std::get<0>(*args.ler(obrigatorio("id", ler_inteiro<std::int64_t>()))), 7);
    EXPECT_EQ(args.comando(), "c");
    // A value built in code with a fraction is no integer either.
    EXPECT_FALSE(Argumentos::de_valor("c", json{{"id", 7.0}})
                     .ler(obrigatorio("id", ler_inteiro<std::int64_t>()))
                     .ok());

    // An error made by hand with a one-step path, which means the argument itself was repeated. It
    // must come out of ler in the same words as one found while parsing a text.
    dominio::ErroJson repetido{dominio::ErroJson::Tipo::ChaveRepetida, {"clienteId"}};
    EXPECT_EQ(Argumentos::recusados("cliente_obter", repetido).ler().erro(),
              "O comando cliente_obter recebeu o argumento clienteId mais de uma vez.");
}

TEST(Argumentos, NuncaRepeteOValor) {
    // The raw strings below spell this text out again, so change it in both places. Otherwise the
    // search would look for something the inputs don't contain and pass without proving anything.
    const std::string segredo = "s3nh4-S3cr3t4";
    // The text appears as a value, as an object's key, inside lists and records, under a repeated
    // key, and before a lone surrogate escape that makes the JSON malformed. A refusal may name
    // arguments and fields but mustn't quote what was sent.
    const std::vector<std::string> textos = {
        R"({"senha":")" + segredo + R"(x\ud800"})",
        R"({"senha":{"s3nh4-S3cr3t4":null}})",
        R"({"senha":{"s3nh4-S3cr3t4":1}})",
        R"({"senha":["s3nh4-S3cr3t4"]})",
        R"({"senha":1})",
        R"({"login":"s3nh4-S3cr3t4"})",
        R"({"senha":"s3nh4-S3cr3t4","senha":"s3nh4-S3cr3t4"})",
        R"({"login":"a","senha":"s3nh4-S3cr3t4","ficha":{"apelido":"s3nh4-S3cr3t4","anexo":"s3nh4-S3cr3t4"}})",
        R"({"login":"a","senha":"s3nh4-S3cr3t4","ficha":["s3nh4-S3cr3t4","s3nh4-S3cr3t4","s3nh4-S3cr3t4"]})",
    };
    for (const auto& texto : textos) {
        auto lidos = Argumentos::de_texto("usuarios_criar", texto)
                         .ler(obrigatorio("login", ler_booleano()),
                              obrigatorio("senha", ler_enumeracao<Esfera>(kNomesEsfera)),
                              obrigatorio("ficha", ler_ficha()));
        ASSERT_FALSE(lidos.ok()) << texto;
        EXPECT_THAT(lidos.erro(), Not(HasSubstr(segredo))) << texto;
        // Makes sure a real sentence was compared, as an empty error would also lack the text.
        EXPECT_THAT(lidos.erro(), HasSubstr("usuarios_criar")) << texto;
    }
}

}  // namespace
}  // namespace quorvel::app
