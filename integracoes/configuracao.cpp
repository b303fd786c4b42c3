/*
 * Builds the settings in two stages: a structure filled from QV_* macros and an included text,
 * then, where a caller asks for it, environment values laid over that structure. The second stage
 * works on its own copy and returns it, so the caller's original stays unchanged.
 */
#include "integracoes/configuracao.hpp"

#include "so/ambiente.hpp"

namespace quorvel::integracoes {

namespace {

// An unset or empty variable leaves the setting alone, so the environment can replace a value but
// can't blank it.
void sobrepor(std::string& valor, const char* variavel) {
    const char* v = so::valor_do_ambiente(variavel);
    if (v && *v) valor = v;
}

}  // namespace

ConfiguracaoServicos configuracao_compilada() {
    ConfiguracaoServicos c;
    c.url_cep = QV_URL_CEP;
    c.url_cnpj = QV_URL_CNPJ;
    c.url_plataforma = QV_URL_PLATAFORMA;
    c.chave_atualizacao = QV_CHAVE_ATUALIZACAO;
    c.chave_plataforma = QV_CHAVE_PLATAFORMA;
    c.url_distribuicao = QV_URL_DISTRIBUICAO;
    // The included text must form a string expression, since the semicolon after it ends this
    // assignment.
    c.ca_distribuicao =
#include "ca_distribuicao.inc"
        ;
    c.url_confirmacao = QV_URL_CONFIRMACAO;
    c.host_desafio = QV_HOST_DESAFIO;
    c.numero_suporte = QV_NUMERO_SUPORTE;
    return c;
}

ConfiguracaoServicos sobrepor_pelo_ambiente(ConfiguracaoServicos base) {
    sobrepor(base.url_cep, "KX_QV_URL_CEP");
    sobrepor(base.url_cnpj, "KX_QV_URL_CNPJ");
    sobrepor(base.url_plataforma, "KX_QV_URL_PLATAFORMA");
    sobrepor(base.chave_atualizacao, "KX_QV_CHAVE_ATUALIZACAO");
    sobrepor(base.chave_plataforma, "KX_QV_CHAVE_PLATAFORMA");
    sobrepor(base.url_distribuicao, "KX_QV_URL_DISTRIBUICAO");
    sobrepor(base.url_confirmacao, "KX_QV_URL_CONFIRMACAO");
    sobrepor(base.host_desafio, "KX_QV_HOST_DESAFIO");
    sobrepor(base.ca_extra, "KX_QV_CA_EXTRA");
    sobrepor(base.pasta_programa, "KX_QV_PASTA_PROGRAMA");
    const char* liberar = so::valor_do_ambiente("KX_QV_LIBERAR_RECURSOS");
    // Another value, "0" included, keeps what base already had.
    if (liberar && std::string(liberar) == "1") base.liberar_recursos = true;
    return base;
}

}  // namespace quorvel::integracoes
