#include "so/atualizador.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "so/arquivos.hpp"
#include "so/pacote_tar.hpp"
#include "so/passo_de_teste.hpp"

namespace quorvel::so {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefixoPacote = "quorvel-pacote-";

std::string razao(int erro) {
    return std::error_code(erro, std::generic_category()).message();
}

// The folder's path without a trailing separator, so that it has a name and a parent.
fs::path sem_separador_final(const fs::path& pasta) {
    fs::path p = pasta.lexically_normal();
    if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();
    return p;
}

std::string prefixo_nova(const fs::path& pasta) {
    return "." + pasta.filename().string() + ".nova-";
}

fs::path pasta_temporaria() {
    std::error_code ec;
    fs::path pasta = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : pasta;
}

// An exclusive lock held while the descriptor is open; another holder makes it fail at once.
int abrir_travado(const fs::path& caminho, int flags) {
    const int fd = ::open(caminho.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The new-version folder's name for a program folder whose folder has the inode `inode`:
// ".<name>.nova-<inode>-XXXXXX". After the exchange that name holds the folder of that inode, the
// old version, and only then; before it, the new version's own folder.
std::string modelo_nova(const fs::path& pasta, ino_t inode) {
    return prefixo_nova(pasta) + std::to_string(inode) + "-XXXXXX";
}

// The inode a new-version folder's name records, when `nome` is such a name.
std::optional<ino_t> inode_da_nova(std::string_view nome, std::string_view prefixo) {
    if (!nome.starts_with(prefixo)) return std::nullopt;
    nome.remove_prefix(prefixo.size());
    if (nome.size() < 8 || nome[nome.size() - 7] != '-') return std::nullopt;
    const std::string_view digitos = nome.substr(0, nome.size() - 7);
    std::uint64_t inode = 0;
    const auto [fim, erro] =
        std::from_chars(digitos.data(), digitos.data() + digitos.size(), inode);
    if (erro != std::errc() || fim != digitos.data() + digitos.size()) return std::nullopt;
    return static_cast<ino_t>(inode);
}

constexpr std::string_view kSemTroca =
    "A pasta do programa fica num sistema de arquivos que não permite trocar duas pastas de uma "
    "só vez; a atualização não foi instalada e a versão atual continua funcionando.";

class AtualizadorDoSistema : public AtualizadorPrograma {
  public:
    Resultado<void> instalar(const fs::path& pacote, const fs::path& pasta_programa,
                             std::string_view nome_programa) override {
        const fs::path pasta = sem_separador_final(pasta_programa);
        const fs::path mae = pasta.parent_path();
        struct stat info {};
        if (stat(pasta.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return falha("A pasta do programa não foi encontrada (" + pasta.string() + ").");
        if (access(pasta.c_str(), W_OK) != 0 || access(mae.c_str(), W_OK) != 0)
            return falha("Sem permissão para gravar na pasta do programa (" + pasta.string() +
                         ").");
        // The program folder's own folder, locked until the end: after the exchange it is the
        // old version under the new folder's name, which the clean-up of another run then leaves
        // to this one. Another installation of the same folder holds it already.
        Travada programa(::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (programa.fd < 0)
            return falha("A pasta do programa não foi encontrada (" + pasta.string() + ").");
        if (::flock(programa.fd, LOCK_EX | LOCK_NB) != 0)
            return falha(std::string("A atualização já está em andamento."));

        std::string modelo = (mae / modelo_nova(pasta, info.st_ino)).string();
        if (mkdtemp(modelo.data()) == nullptr)
            return falha("Não foi possível criar a pasta da nova versão: " + razao(errno) + ".");
        const fs::path nova(modelo);
        // Held until the end: the clean-up of another run leaves a folder in use alone.
        const Travada trava(abrir_travado(nova, O_RDONLY | O_DIRECTORY));
        auto resultado =
            desempacotar_e_trocar(pacote, nova, pasta, nome_programa, info.st_mode & 07777);
        if (!resultado) {
            // Only before the exchange: the new folder is still the new version's.
            std::error_code ec;
            fs::remove_all(nova, ec);
        }
        return resultado;
    }

  private:
    struct Travada {
        explicit Travada(int fd_) : fd(fd_) {}
        ~Travada() {
            if (fd >= 0) ::close(fd);
        }
        Travada(const Travada&) = delete;
        Travada& operator=(const Travada&) = delete;
        int fd;
    };

    static void passo(std::string_view nome) { passo_de_teste("atualizacao-" + std::string(nome)); }

    // Fails only while the program folder is untouched.
    Resultado<void> desempacotar_e_trocar(const fs::path& pacote, const fs::path& nova,
                                          const fs::path& pasta, std::string_view nome_programa,
                                          mode_t modo) {
        passo("desempacotando");
        auto aberto = desempacotar_tar_gz(pacote, nova, {}, [] { passo("entrada"); });
        if (!aberto) return aberto;
        struct stat programa {};
        const fs::path novo_programa = nova / std::string(nome_programa);
        if (nome_programa.empty() || ::lstat(novo_programa.c_str(), &programa) != 0 ||
            !S_ISREG(programa.st_mode) || (programa.st_mode & S_IXUSR) == 0)
            return falha(std::string("O pacote de atualização não traz o programa na raiz."));
        // The new folder gets the program folder's own mode (mkdtemp made it private).
        if (chmod(nova.c_str(), modo) != 0)
            return falha("Não foi possível preparar a pasta da nova versão: " + razao(errno) + ".");
        passo("desempacotado");

        // The one step that changes the program folder, whole: where the file system can't
        // exchange two folders, nothing is changed (two renames would leave a moment, and a kill
        // there, without any program folder).
        int erro_troca = erro_de_teste("atualizacao-troca");
        if (erro_troca == 0) {
            if (auto trocada = trocar_arquivos(nova, pasta); !trocada)
                erro_troca = trocada.erro().value();
        }
        if (erro_troca == EINVAL || erro_troca == ENOSYS || erro_troca == EOPNOTSUPP)
            return falha(std::string(kSemTroca));
        if (erro_troca != 0)
            return falha("Não foi possível pôr a nova versão no lugar: " + razao(erro_troca) + ".");

        // The program folder is whole and new; the old version waits under the new folder's name
        // until it replaces the one kept before. Should that fail, the next start's clean-up
        // does it.
        passo("trocada");
        const fs::path anterior = pasta_anterior(pasta);
        std::error_code ec;
        fs::remove_all(anterior, ec);
        if (ec) return {};
        passo("anterior-retirada");
        if (rename(nova.c_str(), anterior.c_str()) != 0) return {};
        passo("guardada");
        return {};
    }
};

}  // namespace

Resultado<ArquivoPacote> ArquivoPacote::criar() {
    std::string modelo = (pasta_temporaria() / (std::string(kPrefixoPacote) + "XXXXXX")).string();
    const int fd = mkostemp(modelo.data(), O_CLOEXEC);
    if (fd < 0) return falha("Não foi possível gravar o pacote baixado: " + razao(errno) + ".");
    (void)::flock(fd, LOCK_EX | LOCK_NB);  // a new file: nobody else holds it
    return ArquivoPacote(fd, fs::path(modelo));
}

ArquivoPacote::~ArquivoPacote() {
    if (fd_ < 0) return;
    ::unlink(caminho_.c_str());
    ::close(fd_);
}

ArquivoPacote::ArquivoPacote(ArquivoPacote&& outro) noexcept
    : fd_(std::exchange(outro.fd_, -1)), caminho_(std::move(outro.caminho_)) {}

bool ArquivoPacote::escrever(std::string_view pedaco) {
    while (!pedaco.empty()) {
        const ssize_t n = ::write(fd_, pedaco.data(), pedaco.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        pedaco.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::string> nome_da_maquina() {
    utsname nomes{};
    if (uname(&nomes) != 0 || nomes.machine[0] == '\0') return std::nullopt;
    return std::string(nomes.machine);
}

AtualizadorPrograma& atualizador_do_sistema() {
    static AtualizadorDoSistema atualizador;
    return atualizador;
}

fs::path pasta_anterior(const fs::path& pasta_programa) {
    fs::path pasta = sem_separador_final(pasta_programa);
    return pasta.parent_path() / (pasta.filename().string() + ".anterior");
}

void limpar_restos_de_atualizacao(const fs::path& pasta_programa) {
    const fs::path pasta = sem_separador_final(pasta_programa);
    // Downloaded packages no run holds any more.
    std::error_code ec;
    for (const auto& entrada : fs::directory_iterator(pasta_temporaria(), ec)) {
        const std::string nome = entrada.path().filename().string();
        if (!nome.starts_with(kPrefixoPacote) || nome.size() != kPrefixoPacote.size() + 6) continue;
        std::error_code tipo;
        if (entrada.is_symlink(tipo) || !entrada.is_regular_file(tipo)) continue;
        const int fd = abrir_travado(entrada.path(), O_RDONLY);
        if (fd < 0) continue;  // another run still uses it
        std::error_code ignorado;
        fs::remove(entrada.path(), ignorado);
        ::close(fd);
    }

    // Without a program folder nothing beside it is touched: a new version there may be all
    // that is left of the program.
    struct stat programa {};
    if (!pasta.has_parent_path() || ::stat(pasta.c_str(), &programa) != 0 ||
        !S_ISDIR(programa.st_mode))
        return;
    const fs::path anterior = pasta_anterior(pasta);
    const std::string prefixo = prefixo_nova(pasta);
    std::vector<fs::path> novas;
    for (const auto& entrada : fs::directory_iterator(pasta.parent_path(), ec)) {
        std::error_code tipo;
        if (inode_da_nova(entrada.path().filename().string(), prefixo) &&
            !entrada.is_symlink(tipo) && entrada.is_directory(tipo))
            novas.push_back(entrada.path());
    }
    for (const auto& nova : novas) {
        const int fd = abrir_travado(nova, O_RDONLY | O_DIRECTORY);
        if (fd < 0) continue;  // another run still uses it
        struct stat info {};
        const bool velha = ::fstat(fd, &info) == 0 && info.st_dev == programa.st_dev &&
                           info.st_ino == *inode_da_nova(nova.filename().string(), prefixo);
        std::error_code ignorado;
        if (velha) {
            // The version the last exchange put aside (killed before it was kept): it becomes
            // the kept old version, replacing an older one.
            fs::remove_all(anterior, ignorado);
            if (!ignorado) (void)rename(nova.c_str(), anterior.c_str());
        } else {
            // A new version that never reached the program folder.
            fs::remove_all(nova, ignorado);
        }
        ::close(fd);
    }
}

}  // namespace quorvel::so
