/*
 * Exercises client registration from the raw form to the stored shape. A valid company form is
 * built, each table row alters it through a lambda, and validar_cliente either refuses it with one
 * sentence or returns the normalized client. The refusal table also fixes the order of the rules,
 * because some rows break two of them and expect the sentence of the earlier one. Later tests
 * cover blank optional fields, values passed through unchanged, and the date, regime and
 * text-length helpers called directly.
 */
#include "dominio/clientes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::dominio {
namespace {

// A form that passes every check: a company of the Simples with the fewest fields.
ClienteEntrada empresa() {
    ClienteEntrada e;
    e.documento = "11.222.333/0001-81";
    e.razao_social = "Padaria Boa Massa";
    e.regime = Regime::simples_nacional;
    return e;
}

// Counts copies of the piece, not bytes, so an accented letter gives a text whose byte length is
// larger than its character length: repetir("ã", 150) is 150 characters but 300 bytes in UTF-8.
std::string repetir(std::string_view pedaco, std::size_t vezes) {
    std::string s;
    for (std::size_t i = 0; i < vezes; ++i)
        s.append(pedaco);
    return s;
}

// One refusal row: mudar spoils the valid form in place, frase is the exact sentence expected, and
// caso only labels a failure.
struct Recusa {
    std::string caso;
    std::function<void(ClienteEntrada&)> mudar;
    std::string frase;
};

// A row with one fault checks a rule; a row with two checks which rule speaks first. Size limits
// are probed one past the edge: 109 letters plus the 12 characters of "@exemplo.com" make 121 for
// the e-mail. The date "01/01/20240" has 11 characters and gets the size sentence, while malformed
// dates of up to 10 get the date sentence. Moving a check in validar_cliente can therefore break
// rows here even when the same forms are still refused.
TEST(ValidarCliente, RecusasNaOrdemDasRegras) {
    const std::string longa = "O campo ";
    const std::vector<Recusa> casos = {
        // The document comes first, whatever else is wrong.
        {"formulário vazio", [](auto& e) { e = ClienteEntrada{}; },
         "Digite um CPF (11 números) ou CNPJ (14 caracteres)."},
        {"CPF inválido e sem regime",
         [](auto& e) {
             // Only the last check digit differs from the valid 529.982.247-25 used further down,
             // so the length is right and the check digits alone cause the refusal.
             e.documento = "529.982.247-24";
             e.regime.reset();
         },
         "CPF inválido: confira os números digitados."},
        {"CNPJ inválido", [](auto& e) { e.documento = "11.222.333/0001-82"; },
         "CNPJ inválido: confira o que foi digitado."},
        // Then the regime, even with an empty legal name.
        {"sem regime nem razão",
         [](auto& e) {
             e.regime.reset();
             e.razao_social = "";
         },
         "Escolha o regime de tributação."},
        {"CPF de MEI",
         [](auto& e) {
             // The CPF is valid here, so the document check passes and the mismatch with the
             // regime is what fails. The empty legal name shows that this pairing is checked
             // before the name.
             e.documento = "529.982.247-25";
             e.regime = Regime::mei;
             e.razao_social = "";
         },
         "Pessoa física usa CPF; empresa usa CNPJ."},
        {"CNPJ de pessoa física", [](auto& e) { e.regime = Regime::pessoa_fisica; },
         "Pessoa física usa CPF; empresa usa CNPJ."},
        // The legal name.
        {"razão de uma letra", [](auto& e) { e.razao_social = "  a  "; },
         "Informe a razão social (2 a 150 caracteres)."},
        {"razão só de espaços", [](auto& e) { e.razao_social = " \t\n "; },
         "Informe a razão social (2 a 150 caracteres)."},
        {"razão de 151 caracteres", [](auto& e) { e.razao_social = std::string(151, 'x'); },
         "O campo razão social passou do tamanho máximo."},
        {"razão antes do anexo",
         [](auto& e) {
             // One character is below the minimum of 2 and annex 9 is above 5; the name has to
             // win.
             e.razao_social = "x";
             e.anexo_simples = 9;
         },
         "Informe a razão social (2 a 150 caracteres)."},
        // The annex: outside the Simples is reported before the range.
        {"anexo 3 no lucro presumido",
         [](auto& e) {
             e.regime = Regime::lucro_presumido;
             e.anexo_simples = 3;
         },
         "Só cliente do Simples Nacional tem anexo."},
        {"anexo 7 no lucro real",
         [](auto& e) {
             e.regime = Regime::lucro_real;
             e.anexo_simples = 7;
         },
         "Só cliente do Simples Nacional tem anexo."},
        {"anexo 0 no híbrido",
         [](auto& e) {
             // The hybrid regime may have an annex, so the regime rule lets it through and 0 fails
             // on the range instead.
             e.regime = Regime::simples_hibrido;
             e.anexo_simples = 0;
         },
         "Anexo do Simples deve ser de I a V."},
        {"anexo 6 antes do CNAE",
         [](auto& e) {
             // Two faults again: annex 6 is just past the top of the range, and the CNAE has only
             // two digits.
             e.anexo_simples = 6;
             e.cnae = "12";
         },
         "Anexo do Simples deve ser de I a V."},
        // Digit fields, in order.
        {"CNAE curto antes do CEP",
         [](auto& e) {
             // Punctuation is dropped before counting, which leaves 109110, six digits where seven
             // are needed.
             e.cnae = "1091-1/0";
             e.cep = "1";
         },
         "CNAE deve ter 7 números (ex.: 1091-1/02)."},
        {"CEP de sete números", [](auto& e) { e.cep = "0131010"; }, "CEP deve ter 8 números."},
        {"CEP antes da UF",
         [](auto& e) {
             // Nine digits, one too many; with the seven-digit row above, this pins the length
             // from both sides.
             e.cep = "013101000";
             e.uf = "XX";
         },
         "CEP deve ter 8 números."},
        {"UF por extenso", [](auto& e) { e.uf = "São Paulo"; }, "UF inválida."},
        {"UF XX", [](auto& e) { e.uf = "XX"; }, "UF inválida."},
        {"UF antes do IBGE",
         [](auto& e) {
             e.uf = "SPP";
             e.codigo_ibge = "1";
         },
         "UF inválida."},
        {"IBGE de seis números", [](auto& e) { e.codigo_ibge = "355030"; },
         "Código IBGE do município deve ter 7 números."},
        // E-mail shapes.
        {"e-mail sem arroba", [](auto& e) { e.email = "fulano.exemplo.com"; }, "E-mail inválido."},
        {"e-mail sem local", [](auto& e) { e.email = "@exemplo.com"; }, "E-mail inválido."},
        {"e-mail sem ponto no domínio", [](auto& e) { e.email = "a@exemplo"; }, "E-mail inválido."},
        {"domínio começa com ponto", [](auto& e) { e.email = "a@.exemplo.com"; },
         "E-mail inválido."},
        {"termina com ponto", [](auto& e) { e.email = "a@exemplo.com."; }, "E-mail inválido."},
        {"com espaço", [](auto& e) { e.email = "a b@exemplo.com"; }, "E-mail inválido."},
        {"segunda arroba", [](auto& e) { e.email = "a@b@exemplo.com"; }, "E-mail inválido."},
        {"e-mail de 121 caracteres",
         [](auto& e) { e.email = std::string(109, 'a') + "@exemplo.com"; },
         "O campo e-mail passou do tamanho máximo."},
        {"e-mail antes do telefone",
         [](auto& e) {
             // Neither value has a valid shape, so the sentence shows which of the two is looked
             // at first.
             e.email = "x";
             e.telefone = "1";
         },
         "E-mail inválido."},
        // Telephone.
        {"telefone de 9 números", [](auto& e) { e.telefone = "(11) 3456-789"; },
         "Telefone deve ter DDD + número (10 ou 11 números)."},
        {"telefone de 12 números", [](auto& e) { e.telefone = "551134567890"; },
         "Telefone deve ter DDD + número (10 ou 11 números)."},
        {"telefone antes da data",
         [](auto& e) {
             e.telefone = "1";
             e.inicio_atendimento = "x";
         },
         "Telefone deve ter DDD + número (10 ou 11 números)."},
        // Start date.
        {"29/02/2023", [](auto& e) { e.inicio_atendimento = "29/02/2023"; },
         "Data de início inválida (use dd/mm/aaaa)."},
        {"31/04/2024", [](auto& e) { e.inicio_atendimento = "31/04/2024"; },
         "Data de início inválida (use dd/mm/aaaa)."},
        {"01/01/1899", [](auto& e) { e.inicio_atendimento = "01/01/1899"; },
         "Data de início inválida (use dd/mm/aaaa)."},
        {"01/01/2101", [](auto& e) { e.inicio_atendimento = "01/01/2101"; },
         "Data de início inválida (use dd/mm/aaaa)."},
        {"1/1", [](auto& e) { e.inicio_atendimento = "1/1"; },
         "Data de início inválida (use dd/mm/aaaa)."},
        {"01/01/20240", [](auto& e) { e.inicio_atendimento = "01/01/20240"; },
         "O campo data passou do tamanho máximo."},
        {"data antes do nome fantasia",
         [](auto& e) {
             // The text has exactly 10 characters and passes the size limit, so month 13 is what
             // gets it refused. The trade name is one over its limit of 150 and must not be
             // reported first.
             e.inicio_atendimento = "2024-13-01";
             e.nome_fantasia = std::string(151, 'f');
         },
         "Data de início inválida (use dd/mm/aaaa)."},
        // The other texts, each with its display name, in their order.
        {"nome fantasia", [](auto& e) { e.nome_fantasia = std::string(151, 'f'); },
         "O campo nome fantasia passou do tamanho máximo."},
        {"inscrição estadual", [](auto& e) { e.inscricao_estadual = std::string(21, '1'); },
         "O campo inscrição estadual passou do tamanho máximo."},
        {"inscrição municipal", [](auto& e) { e.inscricao_municipal = std::string(21, '1'); },
         "O campo inscrição municipal passou do tamanho máximo."},
        {"logradouro", [](auto& e) { e.logradouro = std::string(151, 'r'); },
         "O campo logradouro passou do tamanho máximo."},
        {"número antes das observações",
         [](auto& e) {
             // Both texts are one over their limits, 20 and 2000, and the number is reported
             // because it comes earlier in the order.
             e.numero = std::string(21, '9');
             e.observacoes = std::string(2001, 'o');
         },
         "O campo número passou do tamanho máximo."},
        {"complemento", [](auto& e) { e.complemento = std::string(81, 'c'); },
         "O campo complemento passou do tamanho máximo."},
        {"bairro", [](auto& e) { e.bairro = std::string(81, 'b'); },
         "O campo bairro passou do tamanho máximo."},
        {"município", [](auto& e) { e.municipio = std::string(81, 'm'); },
         "O campo município passou do tamanho máximo."},
        {"contato", [](auto& e) { e.contato = std::string(81, 'c'); },
         "O campo contato passou do tamanho máximo."},
        {"observações", [](auto& e) { e.observacoes = std::string(2001, 'o'); },
         "O campo observações passou do tamanho máximo."},
    };
    for (const auto& c : casos) {
        // Each row starts from a fresh form, since the previous one was altered and then moved
        // into validar_cliente. Changes never add up from row to row.
        ClienteEntrada e = empresa();
        c.mudar(e);
        auto r = validar_cliente(std::move(e));
        // ASSERT, not EXPECT: the next line reads the error, which exists only on refusal. A row
        // wrongly accepted ends the whole test, so the rows after it do not run.
        ASSERT_FALSE(r.ok()) << c.caso;
        EXPECT_EQ(exibir_erro_cliente(r.erro()), c.frase) << c.caso;
    }
}

// One accepted row: mudar edits the form, campo picks the field to compare from the validated
// client, and esperado is its stored form. An empty esperado means the field must be stored as
// absent.
struct Aceito {
    std::string caso;
    std::function<void(ClienteEntrada&)> mudar;
    std::function<std::optional<std::string>(const ClienteValidado&)> campo;
    std::optional<std::string> esperado;
};

// Pins what gets stored, not just that the form passes: masks are removed, runs of blanks become
// one space, the UF goes to upper case, the e-mail to lower case, and dates become yyyy-mm-dd. A
// CEP made only of punctuation becomes absent and is not an error. Limits are tried at the edge
// with accented letters, so 2000 characters of "é" pass although they take 4000 bytes.
TEST(ValidarCliente, FormaGravada) {
    using V = ClienteValidado;
    // The document and legal name are wrapped in an optional so that they fit the same campo
    // signature as the optional fields.
    auto doc = [](const V& v) { return std::optional<std::string>(v.documento.texto()); };
    auto razao = [](const V& v) { return std::optional<std::string>(v.razao_social); };
    const std::vector<Aceito> casos = {
        {"CPF com pontos e hífen",
         [](auto& e) {
             // The base form belongs to a company, so a CPF is accepted only if the regime changes
             // along with it.
             e.documento = "529.982.247-25";
             e.regime = Regime::pessoa_fisica;
         },
         doc, "52998224725"},
        {"CNPJ alfanumérico em minúsculas", [](auto& e) { e.documento = "12.abc.345/01de-35"; },
         doc, "12ABC34501DE35"},
        {"razão com espaços repetidos", [](auto& e) { e.razao_social = "  Dois   Irmãos\t "; },
         razao, "Dois Irmãos"},
        {"razão de 150 letras acentuadas", [](auto& e) { e.razao_social = repetir("ã", 150); },
         razao, repetir("ã", 150)},
        {"razão de 2 caracteres", [](auto& e) { e.razao_social = " ab "; }, razao, "ab"},
        {"CNAE com máscara", [](auto& e) { e.cnae = "1091-1/02"; },
         [](const V& v) { return v.cnae; }, "1091102"},
        {"CEP com hífen", [](auto& e) { e.cep = "01310-100"; }, [](const V& v) { return v.cep; },
         "01310100"},
        {"CEP só de pontuação", [](auto& e) { e.cep = " -.- "; }, [](const V& v) { return v.cep; },
         std::nullopt},
        {"UF minúscula com espaços", [](auto& e) { e.uf = " sp "; },
         [](const V& v) { return v.uf; }, "SP"},
        {"e-mail em maiúsculas", [](auto& e) { e.email = " Fulano@Exemplo.COM.BR "; },
         [](const V& v) { return v.email; }, "fulano@exemplo.com.br"},
        {"e-mail de 120 caracteres",
         [](auto& e) { e.email = std::string(108, 'a') + "@exemplo.com"; },
         [](const V& v) { return v.email; }, std::string(108, 'a') + "@exemplo.com"},
        {"telefone com DDD entre parênteses", [](auto& e) { e.telefone = "(11) 3456-7890"; },
         [](const V& v) { return v.telefone; }, "1134567890"},
        {"celular de 11 números", [](auto& e) { e.telefone = "11 98765-4321"; },
         [](const V& v) { return v.telefone; }, "11987654321"},
        {"data dd/mm/aaaa", [](auto& e) { e.inicio_atendimento = "29/02/2024"; },
         [](const V& v) { return v.inicio_atendimento; }, "2024-02-29"},
        {"data aaaa-mm-dd", [](auto& e) { e.inicio_atendimento = "2024-02-29"; },
         [](const V& v) { return v.inicio_atendimento; }, "2024-02-29"},
        {"data de um dígito com barras", [](auto& e) { e.inicio_atendimento = "2/3/2024"; },
         [](const V& v) { return v.inicio_atendimento; }, "2024-03-02"},
        {"data de um dígito com hífens", [](auto& e) { e.inicio_atendimento = "2024-3-2"; },
         [](const V& v) { return v.inicio_atendimento; }, "2024-03-02"},
        {"logradouro com quebra de linha", [](auto& e) { e.logradouro = "Rua\n das\t\tFlores"; },
         [](const V& v) { return v.logradouro; }, "Rua das Flores"},
        {"observações de 2000 caracteres", [](auto& e) { e.observacoes = repetir("é", 2000); },
         [](const V& v) { return v.observacoes; }, repetir("é", 2000)},
        {"controle que não é espaço fica", [](auto& e) { e.contato = "Ana\x01 Lima"; },
         [](const V& v) { return v.contato; }, "Ana\x01 Lima"},
    };
    for (const auto& c : casos) {
        ClienteEntrada e = empresa();
        c.mudar(e);
        auto r = validar_cliente(std::move(e));
        // The streamed part is evaluated only when the assertion fails, so erro() is not called on
        // a success. Stopping here also keeps the next line from dereferencing a refused result.
        ASSERT_TRUE(r.ok()) << c.caso << ": " << exibir_erro_cliente(r.erro());
        EXPECT_EQ(c.campo(*r), c.esperado) << c.caso;
    }
}

// A missing value, an empty text and a text of blanks, including the no-break space, must all end
// up as absent. Otherwise an untouched field could be refused by a shape check or saved as an
// empty string.
TEST(ValidarCliente, CamposVaziosViramNenhum) {
    for (const std::optional<std::string>& vazio :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>(" \t\u00A0 ")}) {
        ClienteEntrada e = empresa();
        // Pointers to members let one loop blank the optional text fields, as they share one type.
        // The annex and the responsible id are left out because they are numbers.
        for (auto membro :
             {&ClienteEntrada::nome_fantasia, &ClienteEntrada::cnae,
              &ClienteEntrada::inscricao_estadual, &ClienteEntrada::inscricao_municipal,
              &ClienteEntrada::cep, &ClienteEntrada::logradouro, &ClienteEntrada::numero,
              &ClienteEntrada::complemento, &ClienteEntrada::bairro, &ClienteEntrada::municipio,
              &ClienteEntrada::uf, &ClienteEntrada::codigo_ibge, &ClienteEntrada::email,
              &ClienteEntrada::telefone, &ClienteEntrada::contato,
              &ClienteEntrada::inicio_atendimento, &ClienteEntrada::observacoes})
            e.*membro = vazio;
        auto r = validar_cliente(std::move(e));
        ASSERT_TRUE(r.ok());
        // The same fields, now as members of the validated type, so the list has to be written
        // again. A new optional text field belongs in both lists; if it is only in the first, its
        // result goes unchecked.
        for (auto membro :
             {&ClienteValidado::nome_fantasia, &ClienteValidado::cnae,
              &ClienteValidado::inscricao_estadual, &ClienteValidado::inscricao_municipal,
              &ClienteValidado::cep, &ClienteValidado::logradouro, &ClienteValidado::numero,
              &ClienteValidado::complemento, &ClienteValidado::bairro, &ClienteValidado::municipio,
              &ClienteValidado::uf, &ClienteValidado::codigo_ibge, &ClienteValidado::email,
              &ClienteValidado::telefone, &ClienteValidado::contato,
              &ClienteValidado::inicio_atendimento, &ClienteValidado::observacoes})
            EXPECT_FALSE(((*r).*membro).has_value());
    }
}

