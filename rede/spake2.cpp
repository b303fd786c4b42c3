/*
 * Runs the arithmetic of the exchange on libsodium and hashes its outcome into a key. One class
 * serves both sides: lado_a_ picks the blinding point to add, the one to subtract and the side
 * byte to expect. The constructor prepares the outgoing message, and concluir turns the peer's
 * message into the key that calcular_prova and conferir_prova then use. A mismatched pairing code
 * does not fail in concluir: each side simply gets a different key, and only the proof check
 * exposes it.
 */
#include "rede/spake2.hpp"

#include <sodium.h>

#include <stdexcept>
#include <string>

#include "dominio/hash.hpp"

namespace quorvel::rede {
namespace {

using Ponto = std::array<std::uint8_t, 32>;
using Escalar = std::array<std::uint8_t, 32>;

constexpr std::string_view SEMENTE_M = "quorvel spake2 ponto M";
constexpr std::string_view SEMENTE_N = "quorvel spake2 ponto N";
constexpr std::string_view PREFIXO_SENHA = "quorvel spake2 senha";

// sodium_init returns 1 when the library is already initialised, so only a negative result is a
// failure and repeated calls are harmless.
void iniciar_sodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium não pôde ser iniciada");
}

Ponto ponto_da_semente(std::string_view semente) {
    iniciar_sodium();
    const auto resumo = dominio::sha256(dominio::bytes_de(semente));
    Ponto p{};
    crypto_core_ed25519_from_uniform(p.data(), resumo.data());
    return p;
}

// Computed on first use; C++ makes the initialisation of a local static safe between threads, and
// if it throws, the next call tries again.
const Ponto& ponto_m() {
    static const Ponto p = ponto_da_semente(SEMENTE_M);
    return p;
}

const Ponto& ponto_n() {
    static const Ponto p = ponto_da_semente(SEMENTE_N);
    return p;
}

// Both sides must pass identical bytes, since a difference in case or spacing gives another w. The
// 64-byte hash is far wider than the group order, so the reduction leaves no noticeable bias.
Escalar escalar_da_senha(std::string_view codigo) {
    iniciar_sodium();
    crypto_hash_sha512_state estado;
    crypto_hash_sha512_init(&estado);
    crypto_hash_sha512_update(&estado, dominio::bytes_de(PREFIXO_SENHA).data(),
                              PREFIXO_SENHA.size());
    crypto_hash_sha512_update(&estado, dominio::bytes_de(codigo).data(), codigo.size());
    std::array<std::uint8_t, crypto_hash_sha512_BYTES> resumo{};
    crypto_hash_sha512_final(&estado, resumo.data());
    Escalar w{};
    crypto_core_ed25519_scalar_reduce(w.data(), resumo.data());
    sodium_memzero(resumo.data(), resumo.size());
    sodium_memzero(&estado, sizeof estado);
    return w;
}

// 64 bytes of the system's random source reduced modulo the group order, never zero.
Escalar escalar_aleatorio() {
    std::array<std::uint8_t, 64> bruto{};
    Escalar s{};
    // Zero is redrawn because libsodium refuses to multiply by a zero scalar, which would make the
    // constructor throw.
    do {
        randombytes_buf(bruto.data(), bruto.size());
        crypto_core_ed25519_scalar_reduce(s.data(), bruto.data());
    } while (sodium_is_zero(s.data(), s.size()));
    sodium_memzero(bruto.data(), bruto.size());
    return s;
}

// Appends one item of the transcript behind its length, 8 bytes little-endian.
void anexar(crypto_hash_sha256_state& estado, std::span<const std::uint8_t> item) {
    // The length keeps neighbouring items from running together in the hash. The 24-byte
    // rotulo_spake_caixa, for instance, is preceded by 0x18 and seven zero bytes.
    std::array<std::uint8_t, 8> tamanho{};
    std::uint64_t n = item.size();
    for (auto& b : tamanho) {
        b = static_cast<std::uint8_t>(n & 0xff);
        n >>= 8;
    }
    crypto_hash_sha256_update(&estado, tamanho.data(), tamanho.size());
    crypto_hash_sha256_update(&estado, item.data(), item.size());
}

}  // namespace

EstadoSpake::EstadoSpake(bool lado_a, std::string_view codigo)
    : lado_a_(lado_a), segredo_(escalar_aleatorio()), senha_(escalar_da_senha(codigo)) {
    // T = x·G + w·M (side A) or S = y·G + w·N (side B).
    Ponto publico{};
    Ponto mascara{};
    // The noclamp variants multiply by the scalars exactly as reduced. The sum is written from
    // byte 1 on, leaving byte 0 for the side byte.
    if (crypto_scalarmult_ed25519_base_noclamp(publico.data(), segredo_.data()) != 0 ||
        crypto_scalarmult_ed25519_noclamp(mascara.data(), senha_.data(),
                                          (lado_a_ ? ponto_m() : ponto_n()).data()) != 0 ||
        crypto_core_ed25519_add(mensagem_.data() + 1, publico.data(), mascara.data()) != 0) {
        // Only a password scalar of zero gets here (a chance of one in 2^252).
        throw std::runtime_error("troca de chaves do pareamento falhou");
    }
    mensagem_[0] = lado_a_ ? 'A' : 'B';
}

