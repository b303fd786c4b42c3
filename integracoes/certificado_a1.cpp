/*
 * Reads a password-protected PKCS#12 file into a holder name, document, validity days and PEM
 * text, and compares those days with today and that document with a client's. In
 * ler_certificado_a1, abrir_pkcs12 checks the password and gathers keys and certificates through
 * percorrer, then primeira_chave picks one key and builds its chain. The holder's certificate,
 * first in that chain, supplies the name, document and dates. One Iteracoes object per file counts
 * key derivations before they run. OpenSSL's error queue belongs to the thread, so it is cleared
 * after tolerated failures.
 */
#include "integracoes/certificado_a1.hpp"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "base/liberador.hpp"
#include "dominio/base64.hpp"
#include "dominio/regras_texto.hpp"
#include "dominio/texto.hpp"

namespace quorvel::integracoes {

namespace {

using dominio::Bytes;

using base::Liberador;
using Pkcs12Ptr = std::unique_ptr<PKCS12, Liberador<PKCS12, PKCS12_free>>;
using X509Ptr = std::unique_ptr<X509, Liberador<X509, X509_free>>;
using P8Ptr =
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, Liberador<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>>;

// Frees the elements together with the stack. OpenSSL's call takes two arguments, so it needs a
// one-argument wrapper to serve as a Liberador function.
void liberar_pilha_pkcs7(STACK_OF(PKCS7) * p) {
    sk_PKCS7_pop_free(p, PKCS7_free);
}
void liberar_pilha_bolsas(STACK_OF(PKCS12_SAFEBAG) * p) {
    sk_PKCS12_SAFEBAG_pop_free(p, PKCS12_SAFEBAG_free);
}
void liberar_nomes(GENERAL_NAMES* p) {
    GENERAL_NAMES_free(p);
}
using PilhaPkcs7 =
    std::unique_ptr<STACK_OF(PKCS7), Liberador<STACK_OF(PKCS7), liberar_pilha_pkcs7>>;
using PilhaBolsas = std::unique_ptr<STACK_OF(PKCS12_SAFEBAG),
                                    Liberador<STACK_OF(PKCS12_SAFEBAG), liberar_pilha_bolsas>>;
using NomesPtr = std::unique_ptr<GENERAL_NAMES, Liberador<GENERAL_NAMES, liberar_nomes>>;

// Nested safe-contents bags deeper than this are refused as a malformed file.
constexpr int kProfundidadeMaxima = 8;

// Every key derivation from the password (the integrity code, each encrypted part, each shrouded
// key) runs as many rounds as the file says. Real A1 files use at most a few hundred thousand;
// a file asking for more, in one derivation or in all of them together, is refused before any
// of that work is done.
constexpr std::int64_t kMaximoIteracoes = 1'000'000;
constexpr std::int64_t kMaximoIteracoesDoArquivo = 2'000'000;

// Kept in numeric form because documento_do_san compares them as text with what OBJ_obj2txt
// writes.
constexpr std::string_view kOidCnpj = "2.16.76.1.3.3";
constexpr std::string_view kOidCpf = "2.16.76.1.3.1";

// A private key of the file: PKCS#8 DER, its local key identifier and its entry name.
struct ChaveDoArquivo {
    std::string nome;
    // The link to the certificate: primeira_chave pairs a key with the first certificate holding
    // the same bytes and passes over keys without it.
    std::optional<Bytes> id_local;
    Bytes pkcs8;
};

// A certificate of the file as DER, with its local key identifier and, when it parses, its
// X.509 form (used to find issuers).
struct CertificadoDoArquivo {
    Bytes der;
    std::optional<Bytes> id_local;
    X509Ptr x509;
};

// ChaveComCadeia keeps a pointer into `chaves` and indexes into `certificados`, so neither list
// may change once primeira_chave has run.
struct Conteudo {
    std::vector<ChaveDoArquivo> chaves;
    std::vector<CertificadoDoArquivo> certificados;
};

// The password as OpenSSL takes it: none (null) or bytes.
struct Senha {
    // Borrowed from the caller of abrir_pkcs12 and passed on with its length, so no terminating
    // zero is needed.
    const char* dados;
    int tamanho;
};

// Copies the content octets, without tag or length; `s` must not be null.
Bytes bytes_de_asn1(const ASN1_STRING* s) {
    const auto* d = ASN1_STRING_get0_data(s);
    return Bytes(d, d + ASN1_STRING_length(s));
}

// An attribute of another ASN.1 type counts as absent, which leaves a key unpaired rather than
// failing the file.
std::optional<Bytes> id_local_de(const PKCS12_SAFEBAG* bolsa) {
    const ASN1_TYPE* id = PKCS12_SAFEBAG_get0_attr(bolsa, NID_localKeyID);
    if (!id || id->type != V_ASN1_OCTET_STRING) return std::nullopt;
    return bytes_de_asn1(id->value.octet_string);
}

// OpenSSL allocates the name, so it is copied and freed here; the cast is there because its
// parameter is not const. A bag without a name gives an empty text, which primeira_chave sorts
// first.
std::string nome_de(const PKCS12_SAFEBAG* bolsa) {
    char* nome = PKCS12_get_friendlyname(const_cast<PKCS12_SAFEBAG*>(bolsa));
    if (!nome) return {};
    std::string r(nome);
    OPENSSL_free(nome);
    return r;
}

// With a null output pointer OpenSSL allocates the buffer itself. It holds the private key in
// clear, hence the release that wipes it before freeing.
std::optional<Bytes> der_de_p8(const PKCS8_PRIV_KEY_INFO* p8) {
    unsigned char* der = nullptr;
    const int n = i2d_PKCS8_PRIV_KEY_INFO(p8, &der);
    if (n <= 0) return std::nullopt;
    Bytes r(der, der + n);
    OPENSSL_clear_free(der, static_cast<std::size_t>(n));
    return r;
}

// The rounds the file's key derivations have asked for so far.
class Iteracoes {
  public:
    // Counts one derivation of `n` rounds; false when it passes either bound.
    bool contar(std::optional<std::int64_t> n) {
        // A missing count is refused like one out of range, so a derivation whose cost cannot be
        // read is not run.
        if (!n || *n < 1 || *n > kMaximoIteracoes) return false;
        // Three derivations of 700000 rounds pass singly, but the third brings the total to
        // 2100000 and is refused. The sum cannot overflow, as each addition is at most 1000000 and
        // the callers stop at the first false.
        total_ += *n;
        return total_ <= kMaximoIteracoesDoArquivo;
    }

