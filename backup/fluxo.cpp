/*
 * Moves archive bytes between the backup code and memory or files, piece by piece. ler_exato loops
 * over a Fonte until a span is full and tells a clean end from a cut one. The file streams gather
 * small pieces in a buffer, so a writer must end with esvaziar, or the last bytes never reach the
 * file.
 */
#include "backup/fluxo.hpp"

#include <algorithm>
#include <cstring>

namespace quorvel::backup {

Leitura ler_exato(Fonte& fonte, std::span<std::uint8_t> destino) {
    std::size_t lidos = 0;
    while (lidos < destino.size()) {
        auto n = fonte.ler(destino.subspan(lidos));
        if (!n) return Leitura::Falha;
        // Zero bytes on the first read is a clean end; after 3 of 4 wanted bytes it is Curta. An
        // empty destino never gets here and gives Completa.
        if (*n == 0) return lidos == 0 ? Leitura::Fim : Leitura::Curta;
        lidos += *n;
    }
    return Leitura::Completa;
}

std::optional<std::size_t> FonteMemoria::ler(std::span<std::uint8_t> destino) {
    const std::size_t n = std::min(destino.size(), bytes_.size());
    std::copy_n(bytes_.begin(), n, destino.begin());
    bytes_ = bytes_.subspan(n);
    return n;
}

bool DestinoMemoria::escrever(std::span<const std::uint8_t> novos) {
    bytes.insert(bytes.end(), novos.begin(), novos.end());
    return true;
}

bool DestinoContador::escrever(std::span<const std::uint8_t> novos) {
    total += novos.size();
    return true;
}

std::optional<std::size_t> FonteArquivo::ler(std::span<std::uint8_t> destino) {
    if (destino.empty()) return 0;
    if (inicio_ == fim_) {
        if (destino.size() >= buffer_.size()) {
            auto n = arquivo_.ler(destino);
            if (!n) return std::nullopt;
            return *n;
        }
        auto n = arquivo_.ler(buffer_);
        if (!n) return std::nullopt;
        inicio_ = 0;
        fim_ = *n;
        if (fim_ == 0) return 0;
    }
    const std::size_t n = std::min(destino.size(), fim_ - inicio_);
    std::memcpy(destino.data(), buffer_.data() + inicio_, n);
    inicio_ += n;
    return n;
}

bool DestinoArquivo::escrever(std::span<const std::uint8_t> bytes) {
    if (buffer_.size() + bytes.size() <= kTamanhoBuffer) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return true;
    }
    // The buffer goes out before the new bytes on either path below, or the file would get them
    // out of order.
    if (!esvaziar()) return false;
    if (bytes.size() >= kTamanhoBuffer) return arquivo_.escrever(bytes).ok();
    buffer_.assign(bytes.begin(), bytes.end());
    return true;
}

bool DestinoArquivo::esvaziar() {
    if (buffer_.empty()) return true;
    const bool ok = arquivo_.escrever(buffer_).ok();
    buffer_.clear();
    return ok;
}

}  // namespace quorvel::backup