// The source keeps its message but loses both scalars, so calling concluir on it afterwards gives
// nullopt.
EstadoSpake::EstadoSpake(EstadoSpake&& outro) noexcept
    : lado_a_(outro.lado_a_),
      segredo_(outro.segredo_),
      senha_(outro.senha_),
      mensagem_(outro.mensagem_) {
    sodium_memzero(outro.segredo_.data(), outro.segredo_.size());
    sodium_memzero(outro.senha_.data(), outro.senha_.size());
}

EstadoSpake::~EstadoSpake() {
    sodium_memzero(segredo_.data(), segredo_.size());
    sodium_memzero(senha_.data(), senha_.size());
}

std::optional<ChaveSpake> EstadoSpake::concluir(std::span<const std::uint8_t> recebida) const {
    if (recebida.size() != std::tuple_size_v<MensagemSpake>) return std::nullopt;
    // Each side accepts only the opposite byte, so its own message sent back to it is refused.
    if (recebida[0] != (lado_a_ ? 'B' : 'A')) return std::nullopt;
    const auto elemento = recebida.subspan(1);
    if (crypto_core_ed25519_is_valid_point(elemento.data()) != 1) return std::nullopt;

    // K = x·(S − w·N) on side A, y·(T − w·M) on side B.
    Ponto mascara{};
    Ponto desmascarado{};
    Ponto compartilhado{};
    // Removing the peer's mask leaves its plain public point. With x=3, y=5 and w=2, side A gets
    // 3·(5·G + 2·N − 2·N) = 15·G and side B gets 5·(3·G) = 15·G. An identity left after the
    // subtraction is refused by the last multiplication.
    if (crypto_scalarmult_ed25519_noclamp(mascara.data(), senha_.data(),
                                          (lado_a_ ? ponto_n() : ponto_m()).data()) != 0 ||
        crypto_core_ed25519_sub(desmascarado.data(), elemento.data(), mascara.data()) != 0 ||
        crypto_scalarmult_ed25519_noclamp(compartilhado.data(), segredo_.data(),
                                          desmascarado.data()) != 0) {
        return std::nullopt;
    }

    // T is side A's point and S side B's on both computers, whoever is running this; swapping them
    // on one side would give two different keys.
    const auto proprio = std::span<const std::uint8_t>(mensagem_).subspan(1);
    const auto t = lado_a_ ? proprio : elemento;
    const auto s = lado_a_ ? elemento : proprio;
    crypto_hash_sha256_state estado;
    crypto_hash_sha256_init(&estado);
    anexar(estado, dominio::bytes_de(rotulo_spake_caixa));
    anexar(estado, dominio::bytes_de(rotulo_spake_servidor));
    anexar(estado, t);
    anexar(estado, s);
    anexar(estado, compartilhado);
    anexar(estado, senha_);
    ChaveSpake chave{};
    crypto_hash_sha256_final(&estado, chave.data());
    sodium_memzero(compartilhado.data(), compartilhado.size());
    sodium_memzero(&estado, sizeof estado);
    return chave;
}

EstadoSpake iniciar_spake_caixa(std::string_view codigo) {
    return EstadoSpake(true, codigo);
}

EstadoSpake iniciar_spake_servidor(std::string_view codigo) {
    return EstadoSpake(false, codigo);
}

// The server's fingerprint comes first whichever side is proving. Only the label changes with the
// side, so one side's proof can't be returned as the other's.
Prova calcular_prova(std::span<const std::uint8_t> chave, LadoPareamento lado,
                     std::string_view impressao_servidor, std::string_view impressao_caixa) {
    std::string mensagem(lado == LadoPareamento::caixa ? rotulo_prova_caixa
                                                       : rotulo_prova_servidor);
    mensagem += '|';
    mensagem += impressao_servidor;
    mensagem += '|';
    mensagem += impressao_caixa;
    return dominio::hmac_sha256(chave, dominio::bytes_de(mensagem));
}

// lado names the side that made the received proof, not the one checking it: the station passes
// servidor here.
bool conferir_prova(std::span<const std::uint8_t> chave, LadoPareamento lado,
                    std::string_view impressao_servidor, std::string_view impressao_caixa,
                    std::span<const std::uint8_t> recebida) {
    if (recebida.size() != std::tuple_size_v<Prova>) return false;
    const auto esperada = calcular_prova(chave, lado, impressao_servidor, impressao_caixa);
    return dominio::iguais_tempo_constante(esperada, recebida);
}

namespace spake_detalhe {
// The rede:: qualifier is needed in these three wrappers: an unqualified call would find the
// wrapper itself and recurse without end.
std::array<std::uint8_t, 32> ponto_m() {
    return rede::ponto_m();
}
std::array<std::uint8_t, 32> ponto_n() {
    return rede::ponto_n();
}
std::array<std::uint8_t, 32> escalar_da_senha(std::string_view codigo) {
    return rede::escalar_da_senha(codigo);
}
}  // namespace spake_detalhe

}  // namespace quorvel::rede