  private:
    std::int64_t total_ = 0;
};

// None covers both a null pointer and a value that does not fit 64 bits; Iteracoes::contar then
// refuses it.
std::optional<std::int64_t> inteiro_de(const ASN1_INTEGER* n) {
    std::int64_t valor = 0;
    if (!n || ASN1_INTEGER_get_int64(&valor, n) != 1) return std::nullopt;
    return valor;
}

// The rounds of a password-based encryption: in the parameters of the PKCS#12 and PKCS#5 v1
// schemes, or in the PBKDF2 parameters of PBES2. None when they can't be read, or for a key
// derivation other than PBKDF2.
std::optional<std::int64_t> iteracoes_da_cifra(const X509_ALGOR* algoritmo) {
    if (!algoritmo) return std::nullopt;
    const ASN1_OBJECT* oid = nullptr;
    int tipo = 0;
    const void* valor = nullptr;
    X509_ALGOR_get0(&oid, &tipo, &valor, algoritmo);
    if (tipo != V_ASN1_SEQUENCE || !valor) return std::nullopt;
    const ASN1_TYPE* parametro = algoritmo->parameter;
    if (OBJ_obj2nid(oid) != NID_pbes2) {
        std::unique_ptr<PBEPARAM, Liberador<PBEPARAM, PBEPARAM_free>> pbe(
            static_cast<PBEPARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), parametro)));
        return pbe ? inteiro_de(pbe->iter) : std::nullopt;
    }
    // PBES2 names two algorithms, the key derivation and the cipher. Only the first has rounds, so
    // its own parameters are unpacked in turn.
    std::unique_ptr<PBE2PARAM, Liberador<PBE2PARAM, PBE2PARAM_free>> pbes2(
        static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), parametro)));
    if (!pbes2 || !pbes2->keyfunc || OBJ_obj2nid(pbes2->keyfunc->algorithm) != NID_id_pbkdf2)
        return std::nullopt;
    std::unique_ptr<PBKDF2PARAM, Liberador<PBKDF2PARAM, PBKDF2PARAM_free>> pbkdf2(
        static_cast<PBKDF2PARAM*>(
            ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbes2->keyfunc->parameter)));
    return pbkdf2 ? inteiro_de(pbkdf2->iter) : std::nullopt;
}

