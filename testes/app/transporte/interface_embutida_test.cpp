/*
 * Checks the interface files built into the program, from the exact-path lookup to the answer a
 * page gets. A path is looked up to get an entry, the entry is turned into its content, and a
 * separate responder falls back to the main page and attaches the security policy. Several tests
 * walk the table itself instead of a fixed list of names, so a file added to it is covered without
 * edits here. The last tests feed damaged entries and read the program's icon.
 */
#include "app/transporte/interface_embutida.hpp"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <algorithm>

#include <set>
#include <string>

#include "app/estado/contexto.hpp"
#include "app/transporte/tabela_interface.hpp"
#include "dominio/hash.hpp"

namespace quorvel::app {
namespace {

// Takes the text after the last dot, without the dot: "/a.min.js" gives "js". A path with no dot
// gives "", which matches no known type, so the table test reports it.
std::string extensao(std::string_view caminho) {
    auto ponto = caminho.rfind('.');
    return ponto == std::string_view::npos ? "" : std::string(caminho.substr(ponto + 1));
}

// Builds the source expression a Content-Security-Policy expects, single quotes included. The 32
// digest bytes become 44 base64 characters and a closing NUL, so the 64-byte buffer has room and
// can be read as a C string.
std::string hash_de_script(const std::string& conteudo) {
    auto digest = dominio::sha256(dominio::bytes_de(conteudo));
    unsigned char base64[64] = {};
    EVP_EncodeBlock(base64, digest.data(), static_cast<int>(digest.size()));
    return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

TEST(InterfaceEmbutida, PaginaPrincipal) {
    auto arquivo = procurar_arquivo_da_interface("/index.html");
    ASSERT_TRUE(arquivo.has_value());
    EXPECT_EQ(arquivo->tipo, "text/html; charset=utf-8");
    auto pagina = conteudo_do_arquivo(*arquivo);
    ASSERT_TRUE(pagina.ok()) << pagina.erro();
    EXPECT_NE(pagina->find("<html lang=\"pt-BR\">"), std::string::npos);
    EXPECT_NE(pagina->find("<title>Quorvel</title>"), std::string::npos);
    EXPECT_NE(pagina->find("<div id=\"root\"></div>"), std::string::npos);
    EXPECT_NE(pagina->find("href=\"/icone.png\""), std::string::npos);
    EXPECT_NE(pagina->find("<script type=\"module\""), std::string::npos);
    EXPECT_NE(pagina->find("rel=\"stylesheet\""), std::string::npos);
}

TEST(InterfaceEmbutida, ProcuraSoPeloCaminhoExato) {
    EXPECT_TRUE(procurar_arquivo_da_interface("/icone.png").has_value());
    // Near misses of real names: no leading slash, other case, a trailing slash, a bare folder.
    // The lookup must not normalise any of them; falling back to the page is the job of
    // responder_da_interface.
    for (const char* caminho :
         {"", "/", "index.html", "/INDEX.HTML", "/index.html/", "/nao-existe.js", "/assets"}) {
        EXPECT_FALSE(procurar_arquivo_da_interface(caminho).has_value()) << caminho;
    }
}

TEST(InterfaceEmbutida, TodoArquivoAbreComSeuTipo) {
    // Extensions the table may hold, with the type each must declare. "wasm" and "txt" are
    // accepted here but not demanded by the check after the loop, so a table without them still
    // passes.
    const std::pair<const char*, const char*> tipos[] = {
        {"html", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"png", "image/png"},
        {"woff2", "font/woff2"},
        {"wasm", "application/wasm"},
        {"txt", "text/plain; charset=utf-8"},
    };
    std::set<std::string> vistos;
    auto entradas = tabela_interface::entradas();
    ASSERT_FALSE(entradas.empty());
    for (const auto& entrada : entradas) {
        auto arquivo = procurar_arquivo_da_interface(entrada.caminho);
        ASSERT_TRUE(arquivo.has_value()) << entrada.caminho;
        auto conteudo = conteudo_do_arquivo(*arquivo);
        ASSERT_TRUE(conteudo.ok()) << entrada.caminho;
        // The recorded size is that of the content handed back, so the two must match to the byte.
        EXPECT_EQ(conteudo->size(), entrada.tamanho) << entrada.caminho;
        bool conhecido = false;
        for (auto [ext, tipo] : tipos) {
            if (extensao(entrada.caminho) == ext) {
                EXPECT_EQ(entrada.tipo, tipo) << entrada.caminho;
                conhecido = true;
            }
        }
        // An extension with no row in tipos fails here, so a new kind of file needs its type added
        // above.
        EXPECT_TRUE(conhecido) << "tipo inesperado: " << entrada.caminho;
        vistos.insert(extensao(entrada.caminho));
    }
    for (const char* ext : {"html", "js", "css", "png", "woff2"})
        EXPECT_TRUE(vistos.count(ext)) << ext;

    auto icone = conteudo_do_arquivo(*procurar_arquivo_da_interface("/icone.png"));
    ASSERT_TRUE(icone.ok());
    // The eight bytes of the PNG signature. The escape \x89 ends at the P because P is not a
    // hexadecimal digit.
    EXPECT_EQ(icone->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

// Any path without an entry gets the page as a success, even one that looks like a script. The
// caminho of the answer names the file really sent, not the one asked for.
TEST(InterfaceEmbutida, CaminhosForaDaTabelaRespondemAPagina) {
    auto politica = criar_contexto().politica_seguranca;
    for (const char* caminho : {"", "/", "index.html", "/index", "/clientes", "/honorarios/",
                                "/assets/nao-existe.js", "/../../etc/passwd", "/index.html?x=1"}) {
        auto resposta = responder_da_interface(caminho, politica);
        ASSERT_TRUE(resposta.ok()) << caminho;
        EXPECT_EQ(resposta->caminho, "/index.html") << caminho;
        EXPECT_EQ(resposta->tipo, "text/html; charset=utf-8");
        EXPECT_NE(resposta->corpo.find("id=\"root\""), std::string::npos);
        EXPECT_FALSE(resposta->politica.empty());
    }
}

TEST(InterfaceEmbutida, PoliticaDaPaginaTrazOsHashesDosScripts) {
    auto politica = criar_contexto().politica_seguranca;
    auto pagina = responder_da_interface("/", politica);
    ASSERT_TRUE(pagina.ok());

    std::set<std::string> esperados;
    for (const auto& entrada : tabela_interface::entradas()) {
        if (extensao(entrada.caminho) != "js") continue;
        auto script = responder_da_interface(entrada.caminho, politica);
        ASSERT_TRUE(script.ok());
        EXPECT_EQ(script->caminho, entrada.caminho);
        // Only the page carries a policy; a script's answer leaves it empty.
        EXPECT_TRUE(script->politica.empty());
        // The hash is taken from the body actually answered, so a policy built from other bytes
        // would not match. Scripts with equal content would collapse into one entry.
        esperados.insert(hash_de_script(script->corpo));
    }
    ASSERT_FALSE(esperados.empty());
    std::string lista;
    for (const auto& hash : esperados)
        lista += " " + hash;  // std::set sorts as the table does
    // With hashes A and B the directive must read "script-src 'self' 'wasm-unsafe-eval' A B;". The
    // closing semicolon proves that nothing follows the hashes.
    auto diretiva = "script-src 'self' 'wasm-unsafe-eval'" + lista + ";";
    EXPECT_NE(pagina->politica.find(diretiva), std::string::npos) << pagina->politica;
    // Only script-src changes.
    auto sem_hashes = pagina->politica;
    // lista includes its leading space, so cutting it out must give back the context's policy
    // character by character.
    sem_hashes.erase(sem_hashes.find(lista), lista.size());
    EXPECT_EQ(sem_hashes, politica);
}

// script-src-elem merely begins like script-src. The directive has to match by its whole name, or
// hashes would land in the wrong one.
TEST(InterfaceEmbutida, PoliticaSemScriptSrcFicaComoEsta) {
    EXPECT_EQ(politica_da_pagina("default-src 'self'; script-src-elem 'self'"),
              "default-src 'self'; script-src-elem 'self'");
    EXPECT_EQ(politica_da_pagina(""), "");
}

TEST(InterfaceEmbutida, BytesDanificadosSaoRecusados) {
    const unsigned char lixo[] = {0xff, 0xfe, 0x00, 0x13, 0x37};
    // An entry made by hand, outside the table: five junk bytes with a recorded size of 10.
    ArquivoDaInterface arquivo{"/x.js", "text/javascript; charset=utf-8", lixo, 10};
    auto conteudo = conteudo_do_arquivo(arquivo);
    ASSERT_FALSE(conteudo.ok());
    EXPECT_EQ(conteudo.erro(), "Um arquivo da interface está danificado. Reinstale o programa.");

    // Right bytes, wrong size on record.
    auto real = *procurar_arquivo_da_interface("/index.html");
    // real is a copy, so the table keeps its own sizes. The record is first one byte short, then,
    // after adding 2, one byte long; both must be refused.
    real.tamanho -= 1;
    EXPECT_FALSE(conteudo_do_arquivo(real).ok());
    real.tamanho += 2;
    EXPECT_FALSE(conteudo_do_arquivo(real).ok());
}

TEST(InterfaceEmbutida, IconeDoProgramaEUmPng) {
    auto icone = icone_do_programa();
    // This must stop the test on failure: std::equal reads eight bytes from icone without knowing
    // where it ends.
    ASSERT_GT(icone.size(), 8u);
    const unsigned char assinatura[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(std::equal(std::begin(assinatura), std::end(assinatura), icone.begin()));
}

}  // namespace
}  // namespace quorvel::app
