// Test fixture: replies of the NF-e distribution service as the tests script them: a document
// packed the service's way (gzip, then Base64, in a docZip with its NSU and schema), the SOAP
// envelope around retDistDFeInt, and the summary and event documents it distributes. Pure
// functions; any thread.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

#include "dominio/base64.hpp"

namespace quorvel::testes {

inline std::string gzip(const std::string& texto) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string saida(deflateBound(&z, texto.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(texto.data()));
    z.avail_in = static_cast<uInt>(texto.size());
    z.next_out = reinterpret_cast<Bytef*>(saida.data());
    z.avail_out = static_cast<uInt>(saida.size());
    deflate(&z, Z_FINISH);
    saida.resize(z.total_out);
    deflateEnd(&z);
    return saida;
}

inline std::string doc_zip(const std::string& xml, std::uint64_t nsu,
                           const std::string& esquema = "resNFe_v1.01.xsd") {
    return "<docZip NSU=\"" + std::to_string(nsu) + "\" schema=\"" + esquema + "\">" +
           dominio::base64(dominio::bytes_de(gzip(xml))) + "</docZip>";
}

// The SOAP reply with the given children of retDistDFeInt.
inline std::string resposta_distribuicao(const std::string& filhos) {
    return R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope )"
           R"(xmlns:soap="http://www.w3.org/2003/05/soap-envelope"><soap:Body>)"
           R"(<nfeDistDFeInteresseResponse )"
           R"(xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe">)"
           R"(<nfeDistDFeInteresseResult><retDistDFeInt )"
           R"(xmlns="http://www.portalfiscal.inf.br/nfe" versao="1.01">)" +
           filhos +
           "</retDistDFeInt></nfeDistDFeInteresseResult></nfeDistDFeInteresseResponse>"
           "</soap:Body></soap:Envelope>";
}

// A reply with cStat, xMotivo, ultNSU, maxNSU and the documents (docZip elements) given.
inline std::string lote_distribuicao(int cstat, std::uint64_t ult, std::uint64_t max,
                                     const std::string& documentos = "",
                                     const std::string& motivo = "Documento localizado") {
    std::string filhos = "<tpAmb>1</tpAmb><verAplic>1.4.0</verAplic><cStat>" +
                         std::to_string(cstat) + "</cStat><xMotivo>" + motivo +
                         "</xMotivo><dhResp>2025-01-01T00:00:00-03:00</dhResp><ultNSU>" +
                         std::to_string(ult) + "</ultNSU><maxNSU>" + std::to_string(max) +
                         "</maxNSU>";
    if (!documentos.empty()) filhos += "<loteDistDFeInt>" + documentos + "</loteDistDFeInt>";
    return resposta_distribuicao(filhos);
}

// An NF-e summary (resNFe) of the note `chave` from the supplier 11222333000181, "Fornecedor",
// issued 2025-01-15 10:30 (UTC-3), with the given situation (cSitNFe) and value (vNF).
inline std::string resumo_nfe(const std::string& chave, const std::string& situacao = "1",
                              const std::string& valor = "10.00") {
    return "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>" + chave +
           "</chNFe><CNPJ>11222333000181</CNPJ><xNome>Fornecedor</xNome><IE>1</IE>"
           "<dhEmi>2025-01-15T10:30:00-03:00</dhEmi><tpNF>1</tpNF><vNF>" +
           valor +
           "</vNF><digVal>x</digVal><dhRecbto>2025-01-15T10:31:00-03:00</dhRecbto>"
           "<nProt>1</nProt><cSitNFe>" +
           situacao + "</cSitNFe></resNFe>";
}

// The summary of a cancellation event (resEvento) of the note `chave`.
inline std::string evento_cancelamento(const std::string& chave) {
    return "<resEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\"><chNFe>" + chave +
           "</chNFe><tpEvento>110111</tpEvento><xEvento>Cancelamento</xEvento></resEvento>";
}

}  // namespace quorvel::testes
