// Putting a package in place of a program folder for real, in a temporary folder: the swap keeps
// the old folder as "<folder>.anterior"; a package that can't be used, or whose content a program
// folder never holds, leaves everything around the new folder as it was (names, modes, contents);
// an installation killed at any step, also where the file system can't exchange two folders,
// leaves a whole program folder, and the next start's clean-up removes what it left and keeps the
// old version; a user who can't write the program folder gets a refusal.
#include "so/atualizador.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "so/pacote_tar.hpp"
#include "so/passo_de_teste.hpp"
#include "so/processos.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::so {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void escrever(const fs::path& arquivo, const std::string& texto) {
    fs::create_directories(arquivo.parent_path());
    std::ofstream(arquivo, std::ios::binary) << texto;
}

std::string ler(const fs::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    std::stringstream s;
    s << entrada.rdbuf();
    return s.str();
}

Bytes testes_bytes(const std::string& texto) {
    return Bytes(texto.begin(), texto.end());
}

Bytes bytes_do_arquivo(const fs::path& arquivo) {
    const std::string texto = ler(arquivo);
    return Bytes(texto.begin(), texto.end());
}

// The names in a folder.
std::set<std::string> nomes(const fs::path& pasta) {
    std::set<std::string> r;
    for (const auto& e : fs::directory_iterator(pasta))
        r.insert(e.path().filename().string());
    return r;
}

// Everything under `pasta` and the folder itself: each entry's kind, permission bits, owner and
// content (a link's target), by its path inside.
std::map<std::string, std::string> retrato(const fs::path& pasta) {
    const auto descrever = [](const fs::path& caminho) {
        struct stat info {};
        if (::lstat(caminho.c_str(), &info) != 0) return std::string("?");
        std::string r = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + ":" +
                        std::to_string(info.st_gid);
        if (S_ISLNK(info.st_mode)) r += " -> " + fs::read_symlink(caminho).string();
        if (S_ISREG(info.st_mode)) {
            const std::string conteudo = ler(caminho);
            r += conteudo.size() <= 64 ? " " + conteudo
                                       : " " + std::to_string(conteudo.size()) + " bytes #" +
                                             std::to_string(std::hash<std::string>{}(conteudo));
        }
        return r;
    };
    std::map<std::string, std::string> r{{".", descrever(pasta)}};
    for (const auto& e : fs::recursive_directory_iterator(pasta))
        r[fs::relative(e.path(), pasta).string()] = descrever(e.path());
    return r;
}

// One entry of a tar archive written by the test, for shapes `tar` itself would not make.
struct Entrada {
    Entrada(std::string nome_, char tipo_, std::string conteudo_ = "", unsigned modo_ = 0644,
            std::string ligacao_ = "", std::uint64_t tamanho_ = ~0ULL)
        : nome(std::move(nome_)),
          tipo(tipo_),
          conteudo(std::move(conteudo_)),
          modo(modo_),
          ligacao(std::move(ligacao_)),
          tamanho_declarado(tamanho_) {}
    std::string nome;
    char tipo;
    std::string conteudo;
    unsigned modo;
    std::string ligacao;
    std::uint64_t tamanho_declarado;  // the content's size unless set
};

// `valor` in octal, zero-padded to fill the field but its last byte (left NUL).
void octal(char* campo, std::size_t largura, std::uint64_t valor) {
    std::string digitos;
    for (std::size_t i = 0; i + 1 < largura; ++i, valor >>= 3)
        digitos.insert(digitos.begin(), static_cast<char>('0' + (valor & 7)));
    std::memcpy(campo, digitos.data(), digitos.size());
}

// A pax extended header giving the next entry the records `registros` (key, value), as
// "<length> <key>=<value>\n" each.
Entrada pax(const std::vector<std::pair<std::string, std::string>>& registros) {
    std::string dados;
    for (const auto& [chave, valor] : registros) {
        const std::size_t resto = 1 + chave.size() + 1 + valor.size() + 1;
        std::size_t n = resto + 1;
        while (std::to_string(n).size() + resto != n)
            n = std::to_string(n).size() + resto;
        dados += std::to_string(n) + " " + chave + "=" + valor + "\n";
    }
    return Entrada("PaxHeader", 'x', dados);
}

