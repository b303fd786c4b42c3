/*
 * Writes a backup archive from a database image and checks it by reading it back.
 * gravar_arquivo_backup opens a temporary file and passes the image through selar_backup, where
 * the bytes are hashed, compressed and handed to Selagem to be sealed and written. The finished
 * file is then opened again with the same key. Only after that does retention run and the copy to
 * the extra folder start, so a failed backup never triggers retention, and a failed copy is only a
 * warning.
 */
#include "backup/gravacao.hpp"

#include <sodium.h>
#include <zstd.h>

#include <array>
#include <cstring>
#include <memory>

#include "backup/leitura.hpp"
#include "backup/pastas.hpp"
#include "dominio/hash.hpp"
#include "so/arquivos_privados.hpp"
#include "so/passo_de_teste.hpp"

namespace quorvel::backup {

namespace {

constexpr const char* kTextoCriar = "Não foi possível criar o arquivo de backup.";
constexpr const char* kTextoGravar = "Não foi possível gravar o backup.";
constexpr const char* kTextoNaoAbre = "Backup gravado não abre.";
constexpr const char* kTextoConferencia = "Conferência do backup falhou.";

// Big-endian: the length of a full sealed piece, 1,048,592 bytes, is written as 00 10 00 10.
void escrever_u32(std::uint8_t* p, std::uint32_t valor) {
    p[0] = static_cast<std::uint8_t>(valor >> 24);
    p[1] = static_cast<std::uint8_t>(valor >> 16);
    p[2] = static_cast<std::uint8_t>(valor >> 8);
    p[3] = static_cast<std::uint8_t>(valor);
}

struct LiberaCompressor {
    void operator()(ZSTD_CCtx* ctx) const { ZSTD_freeCCtx(ctx); }
};

// Seals the zstd stream in 1 MiB pieces as it grows. A piece is sealed only once more bytes
// follow it, so the last piece (1 byte to 1 MiB) is known when the stream ends.
class Selagem {
  public:
    // The header must end with the nonce prefix, since selar takes it from there. The key and the
    // destination are held by reference and must outlive this object.
    Selagem(std::vector<std::uint8_t> cabecalho, const Chave& chave, Destino& arquivo)
        : h_(std::move(cabecalho)), chave_(chave), arquivo_(arquivo) {
        pendente_.reserve(2 * kTamanhoPedaco);
    }

    std::optional<ErroBackup> receber(std::span<const std::uint8_t> bytes) {
        pendente_.insert(pendente_.end(), bytes.begin(), bytes.end());
        // Strictly greater: at exactly 1,048,576 bytes the piece waits, since it may be the last;
        // one more byte seals it and leaves 1 pending.
        while (pendente_.size() > kTamanhoPedaco) {
            if (auto erro = selar(std::span(pendente_).first(kTamanhoPedaco), false)) return erro;
            pendente_.erase(pendente_.begin(), pendente_.begin() + kTamanhoPedaco);
        }
        return std::nullopt;
    }

    std::optional<ErroBackup> concluir() { return selar(pendente_, true); }

  private:
    std::optional<ErroBackup> selar(std::span<const std::uint8_t> pedaco, bool ultimo) {
        const auto nonce = nonce_do_pedaco(std::span(h_).last(kTamanhoPrefixoNonce), numero_);
        const auto ad = dados_associados(h_, numero_, ultimo);
        // Room for the length, the ciphertext and the tag; the length field is filled in after
        // sealing, when the size is known.
        selado_.resize(4 + pedaco.size() + kTamanhoTag);
        unsigned long long tamanho = 0;
        if (crypto_aead_xchacha20poly1305_ietf_encrypt(selado_.data() + 4, &tamanho, pedaco.data(),
                                                       pedaco.size(), ad.data(), ad.size(), nullptr,
                                                       nonce.data(), chave_.data()) != 0)
            return ErroBackup::Arquivo;
        escrever_u32(selado_.data(), static_cast<std::uint32_t>(tamanho));
        if (!arquivo_.escrever(std::span(selado_).first(4 + tamanho))) return ErroBackup::Arquivo;
        // Each piece needs its own number: reusing one would repeat a nonce under the same key and
        // prefix.
        ++numero_;
        return std::nullopt;
    }

