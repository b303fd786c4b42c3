/*
 * Turns the live database into one archive and keeps the key and run state that this needs. A run
 * takes its turn, clears leftovers, gets the key, copies and checks the database, measures the
 * copy, builds the header and hands everything to the writer. The steps from cleaning to writing
 * rely on the turn being held, since they assume nobody else works in the folder. The run state is
 * kept by a separate pair of calls, which must bracket each run because the run itself does not
 * touch it.
 */
#include "app/servicos/backup_local.hpp"

#include <sodium.h>

#include "backup/fluxo.hpp"
#include "backup/gravacao.hpp"
#include "backup/pastas.hpp"
#include "cofre/cofre.hpp"
#include "dados/backup.hpp"
#include "dados/loja.hpp"
#include "dominio/calendario.hpp"
#include "dominio/hash.hpp"
#include "dominio/uuid.hpp"
#include "so/arquivo_inteiro.hpp"
#include "so/arquivos_privados.hpp"
#include "so/passo_de_teste.hpp"

namespace quorvel::app {

namespace {

constexpr const char* kTextoPastaBackups = "Não foi possível criar a pasta de backups.";
constexpr const char* kTextoLerCopia = "Não foi possível ler a cópia do banco.";
constexpr const char* kTextoInterrompido = "O backup foi interrompido.";

// Removes the temporary copy whatever the run gave.
class CopiaTemporaria {
  public:
    explicit CopiaTemporaria(std::filesystem::path caminho) : caminho_(std::move(caminho)) {}
    // Also runs when creating the file or a later step failed, and while an exception unwinds, so
    // each way out of a run attempts the removal.
    ~CopiaTemporaria() { so::remover_arquivo(caminho_); }
    const std::filesystem::path& caminho() const { return caminho_; }

  private:
    std::filesystem::path caminho_;
};

struct Impressao {
    std::uint64_t tamanho = 0;
    std::string sha256;
};

// Size and SHA-256 of the copy, read a piece at a time.
std::optional<Impressao> medir(const std::filesystem::path& arquivo) {
    auto aberto = so::ArquivoEmLeitura::abrir(arquivo);
    if (!aberto) return std::nullopt;
    dominio::Sha256 hash;
    Impressao impressao;
    std::vector<std::uint8_t> buffer(256 * 1024);
    // Reads until a piece of zero bytes marks the end. With full reads, a 600 KiB copy comes as
    // 256, 256 and 88 KiB, then 0; `first(*n)` keeps stale buffer bytes out of the hash.
    for (;;) {
        auto n = aberto->ler(buffer);
        if (!n) return std::nullopt;
        if (*n == 0) break;
        impressao.tamanho += *n;
        hash.atualizar(std::span(buffer).first(*n));
    }
    impressao.sha256 = dominio::hex(hash.finalizar());
    return impressao;
}

Resultado<ResultadoBackup> executar(dados::Banco& banco, const std::filesystem::path& pasta_dados,
                                    std::string_view computador, MotivoBackup motivo,
                                    const base::Relogio& relogio) {
    const auto pasta = pasta_backups(pasta_dados);
    if (!so::criar_pasta_privada(pasta)) return falha(kTextoPastaBackups);
    // Runs take their turn, so what is there now is what killed runs left.
    backup::remover_sobras_backup(pasta);
    // Fetched before the copy is made: a key created here is stored in the live database first, so
    // the copy taken below already holds its protected form.
    auto chave = obter_chave_backup(banco);
    if (!chave) return chave.falha();

    // The object exists before the file does, so its destructor covers the steps that follow. The
    // new UUID gives each run its own name.
    CopiaTemporaria copia(
        pasta / (".copia-" + dominio::texto_uuid(dominio::novo_uuid_v7(relogio)) + ".db"));
    // Made empty and private first: VACUUM INTO writes into an empty file and keeps its mode.
    if (!so::criar_arquivo_privado(copia.caminho())) return falha(kTextoPastaBackups);
    if (auto feito = dados::copiar_banco(banco, copia.caminho()); !feito) return feito.falha();
    so::passo_de_teste("copia-feita");
    // Checks the copy rather than the live database, since the copy is what goes into the archive;
    // a damaged one ends the run before anything is archived.
    if (auto conferida = dados::conferir_integridade(copia.caminho()); !conferida)
        return conferida.falha();
    auto impressao = medir(copia.caminho());
    if (!impressao) return falha(kTextoLerCopia);

    // The office's name is optional here: a failed read or a missing record gives an empty name
    // and the backup goes on, unlike the schema version below, whose failure ends the run.
    auto loja = dados::ler_loja(banco);
    std::string nome_loja = loja && *loja ? (*loja)->nome : std::string();
    // Taken once and used for both the header and the file name, so the two cannot differ by a
    // second.
    const std::string criado_em = dominio::texto_data_hora(relogio.agora_utc());
    auto schema = dados::ler_versao_schema(banco);
    if (!schema) return schema.falha();
    backup::Manifesto manifesto{std::string(kProdutoBackup),
                                criado_em,
                                std::string(kVersaoAplicacao),
                                *schema,
                                std::string(computador),
                                nome_loja,
                                impressao->tamanho,
                                impressao->sha256,
                                backup::calcular_chave_id(*chave)};
    // Runs take their turn: a name free now stays free until this run has written it.
    const auto arquivo =
        backup::arquivo_backup_livre(pasta, nome_loja, criado_em, texto_motivo(motivo));
    auto config = dados::ler_config_backup(banco);
    if (!config) return config.falha();

    // Carries the key along with the paths, so from here on there are two holders of it to wipe.
    backup::GravacaoBackup gravacao{copia.caminho(), std::move(manifesto), arquivo,
                                    pasta,           config->pasta_extra,  *chave};
    auto gravado = backup::gravar_arquivo_backup(gravacao, relogio);
    // Both are wiped before the result is looked at, so a failed write clears them just as a
    // successful one does.
    sodium_memzero(gravacao.chave.data(), gravacao.chave.size());
    sodium_memzero(chave->data(), chave->size());
    if (!gravado) return gravado.falha();
    return ResultadoBackup{arquivo, std::move(gravado->aviso)};
}

}  // namespace

std::string_view texto_motivo(MotivoBackup motivo) {
    switch (motivo) {
        case MotivoBackup::automatico:
            return "automatico";
        case MotivoBackup::fechamento:
            return "fechamento";
        case MotivoBackup::manual:
            return "manual";
        case MotivoBackup::antes_de_restaurar:
            return "antes-de-restaurar";
        case MotivoBackup::antes_de_atualizar:
            return "antes-de-atualizar";
    }
    // Reached only by a value outside the enumeration. Without a default case in the switch,
    // compilers can warn when a new kind has no text.
    return "manual";
}

Resultado<std::filesystem::path> pasta_dados_backup(const Estado& estado) {
    // An absent data folder is how the state marks the demonstration, which has nowhere to put an
    // archive.
    if (!estado.pasta_dados) return falha(std::string(kTextoBackupDemonstracao));
    return *estado.pasta_dados;
}

std::filesystem::path pasta_backups(const std::filesystem::path& pasta_dados) {
    return pasta_dados / "backups";
}

Resultado<backup::Chave> obter_chave_backup(dados::Banco& banco) {
    // Two passes are enough for the race between creators: the loser's insert yields false in the
    // first, and the second reads the winner's key. If that one finds no key and cannot store one
    // either, the call ends with the query error.
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        auto guardada = dados::ler_chave_backup(banco);
        if (!guardada) return guardada.falha();
        if (guardada->protegida) {
            const auto& protegida = *guardada->protegida;
            // An empty or oversized value is refused before the vault is asked to open it, with
            // the same sentence as a value that does not open.
            if (protegida.empty() || protegida.size() > cofre::kMaximoProtegido)
                return falha(std::string(kTextoChaveNaoAbre));
            auto aberta = cofre::abrir_do_cofre(protegida);
            if (!aberta) return falha(std::string(kTextoChaveNaoAbre));
            // The copy below writes into a fixed-size array, so a longer value would run past its
            // end and a shorter one would leave zeros in the key.
            if (aberta->size() != backup::Chave{}.size()) {
                sodium_memzero(aberta->data(), aberta->size());
                return falha(
                    backup::exibir_erro_backup(backup::ErroBackup::ChaveRecuperacaoInvalida));
            }
            backup::Chave chave{};
            std::copy(aberta->begin(), aberta->end(), chave.begin());
            // The opened bytes are wiped once copied; the caller owns the returned key and its
            // wiping.
            sodium_memzero(aberta->data(), aberta->size());
            return chave;
        }
        // libsodium must be initialised before its random generator is used. It returns 1 when
        // that was already done, so only a negative value is a failure.
        if (sodium_init() < 0)
            return falha(backup::exibir_erro_backup(backup::ErroBackup::GerarChave));
        backup::Chave nova{};
        randombytes_buf(nova.data(), nova.size());
        auto protegida = cofre::guardar_no_cofre(nova);
        if (!protegida) {
            sodium_memzero(nova.data(), nova.size());
            return falha(protegida.erro().texto());
        }
        // The database receives the protected form and the key's id, not the key itself.
        auto criada = dados::criar_chave_backup(banco, *protegida, backup::calcular_chave_id(nova));
        if (!criada) {
            sodium_memzero(nova.data(), nova.size());
            return criada.falha();
        }
        if (*criada) return nova;
        // Another caller stored its key first: read and use that one.
        sodium_memzero(nova.data(), nova.size());
    }
    return falha(dados::ErroDados::consulta("chave do backup").texto());
}

