/*
 * Pins down the values that `criar_contexto` puts in the application context and the rules of the
 * parsing functions around it. Called without arguments it uses the compiled-in services; given a
 * `ConfiguracaoServicos`, it takes the platform address and the update key from there. The address
 * reaches the content security policy as a WebSocket origin, so the policy tests and the origin
 * table cover the same path from both ends. The version tests cover both accepted and refused
 * text.
 */
#include "app/estado/contexto.hpp"

#include <gtest/gtest.h>

namespace quorvel::app {
namespace {

TEST(Contexto, ValoresEmbutidos) {
    auto contexto = criar_contexto();
    EXPECT_EQ(contexto.identidade.nome, "Quorvel");
    EXPECT_EQ(contexto.identidade.versao, "1.0.0");
    EXPECT_EQ(contexto.identidade.versao_lida, (VersaoSemantica{1, 0, 0, {}}));
    EXPECT_EQ(contexto.identidade.identificador, "org.telmaris.quorvel");
    EXPECT_EQ(contexto.janela.rotulo, "main");
    EXPECT_EQ(contexto.janela.pagina, "index.html");
    EXPECT_EQ(contexto.janela.titulo, "Quorvel");
    EXPECT_EQ(contexto.janela.largura, 1366);
    EXPECT_EQ(contexto.janela.altura, 768);
    EXPECT_EQ(contexto.janela.largura_minima, 1280);
    EXPECT_EQ(contexto.janela.altura_minima, 720);
    EXPECT_TRUE(contexto.janela.centralizada);
    EXPECT_TRUE(contexto.atualizacao.enderecos.empty());
    EXPECT_EQ(contexto.atualizacao.modo_instalacao, "passive");
    EXPECT_EQ(contexto.pacote.identificador, "quorvel");
    EXPECT_EQ(contexto.pacote.descricao,
              "Quorvel — sistema para escritórios de contabilidade. Telmaris.");
    // Compared with a computed policy rather than a literal one, so the check holds whatever
    // platform address was compiled in.
    EXPECT_EQ(contexto.politica_seguranca,
              politica_seguranca(integracoes::configuracao_compilada().url_plataforma));
}

TEST(Contexto, PoliticaSegueOEnderecoDaPlataforma) {
    // The final slash of the address is dropped and https becomes wss; only `connect-src` carries
    // the result.
    EXPECT_EQ(politica_seguranca("https://plataforma.exemplo.com.br/"),
              "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; "
              "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
              "font-src 'self' data:; connect-src 'self' wss://plataforma.exemplo.com.br; "
              "object-src 'none'; frame-src 'none'; base-uri 'self'; frame-ancestors 'none'; "
              "form-action 'none'");
    // An address with a path gives no origin, so `connect-src` must close right after 'self'.
    EXPECT_NE(politica_seguranca("https://x/caminho").find("connect-src 'self'; "),
              std::string::npos);

    integracoes::ConfiguracaoServicos servicos;
    servicos.url_plataforma = "http://127.0.0.1:48123";
    servicos.chave_atualizacao = "chave";
    auto contexto = criar_contexto(servicos);
    EXPECT_NE(contexto.politica_seguranca.find("connect-src 'self' ws://127.0.0.1:48123;"),
              std::string::npos);
    EXPECT_EQ(contexto.atualizacao.chave_publica, "chave");
}

TEST(Contexto, OrigemDoTempoReal) {
    // An empty result means the address is refused. Trailing slashes are dropped and a port is
    // kept, but a path, a query, user information, an underscore in the host, a missing host or an
    // upper-case scheme each refuse the whole address.
    const std::pair<const char*, const char*> casos[] = {
        {"https://api.quorvel.com.br", "wss://api.quorvel.com.br"},
        {"https://api.quorvel.com.br//", "wss://api.quorvel.com.br"},
        {"https://api.quorvel.com.br:8443", "wss://api.quorvel.com.br:8443"},
        {"http://127.0.0.1:5000/", "ws://127.0.0.1:5000"},
        {"https://api.quorvel.com.br/v1", ""},
        {"https://api.quorvel.com.br?x=1", ""},
        {"https://usuario@api.quorvel.com.br", ""},
        {"https://api_quorvel.com.br", ""},
        {"https://", ""},
        {"https:///", ""},
        {"ftp://api.quorvel.com.br", ""},
        {"HTTPS://api.quorvel.com.br", ""},
        {"", ""},
    };
    for (auto [url, origem] : casos)
        EXPECT_EQ(origem_tempo_real(url), origem) << url;
}

TEST(Contexto, LeituraDaVersao) {
    EXPECT_EQ(ler_versao("1.0.0"), (VersaoSemantica{1, 0, 0, {}}));
    EXPECT_EQ(ler_versao("12.34.56"), (VersaoSemantica{12, 34, 56, {}}));
    // The pre-release part is split at its dots into "rc" and "1", while the build part leaves no
    // trace in the compared value.
    EXPECT_EQ(ler_versao("1.1.0-rc.1+build.5"), (VersaoSemantica{1, 1, 0, {"rc", "1"}}));
    // Leading zeros are refused in the three numbers and in a numeric pre-release part. The last
    // entry is 2^64, one more than 64 unsigned bits can hold, and must fail rather than wrap to 0.
    for (const char* ruim :
         {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.00.0", "1..0", "1.0.0-", "1.0.0-01", "1.0.0+",
          "a.b.c", " 1.0.0", "1.0.-1", "1.0.18446744073709551616"}) {
        EXPECT_FALSE(ler_versao(ruim).has_value()) << ruim;
    }
}

}  // namespace
}  // namespace quorvel::app
