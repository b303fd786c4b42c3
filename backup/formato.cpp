/*
 * Turns the archive's header record, key ids, nonces and recovery key into their exact bytes or
 * text, and reads the manifest and the recovery key back. The same key always gives the same id,
 * which ties a manifest to its key and supplies the check characters of the recovery key. Both
 * readers return nothing rather than a partial result. The functions share no mutable state, so
 * they can be called in any order.
 */
#include "backup/formato.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "dominio/hash.hpp"
#include "dominio/json.hpp"

namespace quorvel::backup {

namespace {

// Prefixed to the key before hashing it into the key id. Stored manifests, restore files and
// cloud records hold ids made with it: it never changes.
constexpr std::string_view kRotuloChaveId = "Quorvel - identificador de chave";
static_assert(kRotuloChaveId.size() == 32);

constexpr std::string_view kAlfabetoBase32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
// 32 bytes are 256 bits; at 5 bits a character that is 51 full characters and one bit over, hence
// 52.
constexpr std::size_t kCaracteresBase32 = 52;
constexpr std::size_t kCaracteresConferencia = 4;

char maiuscula(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The first four characters of the key id, in capitals: the recovery key's check.
std::string conferencia(const Chave& chave) {
    std::string id = calcular_chave_id(chave).substr(0, kCaracteresConferencia);
    for (char& c : id)
        c = maiuscula(c);
    return id;
}

// Reads one member as T, or none when its JSON type does not fit. at() throws on a missing name,
// so ler_manifesto first checks that the names exist.
template <class T>
std::optional<T> membro(const nlohmann::json& objeto, const char* nome);

template <>
std::optional<std::string> membro(const nlohmann::json& objeto, const char* nome) {
    const auto& valor = objeto.at(nome);
    if (!valor.is_string()) return std::nullopt;
    return valor.get<std::string>();
}

template <>
std::optional<std::int64_t> membro(const nlohmann::json& objeto, const char* nome) {
    const auto& valor = objeto.at(nome);
    // The parser stores non-negative integers as unsigned and negative ones as signed. So -7 takes
    // this branch, 7 the next one, and 9223372036854775808, one above INT64_MAX, gives none.
    if (valor.is_number_integer() && !valor.is_number_unsigned()) return valor.get<std::int64_t>();
    if (valor.is_number_unsigned() &&
        valor.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(valor.get<std::uint64_t>());
    return std::nullopt;
}

template <>
std::optional<std::uint64_t> membro(const nlohmann::json& objeto, const char* nome) {
    const auto& valor = objeto.at(nome);
    if (valor.is_number_unsigned()) return valor.get<std::uint64_t>();
    if (valor.is_number_integer() && valor.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(valor.get<std::int64_t>());
    return std::nullopt;
}

}  // namespace

std::string exibir_erro_backup(ErroBackup erro) {
    switch (erro) {
        case ErroBackup::Arquivo:
            return "Não foi possível ler ou gravar o arquivo de backup.";
        case ErroBackup::NaoEBackup:
            return "Este arquivo não é um backup do Quorvel.";
        case ErroBackup::VersaoNova:
            return "Backup feito por uma versão mais nova do formato. Atualize o programa antes "
                   "de restaurar.";
        case ErroBackup::OutraChave:
            return "Este backup foi feito com outra chave. Informe a chave de recuperação do "
                   "escritório que fez o backup.";
        case ErroBackup::Danificado:
            return "O arquivo de backup está danificado ou foi alterado.";
        case ErroBackup::ChaveRecuperacaoInvalida:
            return "Chave de recuperação inválida: confira as letras e os números.";
        case ErroBackup::GerarChave:
            return "Não foi possível gerar a chave do backup.";
    }
    return "Não foi possível ler ou gravar o arquivo de backup.";
}

std::string manifesto_json(const Manifesto& m) {
    // ordered_json keeps insertion order, while plain json would sort the names; these lines
    // therefore fix the member order in the archive.
    nlohmann::ordered_json j;
    j["produto"] = m.produto;
    j["criado_em"] = m.criado_em;
    j["app"] = m.app;
    j["schema"] = m.schema;
    j["computador"] = m.computador;
    j["loja"] = m.loja;
    j["tamanho_banco"] = m.tamanho_banco;
    j["sha256_banco"] = m.sha256_banco;
    j["chave_id"] = m.chave_id;
    return dominio::json_compacto(j);
}

std::optional<Manifesto> ler_manifesto(std::string_view texto) {
    auto lido = dominio::ler_json_estrito(texto, 64);
    if (!lido || !lido->is_object()) return std::nullopt;
    const nlohmann::json& j = *lido;
    static constexpr const char* kMembros[] = {"produto",       "criado_em",    "app",
                                               "schema",        "computador",   "loja",
                                               "tamanho_banco", "sha256_banco", "chave_id"};
    // An equal count plus every name present leaves no room for an unknown member.
    if (j.size() != std::size(kMembros)) return std::nullopt;
    for (const char* nome : kMembros)
        if (!j.contains(nome)) return std::nullopt;
    Manifesto m;
    auto produto = membro<std::string>(j, "produto");
    auto criado_em = membro<std::string>(j, "criado_em");
    auto app = membro<std::string>(j, "app");
    auto schema = membro<std::int64_t>(j, "schema");
    auto computador = membro<std::string>(j, "computador");
    auto loja = membro<std::string>(j, "loja");
    auto tamanho = membro<std::uint64_t>(j, "tamanho_banco");
    auto sha = membro<std::string>(j, "sha256_banco");
    auto chave_id = membro<std::string>(j, "chave_id");
    // Tests whether each member was read, not its value: an empty loja or a size of 0 passes.
    if (!produto || !criado_em || !app || !schema || !computador || !loja || !tamanho || !sha ||
        !chave_id)
        return std::nullopt;
    // Filled by position, so the order must follow the struct; swapping two string members there
    // would still compile and mix them up.
    return Manifesto{
        std::move(*produto),    std::move(*criado_em), std::move(*app), *schema,
        std::move(*computador), std::move(*loja),      *tamanho,        std::move(*sha),
        std::move(*chave_id)};
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    return dominio::hex(dominio::sha256(bytes));
}

std::string calcular_chave_id(const Chave& chave) {
    dominio::Sha256 hash;
    hash.atualizar(kRotuloChaveId);
    hash.atualizar(chave);
    // 16 hex characters are the first 8 bytes of the digest.
    return dominio::hex(hash.finalizar()).substr(0, 16);
}

std::vector<std::uint8_t> dados_associados(std::span<const std::uint8_t> cabecalho,
                                           std::uint64_t numero, bool ultimo) {
    std::vector<std::uint8_t> ad(cabecalho.begin(), cabecalho.end());
    ad.reserve(cabecalho.size() + 9);
    // Most significant byte first: piece 258 gives six zero bytes, then 1, then 2.
    for (int deslocamento = 56; deslocamento >= 0; deslocamento -= 8)
        ad.push_back(static_cast<std::uint8_t>(numero >> deslocamento));
    ad.push_back(ultimo ? 1 : 0);
    return ad;
}

std::array<std::uint8_t, 24> nonce_do_pedaco(std::span<const std::uint8_t> prefixo,
                                             std::uint64_t numero) {
    std::array<std::uint8_t, 24> nonce{};
    // A prefix shorter than 16 bytes leaves zeros after it; the number always starts at byte 16.
    std::copy_n(prefixo.begin(), std::min(prefixo.size(), kTamanhoPrefixoNonce), nonce.begin());
    for (int i = 0; i < 8; ++i)
        nonce[16 + i] = static_cast<std::uint8_t>(numero >> (56 - 8 * i));
    return nonce;
}

std::string formatar_chave_recuperacao(const Chave& chave) {
    std::string texto;
    std::uint32_t acumulado = 0;
    int bits = 0;
    for (std::uint8_t byte : chave) {
        acumulado = (acumulado << 8) | byte;
        bits += 8;
        // Up to 4 bits wait from the byte before, so at most 12 are pending. Older bits shifted
        // off the top of the 32-bit value were already written.
        while (bits >= 5) {
            bits -= 5;
            texto.push_back(kAlfabetoBase32[(acumulado >> bits) & 31]);
        }
    }
    // One bit is left after 51 characters: it leads the 52nd, padded with four zero bits.
    texto.push_back(kAlfabetoBase32[(acumulado << (5 - bits)) & 31]);
    texto += conferencia(chave);
    std::string agrupado;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (i > 0 && i % 4 == 0) agrupado.push_back('-');
        agrupado.push_back(texto[i]);
    }
    return agrupado;
}

std::optional<Chave> ler_chave_recuperacao(std::string_view texto) {
    std::string limpo;
    for (char c : texto) {
        const bool letra = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digito = c >= '0' && c <= '9';
        // Spaces, hyphens and other characters are dropped, so grouping doesn't matter; the length
        // tests count only what remains.
        if (letra || digito) limpo.push_back(maiuscula(c));
        if (limpo.size() > kCaracteresBase32 + kCaracteresConferencia) return std::nullopt;
    }
    if (limpo.size() != kCaracteresBase32 + kCaracteresConferencia) return std::nullopt;
    Chave chave{};
    std::uint32_t acumulado = 0;
    int bits = 0;
    std::size_t escritos = 0;
    for (std::size_t i = 0; i < kCaracteresBase32; ++i) {
        // 0, 1, 8 and 9 are not in the alphabet and end the read; they can appear only among the
        // check characters.
        const auto posicao = kAlfabetoBase32.find(limpo[i]);
        if (posicao == std::string_view::npos) return std::nullopt;
        acumulado = (acumulado << 5) | static_cast<std::uint32_t>(posicao);
        bits += 5;
        // Two characters give 10 bits: one byte out, 2 bits kept. All 52 give 260, so 32 bytes are
        // written and 4 padding bits remain.
        if (bits >= 8 && escritos < chave.size()) {
            bits -= 8;
            chave[escritos++] = static_cast<std::uint8_t>(acumulado >> bits);
        }
    }
    // Compares the typed check with the one worked out from the decoded key, so a wrong character
    // that still decodes is caught unless the two ids begin alike.
    if (limpo.substr(kCaracteresBase32) != conferencia(chave)) return std::nullopt;
    return chave;
}

}  // namespace quorvel::backup
