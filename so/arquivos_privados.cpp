/*
 * Creates private folders and files in two steps: the creating call asks for the mode, then a
 * chmod restores whatever the umask removed. Entries already there skip the chmod.
 */
#include "so/arquivos_privados.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "so/descritor.hpp"

namespace quorvel::so {

Resultado<void, std::error_code> criar_pasta_privada(const std::filesystem::path& pasta) {
    std::error_code erro;
    // A bare name has no parent path and the root is its own parent, so neither has one to make.
    if (pasta.has_parent_path() && pasta.parent_path() != pasta) {
        std::filesystem::create_directories(pasta.parent_path(), erro);
        if (erro) return falha_de(erro);
    }
    if (::mkdir(pasta.c_str(), 0700) == 0) {
        // mkdir applies the umask, which can only narrow 0700; this makes the mode exact.
        if (::chmod(pasta.c_str(), 0700) != 0) return falha_de(erro_do_sistema(errno));
        return {};
    }
    if (errno != EEXIST) return falha_de(erro_do_sistema(errno));
    // mkdir gives EEXIST for a file too, so only a folder, or a link to one, passes.
    if (!std::filesystem::is_directory(pasta, erro))
        return falha_de(erro ? erro : std::make_error_code(std::errc::not_a_directory));
    return {};
}

Resultado<void, std::error_code> criar_arquivo_privado(const std::filesystem::path& arquivo) {
    int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return {};
        return falha_de(erro_do_sistema(errno));
    }
    // With umask 0277, for example, open leaves 0400; this makes it 0600.
    const bool ok = ::fchmod(fd, 0600) == 0;
    const int numero = errno;
    ::close(fd);
    if (!ok) return falha_de(erro_do_sistema(numero));
    return {};
}

}  // namespace quorvel::so
