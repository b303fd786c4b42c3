// Byte streams the archive is read from and written to, a piece at a time, so that neither a
// database image nor an archive is ever held whole in memory: files (through an 8 KiB buffer)
// and, for tests and small uses, memory.
//
// A stream has one owner at a time; not synchronised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "so/arquivo_inteiro.hpp"

namespace quorvel::backup {

class Fonte {
  public:
    virtual ~Fonte() = default;
    // Up to destino.size() bytes; 0 only at the end; none when the read failed.
    virtual std::optional<std::size_t> ler(std::span<std::uint8_t> destino) = 0;
};

class Destino {
  public:
    virtual ~Destino() = default;
    // All the bytes, or false.
    virtual bool escrever(std::span<const std::uint8_t> bytes) = 0;
};

// How a read of an exact count ended.
enum class Leitura { Completa, Fim, Curta, Falha };
// Reads exactly destino.size() bytes. Fim: the stream was already at its end; Curta: it ended
// part way.
Leitura ler_exato(Fonte& fonte, std::span<std::uint8_t> destino);

class FonteMemoria : public Fonte {
  public:
    explicit FonteMemoria(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::optional<std::size_t> ler(std::span<std::uint8_t> destino) override;

  private:
    std::span<const std::uint8_t> bytes_;
};

class DestinoMemoria : public Destino {
  public:
    bool escrever(std::span<const std::uint8_t> bytes) override;
    std::vector<std::uint8_t> bytes;
};

// Counts what it is given and keeps nothing.
class DestinoContador : public Destino {
  public:
    bool escrever(std::span<const std::uint8_t> bytes) override;
    std::uint64_t total = 0;
};

inline constexpr std::size_t kTamanhoBuffer = 8'192;

// A file read through an 8 KiB buffer; reads of a buffer or more go straight to the file.
class FonteArquivo : public Fonte {
  public:
    explicit FonteArquivo(so::ArquivoEmLeitura arquivo) : arquivo_(std::move(arquivo)) {}
    std::optional<std::size_t> ler(std::span<std::uint8_t> destino) override;

  private:
    so::ArquivoEmLeitura arquivo_;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(kTamanhoBuffer);
    std::size_t inicio_ = 0;
    std::size_t fim_ = 0;
};

// A file being written (see so::ArquivoEmGravacao) through an 8 KiB buffer.
class DestinoArquivo : public Destino {
  public:
    explicit DestinoArquivo(so::ArquivoEmGravacao& arquivo) : arquivo_(arquivo) {}
    bool escrever(std::span<const std::uint8_t> bytes) override;
    // Writes out what the buffer holds.
    bool esvaziar();

  private:
    so::ArquivoEmGravacao& arquivo_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace quorvel::backup
