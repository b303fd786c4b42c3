// The client of the national NF-e distribution web service (NFeDistribuicaoDFe, operation
// nfeDistDFeInteresse): the SOAP request for the next batch of documents addressed to a CNPJ or
// CPF after a given NSU, one exchange over HTTPS with the client's A1 certificate as the TLS
// client identity, and the reading of the reply with each distributed document (docZip: Base64
// of a gzip stream) unpacked into its XML text, NSU and kind.
//
// Nothing here keeps state or touches the database; the batch loop, the NSU bookkeeping and the
// one-hour wait belong to the capture run. Every failure is one user sentence. The exchange
// blocks for up to 60 seconds (run it on the blocking pool); everything is safe from several
// threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "integracoes/configuracao.hpp"
#include "integracoes/http.hpp"

namespace pugi {
class xml_node;
}

namespace quorvel::integracoes {

// The path the program adds to the service's scheme, host and port.
inline constexpr std::string_view kCaminhoDistribuicao =
    "/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx";
inline constexpr std::size_t kMaximoRespostaDistribuicao = 8'388'608;  // bytes of a reply
inline constexpr std::size_t kMaximoDocumentoDistribuido = 5'242'880;  // bytes of one XML
inline constexpr std::size_t kMaximoDocumentosPorLote = 50;
// The largest NSU: 15 decimal digits.
inline constexpr std::uint64_t kMaximoNsu = 999'999'999'999'999;

enum class ErroDistribuicao { DocumentoInvalido, RespostaInvalida };

std::string_view exibir_erro_distribuicao(ErroDistribuicao erro);

// From the prefix of a docZip's schema attribute.
enum class TipoDocumento { ProcNFe, ResNFe, ProcEventoNFe, ResEvento, Outro };

struct DocumentoDistribuido {
    std::string xml;  // valid UTF-8, at most kMaximoDocumentoDistribuido bytes
    std::uint64_t nsu = 0;
    TipoDocumento tipo = TipoDocumento::Outro;
};

struct RespostaDistribuicao {
    std::uint16_t cstat = 0;
    std::string motivo;  // at most 255 characters, control characters dropped
    std::uint64_t ult_nsu = 0;
    std::uint64_t max_nsu = 0;
    std::vector<DocumentoDistribuido> documentos;  // at most 50, in the reply's order
};

// The request body (one line): CNPJ (14 ASCII letters or digits) or CPF (11 digits), the
// author's state code when it is two digits, the NSU as 15 digits (below 1 sent as 0), tpAmb 1
// in production and 2 otherwise. DocumentoInvalido for another document or an NSU beyond 15
// digits.
Resultado<std::string, ErroDistribuicao> montar_envelope(std::string_view documento,
                                                         std::optional<std::string_view> codigo_uf,
                                                         std::int64_t ult_nsu, bool producao);

// What one exchange needs: the endpoint and the HTTP options with the client's identity.
struct ClienteDistribuicao {
    std::string url;
    OpcoesHttp opcoes;
};

// The HTTPS client presenting the certificate of `pem` (a private key and the chain, holder
// first), the key checked against the certificate; trust anchors: the system's, the compiled-in
// ones of this service and the settings' extra ones. "Não foi possível usar a chave deste
// certificado." or "Não foi possível preparar a conexão segura.".
Resultado<ClienteDistribuicao> cliente_distribuicao(std::string_view pem,
                                                    const ConfiguracaoServicos& servicos);

// One POST of the envelope; the reply's body as text, or the exchange's sentence.
Resultado<std::string> consultar_distribuicao(const ClienteDistribuicao& cliente,
                                              const std::string& envelope);

// Reads one reply (retDistDFeInt anywhere in it, namespaces ignored); RespostaInvalida when
// anything in it, a single document included, is not as expected.
Resultado<RespostaDistribuicao, ErroDistribuicao> ler_resposta(std::string_view texto);

// The text of the first direct child element with that local name: its first child node when
// that is text, untrimmed; none otherwise.
std::optional<std::string> filho_texto(const pugi::xml_node& elemento, std::string_view nome);

}  // namespace quorvel::integracoes
