/*
 * Creates a uniquely named folder, opens a migrated database inside it and reads single values
 * back for checks. Setup and query failures end as std::runtime_error, while a failed folder
 * removal is ignored.
 */
#include "testes/apoio/banco_temporario.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace quorvel::testes {

PastaTemporaria::PastaTemporaria() {
    std::string modelo = (std::filesystem::temp_directory_path() / "quorvel-teste-XXXXXX").string();
    // mkdtemp replaces the six X in place, so modelo holds the real folder name afterwards.
    if (!mkdtemp(modelo.data()))
        throw std::runtime_error("não foi possível criar a pasta temporária " + modelo);
    caminho_ = modelo;
}

PastaTemporaria::~PastaTemporaria() {
    std::error_code erro;
    // The error_code overload reports a failed removal instead of throwing it out of the
    // destructor.
    std::filesystem::remove_all(caminho_, erro);
}

BancoTemporario::BancoTemporario(std::span<const dados::Migracao> migracoes) {
    auto aberto = dados::abrir_banco(arquivo(), relogio_, migracoes);
    if (!aberto) throw std::runtime_error(aberto.erro().depuracao());
    banco_ = std::move(aberto).valor();
}

namespace {

template <class F>
auto ler(dados::Banco& banco, std::string_view sql, F&& coluna) {
    auto lido = dados::consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(sql);
        // Thrown inside consultar so that a missing row takes the same path as a failed query.
        if (!comando.passo())
            throw dados::ErroSql(0, "a consulta não devolveu linha: " + std::string(sql), false);
        return coluna(comando);
    });
    if (!lido) throw std::runtime_error(lido.erro().depuracao());
    return std::move(lido).valor();
}

}  // namespace

std::int64_t ler_inteiro(dados::Banco& banco, std::string_view sql) {
    return ler(banco, sql, [](dados::Comando& c) { return c.inteiro(0); });
}

std::string ler_texto(dados::Banco& banco, std::string_view sql) {
    return ler(banco, sql, [](dados::Comando& c) { return c.texto(0); });
}

}  // namespace quorvel::testes
