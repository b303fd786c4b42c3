// Test fixture: A1 certificates minted by the tests themselves with OpenSSL. A test authority
// (a root and an intermediate, made when the fixture is built) issues holder certificates with
// the subject and subject alternative names a test asks for (ICP-Brasil otherNames, a BMPString
// common name, validity days relative to any date), and PKCS#12 files are assembled bag by bag
// with the legacy SHA-1 schemes (3DES, 40-bit RC2) or PBES2 with AES, so tests control local key
// identifiers, friendly names and which certificates go in. Throws std::runtime_error when
// OpenSSL fails. One fixture per test; not shared by threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dominio/calendario.hpp"
#include "dominio/hash.hpp"

namespace quorvel::testes {

// An otherName of the subject alternative name: its identifier in dotted text and its value,
// written as an OCTET STRING (or a UTF8String when utf8).
struct OutroNomeTeste {
    std::string oid;
    std::string valor;
    bool utf8 = false;
};

struct PedidoCertificadoTeste {
    std::string nome_comum = "EMPRESA TESTE LTDA";
    bool nome_bmp = false;  // the common name as a BMPString (UTF-16BE of the text)
    std::vector<OutroNomeTeste> outros_nomes;
    int extensoes_san = 1;  // how many subject-alternative-name extensions (0: none)
    // UTC days of notBefore and notAfter (each at 12:00 UTC); none: yesterday and a year on,
    // counted from the office's today.
    std::optional<dominio::Data> valido_de;
    std::optional<dominio::Data> valido_ate;
};

// A request with the given common name and otherNames (and how many SAN extensions carry them).
PedidoCertificadoTeste pedido_certificado(std::string nome_comum,
                                          std::vector<OutroNomeTeste> outros_nomes = {},
                                          int extensoes_san = 1, bool nome_bmp = false);

// A certificate with its private key.
struct CertificadoTeste {
    dominio::Bytes der;
    std::string chave_pem;  // PKCS#8
    std::string pem() const;
};

// The office's today (UTC-3) moved by `dias`.
dominio::Data hoje_mais(std::int64_t dias);

// The e-CNPJ and e-CPF otherNames as ICP-Brasil writes them.
OutroNomeTeste outro_nome_cnpj(const std::string& cnpj);
OutroNomeTeste outro_nome_cpf(const std::string& cpf);

class AutoridadeA1Teste {
  public:
    AutoridadeA1Teste();
    ~AutoridadeA1Teste();
    AutoridadeA1Teste(const AutoridadeA1Teste&) = delete;
    AutoridadeA1Teste& operator=(const AutoridadeA1Teste&) = delete;

    // A holder certificate signed by the intermediate authority.
    CertificadoTeste emitir(const PedidoCertificadoTeste& pedido) const;
    const CertificadoTeste& raiz() const;
    const CertificadoTeste& intermediaria() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

enum class ProtecaoPfx {
    Legado3Des,  // keys and certificates with SHA-1 and 3-key triple DES, SHA-1 MAC
    LegadoRc2,   // keys with triple DES, certificates with 40-bit RC2 (older Windows exports)
    Aes,         // PBES2 with PBKDF2 and AES-256-CBC, SHA-256 MAC
};

struct BolsaChaveTeste {
    std::string chave_pem;
    std::optional<std::string> id_local;
    std::optional<std::string> nome;
};

struct BolsaCertificadoTeste {
    dominio::Bytes der;
    std::optional<std::string> id_local;
    bool ilegivel = false;  // the bag holds bytes that are no certificate in place of der
};

// The rounds of a file's key derivations, and whether it has an integrity code at all.
struct IteracoesPfx {
    int mac = 2048;
    int certificados = 2048;
    int chaves = 2048;
    bool com_mac = true;
};

// A PKCS#12 file with the given bags (keys shrouded, certificates in an encrypted safe).
dominio::Bytes montar_pfx(const std::string& senha, ProtecaoPfx protecao,
                          const std::vector<BolsaChaveTeste>& chaves,
                          const std::vector<BolsaCertificadoTeste>& certificados,
                          const IteracoesPfx& iteracoes = {});

// The same file re-encoded with its integrity code's round count changed (the code itself is
// left as it was, so it no longer verifies): a count nobody would wait to compute.
dominio::Bytes com_iteracoes_mac(const dominio::Bytes& pfx, std::int64_t iteracoes);

// The usual A1 file: the holder's key and certificate under one local key identifier, then the
// given issuers.
dominio::Bytes pfx_de(const CertificadoTeste& titular, const std::string& senha,
                      ProtecaoPfx protecao = ProtecaoPfx::Aes,
                      const std::vector<const CertificadoTeste*>& emissores = {});

}  // namespace quorvel::testes
