/*
 * Builds throwaway X.509 chains and PKCS#12 files in memory through OpenSSL. The authority's
 * constructor makes a root, then an intermediate signed by it; issuing a holder makes a fresh key
 * and signs with the intermediate. Results leave as plain DER and PEM values, so the PKCS#12
 * assembly parses them again and shares no OpenSSL object with the authority. Certificates go into
 * one encrypted safe and keys into another as individually encrypted bags, with the MAC computed
 * last over the finished contents. A failed check throws std::runtime_error naming the step.
 */
#include "testes/apoio/certificados_teste.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

#include "base/liberador.hpp"
#include "base/relogio.hpp"
#include "so/relogio.hpp"

namespace quorvel::testes {

namespace {

using base::Liberador;
using ChavePtr = std::unique_ptr<EVP_PKEY, Liberador<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Liberador<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Liberador<BIO, BIO_free_all>>;

void exigir(bool ok, const char* oque) {
    if (!ok) throw std::runtime_error(std::string("certificado A1 de teste: ") + oque);
}

// Copies the bytes out because BIO_get_mem_data only lends a pointer into the BIO's own buffer,
// which goes away when the caller's BioPtr is destroyed.
std::string texto_do_bio(BIO* bio) {
    char* dados = nullptr;
    const long n = BIO_get_mem_data(bio, &dados);
    return std::string(dados, static_cast<std::size_t>(n));
}

// Takes unencrypted PEM, the form guardar writes. The memory BIO reads straight from `pem` without
// copying it, so the string has to outlive the BIO, as it does here.
ChavePtr ler_chave(const std::string& pem) {
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    ChavePtr k(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    exigir(k != nullptr, "ler a chave");
    return k;
}

X509Ptr ler_der(const dominio::Bytes& der) {
    // d2i_X509 advances the pointer it is given past what it parsed, so it gets a local copy.
    const unsigned char* p = der.data();
    X509Ptr c(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    exigir(c != nullptr, "ler o certificado");
    return c;
}

// Turns the live objects into a self-contained value and takes ownership of neither `c` nor `k`.
CertificadoTeste guardar(X509* c, EVP_PKEY* k) {
    CertificadoTeste r;
    unsigned char* der = nullptr;
    // With `der` null on entry, i2d_X509 allocates the buffer itself, hence the OPENSSL_free after
    // the copy.
    const int n = i2d_X509(c, &der);
    exigir(n > 0, "DER");
    r.der.assign(der, der + n);
    OPENSSL_free(der);
    BioPtr bio(BIO_new(BIO_s_mem()));
    // A null cipher writes the PKCS#8 key without a password, which lets ler_chave read it back
    // without asking for one.
    exigir(PEM_write_bio_PKCS8PrivateKey(bio.get(), k, nullptr, nullptr, 0, nullptr, nullptr) == 1,
           "PEM da chave");
    r.chave_pem = texto_do_bio(bio.get());
    return r;
}

// Builds the extension from OpenSSL's configuration-style text, such as "critical,CA:TRUE". The
// context supplies what some values are computed from: "hash" reads the subject's public key and
// "keyid:always" reads the issuer's key identifier, so both must be in place before the call.
void acrescentar_extensao(X509* cert, X509* emissor, int nid, const char* valor) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, emissor, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor);
    exigir(ext != nullptr, "extensão");
    // X509_add_ext stores a copy, so `ext` is still ours to free; -1 appends it after the existing
    // extensions.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

void definir_dia(ASN1_TIME* t, const dominio::Data& dia) {
    // Noon UTC of the civil day: day 1 after the epoch gives 1 * 86,400 + 43,200 = 129,600
    // seconds. Noon UTC is 09:00 at UTC-3, so both clocks agree on the date.
    const std::int64_t segundos = dominio::data_para_dias(dia) * 86'400 + 43'200;
    exigir(ASN1_TIME_set(t, static_cast<time_t>(segundos)) != nullptr, "data");
}

void definir_nome_comum(X509_NAME* nome, const std::string& texto, bool bmp) {
    if (!bmp) {
        exigir(X509_NAME_add_entry_by_NID(nome, NID_commonName, V_ASN1_UTF8STRING,
                                          reinterpret_cast<const unsigned char*>(texto.data()),
                                          static_cast<int>(texto.size()), -1, 0) == 1,
               "nome comum");
        return;
    }
    // Each character becomes a zero byte and then itself, high byte first: "AB" turns into 00 41
    // 00 42. The length is passed explicitly below because the text now contains zero bytes.
    std::string ucs2;  // the test texts are ASCII
    for (char c : texto) {
        ucs2 += '\0';
        ucs2 += c;
    }
    exigir(X509_NAME_add_entry_by_NID(nome, NID_commonName, V_ASN1_BMPSTRING,
                                      reinterpret_cast<const unsigned char*>(ucs2.data()),
                                      static_cast<int>(ucs2.size()), -1, 0) == 1,
           "nome comum BMP");
}

// Appends one subject alternative name extension holding every entry of `outros`, or a single
// e-mail address when there are none, so that the extension is still present but carries no
// otherName.
void acrescentar_san(X509* c, const std::vector<OutroNomeTeste>& outros) {
    GENERAL_NAMES* nomes = sk_GENERAL_NAME_new_null();
    for (const auto& o : outros) {
        ASN1_STRING* s = ASN1_STRING_type_new(o.utf8 ? V_ASN1_UTF8STRING : V_ASN1_OCTET_STRING);
        ASN1_STRING_set(s, o.valor.data(), static_cast<int>(o.valor.size()));
        ASN1_TYPE* valor = ASN1_TYPE_new();
        // Ownership moves inwards from here: the ASN1_TYPE takes the string, the otherName takes
        // the type and the object identifier, and the list takes the name. Freeing `nomes` at the
        // end therefore releases them all.
        ASN1_TYPE_set(valor, o.utf8 ? V_ASN1_UTF8STRING : V_ASN1_OCTET_STRING, s);
        GENERAL_NAME* g = GENERAL_NAME_new();
        // The 1 makes OBJ_txt2obj accept only dotted numbers, not registered names.
        exigir(GENERAL_NAME_set0_othername(g, OBJ_txt2obj(o.oid.c_str(), 1), valor) == 1,
               "otherName");
        sk_GENERAL_NAME_push(nomes, g);
    }
    if (outros.empty()) {
        GENERAL_NAME* g = GENERAL_NAME_new();
        ASN1_IA5STRING* email = ASN1_IA5STRING_new();
        ASN1_STRING_set(email, "contato@exemplo.com.br", -1);
        GENERAL_NAME_set0_value(g, GEN_EMAIL, email);
        sk_GENERAL_NAME_push(nomes, g);
    }
    // X509V3_ADD_APPEND adds the extension even if the certificate already has one of this kind;
    // the default mode would refuse the second, and requests with extensoes_san above 1 depend on
    // it.
    exigir(X509_add1_ext_i2d(c, NID_subject_alt_name, nomes, 0, X509V3_ADD_APPEND) == 1, "SAN");
    GENERAL_NAMES_free(nomes);
}

// A certificate for `chave` named `nome`; self-signed when emissor is null.
X509Ptr novo_certificado(EVP_PKEY* chave, const PedidoCertificadoTeste& pedido, X509* emissor,
                         EVP_PKEY* chave_emissor, bool autoridade) {
    X509Ptr c(X509_new());
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(c.get(), 2);
    std::unique_ptr<BIGNUM, Liberador<BIGNUM, BN_free>> serie(BN_new());
    exigir(serie && BN_rand(serie.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "série");
    BN_to_ASN1_INTEGER(serie.get(), X509_get_serialNumber(c.get()));
    // Without a requested date the start is yesterday at noon, which has already passed whatever
    // the hour of the run.
    definir_dia(X509_getm_notBefore(c.get()), pedido.valido_de.value_or(hoje_mais(-1)));
    definir_dia(X509_getm_notAfter(c.get()), pedido.valido_ate.value_or(hoje_mais(365)));
    X509_set_pubkey(c.get(), chave);
    X509_NAME* assunto = X509_get_subject_name(c.get());
    X509_NAME_add_entry_by_txt(assunto, "C", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("BR"), -1, -1, 0);
    definir_nome_comum(assunto, pedido.nome_comum, pedido.nome_bmp);
    // A self-signed certificate is its own issuer. Its subject must be complete by now, since the
    // issuer name is copied from it on the next line.
    X509* quem_assina = emissor ? emissor : c.get();
    X509_set_issuer_name(c.get(), X509_get_subject_name(quem_assina));
    // Hashes the public key set above. Authorities get this identifier too, and holders need it
    // there for their authority key identifier.
    acrescentar_extensao(c.get(), quem_assina, NID_subject_key_identifier, "hash");
    if (autoridade) {
        acrescentar_extensao(c.get(), quem_assina, NID_basic_constraints, "critical,CA:TRUE");
        acrescentar_extensao(c.get(), quem_assina, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        acrescentar_extensao(c.get(), quem_assina, NID_authority_key_identifier, "keyid:always");
        acrescentar_extensao(c.get(), quem_assina, NID_basic_constraints, "critical,CA:FALSE");
        acrescentar_extensao(c.get(), quem_assina, NID_key_usage,
                             "critical,digitalSignature,keyEncipherment");
        acrescentar_extensao(c.get(), quem_assina, NID_ext_key_usage, "clientAuth");
        // Each round adds another extension with the same names: 2 yields a certificate with two
        // identical ones, 0 yields none. Authorities never reach this loop.
        for (int i = 0; i < pedido.extensoes_san; ++i)
            acrescentar_san(c.get(), pedido.outros_nomes);
    }
    // Signing comes last because the signature covers every field and extension set above. With no
    // issuer key the certificate's own key signs.
    exigir(X509_sign(c.get(), chave_emissor ? chave_emissor : chave, EVP_sha256()) > 0,
           "assinatura");
    return c;
}

ChavePtr nova_chave() {
    ChavePtr k(EVP_EC_gen("P-256"));
    exigir(k != nullptr, "chave");
    return k;
}

// The algorithm for the key bags, the one for the certificate safe, and the digest of the MAC.
struct Esquema {
    int chave;
    int certificados;
    const EVP_MD* mac;
};

Esquema esquema_de(ProtecaoPfx p) {
    switch (p) {
        case ProtecaoPfx::Legado3Des:
            return {NID_pbe_WithSHA1And3_Key_TripleDES_CBC, NID_pbe_WithSHA1And3_Key_TripleDES_CBC,
                    EVP_sha1()};
        case ProtecaoPfx::LegadoRc2:
            return {NID_pbe_WithSHA1And3_Key_TripleDES_CBC, NID_pbe_WithSHA1And40BitRC2_CBC,
                    EVP_sha1()};
        case ProtecaoPfx::Aes:
            break;
    }
    // The legacy identifiers name whole password schemes, whereas these name only a cipher;
    // OpenSSL answers a cipher identifier by using PBES2 with it.
    return {NID_aes_256_cbc, NID_aes_256_cbc, EVP_sha256()};
}

// Writes only the attributes that have a value, so a bag without an id or name carries no such
// attribute at all.
void atributos(PKCS12_SAFEBAG* bolsa, const std::optional<std::string>& id,
               const std::optional<std::string>& nome) {
    if (id) {
        exigir(PKCS12_add_localkeyid(
                   bolsa, reinterpret_cast<unsigned char*>(const_cast<char*>(id->data())),
                   static_cast<int>(id->size())) == 1,
               "localKeyID");
    }
    if (nome) exigir(PKCS12_add_friendlyname_utf8(bolsa, nome->c_str(), -1) == 1, "nome");
}

// The DER of the file; frees it.
dominio::Bytes der_de_pkcs12(PKCS12* p12) {
    unsigned char* der = nullptr;
    const int n = i2d_PKCS12(p12, &der);
    // Freed before the check, so a failed encoding throws without leaking the structure.
    PKCS12_free(p12);
    exigir(n > 0, "DER do PKCS#12");
    dominio::Bytes r(der, der + n);
    OPENSSL_free(der);
    return r;
}

}  // namespace

// Re-encodes from the stored DER on each call, so the two forms cannot drift apart.
std::string CertificadoTeste::pem() const {
    X509Ptr c = ler_der(der);
    BioPtr bio(BIO_new(BIO_s_mem()));
    exigir(PEM_write_bio_X509(bio.get(), c.get()) == 1, "PEM");
    return texto_do_bio(bio.get());
}

// Leaves both validity dates unset, so novo_certificado picks its defaults when the certificate is
// issued.
PedidoCertificadoTeste pedido_certificado(std::string nome_comum,
                                          std::vector<OutroNomeTeste> outros_nomes,
                                          int extensoes_san, bool nome_bmp) {
    PedidoCertificadoTeste p;
    p.nome_comum = std::move(nome_comum);
    p.outros_nomes = std::move(outros_nomes);
    p.extensoes_san = extensoes_san;
    p.nome_bmp = nome_bmp;
    return p;
}

dominio::Data hoje_mais(std::int64_t dias) {
    const dominio::Data hoje = dominio::data_de_hoje(so::relogio_do_sistema());
    // The shift is done on a day count, so month and year ends need no care: 31 December plus 1 is
    // 1 January.
    return dominio::dias_para_data(dominio::data_para_dias(hoje) + dias);
}

OutroNomeTeste outro_nome_cnpj(const std::string& cnpj) {
    return {"2.16.76.1.3.3", cnpj};
}

// The fields have fixed widths, 8 + 11 + 11 + 15 + 6 = 51, so `cpf` must be 11 bare digits;
// punctuation would shift everything after it.
OutroNomeTeste outro_nome_cpf(const std::string& cpf) {
    // Birth date, CPF, NIS, RG and its issuer: the 51 characters of an e-CPF.
    return {"2.16.76.1.3.1", "01021980" + cpf + "00000000000" + "000001234567890" + "SSPSP0"};
}

struct AutoridadeA1Teste::Impl {
    ChavePtr chave_raiz, chave_intermediaria;
    X509Ptr raiz, intermediaria;
    CertificadoTeste raiz_guardada, intermediaria_guardada;
};

// One request serves both authorities, with only the common name changed. Their validity runs 3650
// days either way, so holders with default dates fall well inside it. The root must exist first,
// because its certificate and key sign the intermediate.
AutoridadeA1Teste::AutoridadeA1Teste() : impl_(std::make_unique<Impl>()) {
    PedidoCertificadoTeste p;
    p.valido_de = hoje_mais(-3650);
    p.valido_ate = hoje_mais(3650);
    p.nome_comum = "Raiz de teste do Quorvel";
    impl_->chave_raiz = nova_chave();
    impl_->raiz = novo_certificado(impl_->chave_raiz.get(), p, nullptr, nullptr, true);
    p.nome_comum = "AC intermediaria de teste do Quorvel";
    impl_->chave_intermediaria = nova_chave();
    impl_->intermediaria = novo_certificado(impl_->chave_intermediaria.get(), p, impl_->raiz.get(),
                                            impl_->chave_raiz.get(), true);
    impl_->raiz_guardada = guardar(impl_->raiz.get(), impl_->chave_raiz.get());
    impl_->intermediaria_guardada =
        guardar(impl_->intermediaria.get(), impl_->chave_intermediaria.get());
}

// Defaulted here, where Impl is complete, because destroying the unique_ptr needs the full type.
AutoridadeA1Teste::~AutoridadeA1Teste() = default;

// Every call makes a new key pair, whose private half survives only in the returned PEM. Two calls
// with the same request give different certificates.
CertificadoTeste AutoridadeA1Teste::emitir(const PedidoCertificadoTeste& pedido) const {
    ChavePtr chave = nova_chave();
    X509Ptr c = novo_certificado(chave.get(), pedido, impl_->intermediaria.get(),
                                 impl_->chave_intermediaria.get(), false);
    return guardar(c.get(), chave.get());
}

// The reference points into the fixture and is valid only while the fixture lives.
const CertificadoTeste& AutoridadeA1Teste::raiz() const {
    return impl_->raiz_guardada;
}

const CertificadoTeste& AutoridadeA1Teste::intermediaria() const {
    return impl_->intermediaria_guardada;
}

// Bags keep the order of the vectors, and an empty vector leaves its safe out entirely. No check
// is made that keys and certificates match, so a test can build mismatched files on purpose.
dominio::Bytes montar_pfx(const std::string& senha, ProtecaoPfx protecao,
                          const std::vector<BolsaChaveTeste>& chaves,
                          const std::vector<BolsaCertificadoTeste>& certificados,
                          const IteracoesPfx& iteracoes) {
    const Esquema esquema = esquema_de(protecao);
    STACK_OF(PKCS7)* seguros = nullptr;

    if (!certificados.empty()) {
        STACK_OF(PKCS12_SAFEBAG)* bolsas = sk_PKCS12_SAFEBAG_new_null();
        for (const auto& c : certificados) {
            PKCS12_SAFEBAG* bolsa = nullptr;
            if (c.ilegivel) {
                // A certificate bag whose value is no certificate, as a damaged export's.
                ASN1_OCTET_STRING* lixo = ASN1_OCTET_STRING_new();
                ASN1_OCTET_STRING_set(lixo, reinterpret_cast<const unsigned char*>("lixo"), 4);
                // Packed under the X.509 bag type, so a reader meets a well-formed bag and fails
                // only when decoding its contents. `c.der` is ignored in this case.
                bolsa = PKCS12_item_pack_safebag(lixo, ASN1_ITEM_rptr(ASN1_OCTET_STRING),
                                                 NID_x509Certificate, NID_certBag);
                ASN1_OCTET_STRING_free(lixo);
            } else {
                X509Ptr x = ler_der(c.der);
                bolsa = PKCS12_SAFEBAG_create_cert(x.get());
            }
            exigir(bolsa != nullptr, "bolsa de certificado");
            atributos(bolsa, c.id_local, std::nullopt);
            sk_PKCS12_SAFEBAG_push(bolsas, bolsa);
        }
        // Encodes and encrypts the bags into a new safe, creating the `seguros` list on first use.
        // The bags are copied into the encoding, so the stack is freed afterwards.
        exigir(PKCS12_add_safe_ex(&seguros, bolsas, esquema.certificados, iteracoes.certificados,
                                  senha.c_str(), nullptr, nullptr) == 1,
               "cofre de certificados");
        sk_PKCS12_SAFEBAG_pop_free(bolsas, PKCS12_SAFEBAG_free);
    }
    if (!chaves.empty()) {
        STACK_OF(PKCS12_SAFEBAG)* bolsas = sk_PKCS12_SAFEBAG_new_null();
        for (const auto& k : chaves) {
            ChavePtr chave = ler_chave(k.chave_pem);
            PKCS8_PRIV_KEY_INFO* p8 = EVP_PKEY2PKCS8(chave.get());
            // Each key is encrypted inside its own bag, with a null salt asking OpenSSL to
            // generate a random one.
            PKCS12_SAFEBAG* bolsa = PKCS12_SAFEBAG_create_pkcs8_encrypt_ex(
                esquema.chave, senha.c_str(), static_cast<int>(senha.size()), nullptr, 0,
                iteracoes.chaves, p8, nullptr, nullptr);
            PKCS8_PRIV_KEY_INFO_free(p8);
            exigir(bolsa != nullptr, "bolsa de chave");
            atributos(bolsa, k.id_local, k.nome);
            sk_PKCS12_SAFEBAG_push(bolsas, bolsa);
        }
        // The -1 stores this safe as plain data: its keys are already encrypted one by one. Their
        // ids and friendly names therefore stay readable without the password.
        exigir(PKCS12_add_safe_ex(&seguros, bolsas, -1, 0, nullptr, nullptr, nullptr) == 1,
               "cofre de chaves");
        sk_PKCS12_SAFEBAG_pop_free(bolsas, PKCS12_SAFEBAG_free);
    }
    PKCS12* p12 = PKCS12_add_safes_ex(seguros, 0, nullptr, nullptr);
    sk_PKCS7_pop_free(seguros, PKCS7_free);
    exigir(p12 != nullptr, "PKCS#12");
    // Must follow the assembly of the safes, because the MAC is computed over their encoded bytes.
    // Without it the file carries no integrity code.
    if (iteracoes.com_mac)
        exigir(PKCS12_set_mac(p12, senha.c_str(), static_cast<int>(senha.size()), nullptr, 0,
                              iteracoes.mac, esquema.mac) == 1,
               "MAC");
    return der_de_pkcs12(p12);
}

dominio::Bytes com_iteracoes_mac(const dominio::Bytes& pfx, std::int64_t iteracoes) {
    const unsigned char* p = pfx.data();
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(pfx.size()));
    exigir(p12 != nullptr, "PKCS#12 lido");
    const ASN1_INTEGER* contagem = nullptr;
    // Lends a pointer to the count inside `p12`. It is null when the file has no MAC, and also for
    // a count of 1, the format's default, which is left out of the encoding; both cases throw
    // below.
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &contagem, p12);
    // The structure offers no setter: the count is changed in place.
    if (!contagem || ASN1_INTEGER_set_int64(const_cast<ASN1_INTEGER*>(contagem), iteracoes) != 1) {
        // `p12` is a raw pointer here, so it is released by hand before throwing.
        PKCS12_free(p12);
        throw std::runtime_error("contagem do MAC");
    }
    return der_de_pkcs12(p12);
}

dominio::Bytes pfx_de(const CertificadoTeste& titular, const std::string& senha,
                      ProtecaoPfx protecao, const std::vector<const CertificadoTeste*>& emissores) {
    // The same "chave-1" marks the holder's certificate and its key below, which is how a reader
    // pairs them. Issuers get no id, so they cannot be mistaken for the holder.
    std::vector<BolsaCertificadoTeste> certificados{{titular.der, "chave-1"}};
    for (const auto* e : emissores)
        certificados.push_back({e->der, std::nullopt});
    return montar_pfx(senha, protecao, {{titular.chave_pem, "chave-1", "titular"}}, certificados);
}

}  // namespace quorvel::testes
