#include "so/trava_pasta.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

namespace quorvel::so {

namespace {

std::error_code erro_do_sistema(int codigo) {
    return {codigo, std::system_category()};
}

// The lock files this process holds, by device and inode; their descriptors stay open for life.
struct Travadas {
    std::mutex mutex;
    std::map<std::pair<dev_t, ino_t>, int> descritores;
};

Travadas& travadas() {
    static auto* t = new Travadas;  // never destroyed: the locks last until the process ends
    return *t;
}

}  // namespace

Resultado<bool, std::error_code> travar_pasta_dados(const std::filesystem::path& pasta) {
    const auto caminho = pasta / ".quorvel.trava";
    const int fd = ::open(caminho.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return falha_de(erro_do_sistema(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int codigo = errno;
        ::close(fd);
        return falha_de(erro_do_sistema(codigo));
    }
    auto& t = travadas();
    std::lock_guard trava(t.mutex);
    if (t.descritores.count({info.st_dev, info.st_ino})) {
        ::close(fd);
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int codigo = errno;
        ::close(fd);
        if (codigo == EWOULDBLOCK) return false;
        return falha_de(erro_do_sistema(codigo));
    }
    t.descritores.emplace(std::pair{info.st_dev, info.st_ino}, fd);
    return true;
}

}  // namespace quorvel::so
