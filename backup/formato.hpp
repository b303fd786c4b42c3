// The backup archive format (".kxbk"): the header record (Manifesto), the archive's error type,
// the key id, the associated data of each sealed piece and the recovery key's text form.
//
// An archive is "KXBK", a version byte (1), the manifest's length (4 bytes, big-endian), the
// manifest as compact JSON, a 16-byte random nonce prefix, then sealed records: each a 4-byte
// big-endian length and a piece of the zstd stream of the database image sealed with
// XChaCha20-Poly1305 under the office's 32-byte backup key. Piece i's nonce is the prefix
// followed by i (8 bytes, big-endian); its associated data is the whole header, i, and a flag
// byte that is 1 only for the last piece, so a piece opens only at its own place in a file with
// this very header, and a file cut after a piece that is not the last is known to be short.
//
// Pure functions; safe from several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::backup {

using Chave = std::array<std::uint8_t, 32>;

inline constexpr std::uint8_t kVersaoFormato = 1;
// Bytes before the manifest: magic, version and the manifest's length.
inline constexpr std::size_t kTamanhoInicio = 9;
inline constexpr std::size_t kTamanhoPrefixoNonce = 16;
inline constexpr std::uint32_t kMaximoManifesto = 65'536;
// Plain pieces are 1 MiB; a sealed piece adds the 16-byte tag.
inline constexpr std::size_t kTamanhoPedaco = 1'048'576;
inline constexpr std::size_t kTamanhoTag = 16;
// The longest sealed record a reader accepts.
inline constexpr std::uint32_t kMaximoRegistro = 1'048'640;
inline constexpr int kNivelZstd = 9;

enum class ErroBackup : std::uint8_t {
    Arquivo = 0,
    NaoEBackup = 1,
    VersaoNova = 2,
    OutraChave = 3,
    Danificado = 4,
    ChaveRecuperacaoInvalida = 5,
    GerarChave = 6,
};

// The sentence the user sees for the error.
std::string exibir_erro_backup(ErroBackup erro);

// The archive's header record, members in the order they are written.
struct Manifesto {
    std::string produto;      // "quorvel"
    std::string criado_em;    // UTC, "2024-03-05T14:30:00Z"
    std::string app;          // the program's version
    std::int64_t schema = 0;  // newest migration applied to the image
    std::string computador;
    std::string loja;  // the office's name, or empty
    std::uint64_t tamanho_banco = 0;
    std::string sha256_banco;  // 64 lower-case hex characters
    std::string chave_id;      // calcular_chave_id of the sealing key
    bool operator==(const Manifesto&) const = default;
};

// Compact JSON, members in the record's order.
std::string manifesto_json(const Manifesto& manifesto);
// Reads a manifest strictly: exactly the nine members, each of its type, once; white space
// around the object and nothing else. None when the text is not such a record.
std::optional<Manifesto> ler_manifesto(std::string_view texto);

// SHA-256 of the bytes as 64 lower-case hexadecimal characters.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// The key id: 16 lower-case hex characters naming the key without revealing it.
std::string calcular_chave_id(const Chave& chave);

// The associated data of piece `numero`: the header bytes, the number (8 bytes, big-endian) and
// the last-piece flag.
std::vector<std::uint8_t> dados_associados(std::span<const std::uint8_t> cabecalho,
                                           std::uint64_t numero, bool ultimo);

// The nonce of piece `numero`: the 16-byte prefix followed by the number (8 bytes, big-endian).
std::array<std::uint8_t, 24> nonce_do_pedaco(std::span<const std::uint8_t> prefixo,
                                             std::uint64_t numero);

// The recovery key as a person writes it down: 14 groups of 4 capitals and digits joined by "-".
std::string formatar_chave_recuperacao(const Chave& chave);
// The key from what the user typed (any case, any separators); none when it doesn't read back
// (ErroBackup::ChaveRecuperacaoInvalida).
std::optional<Chave> ler_chave_recuperacao(std::string_view texto);

}  // namespace quorvel::backup
