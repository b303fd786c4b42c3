#include "so/pacote_tar.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "so/descritor.hpp"

namespace quorvel::so {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBloco = 512;
// Long names and pax records are a few hundred bytes; more is not a program folder's archive.
constexpr std::uint64_t kMaximoMetadados = 1 << 20;
// Links followed in resolving one target, as the system's own bound (ELOOP).
constexpr int kMaximoSaltos = 40;

constexpr std::string_view kIlegivel = "O pacote de atualização não pôde ser aberto.";
constexpr std::string_view kTipoRecusado =
    "O pacote de atualização traz um item que não é arquivo, pasta nem atalho.";
constexpr std::string_view kForaDaPasta =
    "O pacote de atualização traz um caminho fora da pasta do programa.";
constexpr std::string_view kGrandeDemais = "O pacote de atualização passa do tamanho aceito.";

std::string razao(int erro) {
    return std::error_code(erro, std::generic_category()).message();
}

Resultado<void> falha_gravar(int erro) {
    return falha("Não foi possível gravar a nova versão: " + razao(erro) + ".");
}

// The gzip stream, read strictly: anything but gzip, a cut stream or a wrong check is an error.
class Gzip {
  public:
    explicit Gzip(const fs::path& arquivo) {
        const int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        arquivo_ = gzdopen(fd, "rb");
        if (!arquivo_) {
            ::close(fd);
            return;
        }
        gzbuffer(arquivo_, 128 * 1024);
    }
    ~Gzip() {
        if (arquivo_) gzclose_r(arquivo_);
    }
    Gzip(const Gzip&) = delete;
    Gzip& operator=(const Gzip&) = delete;

    bool aberto() const { return arquivo_ != nullptr; }

    // Exactly n bytes, or false.
    bool ler(void* destino, std::size_t n) {
        auto* p = static_cast<char*>(destino);
        while (n > 0) {
            const unsigned pedaco = static_cast<unsigned>(std::min<std::size_t>(n, 1 << 20));
            const int lidos = gzread(arquivo_, p, pedaco);
            if (lidos <= 0) return false;
            // A file that is not gzip at all would be read as it is: not a package.
            if (gzdirect(arquivo_)) return false;
            p += lidos;
            n -= static_cast<std::size_t>(lidos);
        }
        return true;
    }

    // Reads to the end of the stream (at most `limite` bytes more), so that its check is
    // verified; true when it ended cleanly.
    bool terminar(std::uint64_t limite) {
        std::array<char, 64 * 1024> lixo;
        while (true) {
            const int lidos = gzread(arquivo_, lixo.data(), lixo.size());
            if (lidos < 0) return false;
            if (lidos == 0) break;
            if (static_cast<std::uint64_t>(lidos) > limite) return false;
            limite -= static_cast<std::uint64_t>(lidos);
        }
        int erro = Z_OK;
        gzerror(arquivo_, &erro);
        return erro == Z_OK && gzeof(arquivo_);
    }

