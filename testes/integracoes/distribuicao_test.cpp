/*
 * Tests the client side of the NF-e distribution service: building the SOAP envelope, reading the
 * reply, and the exchange over HTTPS with a client certificate. An envelope is made from a
 * taxpayer number and the last NSU seen, sent through a client built from a PEM text, and the
 * reply comes back as text for a separate reading step. Envelope and reading are tested on strings
 * alone, and the exchange against a local server that demands a client certificate. Errors are
 * mostly compared by the phrase the user sees.
 */
#include "integracoes/distribuicao.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dominio/base64.hpp"
#include "integracoes/resumos_nfe.hpp"
#include "testes/apoio/certificados_teste.hpp"
#include "testes/apoio/distribuicao_teste.hpp"
#include "testes/apoio/servidor_https_falso.hpp"

namespace quorvel::integracoes {
namespace {

using testes::RespostaFalsa;

using testes::doc_zip;
using testes::gzip;

// The cases write just the child elements they care about, and the shared helper supplies what
// goes around them.
std::string resposta(const std::string& filhos) {
    return testes::resposta_distribuicao(filhos);
}

// The first check compares the whole envelope byte for byte, so attribute order and the absence of
// line breaks count. NSU 1234 is padded with zeros to 15 digits.
TEST(Distribuicao, EnvelopeExato) {
    EXPECT_EQ(
        montar_envelope("12345678000195", "35", 1234, true).valor(),
        R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/" xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><soap:Body><nfeDistDFeInteresse xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe"><nfeDadosMsg xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe"><distDFeInt xmlns="http://www.portalfiscal.inf.br/nfe" versao="1.01"><tpAmb>1</tpAmb><cUFAutor>35</cUFAutor><CNPJ>12345678000195</CNPJ><distNSU><ultNSU>000000000001234</ultNSU></distNSU></distDFeInt></nfeDadosMsg></nfeDistDFeInteresse></soap:Body></soap:Envelope>)");

    struct Caso {
        const char* documento;
        std::optional<std::string_view> uf;
        std::int64_t nsu;
        bool producao;
        std::optional<std::string> trecho;  // none: DocumentoInvalido
    };
    // A 14-character CNPJ may contain letters and an 11-digit CPF may not. Punctuation and a
    // trailing space are refused, not stripped. A state code of "3" or "sp" isn't an error: the
    // element is left out, which the fragments prove by having the taxpayer number right after
    // tpAmb. A negative NSU starts from zero. The largest NSU is 999'999'999'999'999, as one more
    // would need a sixteenth digit. The fragments end in "<" so that an extra digit would fail the
    // match.
    for (const auto& c : std::vector<Caso>{
             {"AB345678CD0195", std::nullopt, 0, true,
              "<tpAmb>1</tpAmb><CNPJ>AB345678CD0195</CNPJ><distNSU><ultNSU>000000000000000<"},
             {"12345678909", "3", -5, false,
              "<tpAmb>2</tpAmb><CPF>12345678909</CPF><distNSU><ultNSU>000000000000000<"},
             {"12345678909", "sp", 999'999'999'999'999, true,
              "<tpAmb>1</tpAmb><CPF>12345678909</CPF><distNSU><ultNSU>999999999999999<"},
             {"12345678909", std::nullopt, 1'000'000'000'000'000, true, std::nullopt},
             {"123.456.789-09", std::nullopt, 0, true, std::nullopt},
             {"1234567890A", std::nullopt, 0, true, std::nullopt},
             {"12345678000195 ", std::nullopt, 0, true, std::nullopt},
         }) {
        auto e = montar_envelope(c.documento, c.uf, c.nsu, c.producao);
        if (!c.trecho) {
            ASSERT_FALSE(e) << c.documento;
            // An NSU that is too large gives the same error as a bad document number.
            EXPECT_EQ(exibir_erro_distribuicao(e.erro()), "CNPJ ou CPF inválido para a captura.");
        } else {
            ASSERT_TRUE(e) << c.documento;
            EXPECT_NE(e->find(*c.trecho), std::string::npos) << *e;
        }
    }
}

TEST(Distribuicao, LeituraDaResposta) {
    // The summary holds a 44-digit key and is compared later with the unpacked text, to show that
    // decoding and decompressing give back the same bytes.
    const std::string resumo = "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><chNFe>" +
                               std::string(44, '1') + "</chNFe></resNFe>";
    // Covers what the reader tolerates: a plus sign before the status, a tab in the message, which
    // is dropped, leading zeros in an NSU and an unknown element inside the batch. The document
    // type follows from the schema name up to its version, so "resEvento" without a version is
    // recognised. Case matters, so "ResNFe_v1.01.xsd" counts as Outro, as does an empty name.
    auto lida = ler_resposta(
        resposta("<tpAmb>1</tpAmb><cStat>+138</cStat><xMotivo>Documento\tlocalizado</xMotivo>"
                 "<ultNSU>000000000000501</ultNSU><maxNSU>900</maxNSU><loteDistDFeInt>" +
                 doc_zip(resumo, 500) + doc_zip("<a/>", 501, "procNFe_v4.00.xsd") +
                 doc_zip("<a/>", 502, "procEventoNFe_v1.00.xsd") +
                 doc_zip("<a/>", 503, "resEvento") + doc_zip("<a/>", 504, "ResNFe_v1.01.xsd") +
                 doc_zip("<a/>", 505, "") + "<outro/></loteDistDFeInt>"));
    ASSERT_TRUE(lida);
    EXPECT_EQ(lida->cstat, 138);
    EXPECT_EQ(lida->motivo, "Documentolocalizado");
    EXPECT_EQ(lida->ult_nsu, 501u);
    EXPECT_EQ(lida->max_nsu, 900u);
    // Six docZip elements went in. The unknown element beside them neither counts nor spoils the
    // batch.
    ASSERT_EQ(lida->documentos.size(), 6u);
    EXPECT_EQ(lida->documentos[0].xml, resumo);
    EXPECT_EQ(lida->documentos[0].nsu, 500u);
    std::vector<TipoDocumento> tipos;
    for (const auto& d : lida->documentos)
        tipos.push_back(d.tipo);
    EXPECT_EQ(tipos,
              (std::vector<TipoDocumento>{TipoDocumento::ResNFe, TipoDocumento::ProcNFe,
                                          TipoDocumento::ProcEventoNFe, TipoDocumento::ResEvento,
                                          TipoDocumento::Outro, TipoDocumento::Outro}));

    // The status is the one field this reply has. Absent NSUs read as zero and an absent message
    // as empty, unlike an NSU element that is present but empty, which is refused in the next
    // test.
    auto vazia = ler_resposta(resposta("<cStat>137</cStat>"));
    ASSERT_TRUE(vazia);
    EXPECT_EQ(vazia->documentos.size(), 0u);
    EXPECT_EQ(vazia->ult_nsu, 0u);
    EXPECT_EQ(vazia->max_nsu, 0u);
    EXPECT_EQ(vazia->motivo, "");
}

// One unreadable document refuses the entire reply instead of being skipped, so a caller can't
// move past an NSU whose content it didn't get. Accepted neighbours of each limit are in the same
// table to pin down where the limit lies.
TEST(Distribuicao, RespostasRecusadasPorInteiro) {
    const std::string b64 = dominio::base64(dominio::bytes_de(gzip("<a/>")));
    // A payload whose Base64 ends in padding, whatever the compressor's output length.
    std::string preenchido = "<a/>";
    // Base64 has padding when the byte count isn't a multiple of three. A space is added until the
    // compressed size is such a number.
    while (dominio::base64(dominio::bytes_de(gzip(preenchido))).find('=') == std::string::npos) {
        preenchido += " ";
    }
    const std::string b64_preenchido = dominio::base64(dominio::bytes_de(gzip(preenchido)));
    // The padded form has to be accepted first. The case without padding then differs from it just
    // by the missing "=" signs.
    ASSERT_TRUE(ler_resposta(resposta("<cStat>138</cStat><loteDistDFeInt><docZip NSU=\"1\">" +
                                      b64_preenchido + "</docZip></loteDistDFeInt>")));
    std::string lote50, lote51;
    // The first 50 documents go to one batch and the last to the other, which is then put behind
    // the 50 to make 51.
    for (int i = 0; i < 51; ++i) {
        (i < 50 ? lote50 : lote51) += doc_zip("<a/>", i);
    }
    lote51 = lote50 + lote51;
    // Base64 broken over lines is accepted: here a line break and two spaces fall after the eighth
    // character.
    const std::string em_linhas = b64.substr(0, 8) + "\r\n  " + b64.substr(8) + "\n";
    // The limit applies to the unpacked document, since a run of equal letters compresses to very
    // little. The text isn't XML and is still accepted, so this step checks size and encoding and
    // leaves the content to later readers.
    std::string cinco_mb(kMaximoDocumentoDistribuido, 'x');
    struct Caso {
        const char* nome;
        std::string texto;
        bool aceita;
    };
    // The status must fit in 16 bits, so 65535 passes and 65536 doesn't. It needs at least one
    // digit, and a space after it is refused. The damaged gzip keeps 12 bytes: the fixed header
    // takes 10, so the compressed data breaks off almost at once.
    const std::vector<Caso> casos{
        {"138 e um espaço", resposta("<cStat>138 </cStat>"), false},
        {"sem cStat", resposta("<xMotivo>x</xMotivo>"), false},
        {"cStat vazio", resposta("<cStat></cStat>"), false},
        {"cStat só sinal", resposta("<cStat>+</cStat>"), false},
        {"cStat negativo", resposta("<cStat>-1</cStat>"), false},
        {"cStat 65536", resposta("<cStat>65536</cStat>"), false},
        {"cStat 65535", resposta("<cStat>65535</cStat>"), true},
        {"sem retDistDFeInt", "<a/>", false},
        {"não é XML", "nada", false},
        {"DOCTYPE", "<!DOCTYPE a><retDistDFeInt><cStat>137</cStat></retDistDFeInt>", false},
        {"50 documentos",
         resposta("<cStat>138</cStat><loteDistDFeInt>" + lote50 + "</loteDistDFeInt>"), true},
        {"51 documentos",
         resposta("<cStat>138</cStat><loteDistDFeInt>" + lote51 + "</loteDistDFeInt>"), false},
        {"Base64 em linhas",
         resposta("<cStat>138</cStat><loteDistDFeInt><docZip NSU=\"1\">" + em_linhas +
                  "</docZip></loteDistDFeInt>"),
         true},
        {"Base64 sem preenchimento",
         resposta("<cStat>138</cStat><loteDistDFeInt><docZip NSU=\"1\">" +
                  b64_preenchido.substr(0, b64_preenchido.find('=')) +
                  "</docZip></loteDistDFeInt>"),
         false},
        {"docZip sem NSU",
         resposta("<cStat>138</cStat><loteDistDFeInt><docZip>" + b64 +
                  "</docZip></loteDistDFeInt>"),
         false},
        {"gzip danificado",
         resposta("<cStat>138</cStat><loteDistDFeInt><docZip NSU=\"1\">" +
                  dominio::base64(dominio::bytes_de(gzip("<a/>").substr(0, 12))) +
                  "</docZip></loteDistDFeInt>"),
         false},
        {"XML que não é UTF-8",
         resposta("<cStat>138</cStat><loteDistDFeInt>" + doc_zip("<a>\xff</a>", 1) +
                  "</loteDistDFeInt>"),
         false},
        {"5 MiB exatos",
         resposta("<cStat>138</cStat><loteDistDFeInt>" + doc_zip(cinco_mb, 1) +
                  "</loteDistDFeInt>"),
         true},
        {"5 MiB e um byte",
         resposta("<cStat>138</cStat><loteDistDFeInt>" + doc_zip(cinco_mb + "x", 1) +
                  "</loteDistDFeInt>"),
         false},
        // Above 15 digits an NSU could never be asked for again: the reply is unreadable.
        {"NSU de 15 dígitos",
         resposta("<cStat>138</cStat><ultNSU>999999999999999</ultNSU><maxNSU>999999999999999</"
                  "maxNSU><loteDistDFeInt>" +
                  doc_zip("<a/>", 999'999'999'999'999) + "</loteDistDFeInt>"),
         true},
        {"NSU de 16 dígitos",
         resposta("<cStat>138</cStat><loteDistDFeInt>" + doc_zip("<a/>", 1'000'000'000'000'000) +
                  "</loteDistDFeInt>"),
         false},
        {"ultNSU de 16 dígitos", resposta("<cStat>138</cStat><ultNSU>1000000000000000</ultNSU>"),
         false},
        {"maxNSU de 16 dígitos", resposta("<cStat>138</cStat><maxNSU>1000000000000000</maxNSU>"),
         false},
        {"ultNSU vazio", resposta("<cStat>138</cStat><ultNSU></ultNSU>"), false},
    };
    for (const auto& c : casos) {
        auto lida = ler_resposta(c.texto);
        EXPECT_EQ(static_cast<bool>(lida), c.aceita) << c.nome;
        if (!lida) {
            // All refusals give the same phrase, so the case name in the check above is what tells
            // them apart.
            EXPECT_EQ(exibir_erro_distribuicao(lida.erro()),
                      "Resposta inesperada do Ambiente Nacional da NF-e.");
        }
    }
}

// ---- the exchange ----

struct ServicoFalso {
    // The authority must be declared before the holder: members are initialised in declaration
    // order and the holder's certificate is issued by it.
    testes::AutoridadeA1Teste autoridade;
    testes::CertificadoTeste titular = autoridade.emitir(
        testes::pedido_certificado("EMPRESA", {testes::outro_nome_cnpj("12345678000195")}));
    testes::ServidorHttpsFalso servidor;
    ConfiguracaoServicos servicos;

    ServicoFalso() {
        // Without this demand the server would also answer a client that presents no certificate,
        // and the tests on it would prove nothing.
        servidor.exigir_certificado_cliente();
        servicos.url_distribuicao = servidor.endereco();
        servicos.ca_extra = servidor.caminho_ca();
    }
    // Key, certificate and intermediate certificate go together in one text. The intermediate lets
    // the server follow the chain from the holder to the authority.
    std::string pem() const {
        return titular.chave_pem + titular.pem() + autoridade.intermediaria().pem();
    }
    Resultado<std::string> consultar(const std::string& envelope = "<x/>") {
        auto cliente = cliente_distribuicao(pem(), servicos);
        // A client that can't be built and an exchange that fails reach the test through the same
        // result, so one check covers both.
        if (!cliente) return cliente.falha();
        return consultar_distribuicao(*cliente, envelope);
    }
};

TEST(Distribuicao, TrocaComOServicoApresentaOCertificado) {
    ServicoFalso s;
    RespostaFalsa ok;
    ok.corpo = resposta("<cStat>137</cStat>");
    s.servidor.responder(std::string(kCaminhoDistribuicao), ok);
    // A real envelope is sent so that the body received can be compared with it in full.
    const std::string envelope = montar_envelope("12345678000195", "35", 7, true).valor();
    auto texto = s.consultar(envelope);
    ASSERT_TRUE(texto) << texto.erro();
    EXPECT_EQ(*texto, ok.corpo);

    const auto pedidos = s.servidor.pedidos();
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].metodo, "POST");
    EXPECT_EQ(pedidos[0].alvo, "/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx");
    EXPECT_EQ(pedidos[0].cabecalho("content-type"), "text/xml; charset=utf-8");
    // The quotes belong to the header value, as SOAP 1.1 has it.
    EXPECT_EQ(pedidos[0].cabecalho("soapaction"),
              "\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe/nfeDistDFeInteresse\"");
    EXPECT_EQ(pedidos[0].cabecalho("user-agent"), "Quorvel/1.0.0");
    EXPECT_EQ(pedidos[0].corpo, envelope);
    // The server's view of the certificate is compared, which proves that it was presented during
    // the handshake and not merely loaded.
    EXPECT_EQ(pedidos[0].certificado_cliente_pem, s.titular.pem());
}

// The checks have an order: size first, then status, then encoding. Replies that break two rules
// at once show which one is reported.
TEST(Distribuicao, FalhasDaTrocaNaOrdem) {
    ServicoFalso s;
    // Registers a reply on the service path, runs one exchange and gives back a single string,
    // either the error phrase or "(ok)" with the body size.
    auto com = [&](RespostaFalsa r) {
        s.servidor.responder(std::string(kCaminhoDistribuicao), std::move(r));
        auto t = s.consultar();
        return t ? std::string("(ok) ") + std::to_string(t->size()) : t.erro();
    };
    RespostaFalsa limite;
    // Exactly 8 × 1024 × 1024 bytes, which is 8388608, still passes.
    limite.corpo = std::string(kMaximoRespostaDistribuicao, 'a');
    EXPECT_EQ(com(limite), "(ok) 8388608");
    RespostaFalsa grande = limite;
    grande.corpo += "a";
    grande.status = 200;
    EXPECT_EQ(com(grande), "Resposta grande demais do Ambiente Nacional.");
    // The oversized body now comes without a declared length and with status 500. The phrase about
    // size still wins over the one about the status.
    grande.enquadramento = RespostaFalsa::Enquadramento::Fechamento;
    grande.status = 500;
    EXPECT_EQ(com(grande), "Resposta grande demais do Ambiente Nacional.");
    RespostaFalsa falha;
    falha.status = 500;
    // The byte \xff isn't valid UTF-8, yet the status is reported, because the encoding is checked
    // after it.
    falha.corpo = "<soap:Fault/>\xff";
    EXPECT_EQ(com(falha),
              "O Ambiente Nacional da NF-e recusou a conexão (código 500). Confira "
              "se o certificado é válido.");
    RespostaFalsa latin1;
    // In UTF-8 \xe9 opens a three-byte character, so the space after it makes the text invalid. It
    // isn't converted from Latin-1.
    latin1.corpo = "Respostas \xe9 Latin-1";
    EXPECT_EQ(com(latin1), "Resposta inesperada do Ambiente Nacional.");
    RespostaFalsa cortada;
    cortada.corpo = "abc";
    // Three bytes arrive where ten were announced. A body cut short gives the same phrase as a
    // service that doesn't answer.
    cortada.tamanho_declarado = 10;
    EXPECT_EQ(com(cortada),
              "O Ambiente Nacional da NF-e não respondeu. Tente de novo em alguns minutos.");

    // Someone else's key beside this certificate is refused before any request.
    const auto outro = s.autoridade.emitir(testes::pedido_certificado("OUTRO"));
    EXPECT_EQ(cliente_distribuicao(outro.chave_pem + s.titular.pem(), s.servicos).erro(),
              "Não foi possível usar a chave deste certificado.");
    EXPECT_EQ(cliente_distribuicao("nada", s.servicos).erro(),
              "Não foi possível usar a chave deste certificado.");
    // The server already counts requests from the cases above, so the final check compares with
    // this number rather than with zero.
    const auto antes = s.servidor.pedidos().size();
    ConfiguracaoServicos sem_servico = s.servicos;
    {
        // The inner block ends the server's life and leaves an address where it no longer listens.
        testes::ServidorHttpsFalso fechado;
        sem_servico.url_distribuicao = fechado.endereco();
    }
    auto cliente = cliente_distribuicao(s.pem(), sem_servico);
    // Building the client opens no connection, so it succeeds even with the service gone. The
    // failure shows up in the exchange.
    ASSERT_TRUE(cliente);
    EXPECT_EQ(consultar_distribuicao(*cliente, "<x/>").erro(),
              "O Ambiente Nacional da NF-e não respondeu. Tente de novo em alguns minutos.");
    EXPECT_EQ(s.servidor.pedidos().size(), antes);
}

TEST(Distribuicao, SemCertificadoClienteOServidorRecusa) {
    ServicoFalso s;
    // A reply is registered so that the failure can't come from an unknown path.
    s.servidor.responder(std::string(kCaminhoDistribuicao), RespostaFalsa{});
    ClienteDistribuicao cliente = cliente_distribuicao(s.pem(), s.servicos).valor();
    // The client is built with a complete PEM and stripped afterwards, because building it without
    // a usable key would already fail.
    cliente.opcoes.certificado_cliente_pem.clear();
    cliente.opcoes.chave_cliente_pem.clear();
    EXPECT_EQ(consultar_distribuicao(cliente, "<x/>").erro(),
              "O Ambiente Nacional da NF-e não respondeu. Tente de novo em alguns minutos.");
    // The refusal comes while the connection is being set up, so no request is recorded.
    EXPECT_TRUE(s.servidor.pedidos().empty());
}

}  // namespace
}  // namespace quorvel::integracoes