std::string tar(const std::vector<Entrada>& entradas) {
    std::string r;
    for (const auto& e : entradas) {
        char h[512] = {};
        std::memcpy(h, e.nome.data(), std::min<std::size_t>(e.nome.size(), 100));
        octal(h + 100, 8, e.modo);
        octal(h + 108, 8, 0);
        octal(h + 116, 8, 0);
        octal(h + 124, 12, e.tamanho_declarado == ~0ULL ? e.conteudo.size() : e.tamanho_declarado);
        octal(h + 136, 12, 0);
        h[156] = e.tipo;
        std::memcpy(h + 157, e.ligacao.data(), std::min<std::size_t>(e.ligacao.size(), 100));
        std::memcpy(h + 257,
                    "ustar\0"
                    "00",
                    8);
        if (e.tipo == '3' || e.tipo == '4') {
            octal(h + 329, 8, 8);
            octal(h + 337, 8, 0);
        }
        std::memset(h + 148, ' ', 8);
        unsigned soma = 0;
        for (unsigned char c : h)
            soma += c;
        std::snprintf(h + 148, 8, "%06o", soma);
        r.append(h, 512);
        r += e.conteudo;
        r.append((512 - e.conteudo.size() % 512) % 512, '\0');
    }
    r.append(1024, '\0');
    return r;
}

