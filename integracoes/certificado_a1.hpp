// Clients' A1 certificates (ICP-Brasil PKCS#12 files, ".pfx"): the reader that turns a file and
// its password into the holder's name, the CNPJ or CPF it was issued to, its validity days and
// the TLS client identity (private key and chain as PEM); and the two rules every user of a
// certificate applies: whether it serves a client (documento_confere) and its state on a day
// (validade_certificado).
//
// The reader does no input or output and keeps nothing: the decrypted key exists only in the
// returned PEM text, which the caller drops as soon as it is done. The rounds of the file's key
// derivations (integrity code, encrypted parts, shrouded keys) are read before any is run and
// bounded, one by one and all together, so no file keeps it busy for long; a file past the
// bounds reads as a bad file. It needs OpenSSL's legacy
// provider for RC2-protected files (see provedores_openssl.hpp). Pure functions; safe from
// several threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/resultado.hpp"
#include "dominio/calendario.hpp"

namespace quorvel::integracoes {

inline constexpr std::size_t kMaximoArquivoCertificado = 131'072;
inline constexpr std::size_t kMaximoSenhaCertificado = 128;    // bytes of UTF-8
inline constexpr std::size_t kMaximoTitularCertificado = 120;  // characters
inline constexpr std::int64_t kAvisoVencimentoDias = 30;

struct CertificadoA1 {
    std::string titular;                   // from the common name; may be empty
    std::optional<std::string> documento;  // CNPJ (14, upper case) or CPF (11 digits)
    dominio::Data valido_de;               // UTC day of notBefore
    dominio::Data valido_ate;              // UTC day of notAfter
    std::string pem;                       // "PRIVATE KEY", then the chain, holder first
};

enum class ErroCertificado { ArquivoGrande, SenhaOuArquivo, SemChavePrivada, DadosIlegiveis };

std::string_view exibir_erro_certificado(ErroCertificado erro);

enum class Validade { valido, vencendo, vencido, futuro };

// "valido", "vencendo", "vencido" or "futuro".
std::string_view nome_da_validade(Validade validade);

Resultado<CertificadoA1, ErroCertificado> ler_certificado_a1(std::span<const std::uint8_t> arquivo,
                                                             std::string_view senha);

// Appends one PEM block (RFC 7468, Base64 lines of 64 characters, every line ended by "\n").
void escrever_pem(std::string_view rotulo, std::span<const std::uint8_t> der, std::string& texto);

// Two CPFs must be equal; two CNPJs need only share their root (first 8 characters).
bool documento_confere(std::string_view do_certificado, std::string_view do_cliente);

Validade validade_certificado(const dominio::Data& valido_de, const dominio::Data& valido_ate,
                              const dominio::Data& hoje);

}  // namespace quorvel::integracoes