Resultado<ResultadoBackup> fazer_backup_local(dados::Banco& banco,
                                              const std::filesystem::path& pasta_dados,
                                              std::string_view computador, MotivoBackup motivo,
                                              const base::Relogio& relogio,
                                              base::TravaFifo& vez_do_backup) {
    // Held until the function returns, also through the catch below, so the next run starts after
    // this one's temporary copy is gone.
    auto vez = vez_do_backup.esperar_vez();
    // Turns exceptions, such as a failed allocation or a file system error, into an ordinary
    // failure for the caller.
    try {
        return executar(banco, pasta_dados, computador, motivo, relogio);
    } catch (const std::exception&) {
        return falha(kTextoInterrompido);
    }
}

void backup_comecou(base::Trava<EstadoBackup>& estado) {
    if (auto g = estado.travar()) {
        // A count rather than a flag, since runs can wait while another works: with two under way
        // it goes 2, 1, 0, and `em_andamento` stays true until the last one ends.
        ++(*g)->execucoes;
        (*g)->em_andamento = true;
    }
}

void backup_terminou(base::Trava<EstadoBackup>& estado,
                     const Resultado<ResultadoBackup>& resultado) {
    auto g = estado.travar();
    if (!g) return;
    EstadoBackup& e = **g;
    // An end without its start leaves the count at zero instead of taking it below.
    if (e.execucoes > 0) --e.execucoes;
    e.em_andamento = e.execucoes > 0;
    // A success clears the last error and replaces the warning, even with none; a failure sets the
    // error and leaves the earlier warning in place.
    if (resultado) {
        e.ultimo_erro.reset();
        e.ultimo_aviso = resultado->aviso;
    } else {
        e.ultimo_erro = resultado.erro();
    }
}

}  // namespace quorvel::app