// Collects the keys and certificates of a list of bags; false on any failure.
bool percorrer(const STACK_OF(PKCS12_SAFEBAG) * bolsas, Senha senha, Conteudo& conteudo,
               Iteracoes& iteracoes, int profundidade) {
    // The top list is depth 0, so eight nested levels are read and a ninth is refused. This bounds
    // the recursion whatever the file holds.
    if (profundidade > kProfundidadeMaxima) return false;
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bolsas); ++i) {
        const PKCS12_SAFEBAG* bolsa = sk_PKCS12_SAFEBAG_value(bolsas, i);
        switch (PKCS12_SAFEBAG_get_nid(bolsa)) {
            case NID_keyBag: {
                const PKCS8_PRIV_KEY_INFO* p8 = PKCS12_SAFEBAG_get0_p8inf(bolsa);
                auto der = p8 ? der_de_p8(p8) : std::nullopt;
                if (!der) return false;
                conteudo.chaves.push_back({nome_de(bolsa), id_local_de(bolsa), std::move(*der)});
                break;
            }
            case NID_pkcs8ShroudedKeyBag: {
                const X509_SIG* cifrada = PKCS12_SAFEBAG_get0_pkcs8(bolsa);
                const X509_ALGOR* algoritmo = nullptr;
                if (cifrada) X509_SIG_get0(cifrada, &algoritmo, nullptr);
                // Counted first, since the derivation runs inside PKCS12_decrypt_skey_ex. If the
                // bag gives no algorithm, the pointer stays null, which yields no count and ends
                // the reading.
                if (!iteracoes.contar(iteracoes_da_cifra(algoritmo))) return false;
                P8Ptr p8(
                    PKCS12_decrypt_skey_ex(bolsa, senha.dados, senha.tamanho, nullptr, nullptr));
                auto der = p8 ? der_de_p8(p8.get()) : std::nullopt;
                if (!der) return false;
                conteudo.chaves.push_back({nome_de(bolsa), id_local_de(bolsa), std::move(*der)});
                break;
            }
            case NID_certBag: {
                if (PKCS12_SAFEBAG_get_bag_nid(bolsa) != NID_x509Certificate) break;
                // A certificate that does not decode is kept without bytes: when it is the
                // holder's, the reading fails as unreadable data, not as a bad file.
                CertificadoDoArquivo c;
                c.id_local = id_local_de(bolsa);
                c.x509.reset(PKCS12_SAFEBAG_get1_cert(bolsa));
                if (c.x509) {
                    unsigned char* der = nullptr;
                    const int n = i2d_X509(c.x509.get(), &der);
                    if (n <= 0) return false;
                    c.der.assign(der, der + n);
                    OPENSSL_free(der);
                } else {
                    // The decoding error is tolerated here, so it must not stay in the queue and
                    // be taken later for the cause of something else.
                    ERR_clear_error();
                }
                conteudo.certificados.push_back(std::move(c));
                break;
            }
            case NID_safeContentsBag:
                if (!percorrer(PKCS12_SAFEBAG_get0_safes(bolsa), senha, conteudo, iteracoes,
                               profundidade + 1)) {
                    return false;
                }
                break;
            default:
                break;  // CRL and secret bags are of no use here
        }
    }
    return true;
}

