/*
 * Turns a password into an Argon2id text and checks a password against a stored one.
 * gerar_hash_senha fills a Phc with the fixed settings and a random salt, runs calcular and writes
 * salt and output in base64. verificar_senha reads the settings, salt and expected output back
 * with ler_phc, runs the same calcular and compares the two outputs. Because the costs come from
 * the stored text, changing the constants affects new hashes only.
 */
#include "dominio/senha.hpp"

#include <argon2.h>
#include <sys/mman.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "dominio/hash.hpp"

namespace quorvel::dominio {

namespace {

constexpr std::uint32_t kMemoriaKib = 19456;
constexpr std::uint32_t kPassadas = 2;
constexpr std::uint32_t kFaixas = 1;
constexpr std::size_t kTamanhoSal = 16;
constexpr std::size_t kTamanhoSaida = 32;
// Spells out the version and the three costs above, so they must change together; otherwise a
// check would recompute with other costs and new hashes would never match.
constexpr std::string_view kPrefixo = "$argon2id$v=19$m=19456,t=2,p=1$";

constexpr std::string_view kAlfabetoB64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard base64 alphabet, no padding.
std::string b64(std::span<const std::uint8_t> dados) {
    std::string saida;
    // Old bits simply shift out at the top: at most 12 bits are pending at once, far below 32.
    std::uint32_t acumulado = 0;
    int bits = 0;
    for (std::uint8_t b : dados) {
        acumulado = (acumulado << 8) | b;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            saida += kAlfabetoB64[(acumulado >> bits) & 0x3f];
        }
    }
    // Pads the last bits with zeros on the right: the byte FF gives "/", then its two leftover
    // bits become 110000, which is "w". A 16-byte salt takes 22 characters and a 32-byte output
    // 43.
    if (bits > 0) saida += kAlfabetoB64[(acumulado << (6 - bits)) & 0x3f];
    return saida;
}

// Reads unpadded base64; refuses other characters, an impossible length and unused bits that
// are not zero (every text has exactly one spelling).
std::optional<Bytes> de_b64(std::string_view texto) {
    // One character left over holds 6 bits, too few for a byte.
    if (texto.size() % 4 == 1) return std::nullopt;
    Bytes saida;
    std::uint32_t acumulado = 0;
    int bits = 0;
    for (char c : texto) {
        auto pos = kAlfabetoB64.find(c);
        if (pos == std::string_view::npos) return std::nullopt;
        acumulado = (acumulado << 6) | static_cast<std::uint32_t>(pos);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            saida.push_back(static_cast<std::uint8_t>((acumulado >> bits) & 0xff));
        }
    }
    // Two or four bits may be left here: "/w" reads as FF with four zero bits over, while "/x"
    // leaves a one and is refused.
    if ((acumulado & ((1u << bits) - 1)) != 0) return std::nullopt;
    return saida;
}

// A decimal without sign or leading zeros that fits 32 bits.
std::optional<std::uint32_t> decimal(std::string_view texto) {
    if (texto.empty() || (texto.size() > 1 && texto[0] == '0')) return std::nullopt;
    std::uint32_t valor = 0;
    auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    // from_chars stops at the first character that is not a digit, so the end is checked too: "2x"
    // is refused, as is a value above 32 bits.
    if (erro != std::errc() || fim != texto.data() + texto.size()) return std::nullopt;
    return valor;
}

// The field order matters: gerar_hash_senha fills this struct by position.
struct Phc {
    argon2_type tipo;
    std::uint32_t versao;
    std::uint32_t memoria, passadas, faixas;
    Bytes sal, saida;
};

// The parts are views into the given text, which must outlive them. Neighbouring separators give
// empty parts, and an empty text gives one empty part.
std::vector<std::string_view> dividir(std::string_view texto, char separador) {
    std::vector<std::string_view> partes;
    while (true) {
        auto pos = texto.find(separador);
        partes.push_back(texto.substr(0, pos));
        if (pos == std::string_view::npos) return partes;
        texto.remove_prefix(pos + 1);
    }
}

