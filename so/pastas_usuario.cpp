/*
 * Finds a per-user base folder by trying the given XDG variable, then HOME, then the password
 * database entry of the real user id. A variable that is unset, empty or relative is passed over,
 * so the result never depends on the current folder.
 */
#include "so/pastas_usuario.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace quorvel::so {

namespace {

bool absoluto(const char* texto) {
    return texto && texto[0] == '/';
}

// $HOME when absolute, else the home folder of the user running the process.
std::optional<std::filesystem::path> pasta_home() {
    if (const char* home = std::getenv("HOME"); absoluto(home)) return std::filesystem::path(home);
    long sugerido = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(sugerido > 0 ? static_cast<std::size_t>(sugerido) : 16384);
    passwd registro{};
    passwd* achado = nullptr;
    // A user id without an entry gives return code 0 and a null achado, so both are checked.
    // pw_dir points into buffer, hence the path copy below.
    if (getpwuid_r(getuid(), &registro, buffer.data(), buffer.size(), &achado) != 0 || !achado ||
        !absoluto(achado->pw_dir))
        return std::nullopt;
    return std::filesystem::path(achado->pw_dir);
}

}  // namespace

std::optional<std::filesystem::path> pasta_base_xdg(const char* variavel,
                                                    std::string_view padrao_no_home) {
    if (const char* valor = std::getenv(variavel); absoluto(valor))
        return std::filesystem::path(valor);
    auto home = pasta_home();
    if (!home) return std::nullopt;
    return *home / padrao_no_home;
}

std::optional<std::filesystem::path> pasta_config_usuario() {
    return pasta_base_xdg("XDG_CONFIG_HOME", ".config");
}

}  // namespace quorvel::so
