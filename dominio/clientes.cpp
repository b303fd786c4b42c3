/*
 * Turns a client form as typed into a normalized record or into the first error found.
 * validar_cliente runs its checks in a fixed order and returns at the first failure, so a form
 * with several mistakes reports one. Texts go through campo_de_texto and number-like fields
 * through campo_de_digitos; both give none when nothing is left after cleaning, so the checks that
 * follow see either no value or a filled one. exibir_erro_cliente words the error for the user.
 * regime_de_texto_livre stands apart: the validation expects a regime already chosen.
 */
#include "dominio/clientes.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "dominio/calendario.hpp"
#include "dominio/texto.hpp"

namespace quorvel::dominio {

namespace {

using Tipo = ErroCliente::Tipo;

// For errors that carry no detail. TamanhoErrado only fills the slot: exibir_erro_cliente reads
// erro_documento for Tipo::Documento alone.
ErroCliente erro(Tipo tipo) {
    return ErroCliente{tipo, ErroDocumento::TamanhoErrado, {}};
}

// Upper case, and compared exactly, so a typed state must be converted before it is looked up
// here.
constexpr std::array<std::string_view, 27> kUfs = {
    "AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
    "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO",
};

// An unsigned decimal number with at most one leading '+'; none for an empty text, a sign alone
// or any other character. Values past 32 bits saturate (they fail every range check anyway).
std::optional<std::uint32_t> numero_sem_sinal(std::string_view texto) {
    // Only one sign is removed; in "++5" the second '+' remains and fails the digit test.
    if (!texto.empty() && texto.front() == '+') texto.remove_prefix(1);
    if (texto.empty()) return std::nullopt;
    std::uint64_t valor = 0;
    for (char c : texto) {
        if (c < '0' || c > '9') return std::nullopt;
        // The value is at most 4 294 967 295 before each step, so ten times it plus 9 fits 64 bits
        // however long the text is. Without the cap, a long number could wrap round to a small one
        // that passes as a valid day or year.
        valor = std::min<std::uint64_t>(valor * 10 + static_cast<unsigned>(c - '0'),
                                        std::numeric_limits<std::uint32_t>::max());
    }
    return static_cast<std::uint32_t>(valor);
}

struct NomeDeRegime {
    std::string_view texto;
    Regime regime;
};

// Keys must be written in the form regime_de_texto_livre reduces a text to: lower-case ASCII
// letters and digits, without accents, spaces or punctuation. A key in any other form would never
// match. Several spellings may lead to one regime.
constexpr std::array<NomeDeRegime, 20> kNomesLivres = {{
    {"mei", Regime::mei},
    {"microempreendedorindividual", Regime::mei},
    {"sn", Regime::simples_nacional},
    {"simples", Regime::simples_nacional},
    {"simplesnacional", Regime::simples_nacional},
    {"simplespuro", Regime::simples_nacional},
    {"hibrido", Regime::simples_hibrido},
    {"simpleshibrido", Regime::simples_hibrido},
    {"lp", Regime::lucro_presumido},
    {"presumido", Regime::lucro_presumido},
    {"lucropresumido", Regime::lucro_presumido},
    {"lr", Regime::lucro_real},
    {"real", Regime::lucro_real},
    {"lucroreal", Regime::lucro_real},
    {"imune", Regime::imune_isenta},
    {"isenta", Regime::imune_isenta},
    {"imuneisenta", Regime::imune_isenta},
    {"imuneouisenta", Regime::imune_isenta},
    {"pf", Regime::pessoa_fisica},
    {"pessoafisica", Regime::pessoa_fisica},
}};

// The optional texts of the last step, with their display names and limits, in check order.
struct CampoLivre {
    // Pointers to members let one loop read a field of the input and write its counterpart in the
    // result. Both members of a row must name the same field: all share one type, so the compiler
    // accepts a mismatched pair.
    std::optional<std::string> ClienteEntrada::*entrada;
    std::optional<std::string> ClienteValidado::*validado;
    std::string_view nome;
    std::size_t maximo;
};

// Row order decides which overlong field is reported first. Limits count characters, not bytes, so
// accented letters cost no more than plain ones.
constexpr std::array<CampoLivre, 10> kCamposLivres = {{
    {&ClienteEntrada::nome_fantasia, &ClienteValidado::nome_fantasia, "nome fantasia", 150},
    {&ClienteEntrada::inscricao_estadual, &ClienteValidado::inscricao_estadual,
     "inscrição estadual", 20},
    {&ClienteEntrada::inscricao_municipal, &ClienteValidado::inscricao_municipal,
     "inscrição municipal", 20},
    {&ClienteEntrada::logradouro, &ClienteValidado::logradouro, "logradouro", 150},
    {&ClienteEntrada::numero, &ClienteValidado::numero, "número", 20},
    {&ClienteEntrada::complemento, &ClienteValidado::complemento, "complemento", 80},
    {&ClienteEntrada::bairro, &ClienteValidado::bairro, "bairro", 80},
    {&ClienteEntrada::municipio, &ClienteValidado::municipio, "município", 80},
    {&ClienteEntrada::contato, &ClienteValidado::contato, "contato", 80},
    {&ClienteEntrada::observacoes, &ClienteValidado::observacoes, "observações", 2000},
}};

}  // namespace

// There are three outcomes: an error, no value, or the cleaned text. Callers must therefore test
// the Resultado first and the optional inside it second. The limit applies after juntar_espacos,
// so spaces it removes do not count against the user.
Resultado<std::optional<std::string>, ErroCliente> campo_de_texto(
    const std::optional<std::string>& texto, std::string_view nome_exibido, std::size_t maximo) {
    if (!texto) return std::optional<std::string>();
    std::string limpo = juntar_espacos(*texto);
    if (limpo.empty()) return std::optional<std::string>();
    if (contar_caracteres(limpo) > maximo)
        return falha_de(
            ErroCliente{Tipo::CampoLongo, ErroDocumento::TamanhoErrado, std::string(nome_exibido)});
    return std::optional<std::string>(std::move(limpo));
}

// Text in which no digit is found counts as absent, not as an error, so a field holding only
// punctuation is stored as none. Length is left to the caller.
std::optional<std::string> campo_de_digitos(const std::optional<std::string>& texto) {
    if (!texto) return std::nullopt;
    std::string digitos = somente_digitos(*texto);
    if (digitos.empty()) return std::nullopt;
    return digitos;
}

// An absent state is accepted, since the field is optional.
bool uf_valida(const std::optional<std::string>& uf) {
    if (!uf) return true;
    return std::find(kUfs.begin(), kUfs.end(), *uf) != kUfs.end();
}

bool email_valido(const std::optional<std::string>& email) {
    if (!email) return true;
    const std::string& texto = *email;
    // This is the first '@', so a second one falls into the domain part and is refused near the
    // end.
    const auto arroba = texto.find('@');
    if (arroba == std::string::npos) return false;
    const std::string_view local = std::string_view(texto).substr(0, arroba);
    const std::string_view dominio = std::string_view(texto).substr(arroba + 1);
    if (local.empty()) return false;
    if (dominio.find('.') == std::string_view::npos) return false;
    // front() needs a domain that is not empty; the search for a dot just above guarantees it, so
    // the two tests must keep this order.
    if (dominio.front() == '.' || texto.back() == '.') return false;
    // Goes through decoded characters, not bytes, so that a white space taking several bytes in
    // UTF-8 is tested as a whole.
    for (char32_t c : caracteres(texto))
        if (e_espaco_branco(c)) return false;
    if (dominio.find('@') != std::string_view::npos) return false;
    return true;
}

std::optional<std::string> ler_data_de_inicio(std::string_view texto) {
    // This string owns the bytes that t, dia, mes and ano point into, so it must live until the
    // three numbers have been read.
    const std::string aparado = aparar(texto);
    const std::string_view t = aparado;
    std::string_view dia, mes, ano;
    // The separator decides the order of the pieces: "5/3/2025" is day first, "2025-03-05" year
    // first, and both give "2025-03-05". Once a slash is seen, hyphens are not tried. An extra
    // separator stays in the last piece, as in "1/2/2025/9", and makes numero_sem_sinal refuse it.
    if (const auto barra = t.find('/'); barra != std::string_view::npos) {
        const auto segunda = t.find('/', barra + 1);
        if (segunda == std::string_view::npos) return std::nullopt;
        dia = t.substr(0, barra);
        mes = t.substr(barra + 1, segunda - barra - 1);
        ano = t.substr(segunda + 1);
    } else {
        const auto hifen = t.find('-');
        if (hifen == std::string_view::npos) return std::nullopt;
        const auto segundo = t.find('-', hifen + 1);
        if (segundo == std::string_view::npos) return std::nullopt;
        ano = t.substr(0, hifen);
        mes = t.substr(hifen + 1, segundo - hifen - 1);
        dia = t.substr(segundo + 1);
    }
    const auto d = numero_sem_sinal(dia);
    const auto m = numero_sem_sinal(mes);
    const auto a = numero_sem_sinal(ano);
    if (!d || !m || !a) return std::nullopt;
    // Year and month are checked before the day because dias_no_mes needs both, and before the
    // cast below, so a saturated year never reaches the signed type.
    if (*a < 1900 || *a > 2100 || *m < 1 || *m > 12) return std::nullopt;
    const auto ano_valido = static_cast<std::int32_t>(*a);
    if (*d < 1 || *d > dias_no_mes(ano_valido, *m)) return std::nullopt;
    return exibir_data(Data{ano_valido, *m, *d});
}

std::optional<Regime> regime_de_texto_livre(std::string_view texto) {
    // Accents go first, because the filter below keeps ASCII letters and digits only: "Híbrido"
    // must become "hibrido", whereas dropping the accented letter would leave "hbrido", which
    // matches nothing.
    std::u32string letras = caracteres(texto);
    for (char32_t& c : letras)
        c = letra_sem_acento(c, Acentos::latinos);
    const std::string minusculo = minusculas(para_utf8(letras));
    std::string chave;
    for (char c : minusculo) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) chave += c;
    }
    // The whole key must be equal: "Lucro Real" gives "lucroreal" and matches, but "lucro real
    // anual" does not. A blank text gives an empty key and therefore no regime.
    for (const auto& nome : kNomesLivres)
        if (nome.texto == chave) return nome.regime;
    return std::nullopt;
}

