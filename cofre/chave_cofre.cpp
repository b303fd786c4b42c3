/*
 * Supplies the 32-byte key the vault encrypts with, reading it from disk or creating it when there
 * is none. Both public readers start libsodium, work out the path and go through ler_arquivo,
 * whose three answers keep a missing file apart from an unusable one. Only a missing file makes
 * obter_chave_cofre draw random bytes and try to create one. When the creation finds a file
 * already there, the loop reads again, so the key returned is the one on disk.
 */
#include "cofre/chave_cofre.hpp"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "so/arquivo_inteiro.hpp"
#include "so/pastas_usuario.hpp"

namespace quorvel::cofre {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNomePasta = "quorvel";
constexpr const char* kNomeArquivo = "cofre.chave";

enum class Leitura { Lida, Ausente, Ilegivel };

Leitura ler_arquivo(const fs::path& caminho, ChaveCofre& chave) {
    auto lido = so::ler_arquivo_inteiro(caminho, chave.bytes.size());
    if (!lido)
        return lido.erro() == std::errc::no_such_file_or_directory ? Leitura::Ausente
                                                                   : Leitura::Ilegivel;
    // A 31-byte file comes out as Ilegivel, not Ausente, so obter_chave_cofre stops instead of
    // making a new key.
    const bool inteira = lido->size() == chave.bytes.size();
    if (inteira) std::copy(lido->begin(), lido->end(), chave.bytes.begin());
    // This buffer is a second copy of the key that ChaveCofre's destructor does not reach, so it
    // is wiped whatever its size.
    sodium_memzero(lido->data(), lido->size());
    return inteira ? Leitura::Lida : Leitura::Ilegivel;
}

// Makes the folder and any missing parent, each new one with mode 0700.
bool criar_pasta(const fs::path& pasta) {
    if (mkdir(pasta.c_str(), 0700) == 0) return true;
    // With only a existing, a/b/c fails with ENOENT, the call for a/b succeeds and c is tried
    // again. A root path is its own parent, which ends the recursion.
    if (errno == ENOENT && pasta.has_parent_path() && pasta.parent_path() != pasta) {
        if (!criar_pasta(pasta.parent_path())) return false;
        if (mkdir(pasta.c_str(), 0700) == 0) return true;
    }
    // EEXIST also covers a folder made by another process meanwhile, and a plain file of that
    // name, which the stat check rejects.
    if (errno != EEXIST) return false;
    struct stat info {};
    return stat(pasta.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

enum class Criacao { Criada, JaExistia, Falhou };

Criacao criar_arquivo(const fs::path& caminho, const ChaveCofre& chave) {
    // Never replaces: a key another creator put there first stays, and is the one used.
    auto criado = so::criar_arquivo_inteiro(caminho, chave.bytes);
    if (criado) return Criacao::Criada;
    return criado.erro() == std::errc::file_exists ? Criacao::JaExistia : Criacao::Falhou;
}

bool iniciar_sodium() {
    // sodium_init gives 1 when already started and a negative value on failure; the static keeps
    // the first answer for the whole process.
    static const bool iniciado = sodium_init() >= 0;
    return iniciado;
}

}  // namespace

ChaveCofre::~ChaveCofre() {
    sodium_memzero(bytes.data(), bytes.size());
}

std::optional<fs::path> caminho_chave_cofre() {
    auto config = so::pasta_config_usuario();
    if (!config) return std::nullopt;
    return *config / kNomePasta / kNomeArquivo;
}

std::optional<ChaveCofre> ler_chave_cofre() {
    if (!iniciar_sodium()) return std::nullopt;
    auto caminho = caminho_chave_cofre();
    if (!caminho) return std::nullopt;
    ChaveCofre chave;
    if (ler_arquivo(*caminho, chave) != Leitura::Lida) return std::nullopt;
    return chave;
}

std::optional<ChaveCofre> obter_chave_cofre() {
    if (!iniciar_sodium()) return std::nullopt;
    auto caminho = caminho_chave_cofre();
    if (!caminho) return std::nullopt;
    fs::path pasta = caminho->parent_path();
    if (!criar_pasta(pasta)) return std::nullopt;
    // A few rounds: another creator may win the race, or the file may vanish in between.
    for (int tentativa = 0; tentativa < 3; ++tentativa) {
        // Declared inside the loop so that random bytes that lost the race are wiped before the
        // next round.
        ChaveCofre chave;
        switch (ler_arquivo(*caminho, chave)) {
            case Leitura::Lida:
                return chave;
            case Leitura::Ilegivel:
                return std::nullopt;
            case Leitura::Ausente:
                break;
        }
        randombytes_buf(chave.bytes.data(), chave.bytes.size());
        switch (criar_arquivo(*caminho, chave)) {
            case Criacao::Criada:
                return chave;
            case Criacao::Falhou:
                return std::nullopt;
            case Criacao::JaExistia:
                break;  // someone else's key is in place: read it
        }
    }
    return std::nullopt;
}

}  // namespace quorvel::cofre
