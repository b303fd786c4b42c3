/*
 * Picks the path a download is written to, in two stages. destino_de_download first reduces the
 * suggestion to a plain file name through nome_seguro_de_download, then probes the folder with
 * numbered variants until one is free. No file is created here, so the path is free only as of the
 * last probe.
 */
#include "so/baixados.hpp"

#include <string_view>
#include <system_error>

namespace quorvel::so {

namespace {

constexpr std::size_t kMaiorNome = 120;
constexpr std::string_view kProibidos = "<>:\"/\\|?*";

// Cuts at most `n` bytes without splitting a UTF-8 sequence.
std::string cortar_utf8(std::string texto, std::size_t n) {
    if (texto.size() <= n) return texto;
    std::size_t fim = n;
    // texto[fim] is the first byte dropped. If it is a continuation byte (10xxxxxx), the cut falls
    // inside a character, so it moves back to that character's lead byte: a two-byte "é" at 119
    // and 120 is dropped whole, leaving 119 bytes.
    while (fim > 0 && (static_cast<unsigned char>(texto[fim]) & 0xC0) == 0x80)
        --fim;
    texto.resize(fim);
    return texto;
}

}  // namespace

std::string nome_seguro_de_download(std::string_view sugerido) {
    // Only the last component of whatever path came along.
    const auto barra = sugerido.find_last_of("/\\");
    if (barra != std::string_view::npos) sugerido.remove_prefix(barra + 1);
    std::string nome;
    for (char c : sugerido) {
        const auto u = static_cast<unsigned char>(c);
        // The comparison is on the unsigned value, so bytes of 0x80 and above, the pieces of UTF-8
        // characters, are kept.
        if (u < 0x20 || u == 0x7F || kProibidos.find(c) != std::string_view::npos) continue;
        nome.push_back(c);
    }
    // No hidden files, no names made only of dots and spaces.
    const auto inicio = nome.find_first_not_of(". ");
    nome = inicio == std::string::npos ? std::string() : nome.substr(inicio);
    while (!nome.empty() && (nome.back() == ' ' || nome.back() == '.'))
        nome.pop_back();
    nome = cortar_utf8(std::move(nome), kMaiorNome);
    return nome.empty() ? std::string("download") : nome;
}

std::filesystem::path destino_de_download(const std::filesystem::path& pasta,
                                          std::string_view sugerido) {
    const std::string nome = nome_seguro_de_download(sugerido);
    const auto ponto = nome.rfind('.');
    const std::string base =
        ponto == std::string::npos || ponto == 0 ? nome : nome.substr(0, ponto);
    // Only the last dot counts: "a.tar.gz" splits into "a.tar" and ".gz", and its second copy is
    // "a.tar (2).gz".
    const std::string extensao = base.size() == nome.size() ? std::string() : nome.substr(ponto);
    std::filesystem::path destino = pasta / nome;
    std::error_code erro;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as a
    // taken name.
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(destino, erro)); ++n)
        destino = pasta / (base + " (" + std::to_string(n) + ")" + extensao);
    return destino;
}

}  // namespace quorvel::so
