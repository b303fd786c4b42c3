/*
 * Answers the commands about the application itself: its version, external links, signing out, and
 * the update and support statuses. A link passes an allow list before the system's opener gets it,
 * and a failed opening is answered with the support number in readable form. None of these
 * commands calls the permission guard.
 */
#include "app/comandos.hpp"

#include <nlohmann/json.hpp>

#include "app/aplicacao.hpp"
#include "app/estado.hpp"
#include "dominio/texto.hpp"
#include "so/abridor.hpp"

namespace quorvel::app {

namespace {

// Refuses the control ranges 0x00 to 0x1F and 0x7F to 0x9F, then white space as dominio defines
// it.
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
    if (url.starts_with(prefixo_whatsapp_curto) || url.starts_with(prefixo_whatsapp_api))
        return true;
    if (url == email_contato) return true;
    // Requiring "?" right after the contact link refuses a longer address that merely begins with
    // it. The size test comes first so that the index stays in range.
    return url.starts_with(email_contato) && url.size() > email_contato.size() &&
           url[email_contato.size()] == '?';
}

// "5511987654321" has 13 digits, loses the leading 55 and becomes "(11) 98765-4321". The prefix is
// dropped only at 12 or 13 digits, so a number of 10 or 11 digits whose area code is 55 keeps it.
// A number of another length comes back as it was written.
std::string telefone_para_exibir(std::string_view numero) {
    std::string digitos;
    for (char c : numero)
        if (c >= '0' && c <= '9') digitos += c;
    if ((digitos.size() == 12 || digitos.size() == 13) && digitos.starts_with("55"))
        digitos.erase(0, 2);
    if (digitos.size() != 10 && digitos.size() != 11) return std::string(numero);
    std::string local = digitos.substr(2);
    return "(" + digitos.substr(0, 2) + ") " + local.substr(0, local.size() - 4) + "-" +
           local.substr(local.size() - 4);
}

RespostaComando abrir_externo(Aplicacao& app, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("url", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [url] = *lidos;
    if (!endereco_externo_permitido(url)) return falha(std::string(texto_endereco_recusado));
    if (!so::abrir_no_sistema(url))
        return falha("Não foi possível abrir o navegador. Fale com a KX: " +
                     telefone_para_exibir(app.servicos.numero_suporte) + ".");
    return nlohmann::ordered_json(nullptr);
}

RespostaComando gestao_sair(Aplicacao&, Estado& estado, const Argumentos&) {
    // The lock lasts until the return, so the session is cleared under it. Clearing an already
    // empty session changes nothing and still answers null.
    auto sessao = estado.sessao_gerencia.travar();
    if (!sessao) return falha(std::string(texto_sessao_indisponivel));
    **sessao = std::nullopt;
    return nlohmann::ordered_json(nullptr);
}

RespostaComando atualizacao_situacao(Aplicacao& app, Estado& estado, const Argumentos&) {
    return serializar_situacao_atualizacao(
        situacao_atualizacao(app.contexto.identidade.versao, *estado.estado_atualizacao));
}

RespostaComando suporte_situacao(Aplicacao&, Estado& estado, const Argumentos&) {
    return situacao_suporte(*estado.estado_suporte, estado.relogio.agora_monotonico());
}

}  // namespace quorvel::app
