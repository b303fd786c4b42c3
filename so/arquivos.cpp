/*
 * Tells what a path names, and renames, creates or swaps entries through Linux calls, returning
 * errno values as error codes. Renaming first asks the kernel to refuse a taken target and turns
 * to a hard link only where that flag is unsupported.
 */
#include "so/arquivos.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "so/arquivo_inteiro.hpp"
#include "so/descritor.hpp"

namespace quorvel::so {

namespace {

// For file systems that refuse RENAME_NOREPLACE: a hard link can't replace either.
Resultado<void, std::error_code> renomear_por_link(const std::filesystem::path& de,
                                                   const std::filesystem::path& para) {
    // link fails with EEXIST when `para` is taken, so the check and the new name are one step.
    // Until the unlink below, both names lead to the same file.
    if (link(de.c_str(), para.c_str()) != 0) return falha_de(erro_do_sistema(errno));
    if (unlink(de.c_str()) != 0) {
        // Saved first, since the unlink that takes the new name back may overwrite errno.
        int codigo = errno;
        unlink(para.c_str());
        return falha_de(erro_do_sistema(codigo));
    }
    return {};
}

}  // namespace

bool e_pasta(const std::filesystem::path& caminho) {
    std::error_code erro;
    return std::filesystem::is_directory(caminho, erro);
}

bool e_arquivo(const std::filesystem::path& caminho) {
    std::error_code erro;
    return std::filesystem::is_regular_file(caminho, erro);
}

bool ArquivosDoSistema::existe(const std::filesystem::path& caminho) {
    struct stat info;
    if (lstat(caminho.c_str(), &info) == 0) return true;
    // ENOTDIR means a parent in the path is not a folder, so nothing can be there; EACCES, for
    // instance, counts as existing.
    return errno != ENOENT && errno != ENOTDIR;
}

Resultado<void, std::error_code> ArquivosDoSistema::renomear(const std::filesystem::path& de,
                                                             const std::filesystem::path& para) {
    if (renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, para.c_str(), RENAME_NOREPLACE) == 0) return {};
    int codigo = errno;
    // EEXIST is not among these, so a taken target is reported without trying the link.
    if (codigo == EINVAL || codigo == ENOSYS || codigo == ENOTSUP)
        return renomear_por_link(de, para);
    return falha_de(erro_do_sistema(codigo));
}

Resultado<void, std::error_code> ArquivosDoSistema::criar(const std::filesystem::path& caminho,
                                                          std::span<const std::uint8_t> conteudo) {
    return criar_arquivo_inteiro(caminho, conteudo);
}

Arquivos& arquivos_do_sistema() {
    static ArquivosDoSistema sistema;
    return sistema;
}

Resultado<void, std::error_code> trocar_arquivos(const std::filesystem::path& a,
                                                 const std::filesystem::path& b) {
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return {};
    return falha_de(erro_do_sistema(errno));
}

}  // namespace quorvel::so
