/*
 * Opens the office database and lends its connections. Both openers fill a pool configuration and
 * go through one helper, which creates the pool, wraps it in a Banco and migrates it before the
 * caller receives the handle. Afterwards the members forward to the pool, except for the seal key,
 * which is kept here under its own reader-writer lock.
 */
#include "dados/banco.hpp"

#include <mutex>

#include "dados/pool.hpp"

namespace quorvel::dados {

namespace {

Resultado<std::shared_ptr<Banco>, ErroDados> abrir(ConfiguracaoPool configuracao,
                                                   base::Relogio& relogio,
                                                   std::span<const Migracao> migracoes) {
    std::shared_ptr<Pool> pool;
    try {
        // Pool::criar signals failure by throwing ErroSql; it is turned into an Abrir error here
        // because callers expect a Resultado.
        pool = Pool::criar(std::move(configuracao), relogio);
    } catch (const ErroSql& erro) {
        return falha_de(ErroDados::abrir(erro.what()));
    }
    auto banco = std::make_shared<Banco>(std::move(pool));
    // Migration needs a working Banco, so it comes after the pool; on failure the local handle is
    // dropped and only the error leaves.
    if (auto migrado = migrar_banco(*banco, relogio, migracoes); !migrado)
        return std::move(migrado).falha();
    return banco;
}

}  // namespace

Banco::Banco(std::shared_ptr<Pool> pool) : pool_(std::move(pool)) {}

Banco::~Banco() = default;

Conexao Banco::conexao() {
    return pool_->tomar();
}

bool Banco::em_memoria() const {
    return pool_->em_memoria();
}

bool Banco::fechar(std::chrono::steady_clock::duration espera) {
    return pool_->encerrar(espera);
}

SituacaoPool Banco::situacao() const {
    return pool_->situacao();
}

std::optional<ChaveSelo> Banco::chave_selo() const {
    std::shared_lock<std::shared_mutex> trava(trava_selo_);
    return chave_selo_;
}

void Banco::definir_chave_selo(std::optional<ChaveSelo> chave) {
    std::unique_lock<std::shared_mutex> trava(trava_selo_);
    chave_selo_ = chave;
}

Resultado<std::shared_ptr<Banco>, ErroDados> abrir_banco(const std::filesystem::path& arquivo,
                                                         base::Relogio& relogio,
                                                         std::span<const Migracao> migracoes) {
    ConfiguracaoPool configuracao;
    configuracao.arquivo = arquivo;
    return abrir(std::move(configuracao), relogio, migracoes);
}

Resultado<std::shared_ptr<Banco>, ErroDados> abrir_banco_memoria(
    base::Relogio& relogio, std::span<const Migracao> migracoes) {
    // The configuration names no file, which is what makes the pool an in-memory one.
    return abrir(ConfiguracaoPool{}, relogio, migracoes);
}

}  // namespace quorvel::dados
