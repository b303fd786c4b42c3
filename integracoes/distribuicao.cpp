/*
 * Turns a CNPJ or CPF and an NSU into a SOAP request, posts it under a client certificate and
 * unpacks the reply into typed documents. The calls chain by value: montar_envelope gives the
 * body, cliente_distribuicao the endpoint and identity, consultar_distribuicao sends the first
 * through the second, and ler_resposta reads the text that comes back. A prepared client isn't
 * changed by an exchange, so it can serve several. Reading is all or nothing: one unreadable
 * document refuses the whole reply, so a caller never gets NSU positions for a batch with a
 * document missing.
 */
#include "integracoes/distribuicao.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <pugixml.hpp>

#include "dominio/base64.hpp"
#include "dominio/regras_texto.hpp"
#include "dominio/texto.hpp"
#include "integracoes/xml.hpp"

namespace quorvel::integracoes {

namespace {

constexpr std::string_view kNamespaceServico =
    "http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe";
constexpr std::string_view kNamespaceNfe = "http://www.portalfiscal.inf.br/nfe";
// Node limit handed to the XML parser, which bounds a reply by its structure as well as by its
// bytes.
constexpr std::size_t kMaximoNosResposta = 100'000;

constexpr std::string_view kTextoChaveRecusada = "Não foi possível usar a chave deste certificado.";
constexpr std::string_view kTextoSemPreparo = "Não foi possível preparar a conexão segura.";
constexpr std::string_view kTextoSemResposta =
    "O Ambiente Nacional da NF-e não respondeu. Tente de novo em alguns minutos.";
constexpr std::string_view kTextoGrandeDemais = "Resposta grande demais do Ambiente Nacional.";
constexpr std::string_view kTextoInesperada = "Resposta inesperada do Ambiente Nacional.";

// Compares the character directly, so neither the locale nor a negative char value matters, as
// they would with isdigit.
bool digito(char c) {
    return c >= '0' && c <= '9';
}

bool alfanumerico(char c) {
    return digito(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Ties an OpenSSL object to its free function, so the early returns in identidade_de release what
// was already opened.
template <class T>
using Liberador = std::unique_ptr<T, void (*)(T*)>;

// An unsigned decimal: an optional leading "+", then digits only, not above `maximo`.
template <class N>
std::optional<N> ler_sem_sinal(std::string_view texto, N maximo) {
    // "+42" reads as 42, while "+" alone, "-1" and an empty text give none.
    if (!texto.empty() && texto.front() == '+') texto.remove_prefix(1);
    if (texto.empty() || !std::all_of(texto.begin(), texto.end(), digito)) return std::nullopt;
    std::uint64_t valor = 0;
    auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    // The limit is compared in 64 bits before narrowing: with a maximum of 65535, "65536" is
    // refused instead of wrapping to 0. A number too big for 64 bits is already reported by
    // from_chars.
    if (erro != std::errc() || fim != texto.data() + texto.size() || valor > maximo) {
        return std::nullopt;
    }
    return static_cast<N>(valor);
}

// The document's Base64 with every Unicode white-space character taken out.
std::string sem_espacos(std::string_view texto) {
    // Pure ASCII text, the normal case for Base64, is filtered byte by byte and skips the
    // conversion to UTF-32 and back.
    const bool ascii = std::all_of(texto.begin(), texto.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string r;
    r.reserve(texto.size());
    if (ascii) {
        for (char c : texto) {
            if (!dominio::e_espaco_branco(static_cast<char32_t>(c))) r += c;
        }
        return r;
    }
    std::u32string caracteres;
    for (char32_t c : dominio::caracteres(texto)) {
        if (!dominio::e_espaco_branco(c)) caracteres += c;
    }
    return dominio::para_utf8(caracteres);
}

// The first gzip member of `dados`, inflated; none when damaged or larger than the limit.
std::optional<std::string> descomprimir_gzip(const dominio::Bytes& dados) {
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer, so a raw deflate
    // or zlib stream is refused and the trailer's checksum is verified.
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    std::string saida;
    z.next_in = const_cast<Bytef*>(dados.data());
    // The narrowing loses nothing here, because the bytes come from a reply that ler_resposta has
    // already limited to 8 MiB.
    z.avail_in = static_cast<uInt>(dados.size());
    char bloco[65536];
    int r = Z_OK;
    while (r == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(bloco);
        z.avail_out = sizeof bloco;
        r = inflate(&z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END) break;
        saida.append(bloco, sizeof bloco - z.avail_out);
        // Tested after each 64 KiB block, so a tiny input that expands enormously is stopped at
        // most one block past the limit. The limit equals 80 full blocks, so output of exactly
        // that size is still accepted.
        if (saida.size() > kMaximoDocumentoDistribuido) break;
        // Input used up with room left in the block means a truncated stream. When the block is
        // exactly full, zlib may still hold pending output, so the loop goes round once more; if
        // nothing comes, inflate returns an error and the loop ends.
        if (r == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            r = Z_DATA_ERROR;  // the input ended before the stream did
        }
    }
    inflateEnd(&z);
    // Both tests are needed: the last block can finish the stream and pass the limit at the same
    // time.
    if (r != Z_STREAM_END || saida.size() > kMaximoDocumentoDistribuido) return std::nullopt;
    return saida;
}

TipoDocumento tipo_do_esquema(std::string_view esquema) {
    // "resNFe_v1.01" gives "resNFe". Without an underscore, find returns npos and the whole text
    // is compared, so an empty schema ends as Outro.
    const std::string_view prefixo = esquema.substr(0, esquema.find('_'));
    if (prefixo == "procNFe") return TipoDocumento::ProcNFe;
    if (prefixo == "resNFe") return TipoDocumento::ResNFe;
    if (prefixo == "procEventoNFe") return TipoDocumento::ProcEventoNFe;
    if (prefixo == "resEvento") return TipoDocumento::ResEvento;
    return TipoDocumento::Outro;
}

// The NSU, the Base64, the gzip stream and the UTF-8 must all be good, or there is no document. A
// missing or unfamiliar schema is tolerated and merely yields Outro, so new kinds of document
// don't block a batch.
std::optional<DocumentoDistribuido> ler_documento(const pugi::xml_node& doc_zip) {
    const auto nsu = atributo(doc_zip, "NSU");
    if (!nsu) return std::nullopt;
    DocumentoDistribuido d;
    const auto lido = ler_sem_sinal<std::uint64_t>(*nsu, kMaximoNsu);
    if (!lido) return std::nullopt;
    d.nsu = *lido;
    d.tipo = tipo_do_esquema(atributo(doc_zip, "schema").value_or(""));
    const auto bytes = dominio::ler_base64_estrito(sem_espacos(doc_zip.child_value()));
    if (!bytes) return std::nullopt;
    auto xml = descomprimir_gzip(*bytes);
    // The bytes aren't converted from another encoding, so an XML holding accented letters in
    // Latin-1 is normally refused here.
    if (!xml || !dominio::utf8_valido(*xml)) return std::nullopt;
    d.xml = std::move(*xml);
    return d;
}

// Searches depth first in document order, which finds the element however many SOAP wrappers
// surround it. With no match it returns an empty node, which tests as false.
pugi::xml_node primeiro_por_nome_local(const pugi::xml_node& raiz, std::string_view local) {
    for (pugi::xml_node n = raiz.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        if (nome_local(n) == local) return n;
        if (auto achado = primeiro_por_nome_local(n, local)) return achado;
    }
    return {};
}

// The certificates of a PEM text as PEM again (holder first), and its private key as PKCS#8 PEM;
// none when the key does not belong to the first certificate.
struct Identidade {
    std::string certificados;
    std::string chave;
};

std::string texto_do_bio(BIO* bio) {
    char* dados = nullptr;
    // The pointer leads into the BIO's own buffer, so the text has to be copied out before the BIO
    // is freed.
    const long n = BIO_get_mem_data(bio, &dados);
    return std::string(dados, static_cast<std::size_t>(n));
}

// The key and the certificates are read through two separate BIOs over the same text. PEM reading
// skips blocks of other kinds, so the key may come before or after the certificates. The BIOs read
// `pem` in place, so it must stay alive throughout the call.
std::optional<Identidade> identidade_de(std::string_view pem) {
    Liberador<BIO> entrada(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free_all);
    if (!entrada) return std::nullopt;
    // An encrypted key is refused rather than asked for on a terminal.
    pem_password_cb* sem_senha = [](char*, int, int, void*) { return 0; };
    Liberador<EVP_PKEY> chave(PEM_read_bio_PrivateKey(entrada.get(), nullptr, sem_senha, nullptr),
                              EVP_PKEY_free);
    if (!chave) return std::nullopt;
    Liberador<BIO> certificados(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                BIO_free_all);
    Liberador<BIO> saida(BIO_new(BIO_s_mem()), BIO_free_all);
    Liberador<BIO> saida_chave(BIO_new(BIO_s_mem()), BIO_free_all);
    if (!certificados || !saida || !saida_chave) return std::nullopt;
    bool primeiro = true;
    while (X509* c = PEM_read_bio_X509(certificados.get(), nullptr, nullptr, nullptr)) {
        Liberador<X509> cert(c, X509_free);
        // The key is checked against the first certificate alone, since the following ones are the
        // issuers' chain and have other keys. A text that starts with an issuer's certificate is
        // therefore refused.
        if (primeiro && X509_check_private_key(cert.get(), chave.get()) != 1) return std::nullopt;
        primeiro = false;
        if (PEM_write_bio_X509(saida.get(), cert.get()) != 1) return std::nullopt;
    }
    // Still true when the loop read no certificate at all, in which case a key alone makes no
    // identity.
    if (primeiro) return std::nullopt;
    // With no cipher given, the key is written unencrypted, so the TLS side can load it without a
    // password.
    if (PEM_write_bio_PKCS8PrivateKey(saida_chave.get(), chave.get(), nullptr, nullptr, 0, nullptr,
                                      nullptr) != 1) {
        return std::nullopt;
    }
    return Identidade{texto_do_bio(saida.get()), texto_do_bio(saida_chave.get())};
}

}  // namespace

std::string_view exibir_erro_distribuicao(ErroDistribuicao erro) {
    if (erro == ErroDistribuicao::DocumentoInvalido) return "CNPJ ou CPF inválido para a captura.";
    return "Resposta inesperada do Ambiente Nacional da NF-e.";
}

// The document and the state code enter the XML unescaped. That works because the checks below let
// through just ASCII letters and digits, so loosening them would also require escaping.
Resultado<std::string, ErroDistribuicao> montar_envelope(std::string_view documento,
                                                         std::optional<std::string_view> codigo_uf,
                                                         std::int64_t ult_nsu, bool producao) {
    std::string_view elemento;
    if (documento.size() == 14 && std::all_of(documento.begin(), documento.end(), alfanumerico)) {
        elemento = "CNPJ";
    } else if (documento.size() == 11 && std::all_of(documento.begin(), documento.end(), digito)) {
        elemento = "CPF";
    } else {
        return falha_de(ErroDistribuicao::DocumentoInvalido);
    }
    // Also protects the padding below: a 16-digit number would make 15 - nsu.size() wrap around to
    // a huge count.
    if (ult_nsu > static_cast<std::int64_t>(kMaximoNsu)) {
        return falha_de(ErroDistribuicao::DocumentoInvalido);
    }
    // 1234 becomes "000000000001234", that is, 11 zeros and 4 digits; -5 is first raised to 0 and
    // becomes 15 zeros.
    std::string nsu = std::to_string(std::max<std::int64_t>(ult_nsu, 0));
    nsu.insert(0, 15 - nsu.size(), '0');

    std::string e = R"(<?xml version="1.0" encoding="utf-8"?>)";
    e += R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/")"
         R"( xmlns:xsd="http://www.w3.org/2001/XMLSchema")"
         R"( xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><soap:Body>)";
    e += "<nfeDistDFeInteresse xmlns=\"" + std::string(kNamespaceServico) + "\">";
    e += "<nfeDadosMsg xmlns=\"" + std::string(kNamespaceServico) + "\">";
    e += "<distDFeInt xmlns=\"" + std::string(kNamespaceNfe) + "\" versao=\"1.01\">";
    e += producao ? "<tpAmb>1</tpAmb>" : "<tpAmb>2</tpAmb>";
    // A state code of another form is left out without failing the request, unlike a bad document.
    if (codigo_uf && codigo_uf->size() == 2 && digito((*codigo_uf)[0]) && digito((*codigo_uf)[1])) {
        e += "<cUFAutor>" + std::string(*codigo_uf) + "</cUFAutor>";
    }
    e += "<" + std::string(elemento) + ">" + std::string(documento) + "</" + std::string(elemento) +
         ">";
    e += "<distNSU><ultNSU>" + nsu + "</ultNSU></distNSU>";
    e += "</distDFeInt></nfeDadosMsg></nfeDistDFeInteresse></soap:Body></soap:Envelope>";
    return e;
}

Resultado<ClienteDistribuicao> cliente_distribuicao(std::string_view pem,
                                                    const ConfiguracaoServicos& servicos) {
    auto identidade = identidade_de(pem);
    // OpenSSL keeps its errors in a queue per thread. Even a successful read leaves one there,
    // since the certificate loop ends on a failed read, and a later TLS call on this thread could
    // take it for its own. Hence the clearing before the result is looked at.
    ERR_clear_error();
    if (!identidade) return falha(std::string(kTextoChaveRecusada));
    // The comparison is case-sensitive, so the setting must spell the scheme in lower case.
    if (!servicos.url_distribuicao.starts_with("https://")) {
        return falha(std::string(kTextoSemPreparo));
    }
    ClienteDistribuicao c;
    c.url = servicos.url_distribuicao + std::string(kCaminhoDistribuicao);
    c.opcoes.tempo_conexao = std::chrono::seconds(15);
    c.opcoes.tempo_total = std::chrono::seconds(60);
    c.opcoes.somente_https = true;
    // With no redirects allowed, a redirect reply isn't followed, and its 3xx status is reported
    // as a refusal by consultar_distribuicao.
    c.opcoes.max_redirecionamentos = 0;
    c.opcoes.limite_corpo = kMaximoRespostaDistribuicao;
    c.opcoes.agente = "Quorvel/1.0.0";
    c.opcoes.ca_extra = servicos.ca_extra;
    c.opcoes.ca_extra_pem = servicos.ca_distribuicao;
    c.opcoes.certificado_cliente_pem = std::move(identidade->certificados);
    c.opcoes.chave_cliente_pem = std::move(identidade->chave);
    return c;
}

Resultado<std::string> consultar_distribuicao(const ClienteDistribuicao& cliente,
                                              const std::string& envelope) {
    PedidoHttp pedido;
    pedido.metodo = "POST";
    pedido.url = cliente.url;
    // These headers follow SOAP 1.1, like the envelope's namespace: the type is text/xml and the
    // action travels in its own header, with the quotation marks as part of the value.
    pedido.cabecalhos = {
        {"Content-Type", "text/xml; charset=utf-8"},
        {"SOAPAction", "\"" + std::string(kNamespaceServico) + "/nfeDistDFeInteresse\""},
    };
    pedido.corpo = envelope;
    auto resposta = executar_http(pedido, cliente.opcoes);
    if (!resposta) {
        // There is no default, so a compiler that warns about unhandled enum values points here
        // when FalhaHttp gains one.
        switch (resposta.erro()) {
            case FalhaHttp::ClienteIndisponivel:
                return falha(std::string(kTextoSemPreparo));
            case FalhaHttp::TamanhoDeclaradoExcessivo:
                return falha(std::string(kTextoGrandeDemais));
            case FalhaHttp::PedidoInvalido:
            case FalhaHttp::SemResposta:
            case FalhaHttp::CorpoInterrompido:
                break;
        }
        return falha(std::string(kTextoSemResposta));
    }
    // Comes before the status test, so an oversized error page is reported as too large and not by
    // its code.
    if (resposta->corpo_excessivo || resposta->corpo.size() > kMaximoRespostaDistribuicao) {
        return falha(std::string(kTextoGrandeDemais));
    }
    if (resposta->status < 200 || resposta->status > 299) {
        return falha("O Ambiente Nacional da NF-e recusou a conexão (código " +
                     std::to_string(resposta->status) + "). Confira se o certificado é válido.");
    }
    if (!dominio::utf8_valido(resposta->corpo)) return falha(std::string(kTextoInesperada));
    return std::move(resposta->corpo);
}

Resultado<RespostaDistribuicao, ErroDistribuicao> ler_resposta(std::string_view texto) {
    const auto invalida = falha_de(ErroDistribuicao::RespostaInvalida);
    // Repeated here because the text may come from a caller that didn't go through
    // consultar_distribuicao.
    if (texto.size() > kMaximoRespostaDistribuicao) return invalida;
    pugi::xml_document documento;
    if (!analisar_xml(documento, texto, kMaximoNosResposta)) return invalida;
    const pugi::xml_node ret = primeiro_por_nome_local(documento, "retDistDFeInt");
    if (!ret) return invalida;

    RespostaDistribuicao r;
    const auto cstat = filho_texto(ret, "cStat");
    const auto lido = cstat ? ler_sem_sinal<std::uint16_t>(*cstat, 65'535) : std::nullopt;
    // The status code is the one field the reply can't do without; a missing, non-numeric or over
    // 65535 value refuses it.
    if (!lido) return invalida;
    r.cstat = *lido;

    // A reply without a batch is still valid and gives an empty document list, which leaves cstat
    // to tell the caller why.
    if (const pugi::xml_node lote = filho(ret, "loteDistDFeInt")) {
        for (pugi::xml_node n = lote.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element || nome_local(n) != "docZip") continue;
            // Tested before adding, so 50 documents pass and the 51st refuses the reply.
            if (r.documentos.size() == kMaximoDocumentosPorLote) return invalida;
            auto d = ler_documento(n);
            if (!d) return invalida;
            r.documentos.push_back(std::move(*d));
        }
    }

    r.motivo = dominio::limitar_texto(filho_texto(ret, "xMotivo").value_or(""), 255);
    // Pairs each element name with the field it fills, so both NSUs go through the same checks.
    for (auto [nome, campo] : {std::pair{"ultNSU", &r.ult_nsu}, std::pair{"maxNSU", &r.max_nsu}}) {
        // An absent element leaves the field at 0, whereas one that is present but empty or
        // unreadable refuses the reply. That is why presence is tested apart from the text.
        if (!filho(ret, nome)) continue;
        const auto texto_nsu = filho_texto(ret, nome);
        const auto nsu =
            texto_nsu ? ler_sem_sinal<std::uint64_t>(*texto_nsu, kMaximoNsu) : std::nullopt;
        if (!nsu) return invalida;
        *campo = *nsu;
    }
    return r;
}

std::optional<std::string> filho_texto(const pugi::xml_node& elemento, std::string_view nome) {
    const pugi::xml_node f = filho(elemento, nome);
    if (!f) return std::nullopt;
    // An empty element has no child, and the type of pugixml's null node is neither text nor
    // CDATA, so it gives none and not an empty string.
    const pugi::xml_node primeiro = f.first_child();
    if (primeiro.type() != pugi::node_pcdata && primeiro.type() != pugi::node_cdata) {
        return std::nullopt;
    }
    return std::string(primeiro.value());
}

}  // namespace quorvel::integracoes