TEST(ValidarCliente, PassaResponsavelRegimeEAnexo) {
    ClienteEntrada e = empresa();
    // The hybrid regime with annex 5 is a valid pair at the top of the range, so the test also
    // shows that the upper limit is inclusive.
    e.regime = Regime::simples_hibrido;
    e.anexo_simples = 5;
    e.responsavel_id = 42;
    auto r = validar_cliente(std::move(e));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->regime, Regime::simples_hibrido);
    EXPECT_EQ(r->anexo_simples, std::optional<std::uint8_t>(5));
    EXPECT_EQ(r->responsavel_id, std::optional<std::int64_t>(42));
    EXPECT_EQ(r->documento.tipo(), TipoDocumento::Cnpj);
}

// Calls the parser directly, without the form's size limit, which is why a year with leading zeros
// can pass here. Slashes mean day first and hyphens year first; both give a zero-padded
// yyyy-mm-dd. Outer blanks are dropped but a blank inside is refused. The years 1900 and 2100 are
// both inside the range, a plus sign before digits is tolerated, and a number too large for the
// year gives no date.
TEST(LerDataDeInicio, Formas) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> casos = {
        {" 01/01/1900 ", "1900-01-01"},
        {"31/12/2100", "2100-12-31"},
        {"29/02/2000", "2000-02-29"},  // divisible by 400
        {"29/02/1900", std::nullopt},  // divisible by 100
        {"+2/+3/+2024", "2024-03-02"},
        {"+/3/2024", std::nullopt},  // a sign alone
        {"/3/2024", std::nullopt},
        {"2/3/2024/1", std::nullopt},  // the year keeps the rest and fails
        {"2/3", std::nullopt},
        {"2024-03", std::nullopt},
        {"2024-03-02-1", std::nullopt},
        {"-2024-03-02", std::nullopt},
        {"2024-03-2x", std::nullopt},
        {"00000002024-03-02", "2024-03-02"},
        {"99999999999999999999-01-01", std::nullopt},
        {"2024 -03-02", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(ler_data_de_inicio(texto), esperado) << texto;
}

// Matching ignores case, outer and repeated blanks, and the dots in "L.P.", and takes an
// underscore for a space. It is not a prefix match: "Simples 2" gives no regime even though
// "SIMPLES" does. Unknown names give an empty optional, not a default regime.
TEST(RegimeDeTextoLivre, Nomes) {
    const std::vector<std::pair<std::string, std::optional<Regime>>> casos = {
        {"Simples Nacional", Regime::simples_nacional},
        {"SIMPLES", Regime::simples_nacional},
        {"SN", Regime::simples_nacional},
        {"simples_nacional", Regime::simples_nacional},
        {"L.P.", Regime::lucro_presumido},
        {"Lucro Presumido", Regime::lucro_presumido},
        {"  lucro   real ", Regime::lucro_real},
        {"MEI", Regime::mei},
        {"Microempreendedor Individual", Regime::mei},
        {"Imune/Isenta", Regime::imune_isenta},
        {"Imune ou Isenta", Regime::imune_isenta},
        {"Pessoa Física", Regime::pessoa_fisica},
        {"PESSOA FÍSICA", Regime::pessoa_fisica},
        {"Simples Híbrido", Regime::simples_hibrido},
        {"HÍBRIDO", Regime::simples_hibrido},
        {"Lucro Arbitrado", std::nullopt},
        {"", std::nullopt},
        {"Simples 2", std::nullopt},
    };
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(regime_de_texto_livre(texto), esperado) << texto;
}

TEST(CampoDeTexto, ContaCaracteresNaoBytes) {
    // Two characters but four bytes, against a limit of 2: a byte count would refuse this text.
    auto r = campo_de_texto(std::string("çç"), "x", 2);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, std::optional<std::string>("çç"));
    // The second argument is the display name and appears in the sentence, so callers must pass
    // wording fit for the user.
    auto longo = campo_de_texto(std::string("ççç"), "nome", 2);
    ASSERT_FALSE(longo.ok());
    EXPECT_EQ(exibir_erro_cliente(longo.erro()), "O campo nome passou do tamanho máximo.");
}

}  // namespace
}  // namespace quorvel::dominio