    std::vector<std::uint8_t> h_;
    const Chave& chave_;
    Destino& arquivo_;
    std::vector<std::uint8_t> pendente_;
    std::vector<std::uint8_t> selado_;
    std::uint64_t numero_ = 0;
};

// Removes the file when dropped, unless told to keep it.
class Remocao {
  public:
    explicit Remocao(std::filesystem::path caminho) : caminho_(std::move(caminho)) {}
    ~Remocao() {
        if (!caminho_.empty()) so::remover_arquivo(caminho_);
    }
    // An empty path is the mark for keeping the file.
    void manter() { caminho_.clear(); }

  private:
    std::filesystem::path caminho_;
};

// Copies the archive to the extra folder under a temporary name (0600), then renames it into
// place. A missing extra folder is made private (0700).
bool copiar_para_extra(const std::filesystem::path& arquivo, const std::filesystem::path& destino) {
    if (!so::criar_pasta_privada(destino.parent_path())) return false;
    // The extra folder may be the one the archive is already in; copying would then read and
    // replace the same file.
    if (so::mesmo_arquivo(arquivo, destino)) return true;
    auto origem = so::ArquivoEmLeitura::abrir(arquivo);
    if (!origem) return false;
    auto copia = so::ArquivoEmGravacao::criar(destino);
    if (!copia) return false;
    std::vector<std::uint8_t> buffer(256 * 1024);
    for (;;) {
        auto n = origem->ler(buffer);
        if (!n) return false;
        if (*n == 0) break;
        if (!copia->escrever(std::span(buffer).first(*n))) return false;
    }
    return copia->concluir().ok();
}

}  // namespace

Resultado<void, ErroBackup> selar_backup(Fonte& imagem, const Manifesto& manifesto,
                                         const Chave& chave, Destino& arquivo) {
    // The manifest names its key by id, so a key that doesn't match is refused before anything is
    // written.
    if (calcular_chave_id(chave) != manifesto.chave_id) return falha_de(ErroBackup::Danificado);
    const std::string json = manifesto_json(manifesto);
    if (json.size() > UINT32_MAX) return falha_de(ErroBackup::Arquivo);
    // sodium_init gives 1 when it has already run, so only a negative result is a failure.
    if (sodium_init() < 0) return falha_de(ErroBackup::GerarChave);

    std::vector<std::uint8_t> h(kTamanhoInicio);
    std::memcpy(h.data(), "KXBK", 4);
    h[4] = kVersaoFormato;
    escrever_u32(h.data() + 5, static_cast<std::uint32_t>(json.size()));
    h.insert(h.end(), json.begin(), json.end());
    // With 300 bytes of JSON the header is 9 + 300 + 16 = 325 bytes. The length field counts the
    // JSON only.
    h.resize(h.size() + kTamanhoPrefixoNonce);
    randombytes_buf(h.data() + h.size() - kTamanhoPrefixoNonce, kTamanhoPrefixoNonce);
    // Written before h is moved into Selagem, which uses the same bytes as associated data for
    // each piece.
    if (!arquivo.escrever(h)) return falha_de(ErroBackup::Arquivo);

    std::unique_ptr<ZSTD_CCtx, LiberaCompressor> ctx(ZSTD_createCCtx());
    if (!ctx ||
        ZSTD_isError(ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_compressionLevel, kNivelZstd)))
        return falha_de(ErroBackup::Arquivo);
    Selagem selagem(std::move(h), chave, arquivo);
    dominio::Sha256 hash;
    std::uint64_t total = 0;
    std::vector<std::uint8_t> entrada(ZSTD_CStreamInSize());
    std::vector<std::uint8_t> saida(ZSTD_CStreamOutSize());
    bool fim = false;
    while (!fim) {
        auto n = imagem.ler(entrada);
        if (!n) return falha_de(ErroBackup::Arquivo);
        // The end shows only as a read of 0 bytes, so the last pass has no input and just makes
        // zstd finish its frame.
        fim = *n == 0;
        total += *n;
        hash.atualizar(std::span(entrada).first(*n));
        ZSTD_inBuffer in{entrada.data(), *n, 0};
        const ZSTD_EndDirective modo = fim ? ZSTD_e_end : ZSTD_e_continue;
        for (;;) {
            ZSTD_outBuffer out{saida.data(), saida.size(), 0};
            const std::size_t resto = ZSTD_compressStream2(ctx.get(), &out, &in, modo);
            if (ZSTD_isError(resto)) return falha_de(ErroBackup::Arquivo);
            if (auto erro = selagem.receber(std::span(saida).first(out.pos)))
                return falha_de(*erro);
            // While reading, stop when the input is consumed; at the end, go on until zstd reports
            // nothing left to flush. A pass may yield no output, which receber takes as an empty
            // span.
            if (fim ? resto == 0 : in.pos == in.size) break;
        }
    }
    // Checked before the last piece is sealed: if the image differs from the manifest, the archive
    // never gets a piece flagged as last.
    if (total != manifesto.tamanho_banco ||
        dominio::hex(hash.finalizar()) != manifesto.sha256_banco)
        return falha_de(ErroBackup::Danificado);
    if (auto erro = selagem.concluir()) return falha_de(*erro);
    return {};
}

