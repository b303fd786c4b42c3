#include "cofre/chave_cofre.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "dominio/hash.hpp"
#include "so/arquivos.hpp"
#include "so/pastas_usuario.hpp"

namespace quorvel::cofre {

namespace fs = std::filesystem;

namespace {

constexpr const char* NOME_PASTA = "quorvel";
constexpr const char* NOME_ARQUIVO = "cofre.chave";

enum class Leitura { Lida, Ausente, Ilegivel };

class Descritor {
  public:
    explicit Descritor(int fd) : fd_(fd) {}
    ~Descritor() {
        if (fd_ >= 0) close(fd_);
    }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    int get() const { return fd_; }
    // Closes now, reporting whether the close succeeded.
    bool fechar() { return close(std::exchange(fd_, -1)) == 0; }

  private:
    int fd_;
};

Leitura ler_arquivo(const fs::path& caminho, ChaveCofre& chave) {
    // O_NONBLOCK: a FIFO put in place of the file must not hang the call.
    Descritor fd(open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return errno == ENOENT ? Leitura::Ausente : Leitura::Ilegivel;
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size != static_cast<off_t>(chave.bytes.size()))
        return Leitura::Ilegivel;
    std::size_t lidos = 0;
    while (lidos < chave.bytes.size()) {
        ssize_t n = read(fd.get(), chave.bytes.data() + lidos, chave.bytes.size() - lidos);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Leitura::Ilegivel;
        lidos += static_cast<std::size_t>(n);
    }
    return Leitura::Lida;
}

// Makes the folder and any missing parent, each new one with mode 0700.
bool criar_pasta(const fs::path& pasta) {
    if (mkdir(pasta.c_str(), 0700) == 0) return true;
    if (errno == ENOENT && pasta.has_parent_path() && pasta.parent_path() != pasta) {
        if (!criar_pasta(pasta.parent_path())) return false;
        if (mkdir(pasta.c_str(), 0700) == 0) return true;
    }
    if (errno != EEXIST) return false;
    struct stat info {};
    return stat(pasta.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool escrever_tudo(int fd, const std::uint8_t* dados, std::size_t tamanho) {
    while (tamanho > 0) {
        ssize_t n = write(fd, dados, tamanho);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        dados += n;
        tamanho -= static_cast<std::size_t>(n);
    }
    return true;
}

void sincronizar_pasta(const fs::path& pasta) {
    Descritor fd(open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) fsync(fd.get());
}

enum class Criacao { Criada, JaExistia, Falhou };

Criacao criar_arquivo(const fs::path& pasta, const fs::path& caminho, const ChaveCofre& chave) {
    std::array<std::uint8_t, 8> sufixo{};
    randombytes_buf(sufixo.data(), sufixo.size());
    fs::path temporario = pasta / ("." + std::string(NOME_ARQUIVO) + "." + dominio::hex(sufixo));
    Descritor fd(
        open(temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return Criacao::Falhou;
    bool escrito = escrever_tudo(fd.get(), chave.bytes.data(), chave.bytes.size()) &&
                   fsync(fd.get()) == 0 && fd.fechar();
    if (!escrito) {
        unlink(temporario.c_str());
        return Criacao::Falhou;
    }
    // Never replaces: a key another creator put there first stays, and is the one used.
    auto movido = so::arquivos_do_sistema().renomear(temporario, caminho);
    if (!movido.ok()) {
        unlink(temporario.c_str());
        return movido.erro() == std::errc::file_exists ? Criacao::JaExistia : Criacao::Falhou;
    }
    sincronizar_pasta(pasta);
    return Criacao::Criada;
}

bool iniciar_sodium() {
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
    return *config / NOME_PASTA / NOME_ARQUIVO;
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
        switch (criar_arquivo(pasta, *caminho, chave)) {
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
