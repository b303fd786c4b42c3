/*
 * Tests sealing secrets with guardar_no_cofre and opening them with abrir_do_cofre. Both rely on a
 * key file that belongs to the user: sealing creates it when it is absent, opening only reads it.
 * Failures come back as results with one sentence for sealing and another for opening, whatever
 * the cause, so the tests compare those texts. The fixture gives each test an empty configuration
 * folder, and apontar plays the part of switching users.
 */
#include "cofre/cofre.hpp"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "cofre/chave_cofre.hpp"
#include "testes/cofre/pasta_temporaria.hpp"

namespace quorvel::cofre {
namespace {

using dominio::Bytes;

// A second copy of the sentences: a change in ErroCofre fails here until both agree.
const std::string kTextoGuardar = "Não foi possível guardar o segredo no cofre do Windows.";
const std::string kTextoAbrir =
    "Não foi possível abrir o segredo guardado (foi gravado em outro computador ou outro usuário "
    "do Windows). Cadastre de novo.";

Bytes bytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

class Cofre : public testes::PastaConfigTemporaria {};

TEST_F(Cofre, TextosDosErros) {
    EXPECT_EQ(ErroCofre(ErroCofre::Tipo::GuardarFalhou).texto(), kTextoGuardar);
    EXPECT_EQ(ErroCofre(ErroCofre::Tipo::AbrirFalhou).texto(), kTextoAbrir);
    EXPECT_EQ(ErroCofre(ErroCofre::Tipo::ForaDoWindows).texto(), "O cofre só existe no Windows.");
}

TEST_F(Cofre, GuardaEAbre) {
    // Covers both ends of the accepted range, from an empty secret to exactly kMaximoSegredo
    // bytes.
    for (const Bytes& segredo :
         {Bytes{}, bytes("x"), bytes("senha do certificado ç"), Bytes(kMaximoSegredo, 0xA5)}) {
        auto protegido = guardar_no_cofre(segredo);
        ASSERT_TRUE(protegido.ok()) << segredo.size();
        EXPECT_LE(protegido->size(), kMaximoProtegido);
        auto aberto = abrir_do_cofre(*protegido);
        ASSERT_TRUE(aberto.ok()) << segredo.size();
        EXPECT_EQ(*aberto, segredo);
    }
    // A fresh nonce each time: the same secret never gives the same bytes.
    auto a = guardar_no_cofre(bytes("igual"));
    auto b = guardar_no_cofre(bytes("igual"));
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(*a, *b);
    auto segredo_claro = bytes("segredo em claro");
    auto protegido = guardar_no_cofre(segredo_claro);
    ASSERT_TRUE(protegido.ok());
    // std::search returning the end means the clear bytes occur nowhere in the sealed value.
    EXPECT_EQ(std::search(protegido->begin(), protegido->end(), segredo_claro.begin(),
                          segredo_claro.end()),
              protegido->end());
}

TEST_F(Cofre, LimitesDeTamanho) {
    // One byte over the limit; GuardaEAbre shows that kMaximoSegredo itself is accepted.
    auto grande = guardar_no_cofre(Bytes(kMaximoSegredo + 1, 1));
    ASSERT_FALSE(grande.ok());
    EXPECT_EQ(grande.erro().texto(), kTextoGuardar);
    // Refused before anything else: no key was made for it.
    EXPECT_FALSE(std::filesystem::exists(arquivo_chave()));

    // 39 is one byte less than a 24-byte nonce plus a 16-byte tag, the least a sealed value can
    // have. kMaximoProtegido is an allowed size, but the content was never sealed.
    for (std::size_t tamanho : {std::size_t{0}, kMaximoProtegido + 1, std::size_t{1},
                                std::size_t{39}, kMaximoProtegido}) {
        auto r = abrir_do_cofre(Bytes(tamanho, 7));
        ASSERT_FALSE(r.ok()) << tamanho;
        EXPECT_EQ(r.erro().texto(), kTextoAbrir);
    }
    // Opening never makes a key.
    EXPECT_FALSE(std::filesystem::exists(arquivo_chave()));
}

TEST_F(Cofre, OutroUsuarioNaoAbre) {
    auto protegido = guardar_no_cofre(bytes("chave de backup"));
    ASSERT_TRUE(protegido.ok());
    // This folder has no key yet, so the first attempt fails for want of one. After the
    // guardar_no_cofre below, the second fails because the key is a different one. Both must give
    // the same text.
    apontar("outro");
    auto sem_chave = abrir_do_cofre(*protegido);
    ASSERT_FALSE(sem_chave.ok());
    EXPECT_EQ(sem_chave.erro().texto(), kTextoAbrir);
    ASSERT_TRUE(guardar_no_cofre(bytes("do outro")).ok());  // the other user now has his own key
    auto outra_chave = abrir_do_cofre(*protegido);
    ASSERT_FALSE(outra_chave.ok());
    EXPECT_EQ(outra_chave.erro().texto(), kTextoAbrir);
    // Back to the first user: the failed attempts must not have changed his key.
    apontar("config");
    EXPECT_TRUE(abrir_do_cofre(*protegido).ok());
}

TEST_F(Cofre, BytesAlteradosNaoAbrem) {
    auto protegido = guardar_no_cofre(bytes("0123456789abcdef"));
    ASSERT_TRUE(protegido.ok());
    // Flips the lowest bit of each byte in turn, so every part of the sealed value is covered. A
    // fresh copy each time keeps exactly one byte wrong.
    for (std::size_t i = 0; i < protegido->size(); ++i) {
        Bytes alterado = *protegido;
        alterado[i] ^= 0x01;
        auto r = abrir_do_cofre(alterado);
        ASSERT_FALSE(r.ok()) << "byte " << i;
        EXPECT_EQ(r.erro().texto(), kTextoAbrir);
    }
    // The tag closes the message, so a byte missing or added at the end shifts where it is read
    // from.
    Bytes curto(protegido->begin(), protegido->end() - 1);
    EXPECT_FALSE(abrir_do_cofre(curto).ok());
    Bytes longo = *protegido;
    longo.push_back(0);
    EXPECT_FALSE(abrir_do_cofre(longo).ok());
}

// Sealed with this user's key but without the fixed label: must not open.
TEST_F(Cofre, OutraEntropiaNaoAbre) {
    // Sealing something first makes the key file, which ler_chave_cofre would not do.
    ASSERT_TRUE(guardar_no_cofre(bytes("x")).ok());
    auto chave = ler_chave_cofre();
    ASSERT_TRUE(chave);
    const std::string segredo = "segredo";
    // Neither label is the fixed one, so having the right key must not be enough.
    for (const std::string& entropia : {std::string(), std::string(48, 'Q')}) {
        // The layout is nonce, ciphertext, tag: for the 7-byte secret, 24 + 7 + 16 = 47 bytes.
        Bytes protegido(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + segredo.size() +
                        crypto_aead_xchacha20poly1305_ietf_ABYTES);
        randombytes_buf(protegido.data(), crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
        unsigned long long n = 0;
        // Writes ciphertext and tag together after the nonce. The nullptr is the secret nonce,
        // which this algorithm does not use; the public nonce and the key follow it.
        ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_encrypt(
                      protegido.data() + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &n,
                      reinterpret_cast<const unsigned char*>(segredo.data()), segredo.size(),
                      reinterpret_cast<const unsigned char*>(entropia.data()), entropia.size(),
                      nullptr, protegido.data(), chave->bytes.data()),
                  0);
        auto r = abrir_do_cofre(protegido);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.erro().texto(), kTextoAbrir);
    }
}

// A key file that is there but unreadable is never replaced; both operations fail.
TEST_F(Cofre, ChaveIlegivelNuncaESubstituida) {
    // preparar puts an obstacle at the path where the key belongs. It is a plain function pointer,
    // so the lambdas below cannot capture and get the path as an argument.
    struct Caso {
        const char* nome;
        void (*preparar)(const std::filesystem::path&);
    };
    // 31 and 33 bytes are one off the 32-byte key on either side. Opening a named pipe for reading
    // can block until a writer appears, and following the broken link reports that nothing is
    // there, which must not be taken for a missing key.
    const Caso casos[] = {
        {"pasta no lugar do arquivo",
         [](const std::filesystem::path& p) { std::filesystem::create_directories(p); }},
        {"arquivo vazio", [](const std::filesystem::path& p) { std::ofstream(p).flush(); }},
        {"arquivo curto",
         [](const std::filesystem::path& p) { std::ofstream(p) << std::string(31, 'k'); }},
        {"arquivo longo",
         [](const std::filesystem::path& p) { std::ofstream(p) << std::string(33, 'k'); }},
        {"fila nomeada",
         [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"ligação simbólica quebrada",
         [](const std::filesystem::path& p) {
             std::filesystem::create_symlink(p.parent_path() / "sumiu", p);
         }},
    };
    for (const auto& caso : casos) {
        // Clears the previous case's obstacle, so each case starts from an empty folder.
        std::filesystem::remove_all(arquivo_chave().parent_path());
        std::filesystem::create_directories(arquivo_chave().parent_path());
        caso.preparar(arquivo_chave());
        // symlink_status looks at the link itself; status would follow the broken one and report
        // it as not found.
        auto antes = std::filesystem::symlink_status(arquivo_chave()).type();
        auto tamanho_antes =
            std::filesystem::is_regular_file(std::filesystem::symlink_status(arquivo_chave()))
                ? std::filesystem::file_size(arquivo_chave())
                : 0;

        auto guardado = guardar_no_cofre(bytes("s"));
        ASSERT_FALSE(guardado.ok()) << caso.nome;
        EXPECT_EQ(guardado.erro().texto(), kTextoGuardar);
        // 64 bytes leaves room for the 40 of nonce and tag, so it is not too short to be a sealed
        // value.
        auto aberto = abrir_do_cofre(Bytes(64, 1));
        ASSERT_FALSE(aberto.ok()) << caso.nome;
        EXPECT_EQ(aberto.erro().texto(), kTextoAbrir);

        EXPECT_EQ(std::filesystem::symlink_status(arquivo_chave()).type(), antes) << caso.nome;
        if (antes == std::filesystem::file_type::regular) {
            EXPECT_EQ(std::filesystem::file_size(arquivo_chave()), tamanho_antes) << caso.nome;
        }
        // Nothing else was left behind.
        std::size_t entradas = 0;
        for ([[maybe_unused]] auto& e :
             std::filesystem::directory_iterator(arquivo_chave().parent_path()))
            ++entradas;
        // The one entry is the obstacle itself; a temporary key file left by the failed attempt
        // would make it 2.
        EXPECT_EQ(entradas, 1u) << caso.nome;
    }
}

}  // namespace
}  // namespace quorvel::cofre
