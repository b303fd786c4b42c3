#include "app/servicos/restauracao.hpp"

#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "app/servicos/auditar.hpp"
#include "app/servicos/backup_local.hpp"
#include "backup/fluxo.hpp"
#include "backup/leitura.hpp"
#include "cofre/cofre.hpp"
#include "dados/backup.hpp"
#include "dados/banco.hpp"
#include "dominio/hash.hpp"
#include "dominio/json.hpp"
#include "so/arquivo_inteiro.hpp"
#include "so/passo_de_teste.hpp"

namespace quorvel::app {

namespace {

constexpr const char* kTextoArquivoNaoAbre = "O arquivo não abre.";
constexpr const char* kTextoInterrompida = "A restauração foi interrompida.";
constexpr const char* kTextoOutroProduto = "Este backup não é do Quorvel.";
constexpr const char* kTextoEsquemaNovo =
    "Este backup é de uma versão mais nova do programa. Atualize o programa antes de restaurar.";
constexpr const char* kTextoOutroBanco =
    "Este backup não traz um banco de dados do Quorvel que possa ser restaurado.";
constexpr const char* kTextoNaoPreparada = "Não foi possível preparar a restauração.";

std::string texto_erro(backup::ErroBackup erro) {
    return backup::exibir_erro_backup(erro);
}

// What the manifest must say for its database to be put in place here.
Resultado<void> conferir_manifesto(const backup::Manifesto& manifesto) {
    if (manifesto.produto != kProdutoBackup) return falha(kTextoOutroProduto);
    if (manifesto.schema > dados::versao_esquema()) return falha(kTextoEsquemaNovo);
    return {};
}

// The header alone, checked with the key's id, before anything is written.
Resultado<void> conferir_cabecalho(const std::filesystem::path& arquivo,
                                   const backup::Chave& chave) {
    auto aberto = so::ArquivoEmLeitura::abrir(arquivo);
    if (!aberto) return falha(kTextoArquivoNaoAbre);
    backup::FonteArquivo fonte(std::move(*aberto));
    auto cabecalho = backup::ler_cabecalho_backup(fonte);
    if (!cabecalho) return falha(texto_erro(cabecalho.erro()));
    if (cabecalho->manifesto.chave_id != backup::calcular_chave_id(chave))
        return falha(texto_erro(backup::ErroBackup::OutraChave));
    return conferir_manifesto(cabecalho->manifesto);
}

// The temporary file's writer, remembering whether a write failed (the archive's own read
// failures are the reader's).
class DestinoTemporario : public backup::Destino {
  public:
    explicit DestinoTemporario(so::ArquivoEmGravacao& arquivo) : arquivo_(arquivo) {}
    bool escrever(std::span<const std::uint8_t> bytes) override {
        if (!arquivo_.escrever(bytes)) falhou = true;
        return !falhou;
    }
    bool esvaziar() {
        if (!arquivo_.esvaziar()) falhou = true;
        return !falhou;
    }
    bool falhou = false;

  private:
    backup::DestinoArquivo arquivo_;
};

// The archive's database deciphered into `loja.db.restaurar.tmp`, flushed to disk.
Resultado<backup::Manifesto> decifrar(const std::filesystem::path& arquivo,
                                      const backup::Chave& chave,
                                      const std::filesystem::path& temporario) {
    auto aberto = so::ArquivoEmLeitura::abrir(arquivo);
    if (!aberto) return falha(kTextoArquivoNaoAbre);
    // Written under a private name of its own and renamed only when whole: dropped on failure.
    auto gravacao = so::ArquivoEmGravacao::criar(temporario);
    if (!gravacao) return falha(kTextoNaoPreparada);
    backup::FonteArquivo fonte(std::move(*aberto));
    DestinoTemporario destino(*gravacao);
    auto manifesto = backup::abrir_backup(fonte, chave, destino);
    so::passo_de_teste("restauracao-decifrada");
    if (destino.falhou) return falha(kTextoNaoPreparada);
    if (!manifesto) return falha(texto_erro(manifesto.erro()));
    if (auto aceito = conferir_manifesto(*manifesto); !aceito) return aceito.falha();
    if (!destino.esvaziar() || !gravacao->concluir()) return falha(kTextoNaoPreparada);
    return *manifesto;
}

// Removes a file on leaving, unless kept.
class Descartavel {
  public:
    explicit Descartavel(std::filesystem::path caminho) : caminho_(std::move(caminho)) {}
    ~Descartavel() {
        if (!mantido_) so::remover_arquivo(caminho_);
    }
    void manter() { mantido_ = true; }

  private:
    std::filesystem::path caminho_;
    bool mantido_ = false;
};

// A file of a pending staging set aside under another name while a new one is put in place.
class DeLado {
  public:
    DeLado(so::Arquivos& arquivos, std::filesystem::path nome, std::filesystem::path guardado)
        : arquivos_(arquivos), nome_(std::move(nome)), guardado_(std::move(guardado)) {}

    // Moves the file aside, when there is one (a copy set aside by a staging that never ended
    // is dropped first). False when it is there and can't be moved.
    bool guardar() {
        if (!arquivos_.existe(nome_)) return true;
        so::remover_arquivo(guardado_);
        movido_ = arquivos_.renomear(nome_, guardado_).ok();
        return movido_;
    }
    // Puts it back.
    void devolver() {
        if (movido_) movido_ = !arquivos_.renomear(guardado_, nome_).ok();
    }
    // Forgets it: the new staging took its place.
    void descartar() {
        if (movido_) so::remover_arquivo(guardado_);
        movido_ = false;
    }

