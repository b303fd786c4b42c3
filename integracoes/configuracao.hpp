// Settings of the outside services: the addresses of the CEP and CNPJ lookups, the maker's
// platform and the NF-e distribution service, the platform's keys, the support number, and
// for tests only, extra trust anchors, the program's folder and the release switch.
//
// The program uses only the values compiled in (configuracao_compilada()). The test driver,
// and nothing else, calls sobrepor_pelo_ambiente() so that tests can point the services at
// fakes on 127.0.0.1; this is what keeps anyone from redirecting, say, the backup key escrow
// by setting a variable. Plain values: safe to copy and read from several threads.
#pragma once

#include <string>

namespace quorvel::integracoes {

struct ConfiguracaoServicos {
    std::string url_cep;            // scheme, host and port; the lookup adds its fixed path
    std::string url_cnpj;           // idem
    std::string url_plataforma;     // the platform's base address
    std::string chave_atualizacao;  // public key of update packages
    std::string chave_plataforma;   // the platform's API key
    std::string url_distribuicao;   // NF-e distribution service (HTTPS only)
    std::string ca_distribuicao;    // PEM text of trust anchors added for that service only
    std::string url_confirmacao;    // the human-check page
    std::string host_desafio;       // the challenge provider's host, which that page embeds
    std::string numero_suporte;
    std::string ca_extra;           // PEM file of trust anchors added to the system's; empty: none
    std::string pasta_programa;     // the folder taken as the program's own; empty: its real one
    bool liberar_recursos = false;  // opens the release gate (tests only)
};

// The values compiled into this build.
ConfiguracaoServicos configuracao_compilada();

// For the test driver only: each KX_QV_* variable that is set and not empty replaces its
// setting (KX_QV_URL_CEP, KX_QV_URL_CNPJ, KX_QV_URL_PLATAFORMA, KX_QV_CHAVE_ATUALIZACAO,
// KX_QV_CHAVE_PLATAFORMA, KX_QV_URL_DISTRIBUICAO, KX_QV_URL_CONFIRMACAO, KX_QV_HOST_DESAFIO,
// KX_QV_CA_EXTRA, KX_QV_PASTA_PROGRAMA);
// KX_QV_LIBERAR_RECURSOS equal to "1" sets liberar_recursos. Reads the environment, so call it
// at start-up, before other threads exist.
ConfiguracaoServicos sobrepor_pelo_ambiente(ConfiguracaoServicos base);

}  // namespace quorvel::integracoes