Resultado<ClienteValidado, ErroCliente> validar_cliente(ClienteEntrada entrada) {
    // 1. The document as typed.
    auto documento = validar_documento(entrada.documento);
    // The document's own error travels inside, so the message shown can name the exact problem.
    if (!documento) return falha_de(ErroCliente{Tipo::Documento, documento.erro(), {}});

    // 2-3. A regime, of the document's kind.
    if (!entrada.regime) return falha_de(erro(Tipo::SemRegime));
    const Regime regime = *entrada.regime;
    const bool pessoa = documento->tipo() == TipoDocumento::Cpf;
    // Both sides must agree, which refuses a CPF with a company regime as well as another document
    // with pessoa_fisica.
    if (pessoa != (regime == Regime::pessoa_fisica)) return falha_de(erro(Tipo::TipoDocumento));

    // 4. The legal name, 2 to 150 characters.
    auto razao = campo_de_texto(entrada.razao_social, "razão social", 150);
    if (!razao) return std::move(razao).falha();
    // The first star opens the Resultado, the second the optional. The emptiness test must come
    // first, because a blank name arrives here as a success without a value.
    if (!*razao || contar_caracteres(**razao) < 2) return falha_de(erro(Tipo::RazaoSocial));

    // Built only now because these fields need values already checked. Designated initializers
    // must follow the declaration order of ClienteValidado. The document and name are moved out
    // here, so neither local may be read below.
    ClienteValidado cliente{.documento = std::move(*documento),
                            .responsavel_id = entrada.responsavel_id,
                            .razao_social = std::move(**razao),
                            .regime = regime};

    // 5. The Simples annex, only for the Simples regimes.
    if (entrada.anexo_simples) {
        // The regime is tested before the range, so an annex of 9 with lucro_real reports
        // AnexoSemSimples. A Simples client without an annex is accepted.
        if (regime != Regime::simples_nacional && regime != Regime::simples_hibrido)
            return falha_de(erro(Tipo::AnexoSemSimples));
        if (*entrada.anexo_simples < 1 || *entrada.anexo_simples > 5)
            return falha_de(erro(Tipo::Anexo));
        cliente.anexo_simples = entrada.anexo_simples;
    }

    // 6-7. Digit fields of fixed length.
    cliente.cnae = campo_de_digitos(entrada.cnae);
    // An absent code passes; only one with digits but the wrong number of them fails. The same
    // holds for the CEP, the IBGE code and the telephone.
    if (cliente.cnae && cliente.cnae->size() != 7) return falha_de(erro(Tipo::Cnae));
    cliente.cep = campo_de_digitos(entrada.cep);
    if (cliente.cep && cliente.cep->size() != 8) return falha_de(erro(Tipo::Cep));

    // 8. The state, upper case; too long is an invalid state, not a long field.
    auto uf = campo_de_texto(entrada.uf, "UF", 2);
    if (!uf) return falha_de(erro(Tipo::Uf));
    // Must come before uf_valida, whose table is upper case: "sp" is accepted and stored as "SP".
    if (*uf) **uf = maiusculas(**uf);
    if (!uf_valida(*uf)) return falha_de(erro(Tipo::Uf));
    cliente.uf = std::move(*uf);

    // 9. The municipality's IBGE code.
    cliente.codigo_ibge = campo_de_digitos(entrada.codigo_ibge);
    if (cliente.codigo_ibge && cliente.codigo_ibge->size() != 7)
        return falha_de(erro(Tipo::CodigoIbge));

    // 10. The e-mail, lower case.
    auto email = campo_de_texto(entrada.email, "e-mail", 120);
    if (!email) return std::move(email).falha();
    if (*email) **email = minusculas(**email);
    if (!email_valido(*email)) return falha_de(erro(Tipo::Email));
    cliente.email = std::move(*email);

    // 11. The telephone: area code and number, digits only.
    cliente.telefone = campo_de_digitos(entrada.telefone);
    if (cliente.telefone && cliente.telefone->size() != 10 && cliente.telefone->size() != 11)
        return falha_de(erro(Tipo::Telefone));

    // 12. The start date, stored as AAAA-MM-DD.
    auto inicio = campo_de_texto(entrada.inicio_atendimento, "data", 10);
    // Ten characters fit "05/03/2025" exactly. A longer text fails here as CampoLongo with the
    // name "data", not as DataInicio.
    if (!inicio) return std::move(inicio).falha();
    if (*inicio) {
        auto data = ler_data_de_inicio(**inicio);
        if (!data) return falha_de(erro(Tipo::DataInicio));
        cliente.inicio_atendimento = std::move(data);
    }

    // 13. The other texts.
    for (const auto& campo : kCamposLivres) {
        // The member is picked by the table row, so a new optional text needs only a row in
        // kCamposLivres and its two struct fields. A failure here discards the partly filled
        // result.
        auto valor = campo_de_texto(entrada.*campo.entrada, campo.nome, campo.maximo);
        if (!valor) return std::move(valor).falha();
        cliente.*campo.validado = std::move(*valor);
    }
    return cliente;
}

