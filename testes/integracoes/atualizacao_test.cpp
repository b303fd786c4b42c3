/*
 * Checks how an update is found, in three steps: the request address is built and filled in, the
 * answer is read into a manifest for one target, and the manifest is compared with the running
 * version to decide on an offer. The cases feed text straight to the functions, mostly through
 * `manifesto` and `ler`, so there is no server and no state shared between tests. A malformed
 * answer fails at the reading step. An answer with nothing newer, or nothing for this computer,
 * reads well and simply gives no offer.
 */
#include "integracoes/atualizacao.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::integracoes {
namespace {

// A manifest offering `versao` for x86-64 Linux, with the given extra members.
std::string manifesto(std::string_view versao, std::string_view extra = "") {
    // `extra` lands between the brace that closes "pacotes" and the last one, so it must be empty
    // or start with a comma, as in `,"notas":"n"`. Neither argument is escaped: a quote inside
    // them becomes part of the JSON.
    return std::string(R"({"versao":")") + std::string(versao) +
           R"(","pacotes":{"linux-x86_64":{"url":"https://pacotes.exemplo/q.tar.gz",)"
           R"("assinatura":"untrusted comment: x"}})" +
           std::string(extra) + "}";
}

TEST(EnderecoAtualizacao, ModeloEPreenchimento) {
    auto modelo = modelo_endereco_atualizacao("https://api.exemplo");
    // The product is already fixed in the template, while target, architecture and version stay as
    // placeholders until `preencher_endereco_atualizacao` replaces them.
    EXPECT_EQ(modelo,
              "https://api.exemplo/functions/v1/atualizacoes?produto=org.telmaris.quorvel"
              "&alvo={{target}}-{{arch}}&versao={{current_version}}");
    EXPECT_EQ(preencher_endereco_atualizacao(modelo, "linux", "aarch64", "1.0.0"),
              "https://api.exemplo/functions/v1/atualizacoes?produto=org.telmaris.quorvel"
              "&alvo=linux-aarch64&versao=1.0.0");
    // A value that looks like a placeholder is not replaced a second time.
    EXPECT_EQ(preencher_endereco_atualizacao("{{arch}}/{{arch}}/{{target}}", "{{arch}}", "x", "v"),
              "x/x/{{arch}}");
}

TEST(EnderecoAtualizacao, EnderecoAbsoluto) {
    const std::pair<const char*, bool> casos[] = {
        {"https://api.example/functions/v1/atualizacoes?produto=x&alvo={{target}}", true},
        {"http://127.0.0.1:8443/f", true},
        {"https://u@host/f", true},
        {"api.example/f", false},
        {"ftp://api.example/f", false},
        {"https:///f", false},
        {"https://", false},
        {"https://:443/f", false},
        {"https://a b/f", false},
        {"https://a/f\n", false},
        {"https://a/\x01", false},
        {"https://a/\x7f", false},
        {"", false},
    };
    for (auto [endereco, valido] : casos)
        EXPECT_EQ(endereco_absoluto_valido(endereco), valido) << endereco;
}

// The manifest read for an x86-64 Linux computer.
Resultado<ManifestoAtualizacao> ler(std::string_view corpo) {
    // The target given here decides which entry of "pacotes" is checked and kept; the tests for
    // another target call `ler_manifesto_atualizacao` directly.
    return ler_manifesto_atualizacao(corpo, "linux-x86_64");
}

TEST(ManifestoAtualizacao, LeituraCompleta) {
    auto lido = ler(R"({
        "versao": "1.2.0", "notas": "Correções \"importantes\"\nNovidades",
        "versaoMinima": "1.1.0", "publicadoEm": "2026-01-01",
        "pacotes": {
            "linux-x86_64": {"url": "https://p/x.tar.gz", "assinatura": "sx"},
            "linux-aarch64": {"url": "https://p/a.tar.gz", "assinatura": "sa"}
        }})");
    ASSERT_TRUE(lido.ok()) << lido.erro();
    EXPECT_EQ(lido->versao, "1.2.0");
    EXPECT_EQ(lido->notas, "Correções \"importantes\"\nNovidades");
    EXPECT_EQ(lido->versao_minima, "1.1.0");
    // The answer carries two packages, but only the one for the requested target is kept.
    ASSERT_EQ(lido->pacotes.size(), 1u);
    EXPECT_EQ(lido->pacotes.at("linux-x86_64"), (PacoteAtualizacao{"https://p/x.tar.gz", "sx"}));
    // This manifest only has a package for x86-64. Reading it for another target still succeeds
    // and leaves the map empty, so a missing package is not a reading error.
    auto outro = ler_manifesto_atualizacao(manifesto("2.0.0", R"(,"notas":"n")"), "linux-aarch64");
    ASSERT_TRUE(outro.ok());
    EXPECT_TRUE(outro->pacotes.empty());

    // Without the optional members, the notes become an empty text but the minimum version stays
    // absent, which keeps "no minimum" apart from a minimum that is an empty text.
    auto minimo = ler(manifesto("2.0.0"));
    ASSERT_TRUE(minimo.ok()) << minimo.erro();
    EXPECT_EQ(minimo->notas, "");
    EXPECT_FALSE(minimo->versao_minima.has_value());
}

TEST(ManifestoAtualizacao, VersaoMinimaQueNaoEhTextoContaComoAusente) {
    // A minimum of the wrong type is dropped and the rest of the manifest is kept. This is more
    // lenient than for "notas", where a list makes the whole answer invalid.
    for (const char* valor : {"null", "1", "[\"1.1.0\"]", "{}", "true"}) {
        auto lido = ler(manifesto("2.0.0", std::string(",\"versaoMinima\":") + valor));
        ASSERT_TRUE(lido.ok()) << valor;
        EXPECT_FALSE(lido->versao_minima.has_value()) << valor;
    }
}

TEST(ManifestoAtualizacao, RespostasRecusadas) {
    // The four messages tell which part failed: the JSON as a whole, the version, the "pacotes"
    // object, or the entry for the requested target.
    const std::string invalida = "A resposta de atualização da plataforma é inválida.";
    const std::string versao = "A versão oferecida pela plataforma é inválida.";
    const std::string sem_pacotes = "A resposta de atualização da plataforma não traz os pacotes.";
    const std::string incompleto = "O pacote de atualização para linux-x86_64 está incompleto.";
    // A repeated key or text after the JSON makes the whole answer invalid. Versions follow strict
    // semantic versioning: three numbers, no leading zeros, no "v", no empty part after "-" or
    // "+". 18446744073709551616 is 2^64, one more than an unsigned 64-bit number can hold, so it
    // is refused too. A package needs both members as text, and an empty address counts as
    // incomplete.
    const struct {
        std::string corpo;
        std::string erro;
    } casos[] = {
        {"", invalida},
        {"[]", invalida},
        {R"("1.2.0")", invalida},
        {manifesto("1.2.0") + " x", invalida},
        {R"({"versao":"1.2.0","versao":"1.3.0","pacotes":{}})", invalida},
        {R"({"pacotes":{}})", versao},
        {R"({"versao":1,"pacotes":{}})", versao},
        {manifesto("1.2"), versao},
        {manifesto("1.2.0-"), versao},
        {manifesto("1.2.0-beta..1"), versao},
        {manifesto("1.2.0-01"), versao},
        {manifesto("1.2.0+"), versao},
        {manifesto("1.2.0+a_b"), versao},
        {manifesto("18446744073709551616.0.0"), versao},
        {manifesto("v1.2.0"), versao},
        {manifesto("01.2.0"), versao},
        {R"({"versao":"1.2.0"})", sem_pacotes},
        {R"({"versao":"1.2.0","pacotes":[]})", sem_pacotes},
        {manifesto("1.2.0", R"(,"notas":["a"])"), invalida},
        {R"({"versao":"1.2.0","pacotes":{"linux-x86_64":"https://p/x"}})", incompleto},
        {R"({"versao":"1.2.0","pacotes":{"linux-x86_64":{"url":"https://p/x"}}})", incompleto},
        {R"({"versao":"1.2.0","pacotes":{"linux-x86_64":{"assinatura":"s"}}})", incompleto},
        {R"({"versao":"1.2.0","pacotes":{"linux-x86_64":{"url":"","assinatura":"s"}}})",
         incompleto},
        {R"({"versao":"1.2.0","pacotes":{"linux-x86_64":{"url":"u","assinatura":1}}})", incompleto},
    };
    for (const auto& caso : casos) {
        auto lido = ler(caso.corpo);
        ASSERT_FALSE(lido.ok()) << caso.corpo;
        EXPECT_EQ(lido.erro(), caso.erro) << caso.corpo;
    }
}

TEST(ManifestoAtualizacao, NotasNulasEOutrosAlvosNaoAtrapalham) {
    // Null notes count as no notes, unlike the list in the refused answers.
    auto nulas = ler(manifesto("1.2.0", R"(,"notas":null)"));
    ASSERT_TRUE(nulas.ok()) << nulas.erro();
    EXPECT_EQ(nulas->notas, "");
    // Another target's entry, whatever its shape, is left alone; this target's is read.
    auto outros =
        ler(R"({"versao":"1.2.0","pacotes":{"windows-x86_64":{"url":1},)"
            R"("linux-aarch64":null,"linux-x86_64":{"url":"https://p/x","assinatura":"s"}}})");
    ASSERT_TRUE(outros.ok()) << outros.erro();
    EXPECT_EQ(outros->pacotes.at("linux-x86_64"), (PacoteAtualizacao{"https://p/x", "s"}));
    // The only entry is not even an object, yet reading succeeds because it belongs to another
    // target. With no package of its own, this computer gets no offer although 1.2.0 is above
    // 1.0.0.
    auto so_outros = ler(R"({"versao":"1.2.0","pacotes":{"windows-x86_64":"?"}})");
    ASSERT_TRUE(so_outros.ok()) << so_outros.erro();
    EXPECT_FALSE(atualizacao_oferecida(*so_outros, "1.0.0", "linux-x86_64").has_value());
}

TEST(AtualizacaoOferecida, SomenteVersaoAcimaDaAtualEComPacoteDoAlvo) {
    // Parts are compared as numbers, not as text, so 1.10.0 is above 1.9.0 and rc.10 above rc.9. A
    // numeric pre-release part ranks below one with letters, and rc.1 ranks above plain rc because
    // it has more parts. A running version that cannot be read, such as "1.0" or an empty text,
    // gives no offer. The largest case uses 18446744073709551615, the top of the unsigned 64-bit
    // range.
    const struct {
        const char* oferecida;
        const char* atual;
        bool oferta;
    } casos[] = {
        {"1.0.1", "1.0.0", true},
        {"1.1.0", "1.0.9", true},
        {"2.0.0", "1.99.99", true},
        {"1.10.0", "1.9.0", true},
        {"1.0.10", "1.0.9", true},
        {"1.0.0", "1.0.0", false},
        {"1.0.0", "1.0.1", false},
        {"1.9.0", "1.10.0", false},
        {"0.9.9", "1.0.0", false},
        {"2.0.0", "10.0.0", false},
        {"2.0.0", "1.0", false},
        {"2.0.0", "", false},
        // Semantic version order: a pre-release below its release, build metadata ignored,
        // numbers of 64 bits.
        {"1.0.0-rc1", "1.0.0", false},
        {"1.1.0-rc1", "1.0.0", true},
        {"1.1.0-rc1", "1.1.0", false},
        {"1.1.0", "1.1.0-rc1", true},
        {"1.1.0-rc.2", "1.1.0-rc.1", true},
        {"1.1.0-rc.10", "1.1.0-rc.9", true},
        {"1.1.0-rc.1", "1.1.0-rc", true},
        {"1.1.0-alpha", "1.1.0-1", true},
        {"1.1.0-alpha", "1.1.0-beta", false},
        {"1.1.0+build", "1.0.0", true},
        {"1.0.0+build.7", "1.0.0", false},
        {"2147483648.0.0", "1.0.0", true},
        {"18446744073709551615.0.0", "18446744073709551614.9.9", true},
    };
    for (const auto& caso : casos) {
        // Each offered version here is well formed, so reading must succeed and the comparison
        // alone decides the result.
        auto lido = ler(manifesto(caso.oferecida));
        ASSERT_TRUE(lido.ok()) << caso.oferecida;
        EXPECT_EQ(atualizacao_oferecida(*lido, caso.atual, "linux-x86_64").has_value(), caso.oferta)
            << caso.oferecida << " sobre " << caso.atual;
    }

    auto lido = ler(manifesto("2.0.0"));
    ASSERT_TRUE(lido.ok());
    // The version is newer, but the manifest was read for x86-64 and holds no package for this
    // other target.
    EXPECT_FALSE(atualizacao_oferecida(*lido, "1.0.0", "linux-aarch64").has_value());
    auto oferta = atualizacao_oferecida(*lido, "1.0.0", "linux-x86_64");
    ASSERT_TRUE(oferta.has_value());
    EXPECT_EQ(oferta->versao, "2.0.0");
    EXPECT_EQ(oferta->pacote.url, "https://pacotes.exemplo/q.tar.gz");
}

TEST(AtualizacaoOferecida, ObrigatoriaQuandoAAtualEstaAbaixoDaMinima) {
    // The minimum is read by looser rules than the offered version: "+1.+0.1" counts as 1.0.1 and
    // so is above 1.0.0. Whatever does not come out as three 64-bit numbers, a pre-release
    // included, counts as no minimum, and the update is then offered without being mandatory. A
    // minimum equal to the running version does not force the update either.
    const struct {
        const char* atual;
        const char* minima;  // nullptr: no minimum in the answer
        bool obrigatoria;
    } casos[] = {
        {"1.0.0", "1.0.1", true},
        {"1.0.0", "1.1.0", true},
        {"1.0.0", "+1.+0.1", true},  // a leading "+" on each number is read
        {"1.0.9", "1.0.10", true},
        {"1.0.0", "1.0.0", false},
        {"1.0.0", "0.9.9", false},
        {"1.0.0", "0.10.0", false},
        {"1.0.0", "1.1", false},  // not three numbers
        {"1.0.0", "1.0.0.1", false},
        {"1.0.0", "", false},
        {"1.0.0", "1.1.0-beta", false},
        {"1.0.0", "1..1", false},
        {"1.0.0", "1.1.", false},
        {"1.0.0", "++1.1.0", false},
        {"1.0.0", "1.1.18446744073709551616", false},  // beyond 64 bits
        {"1.0.0", "1.1.18446744073709551615", true},
        {"1.0.0", nullptr, false},
    };
    for (const auto& caso : casos) {
        // The null pointer is tested before it is joined to the text, and in that case the whole
        // member is left out instead of being sent empty.
        std::string extra =
            caso.minima ? std::string(R"(,"versaoMinima":")") + caso.minima + "\"" : std::string();
        // 9.0.0 is above each running version in the table, so there is an offer every time and
        // only `obrigatoria` varies.
        auto lido = ler(manifesto("9.0.0", extra));
        ASSERT_TRUE(lido.ok()) << extra;
        auto oferta = atualizacao_oferecida(*lido, caso.atual, "linux-x86_64");
        ASSERT_TRUE(oferta.has_value()) << extra;
        EXPECT_EQ(oferta->obrigatoria, caso.obrigatoria)
            << caso.atual << " / " << (caso.minima ? caso.minima : "(ausente)");
    }
}

TEST(AtualizacaoOferecida, NotasCortadasEmCaracteres) {
    // "é" takes two bytes in UTF-8 and "a" one, so these 2500 characters are 3750 bytes.
    std::string longas;
    for (int i = 0; i < 2500; ++i)
        longas += (i % 2 == 0) ? "é" : "a";
    auto lido = ler(manifesto("2.0.0", std::string(R"(,"notas":")") + longas + "\""));
    ASSERT_TRUE(lido.ok());
    auto oferta = atualizacao_oferecida(*lido, "1.0.0", "linux-x86_64");
    ASSERT_TRUE(oferta.has_value());
    // The limit is 2000 characters, here 3000 bytes. A cut at 2000 bytes would leave only 1333
    // characters, and with other texts it could split a letter in half.
    std::string esperadas;
    for (int i = 0; i < 2000; ++i)
        esperadas += (i % 2 == 0) ? "é" : "a";
    EXPECT_EQ(oferta->notas, esperadas);

    // Notes below the limit come through unchanged.
    auto curtas = ler(manifesto("2.0.0", R"(,"notas":"Poucas linhas.")"));
    ASSERT_TRUE(curtas.ok());
    EXPECT_EQ(atualizacao_oferecida(*curtas, "1.0.0", "linux-x86_64")->notas, "Poucas linhas.");
}

}  // namespace
}  // namespace quorvel::integracoes
