#include "app/comandos/aplicativo.hpp"

#include <nlohmann/json.hpp>

#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "dominio/regras_texto.hpp"
#include "dominio/texto.hpp"
#include "so/abridor.hpp"

namespace quorvel::app {

namespace {

bool caractere_recusado(char32_t c) {
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    return dominio::e_espaco_branco(c);
}

}  // namespace

RespostaComando info_app(Aplicacao& app, Estado& estado, const Argumentos&) {
    nlohmann::ordered_json resposta;
    resposta["versao"] = std::string(app.contexto.identidade.versao);
    resposta["demonstracao"] = estado.demonstracao;
    return resposta;
}

bool endereco_externo_permitido(std::string_view url) {
    if (url.empty() || url.size() > 2048) return false;
    for (char32_t c : dominio::caracteres(url))
        if (caractere_recusado(c)) return false;
    if (url.starts_with(kPrefixoWhatsappCurto) || url.starts_with(kPrefixoWhatsappApi)) return true;
    if (url == kEmailContato) return true;
    return url.starts_with(kEmailContato) && url.size() > kEmailContato.size() &&
           url[kEmailContato.size()] == '?';
}

RespostaComando abrir_externo(Aplicacao& app, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("url", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [url] = *lidos;
    if (!endereco_externo_permitido(url)) return falha(std::string(kTextoEnderecoRecusado));
    if (!so::abrir_no_sistema(url))
        return falha("Não foi possível abrir o navegador. Fale com a KX: " +
                     dominio::telefone_para_exibir(app.servicos.numero_suporte) + ".");
    return nlohmann::ordered_json(nullptr);
}

RespostaComando gestao_sair(Aplicacao&, Estado& estado, const Argumentos&) {
    auto sessao = estado.sessao_gerencia.travar();
    if (!sessao) return falha(std::string(kTextoSessaoIndisponivel));
    **sessao = std::nullopt;
    return nlohmann::ordered_json(nullptr);
}

RespostaComando atualizacao_situacao(Aplicacao& app, Estado& estado, const Argumentos&) {
    return serializar_situacao_atualizacao(
        situacao_atualizacao(app.contexto.identidade.versao, *estado.estado_atualizacao));
}

RespostaComando suporte_situacao(Aplicacao&, Estado& estado, const Argumentos&) {
    return serializar_situacao_suporte(
        situacao_suporte(*estado.estado_suporte, estado.relogio.agora_monotonico()));
}

}  // namespace quorvel::app
