#include "so/atualizador.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "so/processos.hpp"

namespace quorvel::so {

namespace {

namespace fs = std::filesystem;

std::string razao(int erro) {
    return std::error_code(erro, std::generic_category()).message();
}

// The folder's path without a trailing separator, so that it has a name and a parent.
fs::path sem_separador_final(const fs::path& pasta) {
    fs::path p = pasta.lexically_normal();
    if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();
    return p;
}

bool pasta_vazia(const fs::path& pasta) {
    std::error_code ec;
    return fs::directory_iterator(pasta, ec) == fs::directory_iterator();
}

class AtualizadorDoSistema : public AtualizadorPrograma {
  public:
    Resultado<void> instalar(std::span<const std::uint8_t> pacote,
                             const fs::path& pasta_programa) override {
        const fs::path pasta = sem_separador_final(pasta_programa);
        const fs::path mae = pasta.parent_path();
        struct stat info {};
        if (stat(pasta.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return falha("A pasta do programa não foi encontrada (" + pasta.string() + ").");
        if (access(pasta.c_str(), W_OK) != 0 || access(mae.c_str(), W_OK) != 0)
            return falha("Sem permissão para gravar na pasta do programa (" + pasta.string() +
                         ").");

        auto arquivo = gravar_temporario(pacote);
        if (!arquivo) return arquivo.falha();
        std::string modelo = (mae / ("." + pasta.filename().string() + ".nova-XXXXXX")).string();
        if (mkdtemp(modelo.data()) == nullptr) {
            const int erro = errno;
            unlink(arquivo->c_str());
            return falha("Não foi possível criar a pasta da nova versão: " + razao(erro) + ".");
        }
        const fs::path nova(modelo);
        auto resultado = desempacotar_e_trocar(*arquivo, nova, pasta, info.st_mode & 07777);
        unlink(arquivo->c_str());
        if (!resultado) {
            std::error_code ec;
            fs::remove_all(nova, ec);
        }
        return resultado;
    }

  private:
    // The package in a new private file of the temporary folder.
    static Resultado<fs::path> gravar_temporario(std::span<const std::uint8_t> pacote) {
        std::error_code ec;
        fs::path pasta = fs::temp_directory_path(ec);
        if (ec) pasta = "/tmp";
        std::string modelo = (pasta / "quorvel-pacote-XXXXXX").string();
        const int fd = mkostemp(modelo.data(), O_CLOEXEC);
        if (fd < 0) return falha("Não foi possível gravar o pacote baixado: " + razao(errno) + ".");
        std::size_t escrito = 0;
        while (escrito < pacote.size()) {
            const ssize_t n = write(fd, pacote.data() + escrito, pacote.size() - escrito);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int erro = n < 0 ? errno : EIO;
                close(fd);
                unlink(modelo.c_str());
                return falha("Não foi possível gravar o pacote baixado: " + razao(erro) + ".");
            }
            escrito += static_cast<std::size_t>(n);
        }
        if (close(fd) != 0) {
            const int erro = errno;
            unlink(modelo.c_str());
            return falha("Não foi possível gravar o pacote baixado: " + razao(erro) + ".");
        }
        return fs::path(modelo);
    }

    static Resultado<void> desempacotar_e_trocar(const fs::path& pacote, const fs::path& nova,
                                                 const fs::path& pasta, mode_t modo) {
        auto tar = Processo::iniciar("tar", {"--extract", "--gzip", "--no-same-owner", "--file",
                                             pacote.string(), "--directory", nova.string()});
        if (!tar) return falha("Não foi possível abrir o pacote (tar): " + tar.erro() + ".");
        const auto codigo = tar->esperar();
        if (codigo != 0) return falha(std::string("O pacote de atualização não pôde ser aberto."));
        if (pasta_vazia(nova)) return falha(std::string("O pacote de atualização está vazio."));
        // The new folder gets the program folder's own mode (mkdtemp made it private).
        if (chmod(nova.c_str(), modo) != 0)
            return falha("Não foi possível preparar a pasta da nova versão: " + razao(errno) + ".");

        const fs::path anterior = pasta_anterior(pasta);
        std::error_code ec;
        fs::remove_all(anterior, ec);
        if (ec)
            return falha("Não foi possível retirar a versão guardada antes (" + anterior.string() +
                         "): " + ec.message() + ".");
        if (rename(pasta.c_str(), anterior.c_str()) != 0)
            return falha("Não foi possível guardar a versão atual: " + razao(errno) + ".");
        if (rename(nova.c_str(), pasta.c_str()) != 0) {
            const int erro = errno;
            (void)rename(anterior.c_str(), pasta.c_str());
            return falha("Não foi possível pôr a nova versão no lugar: " + razao(erro) + ".");
        }
        return {};
    }
};

}  // namespace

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

}  // namespace quorvel::so
