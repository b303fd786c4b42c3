/*
 * Makes version-7 UUIDs and converts them to and from text. A new value starts from the clock's
 * milliseconds and a fresh random draw; under a lock these are compared with the last value
 * issued, which replaces them plus one when the clock has not moved past it. The result is then
 * packed big-endian, so that comparing the bytes compares the time first. Writing and reading text
 * share no state with this.
 */
#include "dominio/uuid.hpp"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <random>

namespace quorvel::dominio {

namespace {

// The 74 random bits: 12 high bits (rand_a) and 62 low bits (rand_b).
struct Aleatorio {
    std::uint16_t alto = 0;
    std::uint64_t baixo = 0;
};

constexpr std::uint64_t kMascaraBaixo = (std::uint64_t{1} << 62) - 1;
constexpr std::uint16_t kMascaraAlto = 0x0FFF;
constexpr std::uint64_t kMascaraMs = (std::uint64_t{1} << 48) - 1;

void preencher_aleatorio(std::uint8_t* destino, std::size_t tamanho) {
    std::size_t lidos = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal (EINTR); the loop
    // then asks for the remainder. On another error std::random_device fills what is still
    // missing.
    while (lidos < tamanho) {
        const ssize_t n = getrandom(destino + lidos, tamanho - lidos, 0);
        if (n > 0) {
            lidos += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            std::random_device dispositivo;
            for (; lidos < tamanho; ++lidos)
                destino[lidos] = static_cast<std::uint8_t>(dispositivo());
        }
    }
}

Aleatorio sortear() {
    std::uint8_t bytes[10];
    preencher_aleatorio(bytes, sizeof bytes);
    Aleatorio a;
    // Ten bytes are 80 bits; the masks drop four here and two from the low part, leaving 74.
    a.alto = static_cast<std::uint16_t>(((bytes[0] << 8) | bytes[1]) & kMascaraAlto);
    for (int i = 2; i < 10; ++i)
        a.baixo = (a.baixo << 8) | bytes[i];
    a.baixo &= kMascaraBaixo;
    return a;
}

struct Ultimo {
    std::mutex trava;
    bool existe = false;
    std::uint64_t ms = 0;
    Aleatorio aleatorio;
};

// The local static is built on first use, which the language makes safe between threads.
Ultimo& ultimo() {
    static Ultimo u;
    return u;
}

}  // namespace

Uuid novo_uuid_v7(const base::Relogio& relogio) {
    const auto desde_1970 = std::chrono::duration_cast<std::chrono::milliseconds>(
                                relogio.agora_utc().time_since_epoch())
                                .count();
    // A clock before 1970 counts as 0, since a negative count has no place in the 48-bit field.
    std::uint64_t ms = desde_1970 < 0 ? 0 : static_cast<std::uint64_t>(desde_1970) & kMascaraMs;
    Aleatorio aleatorio = sortear();

    Ultimo& u = ultimo();
    {
        // Comparing and storing must share one lock, or two threads could continue from the same
        // last value and return equal UUIDs.
        std::lock_guard trava(u.trava);
        if (u.existe && ms <= u.ms) {
            // Same millisecond or a clock behind the last value: continue from it.
            ms = u.ms;
            aleatorio = u.aleatorio;
            aleatorio.baixo = (aleatorio.baixo + 1) & kMascaraBaixo;
            // The increment carries like one long number: low part back at 0 adds one to the high
            // part, and that back at 0 adds one millisecond.
            if (aleatorio.baixo == 0) {
                aleatorio.alto = static_cast<std::uint16_t>((aleatorio.alto + 1) & kMascaraAlto);
                if (aleatorio.alto == 0) ms = (ms + 1) & kMascaraMs;
            }
        }
        u.existe = true;
        u.ms = ms;
        u.aleatorio = aleatorio;
    }

    Uuid uuid{};
    for (int i = 0; i < 6; ++i)
        uuid[i] = static_cast<std::uint8_t>(ms >> (8 * (5 - i)));
    // Version 7 takes the upper four bits: a high part of 0xABC gives the bytes 0x7A and 0xBC.
    uuid[6] = static_cast<std::uint8_t>(0x70 | ((aleatorio.alto >> 8) & 0x0F));
    uuid[7] = static_cast<std::uint8_t>(aleatorio.alto & 0xFF);
    // The variant, binary 10, takes the top two bits; six of the low part's 62 bits fit beside it.
    uuid[8] = static_cast<std::uint8_t>(0x80 | ((aleatorio.baixo >> 56) & 0x3F));
    for (int i = 9; i < 16; ++i)
        uuid[i] = static_cast<std::uint8_t>(aleatorio.baixo >> (8 * (15 - i)));
    return uuid;
}

std::string texto_uuid(const Uuid& uuid) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string texto;
    texto.reserve(36);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) texto.push_back('-');
        texto.push_back(kHex[uuid[i] >> 4]);
        texto.push_back(kHex[uuid[i] & 15]);
    }
    return texto;
}

std::optional<Uuid> ler_uuid(std::string_view texto) {
    constexpr std::string_view kUrn = "urn:uuid:";
    bool hifens = false;
    if (texto.size() >= kUrn.size()) {
        std::string prefixo(texto.substr(0, kUrn.size()));
        for (char& c : prefixo)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (prefixo == kUrn) {
            texto.remove_prefix(kUrn.size());
            hifens = true;
        }
    }
    if (!hifens && texto.size() >= 2 && texto.front() == '{' && texto.back() == '}')
        texto = texto.substr(1, texto.size() - 2);
    // After "urn:uuid:" the hyphenated length is compulsory; without that prefix, 32 characters
    // are read as plain digits.
    if (texto.size() == 36) {
        hifens = true;
    } else if (hifens || texto.size() != 32) {
        return std::nullopt;
    }
    const auto valor = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Uuid uuid{};
    std::size_t digito = 0;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (hifens && (i == 8 || i == 13 || i == 18 || i == 23)) {
            if (texto[i] != '-') return std::nullopt;
            continue;
        }
        const int v = valor(texto[i]);
        if (v < 0) return std::nullopt;
        // Two digits fill a byte, high half first: "a7" stores 0xa0, then 0xa7. Both accepted
        // lengths leave 32 digits, so the index stays below 16.
        uuid[digito / 2] = static_cast<std::uint8_t>(uuid[digito / 2] | (digito % 2 ? v : v << 4));
        ++digito;
    }
    return uuid;
}

}  // namespace quorvel::dominio
