/*
 * Writes user, client and obligation rows through fixed INSERT statements. Every public function
 * runs its work inside executar, which turns a failed result into an exception. The single-row
 * functions prepare, bind and run once; the batch ones prepare once and reuse the statement for
 * each row within one transaction. For clients and obligations both forms go through the same
 * gravar_ function, so a row is filled in alike either way.
 */
#include "testes/apoio/obrigacoes_teste.hpp"

#include <fmt/format.h>

#include <atomic>
#include <stdexcept>

#include "dados/sqlite.hpp"

namespace quorvel::testes {

namespace {

constexpr std::string_view kInserirUsuario =
    "INSERT INTO usuarios (login, nome, perfil, senha_hash) VALUES (?1, ?2, 'fiscal', 'x')";

constexpr std::string_view kInserirCliente = R"(
INSERT INTO clientes (documento, razao_social, nome_fantasia, regime, uf, responsavel_id, ativo)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7))";

// The placeholders follow the order of the arguments to com() in gravar_obrigacao; a column added
// here must be added there in the same place.
constexpr std::string_view kInserirObrigacao = R"(
INSERT INTO obrigacoes (cliente_id, modelo_id, competencia, vencimento, situacao, responsavel_id,
                        entregue_em, baixado_por, protocolo, observacao)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10))";

// Shared by the whole process and atomic, so clients made from different threads or for different
// databases don't get the same number.
std::atomic<std::int64_t> proximo_documento{1};

// The error's depuracao() text becomes the exception's message; on success the lambda's value is
// moved out to the caller.
template <class F>
auto executar(F&& corpo) {
    auto feito = dados::consultar(std::forward<F>(corpo));
    if (!feito) throw std::runtime_error(feito.erro().depuracao());
    return std::move(feito).valor();
}

std::int64_t gravar_cliente(dados::Comando& comando, dados::Conexao& con,
                            const ClienteTeste& cliente) {
    // A number is used up even when the client brings its own document and name, so the generated
    // ones may have gaps.
    const std::int64_t numero = proximo_documento++;
    // Number 7 becomes "00000000007" for pessoa_fisica (11 digits) and "00000000000007" for any
    // other regime (14 digits). It is only padded; no check digits are worked out.
    const std::string documento = cliente.documento.value_or(cliente.regime == "pessoa_fisica"
                                                                 ? fmt::format("{:011}", numero)
                                                                 : fmt::format("{:014}", numero));
    const std::string razao =
        cliente.razao_social.empty() ? fmt::format("Cliente {}", numero) : cliente.razao_social;
    comando.reiniciar();
    comando
        .com(documento, razao, cliente.nome_fantasia, cliente.regime, cliente.uf,
             cliente.responsavel_id, cliente.ativo)
        .executar();
    // The id is read from `con`, so `comando` must have been prepared on that same connection.
    return con.ultimo_id();
}

void gravar_obrigacao(dados::Comando& comando, const ObrigacaoTeste& o) {
    comando.reiniciar();
    comando
        .com(o.cliente_id, o.modelo_id, o.competencia, o.vencimento, o.situacao, o.responsavel_id,
             o.entregue_em, o.baixado_por, o.protocolo, o.observacao)
        .executar();
}

}  // namespace

void executar_sql(dados::Banco& banco, std::string_view sql) {
    executar([&] {
        auto con = banco.conexao();
        con.executar(sql);
    });
}

std::int64_t inserir_usuario(dados::Banco& banco, std::string_view login, std::string_view nome) {
    return executar([&] {
        auto con = banco.conexao();
        con.preparar(kInserirUsuario).com(login, nome).executar();
        return con.ultimo_id();
    });
}

std::int64_t inserir_cliente(dados::Banco& banco, const ClienteTeste& cliente) {
    return executar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(kInserirCliente);
        return gravar_cliente(comando, con, cliente);
    });
}

std::vector<std::int64_t> inserir_clientes(dados::Banco& banco,
                                           std::span<const ClienteTeste> clientes) {
    return executar([&] {
        auto con = banco.conexao();
        dados::Transacao transacao(con);
        std::vector<std::int64_t> ids;
        {
            // The inner block destroys the statement before confirmar() runs.
            auto comando = con.preparar(kInserirCliente);
            for (const ClienteTeste& cliente : clientes)
                ids.push_back(gravar_cliente(comando, con, cliente));
        }
        transacao.confirmar();
        return ids;
    });
}

std::int64_t inserir_obrigacao(dados::Banco& banco, const ObrigacaoTeste& obrigacao) {
    return executar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(kInserirObrigacao);
        gravar_obrigacao(comando, obrigacao);
        return con.ultimo_id();
    });
}

void inserir_obrigacoes(dados::Banco& banco, std::span<const ObrigacaoTeste> obrigacoes) {
    executar([&] {
        auto con = banco.conexao();
        dados::Transacao transacao(con);
        {
            auto comando = con.preparar(kInserirObrigacao);
            for (const ObrigacaoTeste& o : obrigacoes)
                gravar_obrigacao(comando, o);
        }
        transacao.confirmar();
    });
}

}  // namespace quorvel::testes
