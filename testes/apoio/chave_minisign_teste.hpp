// A minisign key pair made for a test, writing public-key files and signatures the way the
// minisign tool does: Ed25519 over the BLAKE2b-512 of the file ("ED"), a random key id, and the
// global signature over the signature and the trusted comment. One per test; not shared by
// threads.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "dominio/base64.hpp"

namespace quorvel::testes {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_de(std::string_view texto) {
    return Bytes(texto.begin(), texto.end());
}

inline std::string b64(const Bytes& dados) {
    return dominio::base64(dados);
}

struct ChaveDeTeste {
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> publica{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secreta{};

    ChaveDeTeste() {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(publica.data(), secreta.data());
        randombytes_buf(id.data(), id.size());
    }

    // The Base64 of the public-key file, as built into the program.
    std::string arquivo_publico() const {
        Bytes linha = bytes_de("Ed");
        linha.insert(linha.end(), id.begin(), id.end());
        linha.insert(linha.end(), publica.begin(), publica.end());
        std::string hex(2 * id.size() + 1, '\0');
        sodium_bin2hex(hex.data(), hex.size(), id.data(), id.size());
        hex.pop_back();
        return b64(
            bytes_de("untrusted comment: minisign public key " + hex + "\n" + b64(linha) + "\n"));
    }

    Bytes assinar(const Bytes& mensagem) const {
        Bytes assinatura(crypto_sign_BYTES);
        crypto_sign_detached(assinatura.data(), nullptr, mensagem.data(), mensagem.size(),
                             secreta.data());
        return assinatura;
    }

    // The ".minisig" text for `conteudo` with the given trusted comment.
    std::string minisig(const Bytes& conteudo,
                        std::string_view confiavel = "timestamp:1 file:q.tar.gz",
                        std::string_view algoritmo = "ED") const {
        Bytes resumo(crypto_generichash_BYTES_MAX);
        crypto_generichash(resumo.data(), resumo.size(), conteudo.data(), conteudo.size(), nullptr,
                           0);
        Bytes assinatura = assinar(resumo);
        Bytes linha = bytes_de(algoritmo);
        linha.insert(linha.end(), id.begin(), id.end());
        linha.insert(linha.end(), assinatura.begin(), assinatura.end());
        Bytes global = assinatura;
        global.insert(global.end(), confiavel.begin(), confiavel.end());
        return "untrusted comment: signature from minisign secret key\n" + b64(linha) +
               "\ntrusted comment: " + std::string(confiavel) + "\n" + b64(assinar(global)) + "\n";
    }
};

}  // namespace quorvel::testes