// m, t and p, each once, in any order.
bool ler_parametros(std::string_view campo, Phc& phc) {
    std::optional<std::uint32_t> m, t, p;
    for (std::string_view par : dividir(campo, ',')) {
        auto igual = par.find('=');
        if (igual == std::string_view::npos) return false;
        std::string_view nome = par.substr(0, igual);
        auto valor = decimal(par.substr(igual + 1));
        std::optional<std::uint32_t>* destino = nome == "m"   ? &m
                                                : nome == "t" ? &t
                                                : nome == "p" ? &p
                                                              : nullptr;
        // A destination that already has a value means a repeated name, so "m=8,m=9" is refused at
        // its second pair.
        if (!destino || *destino || !valor) return false;
        *destino = valor;
    }
    if (!m || !t || !p) return false;
    phc.memoria = *m;
    phc.passadas = *t;
    phc.faixas = *p;
    return true;
}

// $id[$v=N]$m=..,t=..,p=..$salt$hash
std::optional<Phc> ler_phc(std::string_view texto) {
    // The leading "$" yields an empty first field, hence six fields with a version and five
    // without.
    auto campos = dividir(texto, '$');
    if (campos.size() != 5 && campos.size() != 6) return std::nullopt;
    if (!campos[0].empty()) return std::nullopt;
    Phc phc{};
    if (campos[1] == "argon2id")
        phc.tipo = Argon2_id;
    else if (campos[1] == "argon2i")
        phc.tipo = Argon2_i;
    else if (campos[1] == "argon2d")
        phc.tipo = Argon2_d;
    else
        return std::nullopt;
    // Index of the parameters field: 2 without a version, moved to 3 when one is read; salt and
    // hash follow it.
    std::size_t i = 2;
    phc.versao = ARGON2_VERSION_13;
    if (campos.size() == 6) {
        if (!campos[i].starts_with("v=")) return std::nullopt;
        auto versao = decimal(campos[i].substr(2));
        if (!versao || (*versao != ARGON2_VERSION_10 && *versao != ARGON2_VERSION_13))
            return std::nullopt;
        phc.versao = *versao;
        ++i;
    }
    if (!ler_parametros(campos[i], phc)) return std::nullopt;
    auto sal = de_b64(campos[i + 1]);
    auto saida = de_b64(campos[i + 2]);
    if (!sal || sal->empty() || !saida || saida->empty()) return std::nullopt;
    phc.sal = std::move(*sal);
    phc.saida = std::move(*saida);
    return phc;
}

// The hash's working memory (19 MiB) is touched once, block after block; in small pages that is
// one page fault per 4 KiB, most of the cost of a hash on a virtual machine. Asking the system for
// large pages (where it honours the advice) makes it a handful.
constexpr std::size_t kPaginaGrande = std::size_t{2} << 20;

// Rounds up to a multiple of 2 MiB, since aligned_alloc wants a size that is a multiple of the
// alignment: 19 MiB becomes 20 MiB.
std::size_t em_paginas_grandes(std::size_t bytes) {
    return (bytes + kPaginaGrande - 1) / kPaginaGrande * kPaginaGrande;
}

// Called by argon2_ctx through allocate_cbk; the library owns the block until it hands it to
// liberar_memoria.
int reservar_memoria(std::uint8_t** memoria, std::size_t bytes) {
    const std::size_t tamanho = em_paginas_grandes(bytes);
    void* bloco = std::aligned_alloc(kPaginaGrande, tamanho);
    if (!bloco) return ARGON2_MEMORY_ALLOCATION_ERROR;
    (void)madvise(bloco, tamanho, MADV_HUGEPAGE);  // only advice: without it, small pages
    *memoria = static_cast<std::uint8_t*>(bloco);
    return ARGON2_OK;
}

