/*
 * Names, lists and prunes the archives of a backup folder. Listing opens each candidate and reads
 * its header, and files that can't be opened or parsed drop out silently; the combined list and
 * the retention rule are both built on it. The naming functions produce the shape that listing
 * later takes apart. Nothing is kept between calls, so each one sees the folder as it is then.
 */
#include "backup/pastas.hpp"

#include <algorithm>
#include <chrono>

#include "backup/fluxo.hpp"
#include "backup/leitura.hpp"
#include "dominio/calendario.hpp"
#include "dominio/texto.hpp"
#include "so/arquivo_inteiro.hpp"

namespace quorvel::backup {

namespace {

constexpr std::string_view kExtensao = ".kxbk";
// nome_arquivo_backup spells the same text out itself; change both together, or new archives
// escape retention and their partial files escape the clean-up.
constexpr std::string_view kPrefixoRetencao = "Quorvel_";
// Retention starts deleting at this index of a list sorted newest first, so indices 0 to 4 stay
// whatever their age.
constexpr std::size_t kSempreMantidos = 5;
constexpr std::chrono::seconds kIdadeRetencao{30 * 24 * 3600};

// Newest first, comparing the moments byte by byte; the sort is stable.
void ordenar_mais_novos_primeiro(std::vector<EntradaBackup>& entradas, bool desempatar_por_local) {
    std::stable_sort(entradas.begin(), entradas.end(),
                     [&](const EntradaBackup& a, const EntradaBackup& b) {
                         // Text order is time order only while the moments share one fixed-width
                         // UTC form.
                         if (a.criado_em != b.criado_em) return a.criado_em > b.criado_em;
                         return desempatar_por_local && a.local < b.local;
                     });
}

bool ascii_alfanumerico(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Gives exactly one ASCII character for each input character by lower-casing, dropping the accent
// and restoring the case: É becomes é, e, then E, while & becomes "-".
char32_t letra_do_slug(char32_t c) {
    const std::u32string minuscula =
        dominio::caracteres(dominio::minusculas(dominio::para_utf8(std::u32string(1, c))));
    // Only the first character of the lower-cased text counts, which keeps the result to one
    // character.
    char32_t letra = minuscula.empty() ? c : minuscula[0];
    letra = letra == U'ñ' ? U'n' : dominio::letra_sem_acento(letra, dominio::Acentos::latin1);
    const bool maiuscula = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && dominio::e_maiuscula(c));
    if (maiuscula && letra >= 'a' && letra <= 'z') letra = letra - 'a' + 'A';
    return ascii_alfanumerico(letra) ? letra : U'-';
}

}  // namespace

std::string texto_do_caminho(const std::filesystem::path& caminho) {
    return dominio::para_utf8(dominio::caracteres(caminho.string()));
}

// Inner runs of "-" are kept: "  Silva & Cia." becomes "--Silva---Cia-", and trimming from index 2
// to 12 leaves the 11 characters "Silva---Cia".
std::string slug_escritorio(std::string_view nome) {
    std::string slug;
    for (char32_t c : dominio::caracteres(nome))
        slug.push_back(static_cast<char>(letra_do_slug(c)));
    const auto inicio = slug.find_first_not_of('-');
    if (inicio == std::string::npos) return "loja";
    slug = slug.substr(inicio, slug.find_last_not_of('-') - inicio + 1);
    // The text is pure ASCII by now, so the cut can't split a character.
    return slug.substr(0, 30);
}

std::string nome_arquivo_backup(std::string_view nome_escritorio, std::string_view criado_em,
                                std::string_view motivo) {
    // Keeps the date and time to the second and drops what follows, such as a fraction or "Z". The
    // colons are replaced because Windows forbids them in file names.
    std::string carimbo(criado_em.substr(0, 19));
    for (char& c : carimbo) {
        if (c == 'T') c = '_';
        if (c == ':') c = '-';
    }
    return "Quorvel_" + slug_escritorio(nome_escritorio) + "_" + carimbo + "_" +
           std::string(motivo) + std::string(kExtensao);
}

std::filesystem::path arquivo_backup_livre(const std::filesystem::path& pasta,
                                           std::string_view nome_escritorio,
                                           std::string_view criado_em, std::string_view motivo) {
    const std::string nome = nome_arquivo_backup(nome_escritorio, criado_em, motivo);
    // The kind stays after the last "_" and the name keeps its prefix and ending.
    const std::string fim = "_" + std::string(motivo) + std::string(kExtensao);
    // nome ends with exactly fim, so this leaves prefix, slug and moment, and the number can go in
    // before the kind.
    const std::string inicio = nome.substr(0, nome.size() - fim.size());
    // symlink_status does not follow links, so even a dangling link counts as a taken name.
    const auto livre = [&](const std::string& candidato) {
        std::filesystem::path parcial = pasta / candidato;
        parcial.replace_extension(".parcial");
        std::error_code erro;
        return !std::filesystem::exists(std::filesystem::symlink_status(pasta / candidato, erro)) &&
               !std::filesystem::exists(std::filesystem::symlink_status(parcial, erro));
    };
    if (livre(nome)) return pasta / nome;
    for (int n = 2;; ++n) {
        const std::string candidato = inicio + "-" + std::to_string(n) + fim;
        // The bound ends the search: candidate 1000 is returned whatever livre says.
        if (livre(candidato) || n == 1000) return pasta / candidato;
    }
}

std::vector<EntradaBackup> listar_pasta_backups(const std::filesystem::path& pasta,
                                                std::string_view local) {
    std::vector<EntradaBackup> entradas;
    auto arquivos = so::listar_arquivos(pasta);
    if (!arquivos) return entradas;
    for (const auto& arquivo : *arquivos) {
        const std::string& nome = arquivo.nome;
        // Ill-formed names are skipped because nome goes into the entry as text without
        // replacement.
        if (!dominio::utf8_valido(nome) || !nome.ends_with(kExtensao)) continue;
        const std::filesystem::path caminho = pasta / nome;
        auto aberto = so::ArquivoEmLeitura::abrir(caminho);
        if (!aberto) continue;
        FonteArquivo fonte(std::move(*aberto));
        auto cabecalho = ler_cabecalho_backup(fonte);
        if (!cabecalho) continue;
        const std::string_view base =
            std::string_view(nome).substr(0, nome.size() - kExtensao.size());
        // "Quorvel_Silva_2024-03-05_14-30-00_manual" gives "manual"; a renamed file without "_"
        // gives its whole base name.
        const auto sublinhado = base.rfind('_');
        const std::string_view motivo =
            sublinhado == std::string_view::npos ? base : base.substr(sublinhado + 1);
        Manifesto& m = cabecalho->manifesto;
        entradas.push_back({texto_do_caminho(caminho), nome, std::move(m.criado_em),
                            std::string(motivo), std::move(m.loja), std::move(m.computador),
                            std::move(m.app), std::move(m.chave_id), std::string(local),
                            arquivo.tamanho});
    }
    return entradas;
}

std::vector<EntradaBackup> listar_backups(const std::filesystem::path& pasta_padrao,
                                          const std::optional<std::filesystem::path>& pasta_extra) {
    auto entradas = listar_pasta_backups(pasta_padrao, kLocalPadrao);
    if (pasta_extra) {
        auto extra = listar_pasta_backups(*pasta_extra, kLocalExtra);
        entradas.insert(entradas.end(), std::make_move_iterator(extra.begin()),
                        std::make_move_iterator(extra.end()));
    }
    // Each folder comes in listing order, so sorting waits until both are joined. An archive
    // present in both appears twice, told apart by local.
    ordenar_mais_novos_primeiro(entradas, true);
    return entradas;
}

void aplicar_retencao(const std::filesystem::path& pasta, const base::Relogio& relogio) {
    const auto agora = relogio.agora_utc();
    // texto_data_hora reads a moment before 1970 as 1970-01-01T00:00:00Z.
    const std::string limite = dominio::texto_data_hora(agora - kIdadeRetencao);
    auto entradas = listar_pasta_backups(pasta, kLocalPadrao);
    // Filtering comes before the count, so archives with other names don't use up any of the five
    // kept places.
    std::erase_if(entradas,
                  [](const EntradaBackup& e) { return !e.nome.starts_with(kPrefixoRetencao); });
    ordenar_mais_novos_primeiro(entradas, false);
    // Age comes from the header's moment, not the file's date. At 2024-03-31T12:00:00Z the limit
    // is 2024-03-01T12:00:00Z, and an archive made exactly then stays. The path is built from nome
    // because caminho is display text whose replaced characters may not lead back to the file.
    for (std::size_t i = kSempreMantidos; i < entradas.size(); ++i)
        if (entradas[i].criado_em < limite) so::remover_arquivo(pasta / entradas[i].nome);
}

void remover_sobras_backup(const std::filesystem::path& pasta) {
    auto arquivos = so::listar_arquivos(pasta);
    if (!arquivos) return;
    for (const auto& arquivo : *arquivos) {
        const std::string_view nome = arquivo.nome;
        // Both ends of the name must match: ".copia-7.db" goes, while "copia-7.db" and
        // ".copia-7.txt" stay.
        const bool copia = nome.starts_with(".copia-") &&
                           (nome.ends_with(".db") || nome.ends_with(".db-journal") ||
                            nome.ends_with(".db-wal") || nome.ends_with(".db-shm"));
        const bool parcial = nome.starts_with(kPrefixoRetencao) && nome.ends_with(".parcial");
        if (copia || parcial) so::remover_arquivo(pasta / arquivo.nome);
    }
}

}  // namespace quorvel::backup