  private:
    gzFile arquivo_ = nullptr;
};

std::string campo(const char* bloco, std::size_t inicio, std::size_t tamanho) {
    const char* p = bloco + inicio;
    return std::string(p, ::strnlen(p, tamanho));
}

// A numeric field: octal digits (between optional spaces and NULs) or GNU's base-256 form.
std::optional<std::uint64_t> numero(const char* bloco, std::size_t inicio, std::size_t tamanho) {
    const auto* p = reinterpret_cast<const unsigned char*>(bloco + inicio);
    if (p[0] & 0x80) {
        if (p[0] != 0x80) return std::nullopt;  // negative, or more than 64 bits
        std::uint64_t valor = 0;
        for (std::size_t i = 1; i < tamanho; ++i) {
            if (valor >> 56) return std::nullopt;
            valor = (valor << 8) | p[i];
        }
        return valor;
    }
    std::size_t i = 0;
    while (i < tamanho && p[i] == ' ')
        ++i;
    std::uint64_t valor = 0;
    bool algum = false;
    for (; i < tamanho && p[i] >= '0' && p[i] <= '7'; ++i) {
        if (valor >> 60) return std::nullopt;
        valor = valor * 8 + (p[i] - '0');
        algum = true;
    }
    for (; i < tamanho; ++i)
        if (p[i] != ' ' && p[i] != '\0') return std::nullopt;
    if (!algum) return std::nullopt;
    return valor;
}

bool soma_confere(const char* bloco) {
    auto declarada = numero(bloco, 148, 8);
    if (!declarada) return false;
    std::uint64_t sem_sinal = 0;
    std::int64_t com_sinal = 0;
    for (std::size_t i = 0; i < kBloco; ++i) {
        const bool na_soma = i >= 148 && i < 156;
        sem_sinal += na_soma ? ' ' : static_cast<unsigned char>(bloco[i]);
        com_sinal += na_soma ? ' ' : static_cast<signed char>(bloco[i]);
    }
    return *declarada == sem_sinal || static_cast<std::int64_t>(*declarada) == com_sinal;
}

// The entry's path as components inside the folder: "./" and "." dropped; none for an absolute
// path, one with "..", or one holding a NUL byte (every system call would stop there and see
// another name than the one checked). An empty list is the folder itself.
std::optional<std::vector<std::string>> componentes(std::string_view caminho) {
    if (caminho.starts_with('/') || caminho.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::vector<std::string> partes;
    while (!caminho.empty()) {
        const auto barra = caminho.find('/');
        const std::string_view parte = caminho.substr(0, barra);
        if (parte == "..") return std::nullopt;
        if (!parte.empty() && parte != ".") partes.emplace_back(parte);
        if (barra == std::string_view::npos) break;
        caminho.remove_prefix(barra + 1);
    }
    return partes;
}

std::string juntar(const std::vector<std::string>& partes) {
    std::string r;
    for (const auto& p : partes) {
        if (!r.empty()) r += '/';
        r += p;
    }
    return r;
}

// The pax records of an extended header: "<length> <key>=<value>\n" each.
bool ler_pax(std::string_view dados, std::optional<std::string>& caminho,
             std::optional<std::string>& ligacao, std::optional<std::uint64_t>& tamanho) {
    while (!dados.empty()) {
        const auto espaco = dados.find(' ');
        if (espaco == std::string_view::npos) return false;
        std::uint64_t n = 0;
        for (char c : dados.substr(0, espaco)) {
            if (c < '0' || c > '9' || n > dados.size()) return false;
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (n <= espaco + 1 || n > dados.size() || dados[n - 1] != '\n') return false;
        const std::string_view registro = dados.substr(espaco + 1, n - espaco - 2);
        dados.remove_prefix(n);
        const auto igual = registro.find('=');
        if (igual == std::string_view::npos) return false;
        const std::string_view chave = registro.substr(0, igual);
        const std::string_view valor = registro.substr(igual + 1);
        if (chave == "path") {
            caminho = std::string(valor);
        } else if (chave == "linkpath") {
            ligacao = std::string(valor);
        } else if (chave == "size") {
            std::uint64_t t = 0;
            if (valor.empty() || valor.size() > 19) return false;
            for (char c : valor) {
                if (c < '0' || c > '9') return false;
                t = t * 10 + static_cast<std::uint64_t>(c - '0');
            }
            tamanho = t;
        }
    }
    return true;
}

class Desempacotador {
  public:
    Desempacotador(Gzip& gz, int raiz, const LimitesPacote& limites)
        : gz_(gz), raiz_(raiz), limites_(limites) {}

    Resultado<void> executar(const std::function<void()>& a_cada_entrada) {
        std::array<char, kBloco> bloco;
        std::optional<std::string> nome_longo, ligacao_longa;
        std::optional<std::uint64_t> tamanho_pax;
        bool algum = false;
        while (true) {
            if (!gz_.ler(bloco.data(), kBloco)) return falha(std::string(kIlegivel));
            if (std::all_of(bloco.begin(), bloco.end(), [](char c) { return c == 0; })) break;
            if (!soma_confere(bloco.data())) return falha(std::string(kIlegivel));
            auto tamanho = numero(bloco.data(), 124, 12);
            if (!tamanho) return falha(std::string(kIlegivel));
            const char tipo = bloco[156];

            if (tipo == 'L' || tipo == 'K' || tipo == 'x' || tipo == 'g') {
                if (*tamanho > kMaximoMetadados) return falha(std::string(kGrandeDemais));
                std::string dados(*tamanho, '\0');
                if (!gz_.ler(dados.data(), dados.size()) || !pular_enchimento(*tamanho))
                    return falha(std::string(kIlegivel));
                if (tipo == 'L') {
                    nome_longo = std::string(dados.c_str());
                } else if (tipo == 'K') {
                    ligacao_longa = std::string(dados.c_str());
                } else if (tipo == 'x') {
                    if (!ler_pax(dados, nome_longo, ligacao_longa, tamanho_pax))
                        return falha(std::string(kIlegivel));
                }
                continue;  // a global pax header ('g') says nothing this reader uses
            }

            if (++entradas_ > limites_.entradas) return falha(std::string(kGrandeDemais));
            std::string caminho = nome_longo ? *nome_longo : campo(bloco.data(), 0, 100);
            if (!nome_longo && std::memcmp(bloco.data() + 257, "ustar\0", 6) == 0) {
                const std::string prefixo = campo(bloco.data(), 345, 155);
                if (!prefixo.empty()) caminho = prefixo + "/" + caminho;
            }
            const std::string ligacao =
                ligacao_longa ? *ligacao_longa : campo(bloco.data(), 157, 100);
            if (tamanho_pax) tamanho = tamanho_pax;
            nome_longo.reset();
            ligacao_longa.reset();
            tamanho_pax.reset();
            const mode_t modo = static_cast<mode_t>(numero(bloco.data(), 100, 8).value_or(0644)) &
                                0777;  // permission bits only: no set-id, no sticky bit

            auto partes = componentes(caminho);
            // A NUL ends the name for the system: what was checked would not be what is written.
            if (!partes || ligacao.find('\0') != std::string::npos)
                return falha(std::string(kForaDaPasta));
            Resultado<void> feito;
            switch (tipo) {
                case '0':
                case '\0':
                case '7':
                    feito = arquivo(*partes, *tamanho, modo);
                    break;
                case '5':
                    if (*tamanho != 0 && !pular(*tamanho)) return falha(std::string(kIlegivel));
                    feito = pasta(*partes, modo);
                    break;
                case '2':
                    if (*tamanho != 0 && !pular(*tamanho)) return falha(std::string(kIlegivel));
                    feito = atalho(*partes, ligacao);
                    break;
                case '1':
                    if (*tamanho != 0 && !pular(*tamanho)) return falha(std::string(kIlegivel));
                    feito = ligacao_fisica(*partes, ligacao);
                    break;
                default:
                    return falha(std::string(kTipoRecusado));
            }
            if (!feito) return feito;
            if (!partes->empty()) algum = true;
            if (a_cada_entrada) a_cada_entrada();
        }
        // The stream must end as gzip says (its check verified), with little after the archive.
        if (!gz_.terminar(1 << 20)) return falha(std::string(kIlegivel));
        if (!algum) return falha(std::string("O pacote de atualização está vazio."));
        // A later entry may have changed what an earlier link goes through (a name it passes
        // made a link, a link replaced): each link is judged again on what is there now.
        for (const auto& partes : atalhos_) {
            if (auto dentro = atalho_ainda_dentro(partes); !dentro) return dentro;
        }
        // Folder modes last: a folder without write permission is still written into before.
        for (auto it = modos_pastas_.rbegin(); it != modos_pastas_.rend(); ++it) {
            Descritor pasta = abrir_pasta(it->first, it->first.size());
            if (!pasta.ok() || ::fchmod(pasta.get(), it->second) != 0) return falha_gravar(errno);
        }
        return {};
    }

  private:
    bool pular(std::uint64_t n) {
        std::array<char, 64 * 1024> lixo;
        std::uint64_t total = n + enchimento(n);
        while (total > 0) {
            const std::size_t pedaco =
                static_cast<std::size_t>(std::min<std::uint64_t>(total, lixo.size()));
            if (!gz_.ler(lixo.data(), pedaco)) return false;
            total -= pedaco;
        }
        return true;
    }
    static std::uint64_t enchimento(std::uint64_t n) { return (kBloco - n % kBloco) % kBloco; }
    bool pular_enchimento(std::uint64_t n) {
        std::array<char, kBloco> lixo;
        const std::size_t e = static_cast<std::size_t>(enchimento(n));
        return e == 0 || gz_.ler(lixo.data(), e);
    }

    // The folder that holds the entry, opened component by component without following any
    // symbolic link; its missing folders are made. -1 with errno set on failure.
    Descritor abrir_mae(const std::vector<std::string>& partes) {
        Descritor atual(::fcntl(raiz_, F_DUPFD_CLOEXEC, 0));
        for (std::size_t i = 0; i + 1 < partes.size() && atual.ok(); ++i) {
            if (::mkdirat(atual.get(), partes[i].c_str(), 0700) == 0) {
                modos_pastas_.emplace_back(
                    std::vector<std::string>(partes.begin(),
                                             partes.begin() + static_cast<long>(i) + 1),
                    0755);
            } else if (errno != EEXIST) {
                return Descritor();
            }
            atual = Descritor(::openat(atual.get(), partes[i].c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        return atual;
    }

    // The existing folder made of the first `n` components, opened one by one without following
    // any symbolic link. -1 with errno set otherwise.
    Descritor abrir_pasta(const std::vector<std::string>& partes, std::size_t n) const {
        Descritor atual(::fcntl(raiz_, F_DUPFD_CLOEXEC, 0));
        for (std::size_t i = 0; i < n && atual.ok(); ++i)
            atual = Descritor(::openat(atual.get(), partes[i].c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        return atual;
    }

    enum class Tipo { nada, pasta, atalho, outro, ilegivel };

    // What the name `nome` in the folder `pasta` (real folders, no link among them) is now; a
    // link's target in `alvo`.
    Tipo tipo_em(const std::vector<std::string>& pasta, const std::string& nome,
                 std::string& alvo) const {
        Descritor fd = abrir_pasta(pasta, pasta.size());
        if (!fd.ok()) return Tipo::ilegivel;
        struct stat info {};
        if (::fstatat(fd.get(), nome.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? Tipo::nada : Tipo::ilegivel;
        if (S_ISDIR(info.st_mode)) return Tipo::pasta;
        if (!S_ISLNK(info.st_mode)) return Tipo::outro;
        std::array<char, PATH_MAX + 1> texto;
        const ssize_t n = ::readlinkat(fd.get(), nome.c_str(), texto.data(), texto.size());
        if (n < 0 || static_cast<std::size_t>(n) >= texto.size()) return Tipo::ilegivel;
        alvo.assign(texto.data(), static_cast<std::size_t>(n));
        return Tipo::atalho;
    }

    // Follows the link target `alvo` from the folder `pilha` as the system would, through the
    // links already written (each counts against the system's own bound), leaving in `pilha`
    // where it leads; false when it leaves the folder. The first `reais` components of `pilha`
    // are folders that exist; below a name not written yet (or a file) the rest is taken as
    // text, and a later entry that changes that is judged again at the end.
    bool seguir(std::vector<std::string>& pilha, std::size_t& reais, std::string_view alvo,
                int& saltos) const {
        if (alvo.empty() || alvo.starts_with('/') || alvo.find('\0') != std::string_view::npos)
            return false;
        while (!alvo.empty()) {
            const auto barra = alvo.find('/');
            const std::string parte(alvo.substr(0, barra));
            alvo.remove_prefix(barra == std::string_view::npos ? alvo.size() : barra + 1);
            if (parte.empty() || parte == ".") continue;
            if (parte == "..") {
                if (pilha.empty()) return false;
                pilha.pop_back();
                reais = std::min(reais, pilha.size());
                continue;
            }
            if (reais < pilha.size()) {
                pilha.push_back(parte);
                continue;
            }
            std::string destino;
            switch (tipo_em(pilha, parte, destino)) {
                case Tipo::pasta:
                    pilha.push_back(parte);
                    ++reais;
                    break;
                case Tipo::atalho:
                    if (++saltos > kMaximoSaltos || !seguir(pilha, reais, destino, saltos))
                        return false;
                    break;
                case Tipo::nada:
                case Tipo::outro:
                    pilha.push_back(parte);
                    break;
                case Tipo::ilegivel:
                    return false;
            }
        }
        return true;
    }

    // Whether a link at `partes` pointing to `alvo` leads inside the folder.
    bool atalho_dentro(const std::vector<std::string>& partes, std::string_view alvo) const {
        std::vector<std::string> pilha(partes.begin(), partes.end() - 1);
        std::size_t reais = pilha.size();  // reached without following a link
        int saltos = 0;
        return seguir(pilha, reais, alvo, saltos);
    }

    // The link written at `partes`, if it is still one, judged on the folder as it is now.
    Resultado<void> atalho_ainda_dentro(const std::vector<std::string>& partes) const {
        const std::vector<std::string> mae(partes.begin(), partes.end() - 1);
        std::string alvo;
        switch (tipo_em(mae, partes.back(), alvo)) {
            case Tipo::atalho:
                if (!atalho_dentro(partes, alvo)) return falha(std::string(kForaDaPasta));
                return {};
            case Tipo::ilegivel:
                return falha(std::string(kForaDaPasta));
            default:
                return {};  // replaced by a file since
        }
    }

    // Takes the entry's name for a new file or link: an earlier file or link of that name goes,
    // a folder stays (and refuses).
    Resultado<void> liberar_nome(int mae, const std::string& nome) {
        struct stat info {};
        if (::fstatat(mae, nome.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return {};
            return falha_gravar(errno);
        }
        if (S_ISDIR(info.st_mode)) return falha(std::string(kForaDaPasta));
        if (::unlinkat(mae, nome.c_str(), 0) != 0) return falha_gravar(errno);
        return {};
    }

    Resultado<Descritor> mae_de(const std::vector<std::string>& partes) {
        if (partes.empty()) return falha(std::string(kForaDaPasta));
        Descritor mae = abrir_mae(partes);
        if (!mae.ok())
            return errno == ELOOP || errno == ENOTDIR
                       ? falha(std::string(kForaDaPasta))
                       : falha("Não foi possível gravar a nova versão: " + razao(errno) + ".");
        return mae;
    }

    Resultado<void> arquivo(const std::vector<std::string>& partes, std::uint64_t tamanho,
                            mode_t modo) {
        if (tamanho > limites_.bytes - std::min(limites_.bytes, bytes_))
            return falha(std::string(kGrandeDemais));
        bytes_ += tamanho;
        auto mae = mae_de(partes);
        if (!mae) return mae.falha();
        if (auto livre = liberar_nome(mae->get(), partes.back()); !livre) return livre;
        Descritor fd(::openat(mae->get(), partes.back().c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.ok()) return falha_gravar(errno);
        std::vector<char> buffer(
            static_cast<std::size_t>(std::min<std::uint64_t>(tamanho, 256 * 1024)));
        std::uint64_t falta = tamanho;
        while (falta > 0) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(falta, buffer.size()));
            if (!gz_.ler(buffer.data(), n)) return falha(std::string(kIlegivel));
            std::size_t escrito = 0;
            while (escrito < n) {
                const ssize_t w = ::write(fd.get(), buffer.data() + escrito, n - escrito);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) return falha_gravar(w < 0 ? errno : EIO);
                escrito += static_cast<std::size_t>(w);
            }
            falta -= n;
        }
        if (!pular_enchimento(tamanho)) return falha(std::string(kIlegivel));
        if (::fchmod(fd.get(), modo) != 0) return falha_gravar(errno);
        arquivos_.insert(juntar(partes));
        return {};
    }

    Resultado<void> pasta(const std::vector<std::string>& partes, mode_t modo) {
        if (partes.empty()) return {};  // the folder itself keeps the program folder's mode
        auto mae = mae_de(partes);
        if (!mae) return mae.falha();
        if (::mkdirat(mae->get(), partes.back().c_str(), 0700) != 0) {
            if (errno != EEXIST) return falha_gravar(errno);
            struct stat info {};
            if (::fstatat(mae->get(), partes.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISDIR(info.st_mode))
                return falha(std::string(kForaDaPasta));
        }
        // The owner keeps the right to go in: the program must be able to read its folder.
        modos_pastas_.emplace_back(partes, modo | 0700);
        return {};
    }

    Resultado<void> atalho(const std::vector<std::string>& partes, const std::string& alvo) {
        if (partes.empty()) return falha(std::string(kForaDaPasta));
        auto mae = mae_de(partes);
        if (!mae) return mae.falha();
        // Judged on what the package has written so far, links included.
        if (!atalho_dentro(partes, alvo)) return falha(std::string(kForaDaPasta));
        if (auto livre = liberar_nome(mae->get(), partes.back()); !livre) return livre;
        if (::symlinkat(alvo.c_str(), mae->get(), partes.back().c_str()) != 0)
            return falha_gravar(errno);
        arquivos_.erase(juntar(partes));
        atalhos_.insert(partes);
        return {};
    }

    Resultado<void> ligacao_fisica(const std::vector<std::string>& partes,
                                   const std::string& alvo) {
        auto origem = componentes(alvo);
        if (!origem || !arquivos_.contains(juntar(*origem)))
            return falha(std::string(kForaDaPasta));
        auto mae = mae_de(partes);
        if (!mae) return mae.falha();
        auto mae_origem = mae_de(*origem);
        if (!mae_origem) return mae_origem.falha();
        if (juntar(*origem) == juntar(partes)) return {};
        if (auto livre = liberar_nome(mae->get(), partes.back()); !livre) return livre;
        if (::linkat(mae_origem->get(), origem->back().c_str(), mae->get(), partes.back().c_str(),
                     0) != 0)
            return falha_gravar(errno);
        arquivos_.insert(juntar(partes));
        return {};
    }

    Gzip& gz_;
    const int raiz_;
    const LimitesPacote limites_;
    std::uint64_t bytes_ = 0;
    std::uint64_t entradas_ = 0;
    std::set<std::string> arquivos_;  // regular files written, by their path inside the folder
    std::set<std::vector<std::string>> atalhos_;  // symbolic links written
    std::vector<std::pair<std::vector<std::string>, mode_t>> modos_pastas_;
};

}  // namespace

Resultado<void> desempacotar_tar_gz(const fs::path& pacote, const fs::path& destino,
                                    const LimitesPacote& limites,
                                    const std::function<void()>& a_cada_entrada) {
    Gzip gz(pacote);
    if (!gz.aberto()) return falha(std::string(kIlegivel));
    Descritor raiz(::open(destino.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!raiz.ok()) return falha_gravar(errno);
    Desempacotador d(gz, raiz.get(), limites);
    return d.executar(a_cada_entrada);
}

}  // namespace quorvel::so
