#include "so/trava_pasta.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "so/descritor.hpp"

namespace quorvel::so {

namespace {

// The folders this process holds, by device and inode; their descriptors (the folder's and its
// lock file's) stay open for life.
struct Travadas {
    std::mutex mutex;
    std::map<std::pair<dev_t, ino_t>, std::pair<int, int>> descritores;
};

Travadas& travadas() {
    static auto* t = new Travadas;  // never destroyed: the locks last until the process ends
    return *t;
}

}  // namespace

Resultado<bool, std::error_code> travar_pasta_dados(const std::filesystem::path& pasta) {
    Descritor dir(::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return falha_de(erro_do_sistema(errno));
    struct stat info {};
    if (::fstat(dir.get(), &info) != 0) return falha_de(erro_do_sistema(errno));

    auto& t = travadas();
    std::lock_guard trava(t.mutex);
    if (t.descritores.count({info.st_dev, info.st_ino})) return true;

    // Any other failure than "held" means the file system can't lock a folder: the lock file
    // decides alone there.
    if (::flock(dir.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
    Descritor arquivo(
        ::openat(dir.get(), ".quorvel.trava", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (arquivo.get() < 0) return falha_de(erro_do_sistema(errno));
    if (::flock(arquivo.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return false;
        return falha_de(erro_do_sistema(errno));
    }
    t.descritores.emplace(std::pair{info.st_dev, info.st_ino},
                          std::pair{dir.liberar(), arquivo.liberar()});
    return true;
}

}  // namespace quorvel::so
