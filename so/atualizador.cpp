#include "so/atualizador.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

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

        std::string modelo = (mae / (prefixo_nova(pasta) + "XXXXXX")).string();
        if (mkdtemp(modelo.data()) == nullptr)
            return falha("Não foi possível criar a pasta da nova versão: " + razao(errno) + ".");
        const fs::path nova(modelo);
        // Held until the end: the clean-up of another run leaves a folder in use alone.
        const int trava = abrir_travado(nova, O_RDONLY | O_DIRECTORY);
        auto resultado =
            desempacotar_e_trocar(pacote, nova, pasta, nome_programa, info.st_mode & 07777);
        if (!resultado) {
            std::error_code ec;
            fs::remove_all(nova, ec);
        }
        if (trava >= 0) ::close(trava);
        return resultado;
    }

  private:
    static void passo(std::string_view nome) { passo_de_teste("atualizacao-" + std::string(nome)); }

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

        const fs::path anterior = pasta_anterior(pasta);
        std::error_code ec;
        fs::remove_all(anterior, ec);
        if (ec)
            return falha("Não foi possível retirar a versão guardada antes (" + anterior.string() +
                         "): " + ec.message() + ".");
        passo("anterior-retirada");

        const auto trocada = trocar_arquivos(nova, pasta);
        if (trocada) {
            // The program folder is whole and new; the old version waits under the new folder's
            // name until it is put aside.
            passo("trocada");
            if (rename(nova.c_str(), anterior.c_str()) != 0) {
                // The update is in place; the old version is only debris for the next start.
                std::error_code ignorado;
                fs::remove_all(nova, ignorado);
            }
            passo("guardada");
            return {};
        }
        const int erro_troca = trocada.erro().value();
        if (erro_troca != EINVAL && erro_troca != ENOSYS && erro_troca != EOPNOTSUPP)
            return falha("Não foi possível pôr a nova versão no lugar: " + razao(erro_troca) + ".");
        // A file system that can't exchange: two renames, the old folder put back on a failure.
        if (rename(pasta.c_str(), anterior.c_str()) != 0)
            return falha("Não foi possível guardar a versão atual: " + razao(errno) + ".");
        if (rename(nova.c_str(), pasta.c_str()) != 0) {
            const int erro = errno;
            (void)rename(anterior.c_str(), pasta.c_str());
            return falha("Não foi possível pôr a nova versão no lugar: " + razao(erro) + ".");
        }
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
    const auto remover_livres = [](const fs::path& onde, std::string_view prefixo, bool pastas) {
        std::error_code ec;
        for (const auto& entrada : fs::directory_iterator(onde, ec)) {
            const std::string nome = entrada.path().filename().string();
            if (!nome.starts_with(prefixo) || nome.size() != prefixo.size() + 6) continue;
            std::error_code tipo;
            if (entrada.is_symlink(tipo) || entrada.is_directory(tipo) != pastas) continue;
            const int fd =
                abrir_travado(entrada.path(), pastas ? O_RDONLY | O_DIRECTORY : O_RDONLY);
            if (fd < 0) continue;  // another run still uses it
            std::error_code ignorado;
            if (pastas)
                fs::remove_all(entrada.path(), ignorado);
            else
                fs::remove(entrada.path(), ignorado);
            ::close(fd);
        }
    };
    if (pasta.has_parent_path()) remover_livres(pasta.parent_path(), prefixo_nova(pasta), true);
    remover_livres(pasta_temporaria(), kPrefixoPacote, false);
}

}  // namespace quorvel::so