// Opens the file: checks its integrity code and decrypts every bag. None on any failure.
std::optional<Conteudo> abrir_pkcs12(std::span<const std::uint8_t> arquivo,
                                     std::string_view senha_texto) {
    // d2i_PKCS12 advances the pointer it is given, so it gets a copy of the start address.
    const unsigned char* p = arquivo.data();
    Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, static_cast<long>(arquivo.size())));
    if (!p12) return std::nullopt;

    Senha senha{senha_texto.data(), static_cast<int>(senha_texto.size())};
    Iteracoes iteracoes;
    if (PKCS12_mac_present(p12.get())) {
        // An absent count means one round.
        const ASN1_INTEGER* rodadas = nullptr;
        PKCS12_get0_mac(nullptr, nullptr, nullptr, &rodadas, p12.get());
        const auto rodadas_mac = rodadas ? inteiro_de(rodadas) : std::optional<std::int64_t>(1);
        // The bound has to be checked before PKCS12_verify_mac runs the rounds.
        if (!iteracoes.contar(rodadas_mac)) return std::nullopt;
        // Each attempt counts: a file with 900000 rounds uses up 1800000 of its total when both
        // forms are tried, before any bag is decrypted.
        if (senha_texto.empty()) {
            // An empty password is written by some tools as no password at all; trying both
            // costs a second derivation.
            if (PKCS12_verify_mac(p12.get(), nullptr, 0)) {
                // The bags must be decrypted with the form that passed: in PKCS#12 a null password
                // and a zero-length one derive different keys.
                senha = {nullptr, 0};
            } else if (!iteracoes.contar(rodadas_mac) || !PKCS12_verify_mac(p12.get(), "", 0)) {
                return std::nullopt;
            }
        } else if (!PKCS12_verify_mac(p12.get(), senha.dados, senha.tamanho)) {
            return std::nullopt;
        }
    }

    PilhaPkcs7 seguros(PKCS12_unpack_authsafes(p12.get()));
    if (!seguros) return std::nullopt;
    Conteudo conteudo;
    for (int i = 0; i < sk_PKCS7_num(seguros.get()); ++i) {
        PKCS7* p7 = sk_PKCS7_value(seguros.get(), i);
        // Stays empty for a content type that is neither plain nor encrypted data, and the check
        // after the branches then refuses the file.
        PilhaBolsas bolsas;
        if (PKCS7_type_is_data(p7)) {
            bolsas.reset(PKCS12_unpack_p7data(p7));
        } else if (PKCS7_type_is_encrypted(p7)) {
            // An encrypted part is decrypted as a whole with one derivation. It is counted here,
            // apart from any shrouded keys inside it, which percorrer counts.
            const PKCS7_ENC_CONTENT* cifrado =
                p7->d.encrypted ? p7->d.encrypted->enc_data : nullptr;
            if (!iteracoes.contar(iteracoes_da_cifra(cifrado ? cifrado->algorithm : nullptr)))
                return std::nullopt;
            bolsas.reset(PKCS12_unpack_p7encdata(p7, senha.dados, senha.tamanho));
        }
        if (!bolsas || !percorrer(bolsas.get(), senha, conteudo, iteracoes, 0)) return std::nullopt;
    }
    return conteudo;
}

// The first offered key and its chain (indexes into the certificates), holder first.
struct ChaveComCadeia {
    const ChaveDoArquivo* chave = nullptr;
    std::vector<std::size_t> cadeia;
};