Resultado<BackupGravado> gravar_arquivo_backup(const GravacaoBackup& g,
                                               const base::Relogio& relogio) {
    std::filesystem::path parcial = g.arquivo;
    parcial.replace_extension(".parcial");
    auto escrita = so::ArquivoEmGravacao::criar(g.arquivo, parcial);
    if (!escrita) return falha(kTextoCriar);
    {
        auto lido = so::ArquivoEmLeitura::abrir(g.imagem);
        if (!lido) return falha(exibir_erro_backup(ErroBackup::Arquivo));
        if (lido->tamanho() != g.manifesto.tamanho_banco)
            return falha(exibir_erro_backup(ErroBackup::Danificado));
        FonteArquivo imagem(std::move(*lido));
        DestinoArquivo destino(*escrita);
        auto selado = selar_backup(imagem, g.manifesto, g.chave, destino);
        if (!selado) return falha(exibir_erro_backup(selado.erro()));
        // The destination's buffer must be emptied before concluir, or the tail of the archive
        // would be missing.
        if (!destino.esvaziar()) return falha(exibir_erro_backup(ErroBackup::Arquivo));
    }
    so::passo_de_teste("parcial-gravado");
    if (!escrita->concluir()) return falha(kTextoGravar);

    // From here the archive is ours: a failed check removes it.
    Remocao remocao(g.arquivo);
    auto aberto = so::ArquivoEmLeitura::abrir(g.arquivo);
    if (!aberto) return falha(kTextoNaoAbre);
    FonteArquivo leitura(std::move(*aberto));
    DestinoContador contador;
    auto conferido = abrir_backup(leitura, g.chave, contador);
    if (!conferido) return falha(exibir_erro_backup(conferido.erro()));
    if (contador.total != g.manifesto.tamanho_banco) return falha(kTextoConferencia);
    remocao.manter();

    aplicar_retencao(g.pasta_padrao, relogio);
    if (!g.pasta_extra) return BackupGravado{};
    const std::filesystem::path extra(*g.pasta_extra);
    // A failed copy still returns success, with a message for the user, and retention is not run
    // on the extra folder.
    if (!copiar_para_extra(g.arquivo, extra / g.arquivo.filename()))
        return BackupGravado{"O backup foi feito, mas não foi possível copiar para " +
                             *g.pasta_extra + " (pen drive ou disco desligado?)."};
    aplicar_retencao(extra, relogio);
    return BackupGravado{};
}

}  // namespace quorvel::backup