// The parameter hides the helper erro() inside this function.
std::string exibir_erro_cliente(const ErroCliente& erro) {
    switch (erro.tipo) {
        case Tipo::Documento:
            return std::string(exibir_erro_documento(erro.erro_documento));
        case Tipo::TipoDocumento:
            return "Pessoa física usa CPF; empresa usa CNPJ.";
        case Tipo::RazaoSocial:
            return "Informe a razão social (2 a 150 caracteres).";
        case Tipo::SemRegime:
            return "Escolha o regime de tributação.";
        case Tipo::Anexo:
            return "Anexo do Simples deve ser de I a V.";
        case Tipo::AnexoSemSimples:
            return "Só cliente do Simples Nacional tem anexo.";
        case Tipo::Cnae:
            return "CNAE deve ter 7 números (ex.: 1091-1/02).";
        case Tipo::Cep:
            return "CEP deve ter 8 números.";
        case Tipo::Uf:
            return "UF inválida.";
        case Tipo::CodigoIbge:
            return "Código IBGE do município deve ter 7 números.";
        case Tipo::Email:
            return "E-mail inválido.";
        case Tipo::Telefone:
            return "Telefone deve ter DDD + número (10 ou 11 números).";
        case Tipo::DataInicio:
            return "Data de início inválida (use dd/mm/aaaa).";
        case Tipo::CampoLongo:
            // Leaves the switch for the shared return below, the one message built from `campo`;
            // campo_de_texto fills that name whenever it reports this type.
            break;
    }
    return "O campo " + erro.campo + " passou do tamanho máximo.";
}

}  // namespace quorvel::dominio
