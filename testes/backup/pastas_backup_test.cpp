// Archive files on disk: the writer's partial file, read-back and extra copy, the folder listing
// and the retention rule at its boundaries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "backup/formato.hpp"
#include "backup/gravacao.hpp"
#include "backup/pastas.hpp"
#include "dominio/calendario.hpp"
#include "testes/apoio/banco_temporario.hpp"

namespace quorvel::backup {
namespace {

using namespace std::chrono;
using Bytes = std::vector<std::uint8_t>;

// 15:00 UTC, the same moment as the default `criado_em` of Cena::gravacao, so a default archive
// has age zero.
const system_clock::time_point kAgora = sys_days{2026y / 12 / 17} + 15h;

Chave chave_teste() {
    Chave c{};
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return c;
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file when
// this returns. An existing file is truncated first.
void escrever(const std::filesystem::path& caminho, const Bytes& bytes) {
    std::ofstream(caminho, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The empty braces build the end-of-stream iterator. A file that can't be opened reads as an empty
// vector.
Bytes ler(const std::filesystem::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// A database image file and the run that would archive it as `nome` in the folder.
struct Cena {
    testes::PastaTemporaria pasta;
    base::RelogioFalso relogio{kAgora};
    // Change this before calling `gravacao`, which writes the image file and computes the
    // manifest's size and digest from it.
    Bytes imagem = Bytes(50'000, 7);

    std::filesystem::path backups() const { return pasta / "backups"; }

    // Writes the image file and returns a run whose manifest matches it, with no extra folder.
    // Tests then spoil or redirect single fields of the result. Each call rewrites the same
    // imagem.db, so after changing `imagem` a run prepared earlier no longer matches the file.
    GravacaoBackup gravacao(const std::string& nome,
                            std::string criado_em = "2026-12-17T15:00:00Z") {
        std::filesystem::create_directories(backups());
        escrever(pasta / "imagem.db", imagem);
        const Chave chave = chave_teste();
        Manifesto m{"quorvel",
                    std::move(criado_em),
                    "1.0.0",
                    36,
                    "PC",
                    "Escritório",
                    imagem.size(),
                    sha256_hex(imagem),
                    calcular_chave_id(chave)};
        return {pasta / "imagem.db", m, backups() / nome, backups(), std::nullopt, chave};
    }

    // An archive with the given moment written straight into `pasta_alvo`.
    void arquivo_em(const std::filesystem::path& pasta_alvo, const std::string& nome,
                    const std::string& criado_em) {
        // `gravacao` points at backups(), so both the file and the default folder are redirected
        // to `pasta_alvo` before the run.
        auto g = gravacao(nome, criado_em);
        std::filesystem::create_directories(pasta_alvo);
        g.arquivo = pasta_alvo / nome;
        g.pasta_padrao = pasta_alvo;
        // The clock stands at the start of 2000, no later than the moments given to these
        // archives, so a 30-day limit counted from it makes none of them old. A failed ASSERT here
        // leaves just this helper; the calling test goes on.
        ASSERT_TRUE(gravar_arquivo_backup(g, base::RelogioFalso(sys_days{2000y / 1 / 1})).ok());
    }
};

// Keeps the order of the listing, so comparing the result checks the sorting as well as the names.
std::vector<std::string> nomes(const std::vector<EntradaBackup>& entradas) {
    std::vector<std::string> v;
    for (const auto& e : entradas)
        v.push_back(e.nome);
    return v;
}

TEST(GravarArquivoBackup, GravaConfereELista) {
    Cena cena;
    auto r = gravar_arquivo_backup(
        cena.gravacao("Quorvel_Escritorio_2026-12-17_15-00-00_manual.kxbk"), cena.relogio);
    ASSERT_TRUE(r.ok()) << r.erro();
    EXPECT_FALSE(r->aviso);
    const auto arquivo = cena.backups() / "Quorvel_Escritorio_2026-12-17_15-00-00_manual.kxbk";
    struct stat info {};
    // `info` starts zeroed, so the mode below means something just when stat has succeeded.
    ASSERT_EQ(::stat(arquivo.c_str(), &info), 0);
    // Read and write for the owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(cena.backups() /
                                         "Quorvel_Escritorio_2026-12-17_15-00-00_manual.parcial"));

    const auto lista = listar_backups(cena.backups(), std::nullopt);
    ASSERT_EQ(lista.size(), 1u);
    const EntradaBackup& e = lista[0];
    EXPECT_EQ(e.caminho, arquivo.string());
    EXPECT_EQ(e.criado_em, "2026-12-17T15:00:00Z");
    // The manifest has no field for the reason, so it is taken from the file name: the part after
    // the last underscore, without the extension.
    EXPECT_EQ(e.motivo, "manual");
    EXPECT_EQ(e.loja, "Escritório");
    EXPECT_EQ(e.computador, "PC");
    EXPECT_EQ(e.app, "1.0.0");
    EXPECT_EQ(e.chave_id, calcular_chave_id(chave_teste()));
    EXPECT_EQ(e.local, "padrao");
    EXPECT_EQ(e.tamanho, std::filesystem::file_size(arquivo));
}

TEST(GravarArquivoBackup, FalhaNaoDeixaParcialNemArquivoEPreservaOAnterior) {
    Cena cena;
    const std::string nome = "Quorvel_E_2026-12-17_15-00-00_manual.kxbk";
    ASSERT_TRUE(gravar_arquivo_backup(cena.gravacao(nome), cena.relogio).ok());
    const Bytes anterior = ler(cena.backups() / nome);

    auto errada = cena.gravacao(nome);
    // Swaps in another valid hex digit, so the digest keeps its form and is certain to be wrong.
    errada.manifesto.sha256_banco[0] = errada.manifesto.sha256_banco[0] == 'a' ? 'b' : 'a';
    auto r = gravar_arquivo_backup(errada, cena.relogio);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro(), "O arquivo de backup está danificado ou foi alterado.");
    // The failed run never renamed over the name, so the archive there is left alone.
    EXPECT_EQ(ler(cena.backups() / nome), anterior);
    EXPECT_FALSE(
        std::filesystem::exists(cena.backups() / "Quorvel_E_2026-12-17_15-00-00_manual.parcial"));

    auto sem_pasta = cena.gravacao(nome);
    // `gravacao` creates just backups(), so this parent folder is missing. The run reports that it
    // can't create the file, unlike the extra folder, whose parents are made.
    sem_pasta.arquivo = cena.pasta / "nao-existe" / nome;
    EXPECT_EQ(gravar_arquivo_backup(sem_pasta, cena.relogio).erro(),
              "Não foi possível criar o arquivo de backup.");
}

TEST(GravarArquivoBackup, ReusaParcialDeixadoENovoMesmoNomeSubstitui) {
    Cena cena;
    const std::string nome = "Quorvel_E_2026-12-17_15-00-00_automatico.kxbk";
    const auto parcial = cena.backups() / "Quorvel_E_2026-12-17_15-00-00_automatico.parcial";
    std::filesystem::create_directories(cena.backups());
    escrever(parcial, Bytes(10, 1));  // left by a run that was killed
    EXPECT_TRUE(listar_backups(cena.backups(), std::nullopt).empty());
    ASSERT_TRUE(gravar_arquivo_backup(cena.gravacao(nome), cena.relogio).ok());
    EXPECT_FALSE(std::filesystem::exists(parcial));
    // A different size and content, so the second run is a real replacement of the archive under
    // the same name and not a repeat of the first.
    cena.imagem = Bytes(70'000, 9);
    ASSERT_TRUE(gravar_arquivo_backup(cena.gravacao(nome), cena.relogio).ok());
    const auto lista = listar_backups(cena.backups(), std::nullopt);
    ASSERT_EQ(lista.size(), 1u);
}

TEST(GravarArquivoBackup, CopiaParaPastaExtra) {
    Cena cena;
    const std::string nome = "Quorvel_E_2026-12-17_15-00-00_manual.kxbk";
    auto g = cena.gravacao(nome);
    g.pasta_extra = (cena.pasta / "pen" / "sub" / "pasta").string();  // parents are made
    auto r = gravar_arquivo_backup(g, cena.relogio);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->aviso);
    EXPECT_EQ(ler(cena.pasta / "pen" / "sub" / "pasta" / nome), ler(cena.backups() / nome));

    const auto lista = listar_backups(cena.backups(), std::filesystem::path(*g.pasta_extra));
    ASSERT_EQ(lista.size(), 2u);
    // Both copies carry the same creation moment, so this fixes the order for equal moments: the
    // extra folder's entry comes before the default one's.
    EXPECT_EQ(lista[0].local, "extra");
    EXPECT_EQ(lista[1].local, "padrao");

    // The extra folder the same as the default one: nothing to copy.
    g.pasta_extra = cena.backups().string();
    r = gravar_arquivo_backup(g, cena.relogio);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->aviso);

    // A file where the folder should be: the backup stands, with the warning.
    escrever(cena.pasta / "arquivo", Bytes{1});
    // The parent is a regular file, so creating the folder fails whatever permissions the test
    // runs with.
    g.pasta_extra = (cena.pasta / "arquivo" / "dentro").string();
    r = gravar_arquivo_backup(g, cena.relogio);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->aviso, "O backup foi feito, mas não foi possível copiar para " + *g.pasta_extra +
                            " (pen drive ou disco desligado?).");
    EXPECT_TRUE(std::filesystem::exists(cena.backups() / nome));
}

TEST(ListarBackups, SoArquivosLegiveisComONomeCerto) {
    Cena cena;
    const auto pasta = cena.backups();
    cena.arquivo_em(pasta, "Quorvel_E_2026-12-01_10-00-00_manual.kxbk", "2026-12-01T10:00:00Z");
    cena.arquivo_em(pasta, "Outro_2020.kxbk", "2026-11-01T10:00:00Z");
    cena.arquivo_em(pasta, ".baixando.kxbk", "2026-10-01T10:00:00Z");
    // The content is a valid archive, so the upper-case extension alone keeps it out of the
    // listing.
    std::filesystem::copy_file(pasta / "Outro_2020.kxbk", pasta / "Maiusculas.KXBK");
    escrever(pasta / "x.kxbk",
             Bytes{'t', 'e', 'x', 't', 'o', ' ', 'q', 'u', 'a', 'l', 'q', 'u', 'e', 'r'});
    std::filesystem::create_directory(pasta / "pasta.kxbk");
    // Also a valid archive inside; the byte 0xff can't occur in UTF-8, so the name itself is the
    // reason it is skipped.
    escrever(pasta / std::string("nome\xff_ruim.kxbk"), ler(pasta / "Outro_2020.kxbk"));

    // The missing extra folder adds nothing to the list and doesn't stop the default one from
    // being read.
    const auto lista = listar_backups(pasta, cena.pasta / "nao-existe");
    // Newest first by the manifest's moment: December, November, October. A leading dot in the
    // name doesn't hide an archive.
    EXPECT_EQ(nomes(lista), (std::vector<std::string>{"Quorvel_E_2026-12-01_10-00-00_manual.kxbk",
                                                      "Outro_2020.kxbk", ".baixando.kxbk"}));
    // "Outro_2020" gives the part after its underscore, while ".baixando" has no underscore and
    // gives the whole name without the extension.
    EXPECT_EQ(lista[1].motivo, "2020");
    EXPECT_EQ(lista[2].motivo, ".baixando");
}

TEST(AplicarRetencao, CincoMaisNovosEOsDeTrintaDias) {
    // Moments relative to kAgora; the limit is exactly 30 days before it.
    const std::string limite = dominio::texto_data_hora(kAgora - hours(24 * 30));
    struct Caso {
        const char* nome;
        std::vector<std::string> momentos;
        std::size_t restam;
    };
    // One moment is far outside the 30 days and the other is about a week before kAgora.
    const std::string velho = "2026-01-01T00:00:00Z", recente = "2026-12-10T00:00:00Z";
    // An archive stays if it is among the five newest or no older than the limit. Seven recent
    // ones all stay by date, and three old ones all stay by count. In the last two cases five
    // recent archives fill the places by count, so the sixth depends on the date alone: equal to
    // the limit stays, one second earlier goes.
    const Caso casos[] = {
        {"sete recentes", std::vector<std::string>(7, recente), 7},
        {"sete velhos",
         {"2026-01-01T00:00:01Z", "2026-01-01T00:00:02Z", "2026-01-01T00:00:03Z",
          "2026-01-01T00:00:04Z", "2026-01-01T00:00:05Z", "2026-01-01T00:00:06Z",
          "2026-01-01T00:00:07Z"},
         5},
        {"tres velhos", std::vector<std::string>(3, velho), 3},
        {"exatamente no limite fica", {recente, recente, recente, recente, recente, limite}, 6},
        {"um segundo antes do limite sai",
         {recente, recente, recente, recente, recente,
          dominio::texto_data_hora(kAgora - hours(24 * 30) - seconds(1))},
         5},
    };
    for (const auto& caso : casos) {
        Cena cena;
        const auto pasta = cena.pasta / "b";
        // The index goes into the name, so in the case with seven rising moments files 0 and 1 are
        // the oldest.
        for (std::size_t i = 0; i < caso.momentos.size(); ++i)
            cena.arquivo_em(pasta, "Quorvel_E_" + std::to_string(i) + "_automatico.kxbk",
                            caso.momentos[i]);
        // Other names are never deleted, however old.
        cena.arquivo_em(pasta, "Outro_velho.kxbk", "2000-01-01T00:00:00Z");
        escrever(pasta / "Quorvel_E_9_automatico.parcial", Bytes{1});
        aplicar_retencao(pasta, cena.relogio);
        // The extra one is Outro_velho.kxbk, which is listed but not subject to retention. The
        // partial file isn't listed.
        EXPECT_EQ(listar_pasta_backups(pasta, "padrao").size(), caso.restam + 1) << caso.nome;
        EXPECT_TRUE(std::filesystem::exists(pasta / "Outro_velho.kxbk")) << caso.nome;
        EXPECT_TRUE(std::filesystem::exists(pasta / "Quorvel_E_9_automatico.parcial")) << caso.nome;
        // True just for the seven old archives; the other case that ends with five starts with
        // six.
        if (caso.restam == 5 && caso.momentos.size() == 7) {
            // The two oldest went.
            EXPECT_FALSE(std::filesystem::exists(pasta / "Quorvel_E_0_automatico.kxbk"));
            EXPECT_FALSE(std::filesystem::exists(pasta / "Quorvel_E_1_automatico.kxbk"));
        }
    }
}

}  // namespace
}  // namespace quorvel::backup