// The size goes unused because free needs only the pointer, also for memory from aligned_alloc.
void liberar_memoria(std::uint8_t* memoria, std::size_t) {
    std::free(memoria);
}

// Argon2 of the password with the text's settings; nullopt when the library refuses them.
std::optional<Bytes> calcular(std::string_view senha, const Phc& phc) {
    // The context keeps lengths in 32 bits; this check keeps the casts below from truncating.
    if (senha.size() > UINT32_MAX || phc.saida.size() > UINT32_MAX || phc.sal.size() > UINT32_MAX)
        return std::nullopt;
    // Only the length of phc.saida is used, so the result is as long as the expected output.
    Bytes saida(phc.saida.size());
    argon2_context ctx{};
    ctx.out = saida.data();
    ctx.outlen = static_cast<std::uint32_t>(saida.size());
    // The context wants non-const pointers, but the library writes to the password only under a
    // clearing flag, and the default flags set none.
    ctx.pwd = reinterpret_cast<std::uint8_t*>(const_cast<char*>(senha.data()));
    ctx.pwdlen = static_cast<std::uint32_t>(senha.size());
    ctx.salt = const_cast<std::uint8_t*>(phc.sal.data());
    ctx.saltlen = static_cast<std::uint32_t>(phc.sal.size());
    ctx.t_cost = phc.passadas;
    ctx.m_cost = phc.memoria;
    ctx.lanes = phc.faixas;
    // Lanes change the result, threads do not, so one thread reproduces a hash made with several
    // lanes.
    ctx.threads = 1;
    ctx.version = phc.versao;
    ctx.flags = ARGON2_DEFAULT_FLAGS;
    ctx.allocate_cbk = reservar_memoria;
    ctx.free_cbk = liberar_memoria;
    if (argon2_ctx(&ctx, phc.tipo) != ARGON2_OK) return std::nullopt;
    return saida;
}

bool sortear(std::span<std::uint8_t> destino) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from what has arrived.
    std::size_t feitos = 0;
    while (feitos < destino.size()) {
        ssize_t n = getrandom(destino.data() + feitos, destino.size() - feitos, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        feitos += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// Its costs repeat those of kPrefixo and must follow them; otherwise a check for an unknown login
// would take a different time from a real one.
const std::string_view kHashSenhaSemUsuario =
    "$argon2id$v=19$m=19456,t=2,p=1$KP+uT5lAe3xEcvVulXIfrw$"
    "6ly44Z3oYnR0c8hdCz2XgI91HhVZT6+tfkiQRYJ3hJw";

Resultado<std::string> gerar_hash_senha(std::string_view senha) {
    auto erro = [] { return falha("não foi possível proteger a senha"); };
    // The last buffer stays zeroed: it only tells calcular to produce 32 bytes.
    Phc phc{Argon2_id, ARGON2_VERSION_13,  kMemoriaKib,         kPassadas,
            kFaixas,   Bytes(kTamanhoSal), Bytes(kTamanhoSaida)};
    if (!sortear(phc.sal)) return erro();
    auto saida = calcular(senha, phc);
    if (!saida) return erro();
    std::string texto(kPrefixo);
    texto += b64(phc.sal);
    texto += '$';
    texto += b64(*saida);
    return texto;
}

bool verificar_senha(std::string_view senha, std::string_view hash_guardado) {
    if (hash_guardado.empty()) return false;
    auto phc = ler_phc(hash_guardado);
    if (!phc) return false;
    auto saida = calcular(senha, *phc);
    // A refused computation counts as no match, and outputs are compared only when there is one.
    return saida && iguais_tempo_constante(*saida, phc->saida);
}

void verificar_senha_sem_usuario(std::string_view senha) {
    // The answer is dropped on purpose; what matters is having run the full computation.
    [[maybe_unused]] bool igual = verificar_senha(senha, kHashSenhaSemUsuario);
}

}  // namespace quorvel::dominio