// Offers each key that has an identifier and a certificate with the same one, takes the first by
// name, then climbs from certificate to issuer by comparing names. If certificate 0 was issued by
// 2, and 2 by the self-signed 1, the chain is 0, 2, 1. None when no key has its certificate.
std::optional<ChaveComCadeia> primeira_chave(const Conteudo& conteudo) {
    std::vector<ChaveComCadeia> oferecidas;
    for (const auto& chave : conteudo.chaves) {
        if (!chave.id_local) continue;
        for (std::size_t i = 0; i < conteudo.certificados.size(); ++i) {
            // The key's identifier is known to be present at this point, so certificates without
            // one cannot match.
            if (conteudo.certificados[i].id_local == chave.id_local) {
                oferecidas.push_back({&chave, {i}});
                break;
            }
        }
    }
    if (oferecidas.empty()) return std::nullopt;
    // Keys without a friendly name are named "" and so come first, in file order.
    std::stable_sort(oferecidas.begin(), oferecidas.end(),
                     [](const auto& a, const auto& b) { return a.chave->nome < b.chave->nome; });
    ChaveComCadeia escolhida = std::move(oferecidas.front());

    for (;;) {
        const X509* atual = conteudo.certificados[escolhida.cadeia.back()].x509.get();
        // Only the holder can lack an X.509 form, because the search below skips certificates that
        // did not decode. The chain then stays at that one entry.
        if (!atual) break;
        const X509_NAME* emissor = X509_get_issuer_name(atual);
        if (X509_NAME_cmp(X509_get_subject_name(atual), emissor) == 0) break;  // self-signed
        std::optional<std::size_t> achado;
        for (std::size_t i = 0; i < conteudo.certificados.size(); ++i) {
            const X509* c = conteudo.certificados[i].x509.get();
            if (c && X509_NAME_cmp(X509_get_subject_name(c), emissor) == 0) {
                achado = i;
                break;
            }
        }
        // A missing issuer just ends the chain, which is accepted incomplete. An issuer already in
        // the chain must end it too, or two certificates naming each other would loop forever.
        if (!achado || std::find(escolhida.cadeia.begin(), escolhida.cadeia.end(), *achado) !=
                           escolhida.cadeia.end()) {
            break;
        }
        escolhida.cadeia.push_back(*achado);
    }
    return escolhida;
}

// The subject's first commonName as text; empty when there is none or its string type or bytes
// are not readable text.
std::string nome_comum(const X509* x509) {
    const X509_NAME* assunto = X509_get_subject_name(x509);
    for (int i = 0; i < X509_NAME_entry_count(assunto); ++i) {
        const X509_NAME_ENTRY* e = X509_NAME_get_entry(assunto, i);
        // The first commonName decides: if its type or bytes are refused the result is empty, even
        // when another one follows.
        if (OBJ_obj2nid(X509_NAME_ENTRY_get_object(e)) != NID_commonName) continue;
        const ASN1_STRING* valor = X509_NAME_ENTRY_get_data(e);
        switch (ASN1_STRING_type(valor)) {
            case V_ASN1_UTF8STRING:
            case V_ASN1_NUMERICSTRING:
            case V_ASN1_PRINTABLESTRING:
            case V_ASN1_IA5STRING: {
                std::string texto(reinterpret_cast<const char*>(ASN1_STRING_get0_data(valor)),
                                  static_cast<std::size_t>(ASN1_STRING_length(valor)));
                return dominio::utf8_valido(texto) ? texto : std::string();
            }
            default:
                return {};
        }
    }
    return {};
}