// `dados` compressed with gzip into `arquivo`.
void gravar_gzip(const fs::path& arquivo, const std::string& dados) {
    gzFile gz = gzopen(arquivo.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    ASSERT_EQ(gzwrite(gz, dados.data(), static_cast<unsigned>(dados.size())),
              static_cast<int>(dados.size()));
    ASSERT_EQ(gzclose(gz), Z_OK);
}

class AtualizadorReal : public ::testing::Test {
  protected:
    AtualizadorReal() {
        escrever(programa / "quorvel", "versão 1.0.0");
        escrever(programa / "recursos" / "velho.txt", "só na versão antiga");
        escrever(conteudo / "quorvel", "versão 1.1.0");
        fs::permissions(conteudo / "quorvel", fs::perms(0755));
        escrever(conteudo / "recursos" / "novo.txt", "só na versão nova");
    }
    // The gzip tar of `pasta`'s contents, made by tar.
    fs::path empacotar(const fs::path& pasta, const std::string& nome = "pacote.tar.gz") {
        const fs::path arquivo = pasta_teste / nome;
        auto tar = Processo::iniciar("tar", {"-czf", arquivo.string(), "-C", pasta.string(), "."});
        EXPECT_TRUE(tar.ok());
        EXPECT_EQ(tar->esperar(), 0);
        return arquivo;
    }
    fs::path pacote_de(const std::vector<Entrada>& entradas, const std::string& nome) {
        const fs::path arquivo = pasta_teste / nome;
        gravar_gzip(arquivo, tar(entradas));
        return arquivo;
    }
    fs::path bytes_em(const Bytes& bytes, const std::string& nome) {
        const fs::path arquivo = pasta_teste / nome;
        std::ofstream(arquivo, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        return arquivo;
    }
    Resultado<void> instalar(const fs::path& pacote, const fs::path& pasta) {
        return atualizador_do_sistema().instalar(pacote, pasta, "quorvel");
    }

    testes::PastaTemporaria pasta_teste;
    const fs::path raiz = pasta_teste / "opt";
    const fs::path programa = raiz / "quorvel";
    const fs::path conteudo = pasta_teste / "conteudo";
};

TEST_F(AtualizadorReal, TrocaAPastaEGuardaAAnterior) {
    const fs::path pacote = empacotar(conteudo);
    escrever(raiz / "quorvel.anterior" / "bem-antiga", "de uma troca passada");
    fs::permissions(programa, fs::perms(0750));

    auto r = atualizador_do_sistema().instalar(pacote, programa.string() + "/", "quorvel");
    ASSERT_TRUE(r.ok()) << r.erro();
    EXPECT_EQ(ler(programa / "quorvel"), "versão 1.1.0");
    EXPECT_EQ(nomes(programa / "recursos"), (std::set<std::string>{"novo.txt"}));
    EXPECT_EQ(fs::status(programa).permissions() & fs::perms::all, fs::perms(0750));
    EXPECT_EQ(pasta_anterior(programa), raiz / "quorvel.anterior");
    EXPECT_EQ(ler(raiz / "quorvel.anterior" / "quorvel"), "versão 1.0.0");
    EXPECT_FALSE(fs::exists(raiz / "quorvel.anterior" / "bem-antiga"));
    EXPECT_EQ(nomes(raiz), (std::set<std::string>{"quorvel", "quorvel.anterior"}));
}

TEST_F(AtualizadorReal, PacoteInutilDeixaAPastaComoEstava) {
    const fs::path vazio = pasta_teste / "vazio";
    fs::create_directories(vazio);
    const Bytes bom = bytes_do_arquivo(empacotar(conteudo));
    const fs::path subpasta = pasta_teste / "subpasta";
    fs::create_directories(subpasta);
    fs::rename(conteudo, subpasta / "quorvel-1.1.0");
    const Entrada programa_ok{"./quorvel", '0', "versão 1.1.0", 0755};
    const std::string grande = "O pacote de atualização passa do tamanho aceito.";
    const std::string fora = "O pacote de atualização traz um caminho fora da pasta do programa.";
    const std::string tipo =
        "O pacote de atualização traz um item que não é arquivo, pasta nem atalho.";
    const std::string ilegivel = "O pacote de atualização não pôde ser aberto.";
    const std::string sem_programa = "O pacote de atualização não traz o programa na raiz.";
    struct Caso {
        const char* nome;
        fs::path pacote;
        std::string erro;
    };
    const Caso casos[] = {
        {"não é gzip", bytes_em(Bytes{'n', 'a', 'd', 'a'}, "nada"), ilegivel},
        {"tar sem gzip", bytes_em(testes_bytes(tar({programa_ok})), "cru.tar"), ilegivel},
        {"cortado",
         bytes_em(Bytes(bom.begin(), bom.begin() + static_cast<long>(bom.size() / 2)), "cortado"),
         ilegivel},
        {"vazio", bytes_em(Bytes{}, "vazio"), ilegivel},
        {"arquivo sem nada", empacotar(vazio, "sem-nada.tar.gz"),
         "O pacote de atualização está vazio."},
        {"programa numa subpasta", empacotar(subpasta, "subpasta.tar.gz"), sem_programa},
        {"programa que não executa",
         pacote_de({{"quorvel", '0', "versão 1.1.0", 0644}}, "sem-execucao.tar.gz"), sem_programa},
        {"programa que é pasta", pacote_de({{"quorvel/", '5'}, {"quorvel/x", '0', "x"}}, "pasta"),
         sem_programa},
        {"fila (FIFO)", pacote_de({programa_ok, {"fila", '6'}}, "fifo.tar.gz"), tipo},
        {"dispositivo de bloco", pacote_de({programa_ok, {"disco", '4', "", 0666}}, "bloco"), tipo},
        {"dispositivo de caractere", pacote_de({programa_ok, {"tty", '3'}}, "caractere"), tipo},
        {"caminho absoluto", pacote_de({programa_ok, {"/tmp/fora", '0', "x"}}, "absoluto"), fora},
        {"sobe com ..", pacote_de({programa_ok, {"a/../../fora", '0', "x"}}, "sobe"), fora},
        {"atalho para fora", pacote_de({programa_ok, {"etc", '2', "", 0777, "/etc"}}, "atalho"),
         fora},
        {"atalho que sobe", pacote_de({programa_ok, {"a/b", '2', "", 0777, "../../x"}}, "sobe2"),
         fora},
        {"arquivo através de atalho",
         pacote_de({programa_ok, {"dentro", '2', "", 0777, "."}, {"dentro/x", '0', "x"}},
                   "atraves"),
         fora},
        {"ligação física para fora",
         pacote_de({programa_ok, {"senhas", '1', "", 0644, "/etc/passwd"}}, "ligacao"), fora},
        {"2 GiB declarados",
         pacote_de({programa_ok, {"enorme", '0', "x", 0644, "", 2ULL << 30}}, "enorme"), grande},
        // A NUL byte in a pax name: the system would see ".." where the check saw another name.
        {"NUL no nome pax, um nível acima",
         pacote_de({programa_ok,
                    pax({{"path", std::string("..\0x/FORA.txt", 14)}}),
                    {"ignorado", '0', "fora"}},
                   "nul1"),
         fora},
        {"NUL no nome pax, dois níveis acima",
         pacote_de({programa_ok,
                    pax({{"path", std::string("..\0/..\0/FORA2.txt", 18)}}),
                    {"ignorado", '0', "fora"}},
                   "nul2"),
         fora},
        {"NUL no nome pax sobre o programa em uso, sem programa na raiz",
         pacote_de({pax({{"path", std::string("..\0/quorvel/quorvel", 19)}}),
                    {"ignorado", '0', "invasor", 0755}},
                   "nul3"),
         fora},
        {"NUL numa pasta pax que abre a pasta de cima",
         pacote_de(
             {programa_ok, pax({{"path", std::string("..\0", 3)}}), {"ignorada", '5', "", 0777}},
             "nul4"),
         fora},
        {"NUL numa pasta pax, pacote sem programa",
         pacote_de({pax({{"path", std::string("..\0", 3)}}),
                    {"ignorada", '5', "", 0777},
                    {"outro", '0', "x"}},
                   "nul5"),
         fora},
        {"NUL no alvo pax de um atalho",
         pacote_de({programa_ok,
                    pax({{"linkpath", std::string("..\0/x", 5)}}),
                    {"sobe", '2', "", 0777, "ignorado"}},
                   "nul6"),
         fora},
        // Link targets followed through the links written before them.
        {"atalho através de atalho que sobe",
         pacote_de({programa_ok,
                    {"d/", '5', "", 0755},
                    {"d/up", '2', "", 0777, ".."},
                    {"esc", '2', "", 0777, "d/up/.."}},
                   "cadeia1"),
         fora},
        {"atalho vizinho de atalho que sobe",
         pacote_de({programa_ok,
                    {"d/", '5', "", 0755},
                    {"d/up", '2', "", 0777, ".."},
                    {"d/avo", '2', "", 0777, "up/../.."}},
                   "cadeia2"),
         fora},
        {"atalho que passa por um nome depois trocado",
         pacote_de({programa_ok,
                    {"d/", '5', "", 0755},
                    {"b", '2', "", 0777, "d"},
                    {"esc", '2', "", 0777, "b/.."},
                    {"b", '2', "", 0777, "."}},
                   "cadeia4"),
         fora},
        {"atalho que passa por um nome ainda não escrito",
         pacote_de({programa_ok, {"esc", '2', "", 0777, "x/.."}, {"x", '2', "", 0777, "."}},
                   "cadeia5"),
         fora},
        // A loop leads nowhere the check can tell: it ends, refused.
        {"atalhos em laço",
         pacote_de({programa_ok, {"a", '2', "", 0777, "b/x"}, {"b", '2', "", 0777, "a/y"}}, "laco"),
         fora},
    };
    // Nothing around the new folder changes: not the program folder, not its parent, nothing
    // above them (names, modes, owners, contents).
    fs::permissions(raiz, fs::perms(0755));
    const auto antes = retrato(pasta_teste.caminho());
    for (const auto& caso : casos) {
        auto r = instalar(caso.pacote, programa);
        ASSERT_FALSE(r.ok()) << caso.nome;
        EXPECT_EQ(r.erro(), caso.erro) << caso.nome;
        EXPECT_EQ(ler(programa / "quorvel"), "versão 1.0.0") << caso.nome;
        EXPECT_EQ(nomes(raiz), (std::set<std::string>{"quorvel"})) << caso.nome;
        EXPECT_EQ(retrato(pasta_teste.caminho()), antes) << caso.nome;
    }
    EXPECT_FALSE(fs::exists("/tmp/fora"));

    auto ausente = instalar(pasta_teste / "pacote.tar.gz", raiz / "nao-existe");
    ASSERT_FALSE(ausente.ok());
    EXPECT_NE(ausente.erro().find("não foi encontrada"), std::string::npos) << ausente.erro();
}

// What a program folder may hold comes out, without owners or set-id bits: files with their
// permissions, folders, links inside the folder, long names.
TEST_F(AtualizadorReal, ArquivosPastasEAtalhosSemBitsEspeciais) {
    const std::string longo(150, 'n');
    const fs::path pacote = pacote_de(
        {
            {"./", '5', "", 0755},
            {"./quorvel", '0', "versão 1.1.0", 04755},
            {"./lib/", '5', "", 02775},
            {"./lib/libx.so.1", '0', "biblioteca", 0644},
            {"./lib/libx.so", '2', "", 0777, "libx.so.1"},
            {"./lib/de-novo.so", '1', "", 0644, "./lib/libx.so.1"},
            {"./ajuda", '2', "", 0777, "lib/../lib"},
            {"./lib/raiz", '2', "", 0777, ".."},
            {"./de-volta", '2', "", 0777, "lib/raiz/lib/raiz/lib"},
            {"././LongLink", 'L', longo + std::string(1, '\0')},
            {"qualquer", '0', "nome longo", 0640},
        },
        "bom.tar.gz");
    auto r = instalar(pacote, programa);
    ASSERT_TRUE(r.ok()) << r.erro();
    struct stat info {};
    ASSERT_EQ(::stat((programa / "quorvel").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((programa / "lib").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0775u);
    EXPECT_EQ(fs::read_symlink(programa / "lib" / "libx.so"), "libx.so.1");
    EXPECT_EQ(ler(programa / "lib" / "libx.so"), "biblioteca");
    EXPECT_EQ(ler(programa / "lib" / "de-novo.so"), "biblioteca");
    EXPECT_EQ(ler(programa / "ajuda" / "libx.so.1"), "biblioteca");
    EXPECT_EQ(ler(programa / "de-volta" / "libx.so.1"), "biblioteca");
    EXPECT_EQ(ler(programa / longo), "nome longo");
    ASSERT_EQ(::stat((programa / longo).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, ::geteuid());
}

// A package that unpacks to more than the bound is refused as it is read, whatever it declares.
TEST_F(AtualizadorReal, BombaDeCompressaoParaNoLimite) {
    const fs::path pacote = pacote_de(
        {{"quorvel", '0', "v", 0755}, {"zeros", '0', std::string(3 << 20, '\0')}}, "bomba.tar.gz");
    EXPECT_LT(fs::file_size(pacote), 64u << 10);
    const fs::path destino = pasta_teste / "destino";
    fs::create_directories(destino);
    auto r = desempacotar_tar_gz(pacote, destino, LimitesPacote{2 << 20, 100});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro(), "O pacote de atualização passa do tamanho aceito.");
    EXPECT_FALSE(fs::exists(destino / "zeros"));

    std::vector<Entrada> muitas{{"quorvel", '0', "v", 0755}};
    for (int i = 0; i < 20; ++i)
        muitas.push_back({"f" + std::to_string(i), '0', "x"});
    fs::remove_all(destino);
    fs::create_directories(destino);
    auto contadas = desempacotar_tar_gz(pacote_de(muitas, "muitas.tar.gz"), destino,
                                        LimitesPacote{1 << 20, 10});
    ASSERT_FALSE(contadas.ok());
    EXPECT_EQ(contadas.erro(), "O pacote de atualização passa do tamanho aceito.");
}
// Runs `corpo` in a child process as a user without privileges (`nobody`, when the test runs as
// root) and hands back the text it gave.
std::string como_usuario_comum(const std::function<std::string()>& corpo) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() == 0 && nobody == nullptr) return "sem o usuário nobody";
    const uid_t uid = nobody ? nobody->pw_uid : 0;
    const gid_t gid = nobody ? nobody->pw_gid : 0;
    int canal[2];
    if (::pipe(canal) != 0) return "sem canal";
    const pid_t filho = ::fork();
    if (filho == 0) {
        ::close(canal[0]);
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            _exit(2);
        if (::geteuid() == 0) _exit(3);
        const std::string texto = corpo();
        if (::write(canal[1], texto.data(), texto.size()) != static_cast<ssize_t>(texto.size()))
            _exit(4);
        _exit(0);
    }
    ::close(canal[1]);
    std::string texto;
    char pedaco[4096];
    for (ssize_t n; (n = ::read(canal[0], pedaco, sizeof pedaco)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        texto.append(pedaco, static_cast<std::size_t>(n));
    }
    ::close(canal[0]);
    int situacao = 0;
    if (filho < 0 || ::waitpid(filho, &situacao, 0) != filho || !WIFEXITED(situacao) ||
        WEXITSTATUS(situacao) != 0)
        return "o processo sem privilégios falhou (" + std::to_string(situacao) + ")";
    return texto;
}

// A program folder its user can't write (installed by root, say): the installation, run as a
// user without privileges, is refused and nothing changes, whichever of the two folders it may
// not write.
TEST_F(AtualizadorReal, PastaSemPermissaoDeGravar) {
    const fs::path pacote = empacotar(conteudo);
    const passwd* nobody = ::getpwnam("nobody");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_NE(nobody, nullptr);
    }
    // The user reaches the test's folder and reads the package.
    fs::permissions(pasta_teste.caminho(), fs::perms(0755));
    fs::permissions(pacote, fs::perms(0644));
    // As root the other user gets a folder by owning it; otherwise write permission goes.
    const auto gravavel = [&](const fs::path& pasta, bool sim) {
        if (root) {
            ASSERT_EQ(::chown(pasta.c_str(), sim ? nobody->pw_uid : 0, sim ? nobody->pw_gid : 0),
                      0);
            fs::permissions(pasta, fs::perms(0755));
        } else {
            fs::permissions(pasta, fs::perms(sim ? 0755 : 0555));
        }
    };
    const struct {
        const char* nome;
        bool mae;
        bool pasta;
    } casos[] = {
        {"nenhuma das duas", false, false},
        {"só a pasta do programa", true, false},
        {"só a pasta de cima", false, true},
    };
    for (const auto& caso : casos) {
        gravavel(raiz, caso.mae);
        gravavel(programa, caso.pasta);
        const auto antes = retrato(pasta_teste.caminho());
        const std::string erro = como_usuario_comum([&] {
            auto r = instalar(pacote, programa);
            return r.ok() ? std::string("instalada") : r.erro();
        });
        EXPECT_EQ(erro,
                  "Sem permissão para gravar na pasta do programa (" + programa.string() + ").")
            << caso.nome;
        EXPECT_EQ(retrato(pasta_teste.caminho()), antes) << caso.nome;
        gravavel(raiz, !root);
        gravavel(programa, !root);
    }
    EXPECT_EQ(ler(programa / "quorvel"), "versão 1.0.0");
}

// An installation killed (SIGKILL) at step `passo` of a child process, the exchange failing
// with `erro_troca` when set; the child's wait status. Not killed, the child ends with 5 when
// the installation was refused because the file system can't exchange, 6 otherwise.
int instalar_e_morrer(const fs::path& pacote, const fs::path& programa, const std::string& passo,
                      int erro_troca = 0) {
    const pid_t filho = fork();
    if (filho == 0) {
        // The download's private file, then the installation.
        auto arquivo = ArquivoPacote::criar();
        const Bytes bytes = bytes_do_arquivo(pacote);
        if (!arquivo ||
            !arquivo->escrever({reinterpret_cast<const char*>(bytes.data()), bytes.size()}))
            _exit(2);
        if (!passo.empty()) morrer_no_passo("atualizacao-" + passo);
        if (erro_troca) falhar_no_passo("atualizacao-troca", erro_troca);
        auto r = atualizador_do_sistema().instalar(arquivo->caminho(), programa, "quorvel");
        _exit(!r.ok() && r.erro().find("não permite trocar duas pastas") != std::string::npos ? 5
                                                                                              : 6);
    }
    int situacao = -1;
    if (filho < 0 || waitpid(filho, &situacao, 0) != filho) return -1;
    return situacao;
}

// Each step of an installation, killed there in a child process: the program folder is always
// whole (the old version before the exchange, the new one after it), and the clean-up of the
// next start leaves only the program folder and the kept old version: the one kept before while
// the exchange hadn't happened, the version just replaced once it had. Where the file system
// can't exchange two folders (the exchange failing as EINVAL), the installation is refused
// before anything changes, killed or not.
TEST_F(AtualizadorReal, MortoEmCadaPassoDeixaUmaPastaInteira) {
    const fs::path pacote = empacotar(conteudo);
    const fs::path temporaria = pasta_teste / "tmp";
    fs::create_directories(temporaria);
    testes::VariavelTemporaria tmpdir("TMPDIR", temporaria.c_str());
    const std::string v09 = "versão 0.9.0", v10 = "versão 1.0.0", v11 = "versão 1.1.0";
    const struct {
        const char* passo;
        int erro_troca;
        std::string versao;
        std::string guardada;  // the kept old version after the clean-up
    } casos[] = {
        {"desempacotando", 0, v10, v09},
        {"entrada", 0, v10, v09},
        {"desempacotado", 0, v10, v09},
        {"trocada", 0, v11, v10},
        {"anterior-retirada", 0, v11, v10},
        {"guardada", 0, v11, v10},
        {"desempacotando", EINVAL, v10, v09},
        {"entrada", EINVAL, v10, v09},
        {"desempacotado", EINVAL, v10, v09},
        {"", EINVAL, v10, v09},
        {"", ENOSYS, v10, v09},
    };
    for (const auto& caso : casos) {
        const std::string nome = std::string(caso.passo) + "/" + std::to_string(caso.erro_troca);
        fs::remove_all(raiz);
        escrever(programa / "quorvel", v10);
        escrever(programa / "recursos" / "velho.txt", "só na versão antiga");
        escrever(raiz / "quorvel.anterior" / "quorvel", v09);
        const int situacao = instalar_e_morrer(pacote, programa, caso.passo, caso.erro_troca);
        if (*caso.passo) {
            ASSERT_TRUE(WIFSIGNALED(situacao)) << nome << ": " << situacao;
            ASSERT_EQ(WTERMSIG(situacao), SIGKILL) << nome;
            EXPECT_FALSE(nomes(temporaria).empty()) << nome;
        } else {
            ASSERT_TRUE(WIFEXITED(situacao)) << nome << ": " << situacao;
            EXPECT_EQ(WEXITSTATUS(situacao), 5) << nome;
            EXPECT_EQ(nomes(raiz), (std::set<std::string>{"quorvel", "quorvel.anterior"})) << nome;
        }

        EXPECT_EQ(ler(programa / "quorvel"), caso.versao) << nome;
        const bool nova = caso.versao == v11;
        EXPECT_EQ(nomes(programa / "recursos"),
                  (std::set<std::string>{nova ? "novo.txt" : "velho.txt"}))
            << nome;

        limpar_restos_de_atualizacao(programa);
        EXPECT_EQ(nomes(raiz), (std::set<std::string>{"quorvel", "quorvel.anterior"})) << nome;
        EXPECT_TRUE(nomes(temporaria).empty()) << nome;
        EXPECT_EQ(ler(programa / "quorvel"), caso.versao) << nome;
        EXPECT_EQ(ler(raiz / "quorvel.anterior" / "quorvel"), caso.guardada) << nome;
    }
}

// Killed once the new version is whole, and the program folder then gone (taken away by hand,
// or lost to a kill): the next start's clean-up leaves the new version where it is.
TEST_F(AtualizadorReal, LimpezaSemAPastaDoProgramaGuardaANovaVersao) {
    const fs::path pacote = empacotar(conteudo);
    const fs::path temporaria = pasta_teste / "tmp";
    fs::create_directories(temporaria);
    testes::VariavelTemporaria tmpdir("TMPDIR", temporaria.c_str());
    const int situacao = instalar_e_morrer(pacote, programa, "desempacotado");
    ASSERT_TRUE(WIFSIGNALED(situacao)) << situacao;
    fs::remove_all(programa);
    const auto restos = nomes(raiz);
    ASSERT_EQ(restos.size(), 1u);
    const fs::path nova = raiz / *restos.begin();

    limpar_restos_de_atualizacao(programa);
    EXPECT_EQ(nomes(raiz), restos);
    EXPECT_EQ(ler(nova / "quorvel"), "versão 1.1.0");
    EXPECT_EQ(nomes(nova / "recursos"), (std::set<std::string>{"novo.txt"}));
}

// A second installation of the same program folder, while one holds it, is refused untouched.
TEST_F(AtualizadorReal, OutraInstalacaoDaMesmaPasta) {
    const fs::path pacote = empacotar(conteudo);
    const int fd = ::open(programa.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const auto antes = retrato(pasta_teste.caminho());
    auto r = instalar(pacote, programa);
    ::close(fd);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro(), "A atualização já está em andamento.");
    EXPECT_EQ(retrato(pasta_teste.caminho()), antes);
}

// The clean-up leaves alone what another run is still using, and only what looks like its own.
TEST_F(AtualizadorReal, LimpezaPoupaOQueEstaEmUso) {
    const fs::path temporaria = pasta_teste / "tmp";
    fs::create_directories(temporaria);
    testes::VariavelTemporaria tmpdir("TMPDIR", temporaria.c_str());
    escrever(temporaria / "quorvel-pacote-outro-nome", "não é nosso");
    escrever(raiz / ".quorvel.nova-12-abc123" / "x", "resto");
    escrever(raiz / ".quorvel.nova-abc123" / "x", "sem o número da pasta");
    escrever(raiz / ".outro.nova-12-abc123" / "x", "de outro programa");
    {
        auto em_uso = ArquivoPacote::criar();
        ASSERT_TRUE(em_uso.ok());
        const fs::path caminho = em_uso->caminho();
        limpar_restos_de_atualizacao(programa);
        EXPECT_TRUE(fs::exists(caminho));
        EXPECT_EQ(nomes(raiz), (std::set<std::string>{"quorvel", ".quorvel.nova-abc123",
                                                      ".outro.nova-12-abc123"}));
    }
    EXPECT_EQ(nomes(temporaria), (std::set<std::string>{"quorvel-pacote-outro-nome"}));
}

// Started by bare name from its folder, a program whose folder an update swapped restarts as the
// new program file of that folder, not as the old copy /proc/self/exe now names.
TEST(Relancar, DepoisDaTrocaOProgramaNovoDaPasta) {
    const char* build = std::getenv("QV_BUILD");
    ASSERT_NE(build, nullptr);
    testes::PastaTemporaria pasta;
    const fs::path bin = pasta / "bin";
    fs::create_directories(bin);
    fs::copy_file(fs::path(build) / "quorvel-teste-relancar", bin / "quorvel");
    fs::permissions(bin / "quorvel", fs::perms(0755));
    const fs::path saida = pasta / "saida";
    testes::VariavelTemporaria caminho("PATH", (bin.string() + ":/usr/bin:/bin").c_str());
    auto processo = Processo::iniciar("quorvel", {}, {"QV_RELANCAR_SAIDA=" + saida.string()});
    ASSERT_TRUE(processo.ok()) << processo.erro();
    ASSERT_EQ(processo->esperar(), 0);
    for (int i = 0; i < 1000 && !fs::exists(saida); ++i)
        ::usleep(10'000);
    // The shell names a script by the path it was started from.
    EXPECT_EQ(ler(saida), "nova:" + (bin / "quorvel").string());
}

TEST(NomeDaMaquina, OProcessadorDesteComputador) {
    const auto nome = nome_da_maquina();
    ASSERT_TRUE(nome.has_value());
    EXPECT_FALSE(nome->empty());
    EXPECT_EQ(nome->find_first_of(" /"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::so