  private:
    so::Arquivos& arquivos_;
    std::filesystem::path nome_;
    std::filesystem::path guardado_;
    bool movido_ = false;
};

// The key as the next start reads it: {"id":…,"protegida":…}, compact.
Resultado<std::string> chave_restaurada(const backup::Chave& chave) {
    auto protegida = cofre::guardar_no_cofre(chave);
    if (!protegida) return falha(cofre::ErroCofre(cofre::ErroCofre::Tipo::GuardarFalhou).texto());
    nlohmann::ordered_json json;
    json["id"] = backup::calcular_chave_id(chave);
    json["protegida"] = dominio::hex(*protegida);
    return dominio::json_compacto(json);
}

// The staged pair put in place: the pending one set aside, the key written, the database
// renamed; on a failure the pending pair comes back and only this staging's key is removed.
Resultado<void> por_no_lugar(so::Arquivos& arquivos, const ArquivosDaRestauracao& nomes,
                             const std::string& chave) {
    DeLado banco_pendente(arquivos, nomes.preparado, nomes.preparado_anterior);
    DeLado chave_pendente(arquivos, nomes.chave, nomes.chave_anterior);
    // The database first: a pending database never waits without its own key beside it.
    if (!banco_pendente.guardar()) return falha(kTextoNaoPreparada);
    if (!chave_pendente.guardar()) {
        banco_pendente.devolver();
        return falha(kTextoNaoPreparada);
    }
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(chave.data()), chave.size());
    bool escrita = false;
    if (arquivos.criar(nomes.chave, bytes)) {
        escrita = true;
        if (arquivos.renomear(nomes.temporario, nomes.preparado)) {
            // The entry of an earlier staging is not this one's.
            so::remover_arquivo(nomes.auditoria);
            so::sincronizar_pasta(nomes.preparado.parent_path());
            banco_pendente.descartar();
            chave_pendente.descartar();
            return {};
        }
    }
    if (escrita) so::remover_arquivo(nomes.chave);
    chave_pendente.devolver();
    banco_pendente.devolver();
    return falha(kTextoNaoPreparada);
}

Resultado<backup::Manifesto> preparar(Estado& estado, so::Arquivos& arquivos,
                                      const std::filesystem::path& pasta_dados,
                                      const std::filesystem::path& arquivo,
                                      const backup::Chave& chave) {
    const ArquivosDaRestauracao nomes(pasta_dados);
    if (auto conferido = conferir_cabecalho(arquivo, chave); !conferido) return conferido.falha();

    auto manifesto = decifrar(arquivo, chave, nomes.temporario);
    if (!manifesto) return manifesto.falha();
    Descartavel temporario(nomes.temporario);
    if (auto integro = dados::conferir_integridade(nomes.temporario); !integro)
        return falha(integro.erro().texto());
    // Only a database this program opens at its schema can take the live one's place.
    if (!dados::conferir_estrutura(nomes.temporario, estado.relogio))
        return falha(kTextoOutroBanco);

    if (auto seguranca = fazer_backup_local(*estado.banco, pasta_dados, estado.computador,
                                            MotivoBackup::antes_de_restaurar, estado.relogio,
                                            *estado.vez_do_backup);
        !seguranca)
        return seguranca.falha();

    auto texto_chave = chave_restaurada(chave);
    if (!texto_chave) return texto_chave.falha();
    if (auto posto = por_no_lugar(arquivos, nomes, *texto_chave); !posto) return posto.falha();
    temporario.manter();
    return manifesto;
}

}  // namespace

ArquivosDaRestauracao::ArquivosDaRestauracao(const std::filesystem::path& pasta_dados)
    : preparado(pasta_dados / "loja.db.restaurar"),
      temporario(pasta_dados / "loja.db.restaurar.tmp"),
      chave(pasta_dados / "loja.db.restaurar.chave"),
      auditoria(pasta_dados / "loja.db.restaurar.auditoria"),
      preparado_anterior(pasta_dados / "loja.db.restaurar.anterior"),
      chave_anterior(pasta_dados / "loja.db.restaurar.chave.anterior") {}

Resultado<backup::Manifesto> preparar_restauracao(Estado& estado, so::Arquivos& arquivos,
                                                  const std::filesystem::path& pasta_dados,
                                                  const std::filesystem::path& arquivo,
                                                  const backup::Chave& chave) {
    auto vez = estado.vez_da_restauracao.esperar_vez();
    try {
        return preparar(estado, arquivos, pasta_dados, arquivo, chave);
    } catch (const std::exception&) {
        return falha(kTextoInterrompida);
    }
}

Resultado<void> auditar_restauracao(Estado& estado, const std::filesystem::path& pasta_dados,
                                    std::string_view login, std::string_view acao,
                                    const nlohmann::json& detalhe) {
    if (auto auditado = auditar(estado, login, acao, detalhe); !auditado) return auditado;
    nlohmann::json nota = {{"acao", acao},
                           {"computador", estado.computador},
                           {"detalhe", dominio::json_compacto(detalhe)},
                           {"usuario", login}};
    const std::string texto = dominio::json_compacto(nota);
    (void)so::gravar_arquivo_inteiro(ArquivosDaRestauracao(pasta_dados).auditoria,
                                     dominio::bytes_de(texto));
    return {};
}

}  // namespace quorvel::app