bool alfanumerico_ascii(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string maiusculas_ascii(std::string t) {
    for (char& c : t) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return t;
}

// The content octets of the element inside an otherName's value.
std::optional<std::string> valor_outro_nome(const ASN1_TYPE* valor) {
    // The value may have any ASN.1 type, so it is encoded back to DER and only the header is
    // parsed. What follows the header is taken as the text, whichever string type was used.
    unsigned char* der = nullptr;
    const int n = i2d_ASN1_TYPE(valor, &der);
    if (n <= 0) return std::nullopt;
    // Frees the buffer on every return below; `der` itself must stay put, so a separate pointer
    // moves through it.
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> guarda(
        der, [](unsigned char* p) { OPENSSL_free(p); });
    const unsigned char* p = der;
    long tamanho = 0;
    int etiqueta = 0, classe = 0;
    const int r = ASN1_get_object(&p, &tamanho, &etiqueta, &classe, n);
    // The 0x80 bit is how ASN1_get_object reports a header it cannot read.
    if (r & 0x80) {
        ERR_clear_error();
        return std::nullopt;
    }
    // The declared length must end inside the buffer before it is used for the copy.
    if (p + tamanho > der + n) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(tamanho));
}

// The longest run of ASCII letters and digits; of runs of the same length, the last.
std::string_view maior_trecho(std::string_view texto) {
    std::string_view melhor;
    std::size_t inicio = 0;
    // Goes one position past the end so that a run reaching the last character is closed too. In
    // "ab-cd9.xyz" the runs have 2, 3 and 3 characters, and the >= makes "xyz" win over "cd9".
    for (std::size_t i = 0; i <= texto.size(); ++i) {
        if (i < texto.size() && alfanumerico_ascii(texto[i])) continue;
        if (i - inicio >= melhor.size() && i > inicio) melhor = texto.substr(inicio, i - inicio);
        inicio = i + 1;
    }
    return melhor;
}

