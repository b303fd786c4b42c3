/*
 * Turns a fiscal XML text into a nota: it checks the size, parses, looks for the element of an
 * NFS-e and then of an NF-e, and hands the one found to its reader. It also holds the helpers both
 * readers share for required and optional fields, fixed-length codes, dates and scaled decimals. A
 * refusal ends the reading at once and travels up as an ErroLeituraNota, which exibir_erro_leitura
 * turns into a sentence.
 */
#include <pugixml.hpp>

#include "integracoes/nota_fiscal.hpp"

#include "dominio/calendario.hpp"
#include "dominio/regras_texto.hpp"
#include "dominio/texto.hpp"
#include "integracoes/leitura_nota.hpp"

namespace quorvel::integracoes {

namespace leitura {

namespace {

bool e_digito(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// True for an empty text, so callers that need at least one digit must check the length
// themselves.
bool so_digitos(std::string_view texto) {
    for (char c : texto)
        if (!e_digito(c)) return false;
    return true;
}

// `grupo` is written only after both codes have passed, so a refusal leaves it as it was.
Lido<void> ler_cst_e_classificacao(const pugi::xml_node& origem, dominio::GrupoIbsCbs& grupo) {
    auto cst = campo_obrigatorio(origem, "CST");
    if (!cst) return cst.falha();
    auto cst_lido = digitos_exatos(*cst, 3);
    if (!cst_lido) return recusa("CST do IBS/CBS inválido");
    auto classe = campo_obrigatorio(origem, "cClassTrib");
    if (!classe) return classe.falha();
    auto classe_lida = digitos_exatos(*classe, 6);
    if (!classe_lida) return recusa("cClassTrib inválido");
    grupo.cst = std::move(*cst_lido);
    grupo.cclasstrib = std::move(*classe_lida);
    return {};
}

Lido<std::string> campo_obrigatorio(const pugi::xml_node& elemento, std::string_view local) {
    auto texto = texto_do_filho(elemento, local);
    if (!texto) return recusa("campo <" + std::string(local) + "> não encontrado");
    return std::move(*texto);
}

// Only absence counts as 0; a field that is there but malformed is refused by ler_decimal.
Lido<std::int64_t> decimal_opcional(const pugi::xml_node& elemento, std::string_view local,
                                    int casas) {
    const auto texto = texto_do_filho(elemento, local);
    if (!texto) return std::int64_t{0};
    return ler_decimal(*texto, casas);
}

std::optional<std::string> digitos_exatos(std::string_view texto, std::size_t n) {
    if (texto.size() != n || !so_digitos(texto)) return std::nullopt;
    return std::string(texto);
}

// Only the first 10 bytes are examined, so a full date and time such as "2025-03-01T10:00:00"
// passes; a caller wanting a bare date must check the length too.
bool data_de_calendario(std::string_view texto) {
    if (texto.size() < 10) return false;
    const std::string_view data = texto.substr(0, 10);
    return data[4] == '-' && data[7] == '-' && so_digitos(data.substr(0, 4)) &&
           so_digitos(data.substr(5, 2)) && so_digitos(data.substr(8, 2)) &&
           dominio::ler_data(data).has_value();
}

Lido<std::string> momento_de_emissao(std::string_view texto) {
    // 25 characters hold "2025-03-01T10:00:00-03:00", and 19 reach the seconds without an offset.
    // The size test comes first because byte 10 is read right after it.
    std::string momento = normalizar_texto(texto, 25);
    // The eleventh byte must begin a character: not a UTF-8 continuation byte.
    if (momento.size() < 19 || (static_cast<unsigned char>(momento[10]) & 0xC0) == 0x80 ||
        !data_de_calendario(momento))
        return recusa("data de emissão inválida");
    return momento;
}

}  // namespace leitura

std::string exibir_erro_leitura(const ErroLeituraNota& erro) {
    switch (erro.tipo) {
        case ErroLeituraNota::Tipo::GrandeDemais:
            return "Arquivo grande demais (máximo de 5 MB).";
        case ErroLeituraNota::Tipo::XmlInvalido:
            return "O arquivo não é um XML de NF-e, NFC-e ou NFS-e nacional: " + erro.texto + ".";
        case ErroLeituraNota::Tipo::ChaveNaoConfere:
            return "A chave de acesso não confere com os dados da nota.";
        case ErroLeituraNota::Tipo::ModeloNaoSuportado:
            return "Só NF-e (modelo 55), NFC-e (modelo 65) e NFS-e nacional são aceitas por "
                   "enquanto.";
    }
    // Reached only if `tipo` holds a value outside the enumeration.
    return {};
}

std::string normalizar_texto(std::string_view texto, std::size_t n) {
    // Cleaning comes before cutting, so dropped characters and folded spaces do not use up the
    // limit of `n`.
    return dominio::primeiros_caracteres(dominio::limpar_texto(texto), n);
}

Resultado<std::int64_t, ErroLeituraNota> ler_decimal(std::string_view texto, int casas) {
    const auto ponto = texto.find('.');
    const std::string_view inteira = texto.substr(0, ponto);
    const std::string_view fracao =
        ponto == std::string_view::npos ? std::string_view{} : texto.substr(ponto + 1);
    // A sign is refused, as it is not a digit, while "12." passes with an empty fraction. Thirteen
    // integer digits and the 4 places used at most by the readers make 17 digits, well within 64
    // bits.
    if (inteira.empty() || inteira.size() > 13 || fracao.size() > 10 ||
        !leitura::so_digitos(inteira) || !leitura::so_digitos(fracao))
        return leitura::recusa("número inválido: " + dominio::primeiros_caracteres(texto, 20));
    std::int64_t valor = 0;
    for (char c : inteira)
        valor = valor * 10 + (c - '0');
    // Missing decimals count as 0 and surplus ones are never reached: with 2 places "1234.567"
    // gives 123456, and with 4 places "12.5" gives 125000.
    for (int i = 0; i < casas; ++i) {
        const auto posicao = static_cast<std::size_t>(i);
        valor = valor * 10 + (posicao < fracao.size() ? fracao[posicao] - '0' : 0);
    }
    return valor;
}

Resultado<dominio::NotaFiscal, ErroLeituraNota> ler_nota_fiscal(std::string_view texto) {
    // Measured before the byte-order marks are removed, so they count towards the limit, and
    // nothing oversized reaches the parser.
    if (texto.size() > kTamanhoMaximoXml)
        return leitura::recusa(ErroLeituraNota::Tipo::GrandeDemais);
    while (texto.starts_with("\xEF\xBB\xBF"))
        texto.remove_prefix(3);
    pugi::xml_document documento;
    if (!analisar_xml(documento, texto, kNosMaximosNota)) return leitura::recusa("XML malformado");
    if (const pugi::xml_node nfse = buscar_elemento(documento, "infNFSe", kEspacoNfse))
        return leitura::ler_nfse(nfse);
    if (const pugi::xml_node nfe = buscar_elemento(documento, "infNFe", kEspacoNfe))
        return leitura::ler_nfe(nfe);
    return leitura::recusa("não achei <infNFe> nem <infNFSe>");
}

}  // namespace quorvel::integracoes
