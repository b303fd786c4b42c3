/*
 * Turns a sealed archive back into the database image in one forward pass. The header is parsed
 * first and its raw bytes are kept, because the associated data of each record is computed from
 * them. Each record is then read, opened, decompressed, hashed and written out before the next is
 * touched. Output therefore reaches the destination before the final size and digest are compared,
 * and only a successful return vouches for it.
 */
#include "backup/leitura.hpp"

#include <sodium.h>
#include <zstd.h>

#include <array>
#include <memory>
#include <string_view>

#include "dominio/hash.hpp"

namespace quorvel::backup {

namespace {

// Big-endian: the bytes 00 00 01 02 give 258. Each byte is widened before its shift, so a high
// first byte can't overflow a signed int.
std::uint32_t ler_u32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

struct LiberaDescompressor {
    void operator()(ZSTD_DCtx* ctx) const { ZSTD_freeDCtx(ctx); }
};

// Decompresses the one zstd stream as its pieces arrive, hashing and counting the image and
// handing it on; refuses an image longer than announced and anything after the frame's end.
class Descompressao {
  public:
    // ZSTD_createDCtx returns null when it can't allocate. receber tests for that first, and
    // concluir relies on receber having run.
    Descompressao(std::uint64_t esperado, Destino& destino)
        : ctx_(ZSTD_createDCtx()), esperado_(esperado), destino_(destino) {}

    std::optional<ErroBackup> receber(std::span<const std::uint8_t> pedaco) {
        if (!ctx_) return ErroBackup::Arquivo;
        ZSTD_inBuffer entrada{pedaco.data(), pedaco.size(), 0};
        // One call can fill saida_ before the input is used up, so the loop goes on until the
        // whole piece is consumed, emptying the buffer each round.
        while (entrada.pos < entrada.size) {
            if (terminado_) return ErroBackup::Danificado;
            ZSTD_outBuffer saida{saida_.data(), saida_.size(), 0};
            const std::size_t r = ZSTD_decompressStream(ctx_.get(), &saida, &entrada);
            if (ZSTD_isError(r)) return ErroBackup::Danificado;
            if (auto erro = entregar({saida_.data(), saida.pos})) return erro;
            // Zero means that the frame is fully decoded and flushed; any byte after it, in this
            // piece or a later one, is then refused above.
            if (r == 0) terminado_ = true;
        }
        return std::nullopt;
    }

    // Drains what zstd still holds and checks the frame ended.
    std::optional<ErroBackup> concluir() {
        // The empty input makes zstd flush output that did not fit in saida_ earlier.
        while (!terminado_) {
            ZSTD_inBuffer entrada{nullptr, 0, 0};
            ZSTD_outBuffer saida{saida_.data(), saida_.size(), 0};
            const std::size_t r = ZSTD_decompressStream(ctx_.get(), &saida, &entrada);
            if (ZSTD_isError(r)) return ErroBackup::Danificado;
            if (auto erro = entregar({saida_.data(), saida.pos})) return erro;
            // An unfinished frame that yields no output is waiting for input that will not come;
            // without this test the loop would never end.
            if (r == 0)
                terminado_ = true;
            else if (saida.pos == 0)
                return ErroBackup::Danificado;  // cut short
        }
        return std::nullopt;
    }

    std::uint64_t total() const { return total_; }
    // Ends the running hash, so it belongs after concluir has handed over the last bytes.
    std::string sha256() { return dominio::hex(hash_.finalizar()); }

  private:
    std::optional<ErroBackup> entregar(std::span<const std::uint8_t> bytes) {
        if (bytes.empty()) return std::nullopt;
        // total_ never passes esperado_, so the subtraction can't wrap, while adding the sizes
        // could. With 100 announced and 90 delivered, 11 more bytes are refused before any of them
        // is written.
        if (bytes.size() > esperado_ - total_) return ErroBackup::Danificado;
        total_ += bytes.size();
        hash_.atualizar(bytes);
        if (!destino_.escrever(bytes)) return ErroBackup::Arquivo;
        return std::nullopt;
    }

