/*
 * Packs bytes into a single zstd frame in one call, and unpacks such a frame block by block so
 * that the size limit is enforced while the content grows.
 */
#include "dominio/compressao.hpp"

#include <zstd.h>

#include <memory>

namespace quorvel::dominio {

std::optional<std::vector<std::uint8_t>> comprimir_zstd(std::span<const std::uint8_t> dados,
                                                        int nivel) {
    std::vector<std::uint8_t> saida(ZSTD_compressBound(dados.size()));
    const std::size_t tamanho =
        ZSTD_compress(saida.data(), saida.size(), dados.data(), dados.size(), nivel);
    if (ZSTD_isError(tamanho)) return std::nullopt;
    saida.resize(tamanho);
    return saida;
}

std::optional<std::vector<std::uint8_t>> descomprimir_zstd(std::span<const std::uint8_t> quadro,
                                                           std::size_t maximo) {
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> contexto(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!contexto) return std::nullopt;
    std::vector<std::uint8_t> saida;
    std::vector<std::uint8_t> bloco(ZSTD_DStreamOutSize());
    ZSTD_inBuffer entrada{quadro.data(), quadro.size(), 0};
    std::size_t resta = 1;  // bytes zstd still expects; 0 once the frame ended
    // Goes on after the input is used up, since zstd may still hold output that did not fit in the
    // block. Starting `resta` at 1 makes an empty input enter the loop and fail the no-progress
    // test, instead of passing as empty content.
    while (entrada.pos < entrada.size || resta != 0) {
        ZSTD_outBuffer parte{bloco.data(), bloco.size(), 0};
        const std::size_t antes = entrada.pos;
        resta = ZSTD_decompressStream(contexto.get(), &parte, &entrada);
        if (ZSTD_isError(resta)) return std::nullopt;
        // Tested before the insert, so `saida` never grows past the limit; content of exactly
        // `maximo` bytes is accepted.
        if (saida.size() + parte.pos > maximo) return std::nullopt;
        saida.insert(saida.end(), bloco.begin(), bloco.begin() + parte.pos);
        if (resta == 0) break;
        // No progress on either side: the input ended inside the frame.
        if (entrada.pos == antes && parte.pos < parte.size) return std::nullopt;
    }
    if (resta != 0 || entrada.pos != entrada.size) return std::nullopt;
    return saida;
}

}  // namespace quorvel::dominio