namespace quorvel::backup {
namespace {

TEST(NomeArquivoBackup, SlugENome) {
    // Accents are folded, other characters become one "-" each, dashes at the ends are trimmed,
    // and the result is cut to 30 characters. " & " gives three dashes, and so does the long dash
    // with its spaces, although it takes several bytes. Trimming comes before the cut, so the last
    // case keeps its final dash: 29 characters plus one. A name with nothing left becomes "loja".
    const std::pair<const char*, const char*> casos[] = {
        {"Escritório São Tomé & Cia", "Escritorio-Sao-Tome---Cia"},
        {"Organização Contábil Três Irmãos Ltda", "Organizacao-Contabil-Tres-Irma"},
        {"ÁGUA", "AGUA"},
        {"", "loja"},
        {" & !! ", "loja"},
        {"  Peña Ñandu  ", "Pena-Nandu"},
        {"Åse Ærø", "se--r"},  // å, æ and ø are not folded: they become "-"
        {"Contas 2024 — Ltda.", "Contas-2024---Ltda"},
        {"abcdefghijklmnopqrstuvwxyz0123-x", "abcdefghijklmnopqrstuvwxyz0123"},
        {"abcdefghijklmnopqrstuvwxyz012 x", "abcdefghijklmnopqrstuvwxyz012-"},
    };
    for (const auto& [nome, slug] : casos)
        EXPECT_EQ(slug_escritorio(nome), slug) << nome;
    // The colons become dashes, the T becomes an underscore and the Z is dropped. The hour stays
    // in UTC, as given.
    EXPECT_EQ(nome_arquivo_backup("Escritório São Tomé & Cia", "2024-03-05T14:30:00Z", "manual"),
              "Quorvel_Escritorio-Sao-Tome---Cia_2024-03-05_14-30-00_manual.kxbk");
    EXPECT_EQ(nome_arquivo_backup("", "2024-01-02T09:05:07Z", "automatico"),
              "Quorvel_loja_2024-01-02_09-05-07_automatico.kxbk");
}

TEST(RemoverSobrasBackup, SoCopiasEParciais) {
    testes::PastaTemporaria pasta;
    const std::vector<std::string> saem = {
        ".copia-0190c1a2-0000-7000-8000-000000000000.db",
        ".copia-0190c1a2-0000-7000-8000-000000000000.db-journal",
        ".copia-0190c1a2-0000-7000-8000-000000000001.db-wal",
        ".copia-0190c1a2-0000-7000-8000-000000000001.db-shm",
        "Quorvel_Escritorio_2026-12-17_15-00-00_manual.parcial",
    };
    // Near misses for each rule: the copy prefix without a database ending, a partial file without
    // the Quorvel_ prefix, and database files without the copy prefix.
    const std::vector<std::string> ficam = {
        "Quorvel_Escritorio_2026-12-17_15-00-00_manual.kxbk",
        ".nuvem-baixando.kxbk",
        "loja.db",
        "loja.db-wal",
        ".copia-de-alguem.txt",
        "outro.parcial",
        "notas.db",
    };
    for (const auto& nome : saem)
        escrever(pasta / nome, Bytes{1});
    for (const auto& nome : ficam)
        escrever(pasta / nome, Bytes{1});
    // The name matches a leftover copy, but it is a directory, and just files are removed.
    std::filesystem::create_directory(pasta / ".copia-pasta.db");

    remover_sobras_backup(pasta.caminho());

    for (const auto& nome : saem)
        EXPECT_FALSE(std::filesystem::exists(pasta / nome)) << nome;
    for (const auto& nome : ficam)
        EXPECT_TRUE(std::filesystem::exists(pasta / nome)) << nome;
    EXPECT_TRUE(std::filesystem::is_directory(pasta / ".copia-pasta.db"));
}

TEST(NomeArquivoBackup, NomeOcupadoGanhaNumeroAntesDoMotivo) {
    testes::PastaTemporaria pasta;
    const std::string base = "Quorvel_Escritorio_2026-12-17_15-00-00";
    // Asks again on each call, so the answer follows the files planted between the checks.
    const auto livre = [&] {
        return arquivo_backup_livre(pasta.caminho(), "Escritório", "2026-12-17T15:00:00Z", "manual")
            .filename()
            .string();
    };
    EXPECT_EQ(livre(), base + "_manual.kxbk");
    escrever(pasta / (base + "_manual.kxbk"), Bytes{1});
    // Numbering starts at 2 and goes before the reason. After it, the part following the last
    // underscore would read "manual-2" and the listing would show a wrong reason.
    EXPECT_EQ(livre(), base + "-2_manual.kxbk");
    // A partial file holds its name too.
    escrever(pasta / (base + "-2_manual.parcial"), Bytes{1});
    EXPECT_EQ(livre(), base + "-3_manual.kxbk");
    // Listing and retention read the numbered name as any other.
    Cena cena;
    // This scene has its own temporary folder, so the one-byte files planted above don't reach the
    // listing.
    cena.arquivo_em(cena.backups(), base + "-3_manual.kxbk", "2026-12-17T15:00:00Z");
    const auto lista = listar_pasta_backups(cena.backups(), kLocalPadrao);
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0].motivo, "manual");
}

}  // namespace
}  // namespace quorvel::backup