    std::unique_ptr<ZSTD_DCtx, LiberaDescompressor> ctx_;
    std::vector<std::uint8_t> saida_ = std::vector<std::uint8_t>(ZSTD_DStreamOutSize());
    std::uint64_t esperado_;
    std::uint64_t total_ = 0;
    bool terminado_ = false;
    dominio::Sha256 hash_;
    Destino& destino_;
};

}  // namespace

Resultado<CabecalhoBackup, ErroBackup> ler_cabecalho_backup(Fonte& fonte) {
    std::vector<std::uint8_t> h(kTamanhoInicio);
    if (ler_exato(fonte, h) != Leitura::Completa) return falha_de(ErroBackup::NaoEBackup);
    if (std::string_view(reinterpret_cast<const char*>(h.data()), 4) != "KXBK")
        return falha_de(ErroBackup::NaoEBackup);
    if (h[4] == 0) return falha_de(ErroBackup::NaoEBackup);
    // Tested before the length and manifest are interpreted, since a newer format may lay them out
    // differently.
    if (h[4] > kVersaoFormato) return falha_de(ErroBackup::VersaoNova);
    const std::uint32_t n = ler_u32(h.data() + 5);
    // The length is bounded before the resize, so a corrupt value can't demand a huge allocation.
    if (n == 0 || n > kMaximoManifesto) return falha_de(ErroBackup::NaoEBackup);
    // Growing h may move its storage, so pointers into it are taken only afterwards. With n = 200
    // the manifest fills the 200 bytes after the fixed start and the nonce prefix follows.
    h.resize(kTamanhoInicio + n + kTamanhoPrefixoNonce);
    if (ler_exato(fonte, std::span(h).subspan(kTamanhoInicio, n)) != Leitura::Completa)
        return falha_de(ErroBackup::Danificado);
    auto manifesto = ler_manifesto(
        std::string_view(reinterpret_cast<const char*>(h.data() + kTamanhoInicio), n));
    if (!manifesto) return falha_de(ErroBackup::Danificado);
    if (ler_exato(fonte, std::span(h).subspan(kTamanhoInicio + n)) != Leitura::Completa)
        return falha_de(ErroBackup::Danificado);
    return CabecalhoBackup{std::move(*manifesto), std::move(h)};
}

Resultado<Manifesto, ErroBackup> abrir_backup(Fonte& fonte, const Chave& chave, Destino& imagem) {
    auto cabecalho = ler_cabecalho_backup(fonte);
    if (!cabecalho) return falha_de(cabecalho.erro());
    const Manifesto& manifesto = cabecalho->manifesto;
    // Tells a wrong key apart from damage, which would otherwise both show up as a record that
    // fails to open.
    if (calcular_chave_id(chave) != manifesto.chave_id) return falha_de(ErroBackup::OutraChave);
    // A repeated call returns 1, so only a negative result is a failure.
    if (sodium_init() < 0) return falha_de(ErroBackup::Arquivo);

    // A view into cabecalho, as is the manifesto reference; cabecalho must stay intact until the
    // return.
    const std::span<const std::uint8_t> h = cabecalho->bytes;
    const auto prefixo = h.last(kTamanhoPrefixoNonce);
    Descompressao descompressao(manifesto.tamanho_banco, imagem);
    std::vector<std::uint8_t> selado(kMaximoRegistro);
    std::vector<std::uint8_t> aberto(kMaximoRegistro);
    for (std::uint64_t numero = 0;; ++numero) {
        std::array<std::uint8_t, 4> tamanho{};
        if (ler_exato(fonte, tamanho) != Leitura::Completa) return falha_de(ErroBackup::Danificado);
        const std::uint32_t l = ler_u32(tamanho.data());
        if (l > kMaximoRegistro) return falha_de(ErroBackup::Danificado);
        if (ler_exato(fonte, std::span(selado).first(l)) != Leitura::Completa)
            return falha_de(ErroBackup::Danificado);
        // Every sealed record carries a tag; a length of exactly kTamanhoTag is an empty piece and
        // goes on.
        if (l < kTamanhoTag) return falha_de(ErroBackup::Danificado);
        const auto nonce = nonce_do_pedaco(prefixo, numero);
        bool ultimo = false;
        unsigned long long abertos = 0;
        // Whether a record is the last is not stored in clear: it shows in which associated data
        // opens it. An archive cut after a middle record thus opens that one with false, then
        // fails on reading the next length.
        for (bool tentativa : {false, true}) {
            const auto ad = dados_associados(h, numero, tentativa);
            if (crypto_aead_xchacha20poly1305_ietf_decrypt(aberto.data(), &abertos, nullptr,
                                                           selado.data(), l, ad.data(), ad.size(),
                                                           nonce.data(), chave.data()) == 0) {
                ultimo = tentativa;
                break;
            }
            if (tentativa) return falha_de(ErroBackup::Danificado);
        }
        if (auto erro = descompressao.receber(std::span(aberto).first(abertos)))
            return falha_de(*erro);
        if (ultimo) break;
        // Keeps the counter from wrapping to 0 and using record numbers again.
        if (numero == UINT64_MAX) return falha_de(ErroBackup::Danificado);
    }
    std::uint8_t mais = 0;
    // Only a clean end of stream is accepted here; an extra byte or a failed read is refused.
    if (ler_exato(fonte, std::span(&mais, 1)) != Leitura::Fim)
        return falha_de(ErroBackup::Danificado);
    if (auto erro = descompressao.concluir()) return falha_de(*erro);
    // entregar stops an image that is too long; one that is too short is caught here.
    if (descompressao.total() != manifesto.tamanho_banco ||
        descompressao.sha256() != manifesto.sha256_banco)
        return falha_de(ErroBackup::Danificado);
    return std::move(cabecalho->manifesto);
}

}  // namespace quorvel::backup
