/*
 * Checks the reading of a minisign public key and the verification of signatures over a file's
 * bytes, using throwaway keys from ChaveDeTeste. Refusal cases start from a valid key or signature
 * and spoil one part, so the expected sentence can be tied to that part. A signature has four
 * lines: a free comment, the file signature, a trusted comment and the global signature; two
 * helpers replace or extract a line, counting from 0. A key must first pass ler_chave_minisign
 * before it can verify, and verification returns nullopt on success or the sentence that explains
 * the refusal.
 */
#include "integracoes/minisign.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <string>
#include <vector>

#include "dominio/base64.hpp"
#include "testes/apoio/chave_minisign_teste.hpp"

namespace quorvel::integracoes {
namespace {

using testes::b64;
using testes::Bytes;
using testes::bytes_de;
using testes::ChaveDeTeste;

// The text with its `linha`-th line (from 0) replaced.
std::string trocar_linha(const std::string& texto, std::size_t linha, std::string_view nova) {
    // Each turn moves inicio just past the next line feed. The line and its line feed must exist:
    // find would otherwise return npos, and adding 1 wraps it to 0, the first line again. The old
    // line feed is kept, so nova must not bring its own.
    std::size_t inicio = 0;
    for (std::size_t i = 0; i < linha; ++i)
        inicio = texto.find('\n', inicio) + 1;
    auto fim = texto.find('\n', inicio);
    return texto.substr(0, inicio) + std::string(nova) + texto.substr(fim);
}

// The line without its line feed. If the last line has none, the length computed from npos is
// clamped by substr and the rest of the text is returned.
std::string linha_de(const std::string& texto, std::size_t linha) {
    std::size_t inicio = 0;
    for (std::size_t i = 0; i < linha; ++i)
        inicio = texto.find('\n', inicio) + 1;
    return texto.substr(inicio, texto.find('\n', inicio) - inicio);
}

// The explicit length keeps the NUL in the middle: 6 bytes, the NUL, 8 bytes for "binário" with
// its two-byte á, and the line feed make 16.
const Bytes kPacote = bytes_de(std::string("pacote\0binário\n", 16));

TEST(ChaveMinisign, LeArquivoDaChavePublica) {
    ChaveDeTeste chave;
    auto arquivo = chave.arquivo_publico();
    EXPECT_EQ(arquivo.size(), 152u);
    auto lida = ler_chave_minisign(arquivo);
    ASSERT_TRUE(lida.ok()) << lida.erro();
    EXPECT_EQ(lida->id, chave.id);
    EXPECT_EQ(lida->chave, chave.publica);
}

TEST(ChaveMinisign, ChavesRecusadas) {
    ChaveDeTeste chave;
    // The key line encodes the two letters of the algorithm, the key id and the public key, in
    // that order. The refused variants are built from these bytes.
    Bytes linha = bytes_de("Ed");
    linha.insert(linha.end(), chave.id.begin(), chave.id.end());
    linha.insert(linha.end(), chave.publica.begin(), chave.publica.end());
    const std::string boa = b64(linha);
    Bytes outro_algoritmo = linha;
    outro_algoritmo[1] = 'D';
    Bytes curta(linha.begin(), linha.end() - 1);
    // The whole two-line text is itself base64, hence the double encoding. Cutting it to 148
    // characters drops one full group of four, so it still decodes and must be refused for its
    // contents.
    const std::string casos[] = {
        "",
        "não é base64",
        chave.arquivo_publico().substr(0, 148),
        b64(bytes_de(boa + "\n")),                                 // no comment line
        b64(bytes_de("untrusted comment: x\n" + boa)),             // no final line feed
        b64(bytes_de("comment: x\n" + boa + "\n")),                // wrong first line
        b64(bytes_de("untrusted comment: x\r\n" + boa + "\r\n")),  // carriage returns
        b64(bytes_de("untrusted comment: x\n" + boa + "\n\n")),    // a third line
        b64(bytes_de("untrusted comment: x\n" + b64(outro_algoritmo) + "\n")),
        b64(bytes_de("untrusted comment: x\n" + b64(curta) + "\n")),
        b64(bytes_de("untrusted comment: x\n" + boa + " \n")),
    };
    for (const auto& caso : casos) {
        auto lida = ler_chave_minisign(caso);
        ASSERT_FALSE(lida.ok()) << caso;
        // The same sentence for each malformed key, whichever part is wrong.
        EXPECT_EQ(lida.erro(), "A chave pública de atualização é inválida.") << caso;
    }
}

TEST(AssinaturaMinisign, AceitaPacoteAssinadoPelaChave) {
    ChaveDeTeste chave;
    auto lida = ler_chave_minisign(chave.arquivo_publico());
    ASSERT_TRUE(lida.ok());
    auto assinatura = chave.minisig(kPacote);
    EXPECT_EQ(conferir_assinatura_minisign(kPacote, assinatura, *lida), std::nullopt);
    // The final line feed is optional, and an empty file can be signed too.
    assinatura.pop_back();
    EXPECT_EQ(conferir_assinatura_minisign(kPacote, assinatura, *lida), std::nullopt);
    EXPECT_EQ(conferir_assinatura_minisign({}, chave.minisig({}), *lida), std::nullopt);
}

TEST(AssinaturaMinisign, Recusas) {
    ChaveDeTeste chave;
    ChaveDeTeste outra;
    auto lida = ler_chave_minisign(chave.arquivo_publico());
    ASSERT_TRUE(lida.ok());
    const std::string boa = chave.minisig(kPacote);

    // Another key with the same id: the id matches, the signatures do not.
    ChaveDeTeste impostora;
    impostora.id = chave.id;

    // One flipped bit keeps the length, while the copy below only grows by a zero byte; both must
    // break the signature.
    Bytes alterado = kPacote;
    alterado[0] ^= 1;
    Bytes maior = kPacote;
    maior.push_back(0);

    // The global signature of another trusted comment over the same file signature.
    std::string comentario_trocado =
        trocar_linha(boa, 2, "trusted comment: timestamp:1 file:outro.tar.gz");
    // A genuine global signature by the same key, but made over the signature of another file. The
    // file check passes, so the refusal has to come from the global one.
    std::string global_trocado = trocar_linha(boa, 3, linha_de(chave.minisig(alterado), 3));

    // A signature that names the "Ed" algorithm (the file signed whole, not its hash).
    std::string legado = chave.minisig(kPacote, "t", "Ed");

    const std::string malformada = "A assinatura do pacote de atualização está malformada.";
    const std::string outra_chave = "O pacote de atualização foi assinado com outra chave.";
    const std::string nao_confere = "A assinatura do pacote de atualização não confere.";
    const std::string comentario =
        "O comentário confiável da assinatura do pacote de atualização não confere.";
    // To get three lines, rfind starts before the final line feed and finds the one that ends the
    // third. Cutting to 96 characters leaves valid base64 of 72 bytes, which fits neither the 74
    // of a file signature nor the 64 of a global one, so both cases are refused as malformed.
    const struct {
        std::string nome;
        Bytes conteudo;
        std::string assinatura;
        std::string erro;
    } casos[] = {
        {"outra chave", kPacote, outra.minisig(kPacote), outra_chave},
        {"mesmo id, outra chave", kPacote, impostora.minisig(kPacote), nao_confere},
        {"arquivo alterado", alterado, boa, nao_confere},
        {"arquivo aumentado", maior, boa, nao_confere},
        {"comentário confiável alterado", kPacote, comentario_trocado, comentario},
        {"assinatura global de outro arquivo", kPacote, global_trocado, comentario},
        {"algoritmo Ed", kPacote, legado,
         "A assinatura do pacote de atualização usa um algoritmo não aceito."},
        {"vazia", kPacote, "", malformada},
        {"três linhas", kPacote, boa.substr(0, boa.rfind('\n', boa.size() - 2) + 1), malformada},
        {"linha a mais", kPacote, boa + "x\n", malformada},
        {"sem comentário livre", kPacote, trocar_linha(boa, 0, "comment: x"), malformada},
        {"sem comentário confiável", kPacote, trocar_linha(boa, 2, "comment: x"), malformada},
        {"base64 ruim", kPacote, trocar_linha(boa, 1, "!!!!"), malformada},
        {"assinatura curta", kPacote, trocar_linha(boa, 1, linha_de(boa, 1).substr(0, 96)),
         malformada},
        {"global curta", kPacote, trocar_linha(boa, 3, linha_de(boa, 1).substr(0, 96)), malformada},
        {"fim de linha CRLF", kPacote, trocar_linha(boa, 0, "untrusted comment: x\r"), malformada},
    };
    for (const auto& caso : casos) {
        // An empty optional never equals a string, so a signature accepted by mistake fails here
        // as well.
        EXPECT_EQ(conferir_assinatura_minisign(caso.conteudo, caso.assinatura, *lida), caso.erro)
            << caso.nome;
    }
}

}  // namespace
}  // namespace quorvel::integracoes