// A CNPJ must be the whole run of 14 characters, letters allowed. A CPF is cut out of a longer
// run: 11 digits starting at position 8, so "0101198011122233344", with exactly the 19 characters
// required, gives "11122233344".
std::optional<std::string> documento_do_trecho(std::string_view oid, std::string_view trecho) {
    if (oid == kOidCnpj) {
        if (trecho.size() != 14) return std::nullopt;
        return maiusculas_ascii(std::string(trecho));
    }
    if (trecho.size() < 19) return std::nullopt;
    const std::string_view cpf = trecho.substr(8, 11);
    if (!std::all_of(cpf.begin(), cpf.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::string(cpf);
}

// The document from the subject alternative name: the e-CNPJ entry first, then the e-CPF one.
std::optional<std::string> documento_do_san(const X509* x509) {
    int posicao = -1, achada = -1, quantas = 0;
    // Each call resumes after the position found before, starting from -1. Unless there is exactly
    // one such extension, this source gives nothing and the common name is left to supply the
    // document.
    while ((posicao = X509_get_ext_by_NID(x509, NID_subject_alt_name, posicao)) >= 0) {
        achada = posicao;
        ++quantas;
    }
    if (quantas != 1) return std::nullopt;
    NomesPtr nomes(static_cast<GENERAL_NAMES*>(X509V3_EXT_d2i(X509_get_ext(x509, achada))));
    if (!nomes) {
        ERR_clear_error();
        return std::nullopt;
    }
    for (std::string_view oid : {kOidCnpj, kOidCpf}) {
        for (int i = 0; i < sk_GENERAL_NAME_num(nomes.get()); ++i) {
            const GENERAL_NAME* nome = sk_GENERAL_NAME_value(nomes.get(), i);
            if (nome->type != GEN_OTHERNAME) continue;
            char texto_oid[80];
            // The final 1 asks for the numeric form even when OpenSSL knows a name for the
            // identifier. A length that does not fit the buffer means the text was cut, so it is
            // not compared.
            const int n = OBJ_obj2txt(texto_oid, sizeof texto_oid, nome->d.otherName->type_id, 1);
            if (n <= 0 || static_cast<std::size_t>(n) >= sizeof texto_oid || oid != texto_oid) {
                continue;
            }
            const auto valor = valor_outro_nome(nome->d.otherName->value);
            if (!valor) continue;
            // An entry that yields no document does not end the search: the remaining entries,
            // then the other identifier, are still tried.
            if (auto doc = documento_do_trecho(oid, maior_trecho(*valor))) return doc;
        }
    }
    return std::nullopt;
}

// The document written in the common name after its first ':'.
std::optional<std::string> documento_do_nome(std::string_view nome) {
    // "EMPRESA EXEMPLO:12345678000195" gives "12345678000195". What follows the first ':' must be
    // 11 or 14 letters and digits and nothing else, so a second ':' or a punctuated number gives
    // none.
    const auto dois_pontos = nome.find(':');
    if (dois_pontos == std::string_view::npos) return std::nullopt;
    const std::string resto = dominio::aparar(nome.substr(dois_pontos + 1));
    if (resto.size() != 11 && resto.size() != 14) return std::nullopt;
    if (!std::all_of(resto.begin(), resto.end(), alfanumerico_ascii)) return std::nullopt;
    return maiusculas_ascii(resto);
}

// Without a ':' the whole name is used. aparar runs after the cut to the maximum, so it also sees
// a blank left at the new end.
std::string titular_do_nome(std::string_view nome) {
    return dominio::aparar(
        dominio::limitar_texto(nome.substr(0, nome.find(':')), kMaximoTitularCertificado));
}

// Drops the time of day, so validity is judged by whole UTC days. A missing or unreadable time
// gives none, which ler_certificado_a1 reports as unreadable data.
std::optional<dominio::Data> dia_utc(const ASN1_TIME* instante) {
    std::tm tm{};
    if (!instante || ASN1_TIME_to_tm(instante, &tm) != 1) return std::nullopt;
    // The day of the instant (any offset already applied): whole days since 1970-01-01.
    const std::int64_t dias =
        dominio::data_para_dias({tm.tm_year + 1900, static_cast<std::uint32_t>(tm.tm_mon + 1),
                                 static_cast<std::uint32_t>(tm.tm_mday)});
    return dominio::dias_para_data(dias);
}

}  // namespace

std::string_view exibir_erro_certificado(ErroCertificado erro) {
    switch (erro) {
        case ErroCertificado::ArquivoGrande:
            return "Arquivo grande demais para ser um certificado A1.";
        case ErroCertificado::SenhaOuArquivo:
            return "Senha incorreta ou arquivo de certificado inválido.";
        case ErroCertificado::SemChavePrivada:
            return "O arquivo não tem a chave privada: exporte o certificado A1 completo (.pfx).";
        case ErroCertificado::DadosIlegiveis:
            // Leaves through the return after the switch, so the function has a text for every
            // path.
            break;
    }
    return "Não foi possível ler os dados do certificado.";
}

// Gives the enumerator's own spelling, without accents, rather than a sentence for the user.
std::string_view nome_da_validade(Validade validade) {
    switch (validade) {
        case Validade::valido:
            return "valido";
        case Validade::vencendo:
            return "vencendo";
        case Validade::vencido:
            return "vencido";
        case Validade::futuro:
            break;
    }
    return "futuro";
}

Resultado<CertificadoA1, ErroCertificado> ler_certificado_a1(std::span<const std::uint8_t> arquivo,
                                                             std::string_view senha) {
    // Both sizes are bounded here, before abrir_pkcs12 narrows them to long and int.
    if (arquivo.size() > kMaximoArquivoCertificado) {
        return falha_de(ErroCertificado::ArquivoGrande);
    }
    if (arquivo.empty() || senha.size() > kMaximoSenhaCertificado) {
        return falha_de(ErroCertificado::SenhaOuArquivo);
    }
    auto conteudo = abrir_pkcs12(arquivo, senha);
    // Runs on success too, since an empty password that passed only in its second form leaves a
    // failed attempt behind.
    ERR_clear_error();
    if (!conteudo) return falha_de(ErroCertificado::SenhaOuArquivo);

    auto chave = primeira_chave(*conteudo);
    if (!chave || chave->cadeia.empty()) return falha_de(ErroCertificado::SemChavePrivada);

    const Bytes& der_titular = conteudo->certificados[chave->cadeia.front()].der;
    const unsigned char* p = der_titular.data();
    // Decodes the bytes kept by percorrer. A holder's certificate that did not decode there has
    // none, so it fails here and is reported as unreadable data.
    X509Ptr titular(d2i_X509(nullptr, &p, static_cast<long>(der_titular.size())));
    if (!titular) {
        ERR_clear_error();
        return falha_de(ErroCertificado::DadosIlegiveis);
    }
    const auto de = dia_utc(X509_get0_notBefore(titular.get()));
    const auto ate = dia_utc(X509_get0_notAfter(titular.get()));
    if (!de || !ate) return falha_de(ErroCertificado::DadosIlegiveis);

    const std::string nome = nome_comum(titular.get());
    CertificadoA1 certificado;
    // The alternative name takes precedence over the common name. If neither gives a document the
    // field stays empty and the reading still succeeds.
    certificado.documento = documento_do_san(titular.get());
    if (!certificado.documento) certificado.documento = documento_do_nome(nome);
    certificado.titular = titular_do_nome(nome);
    certificado.valido_de = *de;
    certificado.valido_ate = *ate;
    // The key goes first, then the certificates from the holder upwards, the order in which TLS
    // libraries usually expect a chain.
    escrever_pem("PRIVATE KEY", chave->chave->pkcs8, certificado.pem);
    for (std::size_t i : chave->cadeia) {
        escrever_pem("CERTIFICATE", conteudo->certificados[i].der, certificado.pem);
    }
    // Wipes the DER of every key in the file, not just the chosen one. This must follow
    // escrever_pem, which reads the chosen key through a pointer into this same list.
    for (auto& k : conteudo->chaves) {
        OPENSSL_cleanse(k.pkcs8.data(), k.pkcs8.size());
    }
    ERR_clear_error();
    return certificado;
}

// Appends to `texto` without clearing it, so successive calls build one bundle. Lines hold 64
// characters and the last takes what remains: 100 bytes of DER become 136 characters, written as
// lines of 64, 64 and 8.
void escrever_pem(std::string_view rotulo, std::span<const std::uint8_t> der, std::string& texto) {
    const std::string b64 = dominio::base64(der);
    texto += "-----BEGIN ";
    texto += rotulo;
    texto += "-----\n";
    for (std::size_t i = 0; i < b64.size(); i += 64) {
        texto.append(b64, i, 64);
        texto += '\n';
    }
    texto += "-----END ";
    texto += rotulo;
    texto += "-----\n";
}

// An 11-character document must match in full, but for 14 characters only the first 8 count, so
// "12345678000195" agrees with "12345678000276", another establishment of the same company. Other
// lengths never agree, even when equal. The comparison is case-sensitive and the certificate
// readers return upper case, so letters in the client's document must be upper case too.
bool documento_confere(std::string_view do_certificado, std::string_view do_cliente) {
    if (do_certificado.size() != do_cliente.size()) return false;
    if (do_certificado.size() == 11) return do_certificado == do_cliente;
    if (do_certificado.size() == 14) return do_certificado.substr(0, 8) == do_cliente.substr(0, 8);
    return false;
}

// Both end days belong to the validity: on `valido_ate` itself the certificate is not yet vencido,
// and on `valido_de` it is no longer futuro. The expired and future cases must be settled first,
// because the last comparison looks only at the end date.
Validade validade_certificado(const dominio::Data& valido_de, const dominio::Data& valido_ate,
                              const dominio::Data& hoje) {
    if (hoje > valido_ate) return Validade::vencido;
    if (hoje < valido_de) return Validade::futuro;
    const dominio::Data limite =
        dominio::dias_para_data(dominio::data_para_dias(hoje) + kAvisoVencimentoDias);
    // An end date exactly kAvisoVencimentoDias days after `hoje` is already vencendo; one day
    // later it is still valido.
    if (valido_ate <= limite) return Validade::vencendo;
    return Validade::valido;
}

}  // namespace quorvel::integracoes
