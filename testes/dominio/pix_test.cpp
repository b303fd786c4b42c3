/*
 * Covers the making of a Pix copy-and-paste code, from the typed key to the final checksum. Keys
 * are normalised or refused, names are reduced to plain letters, and pix_copia_e_cola joins the
 * fields, each made of a two-digit id, a two-digit length and the value, before closing with a
 * CRC. The tests compare complete texts and exact limits, because a single different character
 * changes the checksum.
 */
#include "dominio/pix.hpp"
#include "dominio/texto.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::dominio {
namespace {

using Tipo = ErroPix::Tipo;

// Folds a refusal into the word "recusada", so one column can hold either outcome.
std::string chave(std::string_view texto) {
    auto r = normalizar_chave_pix(texto);
    return r ? *r : "recusada";
}

TEST(Pix, ChavesReconhecidasENormalizadas) {
    // 65 letters plus the 12 characters of the domain part make 77, the longest e-mail accepted;
    // one more letter is refused further down.
    const std::string email77 = std::string(65, 'a') + "@exemplo.com";  // 77 bytes
    ASSERT_EQ(email77.size(), 77u);
    // The form of the text picks the kind of key, and a text that fails its own kind is not tried
    // as another. Phones need 55 and then 10 or 11 digits, 12 or 13 in all. The CPF made only of
    // ones is refused although its check digits add up.
    const struct {
        std::string digitada, guardada;
    } casos[] = {
        // Random keys: lower case; a non-hex character or another grouping is no random key.
        {"123E4567-E89B-12D3-A456-426614174000", "123e4567-e89b-12d3-a456-426614174000"},
        {" 123e4567-e89b-12d3-a456-426614174000\t", "123e4567-e89b-12d3-a456-426614174000"},
        {"123E4567-E89B-12D3-A456-42661417400G", "recusada"},
        {"123E4567-E89B-12D3A-456-426614174000", "recusada"},
        // E-mails.
        {"Contato@Escritorio.COM.br", "contato@escritorio.com.br"},
        {email77, email77},
        {"a" + email77, "recusada"},
        {"ana souza@x.com", "recusada"},
        {"ana@x@y.com", "recusada"},
        {"ana@xcom", "recusada"},
        {"@x.com", "recusada"},
        {"+55 11 98765-4321@x", "recusada"},  // an at sign decides: never tried as a phone
        {"ana@x.çom", "recusada"},
        // Mobile phones.
        {"+55 (11) 98765-4321", "+5511987654321"},
        {"+55 11 8765-4321", "+551187654321"},
        {"+55 11 8765-432", "recusada"},     // 11 digits
        {"+55 11 98765-43210", "recusada"},  // 14 digits
        {"+54 11 98765-4321", "recusada"},   // not 55
        {"+55 11 9876A-4321", "recusada"},
        {"+", "recusada"},
        // CPF and CNPJ.
        {" 529.982.247-25 ", "52998224725"},
        {"529.982.247-24", "recusada"},
        {"111.111.111-11", "recusada"},
        {"11.222.333/0001-81", "11222333000181"},
        {"", "recusada"},
        {" \t ", "recusada"},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(chave(caso.digitada), caso.guardada) << caso.digitada;
}

TEST(Pix, MensagemDaChaveInvalida) {
    auto r = normalizar_chave_pix("123");
    ASSERT_FALSE(r);
    // The error converts to the sentence shown to people and also carries tipo, which later tests
    // compare.
    EXPECT_EQ(std::string(r.erro()),
              "Chave PIX inválida. Use CPF, CNPJ, e-mail, celular com DDD (ex.: +5511987654321) "
              "ou a chave aleatória.");
}

TEST(Pix, NomeECidadeNaFormaDoCodigo) {
    // Accented vowels and "ç" lose their marks, while "Ñ", "&" and "/" vanish. The limit applies
    // to the folded text and a space left at the cut goes too: "Servicos Contabeis Geral " fills
    // 25 characters and comes out with 24. Tabs and line breaks vanish without leaving a space, so
    // "a/b\tc\nd" gives "abcd".
    const struct {
        std::string texto;
        std::size_t limite;
        std::string esperado;
    } casos[] = {
        {"Contábil Ímpar & Ñ Ltda", 25, "Contabil Impar Ltda"},
        {"São José dos Campos", 15, "Sao Jose dos Ca"},
        {"Serviços Contábeis Geral Ltda", 25, "Servicos Contabeis Geral"},
        {"ÀÁÂÃÄ àáâãä Ç ç ÈÉÊË èéêë ÌÍÎÏ ìíîï", 60, "AAAAA aaaaa C c EEEE eeee IIII iiii"},
        {"ÒÓÔÕÖ òóôõö ÙÚÛÜ ùúûü", 60, "OOOOO ooooo UUUU uuuu"},
        {"Å Æ Ý ß ñ d'Ávila a/b\tc\nd", 60, "dAvila abcd"},
        {"  Dr.  Ana-Maria   ", 25, "Dr. Ana-Maria"},
        {"Ñ & /", 25, ""},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(texto_pix(caso.texto, caso.limite), caso.esperado) << caso.texto;
}

TEST(Pix, LetrasAcentuadasNoCodigo) {
    // What the payload keeps of each character from U+0080 to U+017F: in U+00C0..U+00FF the
    // letter below ('.' = dropped), everything else dropped.
    constexpr std::string_view kLatin1 =
        "AAAAA..CEEEEIIII..OOOOO..UUUU..."
        "aaaaa..ceeeeiiii..ooooo..uuuu...";
    for (char32_t c = 0x80; c <= 0x17F; ++c) {
        // The table starts at U+00C0, so the range test also keeps the index inside its 64
        // entries. For example, U+00E7 gives index 39, which holds 'c'.
        const char letra = c >= 0xC0 && c <= 0xFF ? kLatin1[c - 0xC0] : '.';
        // The leading 'x' makes a dropped character visible as a bare "x". The braces matter: with
        // parentheses, 'x' would be taken as a repeat count.
        const std::string esperado = letra == '.' ? "x" : std::string{'x', letra};
        EXPECT_EQ(texto_pix("x" + para_utf8(std::u32string(1, c)), 25), esperado)
            << "U+" << std::hex << static_cast<std::uint32_t>(c);
    }
}

TEST(Pix, Crc16CcittFalse) {
    // The published check value of this CRC variant. The empty text shows its starting value,
    // which comes out unchanged as nothing is applied at the end.
    EXPECT_EQ(crc16_ccitt_false("123456789"), 0x29B1);
    EXPECT_EQ(crc16_ccitt_false(""), 0xFFFF);
}

TEST(Pix, CodigoCompletoSemValor) {
    auto r = pix_copia_e_cola("52998224725", "Ana Souza", "Recife", std::nullopt, std::nullopt);
    ASSERT_TRUE(r) << std::string(r.erro());
    // Lengths cover the value only: field 26 holds 18 characters for the domain and 15 for the
    // key, hence 33. There is no field 54 without an amount, and a missing id is written as "***".
    const std::string corpo =
        "000201"
        "2633"
        "0014br.gov.bcb.pix"
        "011152998224725"
        "52040000"
        "5303986"
        "5802BR"
        "5909Ana Souza"
        "6006Recife"
        "62070503***"
        "6304";
    ASSERT_EQ(r->size(), corpo.size() + 4);
    EXPECT_EQ(r->substr(0, corpo.size()), corpo);
    char crc[5];
    // The checksum covers the text up to and including "6304", its own id and length. Four
    // hexadecimal digits and the closing zero fill the five characters.
    std::snprintf(crc, sizeof crc, "%04X", crc16_ccitt_false(corpo));
    EXPECT_EQ(r->substr(corpo.size()), crc);
    // The same arguments always give the same text.
    EXPECT_EQ(*r,
              *pix_copia_e_cola("52998224725", "Ana Souza", "Recife", std::nullopt, std::nullopt));
}

TEST(Pix, ValoresEIdentificadoresNosLimites) {
    // Cuts out field 54, which lies between the currency and the country, or gives the error
    // sentence. Skipping 7 characters passes over "5303986" itself.
    const auto campo_54 = [](std::uint64_t valor) -> std::string {
        auto r = pix_copia_e_cola("a@b.c", "Ana", "Recife", valor, "HON1C202503");
        if (!r) return std::string(r.erro());
        const auto pos = r->find("5303986");
        const auto fim = r->find("5802BR");
        return r->substr(pos + 7, fim - pos - 7);
    };
    EXPECT_EQ(campo_54(1), "54040.01");
    EXPECT_EQ(campo_54(100), "54041.00");
    // Amounts are in cents: 123456 becomes "1234.56", 7 characters, hence "5407".
    EXPECT_EQ(campo_54(123'456), "54071234.56");
    EXPECT_EQ(campo_54(999'999'999'999), "54139999999999.99");
    // Zero is refused, whereas leaving the amount out is allowed.
    EXPECT_EQ(campo_54(0), "Valor do PIX inválido.");
    // One cent more than the largest amount would need 14 characters instead of 13.
    EXPECT_EQ(campo_54(1'000'000'000'000), "Valor do PIX inválido.");

    // Gives the kind of error, or nothing when the code is made, so the order of the checks can be
    // read from a single call.
    const auto erro = [](std::optional<std::string_view> txid, std::optional<std::uint64_t> valor,
                         std::string_view nome = "Ana", std::string_view cidade = "Recife") {
        auto r = pix_copia_e_cola("a@b.c", nome, cidade, valor, txid);
        return r ? std::optional<Tipo>() : std::optional<Tipo>(r.erro().tipo);
    };
    const std::string vinte_e_cinco(25, 'A');
    EXPECT_EQ(erro(vinte_e_cinco, 1), std::nullopt);
    EXPECT_EQ(erro("***", 1), std::nullopt);
    EXPECT_EQ(erro(vinte_e_cinco + "1", 1), Tipo::IdentificadorInvalido);
    EXPECT_EQ(erro("HON-1", 1), Tipo::IdentificadorInvalido);
    // An empty id is refused; only an absent one turns into "***".
    EXPECT_EQ(erro("", 1), Tipo::IdentificadorInvalido);
    // Checked in order: name, city, id, amount.
    EXPECT_EQ(erro("HON-1", 0), Tipo::IdentificadorInvalido);
    // "&" folds to nothing, so the city is empty after cleaning even though something was typed.
    EXPECT_EQ(erro("HON-1", 0, "Ana", "&"), Tipo::CidadeVazia);
    EXPECT_EQ(erro("HON-1", 0, "Ñ", ""), Tipo::RecebedorVazio);

    auto com_id = pix_copia_e_cola("a@b.c", "Ana", "Recife", std::nullopt, vinte_e_cinco);
    // The id takes 25 characters, plus 4 for its own id and length, which gives the outer 29. The
    // CRC field follows at once.
    EXPECT_NE(com_id->find("62290525" + vinte_e_cinco + "6304"), std::string::npos);
}

TEST(Pix, CrcSempreComQuatroDigitosMaiusculos) {
    // Enough different payloads to meet CRCs below 0x1000 and with letters.
    bool zero_a_esquerda = false;
    // Changes only the amount until a checksum starts with 0. The final check fails if none of
    // them does, so the padding cannot go untested.
    for (std::uint64_t valor = 1; valor < 3000 && !zero_a_esquerda; ++valor) {
        const std::string codigo = *pix_copia_e_cola("a@b.c", "Ana", "Recife", valor, std::nullopt);
        const std::string crc = codigo.substr(codigo.size() - 4);
        // Without padding, a short checksum would shift the end of the text and this position
        // would no longer hold "6304".
        EXPECT_EQ(codigo.substr(codigo.size() - 8, 4), "6304");
        for (char c : crc)
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << codigo;
        zero_a_esquerda = crc[0] == '0';
    }
    EXPECT_TRUE(zero_a_esquerda);
}

TEST(Pix, ChaveMascarada) {
    // The first three characters stay and each later one becomes an asterisk, so the length still
    // shows: 11 digits give 3 plus 8.
    EXPECT_EQ(mascarar_chave("52998224725"), "529********");
    // Keys of three characters or fewer come back whole, as there is nothing left to cover.
    EXPECT_EQ(mascarar_chave("abc"), "abc");
    EXPECT_EQ(mascarar_chave("ab"), "ab");
    EXPECT_EQ(mascarar_chave("+5511987654321"), "+55***********");
}

}  // namespace
}  // namespace quorvel::dominio
