/*
 * Reads and writes whole files, keeping a half-written file from appearing under the destination's
 * name. Writers fill a temporary file, fsync it, rename it into place and then sync the folder.
 * gravar does this in one call, while ArquivoEmGravacao spreads it over criar, any number of
 * escrever calls and concluir, and its destructor discards what was not concluded. Readers accept
 * regular files only, checked on the open descriptor.
 */
#include "so/arquivo_inteiro.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "so/arquivos.hpp"
#include "so/descritor.hpp"

namespace quorvel::so {

namespace {

// write may take only part of the data: if 6 of 10 bytes go out, the next turn sends the other 4.
// On false, the reason is in errno; callers use EIO when that is 0.
bool escrever_tudo(int fd, std::span<const std::uint8_t> conteudo) {
    const std::uint8_t* dados = conteudo.data();
    std::size_t resto = conteudo.size();
    while (resto > 0) {
        ssize_t n = ::write(fd, dados, resto);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        dados += n;
        resto -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the content to a new temporary file beside `caminho` and renames it into place, with
// or without replacing.
Resultado<void, std::error_code> gravar(const std::filesystem::path& caminho,
                                        std::span<const std::uint8_t> conteudo, bool substituir) {
    const std::filesystem::path pasta = caminho.parent_path();
    // For "dados.bin" the template is ".dados.bin.XXXXXX". Staying in the same folder keeps the
    // rename within one file system, where it is atomic.
    std::string temporario = (pasta / ("." + caminho.filename().string() + ".XXXXXX")).string();
    // mkostemp creates the file with O_EXCL and mode 0600.
    Descritor fd(::mkostemp(temporario.data(), O_CLOEXEC));
    if (fd.get() < 0) return falha_de(erro_do_sistema(errno));
    int codigo = 0;
    // The data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete content.
    if (!escrever_tudo(fd.get(), conteudo) || ::fsync(fd.get()) != 0) codigo = errno ? errno : EIO;
    if (!fd.fechar() && codigo == 0) codigo = errno;
    if (codigo == 0) {
        // rename replaces an existing destination in one step. The other branch hands back
        // renomear's own error, so it removes the temporary file itself.
        if (substituir) {
            if (::rename(temporario.c_str(), caminho.c_str()) != 0) codigo = errno;
        } else if (auto movido = arquivos_do_sistema().renomear(temporario, caminho); !movido) {
            ::unlink(temporario.c_str());
            return movido;
        }
    }
    if (codigo != 0) {
        ::unlink(temporario.c_str());
        return falha_de(erro_do_sistema(codigo));
    }
    sincronizar_pasta(pasta);
    return {};
}

}  // namespace

// Makes a rename in the folder durable. Failures are ignored, so callers still report success. An
// empty path, the parent of a bare file name, means the current folder.
void sincronizar_pasta(const std::filesystem::path& pasta) {
    Descritor fd(::open(pasta.empty() ? "." : pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

// A file of exactly maximo bytes is accepted, and an empty one gives an empty vector.
Resultado<std::vector<std::uint8_t>, std::error_code> ler_arquivo_inteiro(
    const std::filesystem::path& caminho, std::size_t maximo) {
    // O_NONBLOCK: a FIFO put in place of the file must not hang the call.
    Descritor fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return falha_de(erro_do_sistema(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return falha_de(erro_do_sistema(errno));
    if (!S_ISREG(info.st_mode)) return falha_de(std::make_error_code(std::errc::invalid_argument));
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > maximo)
        return falha_de(std::make_error_code(std::errc::file_too_large));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t lidos = 0;
    while (lidos < bytes.size()) {
        ssize_t n = ::read(fd.get(), bytes.data() + lidos, bytes.size() - lidos);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        lidos += static_cast<std::size_t>(n);
    }
    // A file that changed size while it was read is taken as unreadable.
    char mais;
    // If fstat said 100 bytes, a file cut to 80 stops with lidos at 80, and one grown to 120 still
    // has a byte for this extra read. Both end in io_error, as does a failed read.
    if (lidos != bytes.size() || ::read(fd.get(), &mais, 1) != 0)
        return falha_de(std::make_error_code(std::errc::io_error));
    return bytes;
}

Resultado<void, std::error_code> gravar_arquivo_inteiro(const std::filesystem::path& caminho,
                                                        std::span<const std::uint8_t> conteudo) {
    return gravar(caminho, conteudo, true);
}

Resultado<void, std::error_code> criar_arquivo_inteiro(const std::filesystem::path& caminho,
                                                       std::span<const std::uint8_t> conteudo) {
    return gravar(caminho, conteudo, false);
}

// Takes ownership of fd; from here on, fd_ >= 0 means that the temporary file is still pending.
ArquivoEmGravacao::ArquivoEmGravacao(int fd, std::filesystem::path destino,
                                     std::filesystem::path temporario)
    : fd_(fd), destino_(std::move(destino)), temporario_(std::move(temporario)) {}

// The -1 left in the source keeps its destructor from closing the descriptor and deleting the
// temporary file now owned by the new object.
ArquivoEmGravacao::ArquivoEmGravacao(ArquivoEmGravacao&& outro) noexcept
    : fd_(std::exchange(outro.fd_, -1)),
      destino_(std::move(outro.destino_)),
      temporario_(std::move(outro.temporario_)) {}

ArquivoEmGravacao::~ArquivoEmGravacao() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(temporario_.c_str());
}

Resultado<ArquivoEmGravacao, std::error_code> ArquivoEmGravacao::criar(
    const std::filesystem::path& destino) {
    std::string temporario =
        (destino.parent_path() / ("." + destino.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(temporario.data(), O_CLOEXEC);
    if (fd < 0) return falha_de(erro_do_sistema(errno));
    return ArquivoEmGravacao(fd, destino, temporario);
}

// The caller chooses the temporary path, which must be on the destination's file system or the
// rename in concluir fails. O_NOFOLLOW refuses a symbolic link as its last component, and O_TRUNC
// drops old content.
Resultado<ArquivoEmGravacao, std::error_code> ArquivoEmGravacao::criar(
    const std::filesystem::path& destino, const std::filesystem::path& temporario) {
    int fd =
        ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return falha_de(erro_do_sistema(errno));
    // A file left by an earlier run keeps its inode: make its mode private as a new one's.
    if (::fchmod(fd, 0600) != 0) {
        // Saved first, because close may overwrite errno.
        const int codigo = errno;
        ::close(fd);
        return falha_de(erro_do_sistema(codigo));
    }
    return ArquivoEmGravacao(fd, destino, temporario);
}

Resultado<void, std::error_code> ArquivoEmGravacao::escrever(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) return falha_de(std::make_error_code(std::errc::bad_file_descriptor));
    if (!escrever_tudo(fd_, bytes)) return falha_de(erro_do_sistema(errno ? errno : EIO));
    return {};
}

// Can run only once: fd_ becomes -1 whatever the outcome, so later calls get bad_file_descriptor.
// The destructor then does nothing, which is why a failure must delete the temporary file here.
// The first error is the one reported.
Resultado<void, std::error_code> ArquivoEmGravacao::concluir() {
    if (fd_ < 0) return falha_de(std::make_error_code(std::errc::bad_file_descriptor));
    int codigo = ::fsync(fd_) == 0 ? 0 : errno;
    if (::close(std::exchange(fd_, -1)) != 0 && codigo == 0) codigo = errno;
    if (codigo == 0 && ::rename(temporario_.c_str(), destino_.c_str()) != 0) codigo = errno;
    if (codigo != 0) {
        ::unlink(temporario_.c_str());
        return falha_de(erro_do_sistema(codigo));
    }
    sincronizar_pasta(destino_.parent_path());
    return {};
}

ArquivoEmLeitura::ArquivoEmLeitura(ArquivoEmLeitura&& outro) noexcept
    : fd_(std::exchange(outro.fd_, -1)), tamanho_(outro.tamanho_) {}

ArquivoEmLeitura::~ArquivoEmLeitura() {
    if (fd_ >= 0) ::close(fd_);
}

// The stored size is the one at opening; later changes to the file don't update it.
Resultado<ArquivoEmLeitura, std::error_code> ArquivoEmLeitura::abrir(
    const std::filesystem::path& caminho) {
    Descritor fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return falha_de(erro_do_sistema(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return falha_de(erro_do_sistema(errno));
    if (!S_ISREG(info.st_mode)) return falha_de(std::make_error_code(std::errc::invalid_argument));
    const int aberto = fd.get();
    // The descriptor now belongs to the reader.
    ArquivoEmLeitura leitor(aberto, static_cast<std::uint64_t>(info.st_size));
    (void)fd.liberar();
    return leitor;
}

// May return fewer bytes than destino holds, so callers repeat until it gives 0, the end of the
// file. An empty destino also gives 0.
Resultado<std::size_t, std::error_code> ArquivoEmLeitura::ler(std::span<std::uint8_t> destino) {
    for (;;) {
        ssize_t n = ::read(fd_, destino.data(), destino.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return falha_de(erro_do_sistema(errno));
    }
}

// Gives nullopt when the folder can't be opened, and an empty list when it has no regular files.
// The order is readdir's, unsorted.
std::optional<std::vector<ArquivoDaPasta>> listar_arquivos(const std::filesystem::path& pasta) {
    Descritor fd(::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    DIR* dir = ::fdopendir(fd.get());
    if (dir == nullptr) return std::nullopt;
    (void)fd.liberar();  // closedir closes it
    std::vector<ArquivoDaPasta> arquivos;
    while (const dirent* entrada = ::readdir(dir)) {
        struct stat info {};
        // Symbolic links are examined themselves, not their targets, so the next check drops them
        // along with subfolders, "." and "..". An entry deleted since readdir is skipped.
        if (::fstatat(::dirfd(dir), entrada->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode)) continue;
        arquivos.push_back({entrada->d_name, static_cast<std::uint64_t>(info.st_size)});
    }
    ::closedir(dir);
    return arquivos;
}

// A file that doesn't exist also gives false.
bool remover_arquivo(const std::filesystem::path& caminho) {
    return ::unlink(caminho.c_str()) == 0;
}

// Compares device and inode after following symbolic links, so two hard links to one file match.
// If either path can't be examined, the answer is false.
bool mesmo_arquivo(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat ia {
    }, ib{};
    if (::stat(a.c_str(), &ia) != 0 || ::stat(b.c_str(), &ib) != 0) return false;
    return ia.st_dev == ib.st_dev && ia.st_ino == ib.st_ino;
}

}  // namespace quorvel::so
