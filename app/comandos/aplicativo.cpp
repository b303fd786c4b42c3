/*
 * Answers the application-wide commands and decides which links may leave the program. A link is
 * first checked against the allow list; a "mailto:" link is then rebuilt field by field, and the
 * result goes to the system's opener. The rebuilding decodes field names only to compare them,
 * while values are copied or percent-encoded and never decoded. The remaining commands read or
 * clear state held in `estado` and `app`.
 */
#include "app/comandos/aplicativo.hpp"

#include <algorithm>
#include <array>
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

constexpr std::string_view kPrefixoMailto = "mailto:";
// The header fields a message needs; every other one stays out of the link.
constexpr std::array<std::string_view, 4> kCamposDeEmail = {"subject", "body", "cc", "bcc"};

// The -1 marks a character that is no hexadecimal digit; callers must test for it before doing
// arithmetic with the result.
int valor_hexa(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Needs two characters after position `i`, so "%4" at the end of a text is not valid. The range
// test stands first because the later ones index up to i + 2.
bool escape_valido(std::string_view texto, std::size_t i) {
    return i + 2 < texto.size() && texto[i] == '%' && valor_hexa(texto[i + 1]) >= 0 &&
           valor_hexa(texto[i + 2]) >= 0;
}

// A field's name as the mail program reads it: percent escapes decoded, ASCII letters in lower
// case; nullopt when an escape is broken.
std::optional<std::string> nome_do_campo(std::string_view nome) {
    std::string lido;
    for (std::size_t i = 0; i < nome.size(); ++i) {
        char c = nome[i];
        if (c == '%') {
            if (!escape_valido(nome, i)) return std::nullopt;
            // "%53ubject" gives 5 * 16 + 3 = 83, the letter S, which the next step lowers, so the
            // name reads "subject". Lowering before decoding would miss capitals written as
            // escapes.
            c = static_cast<char>(valor_hexa(nome[i + 1]) * 16 + valor_hexa(nome[i + 2]));
            i += 2;
        }
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        lido += c;
    }
    return lido;
}

// "&", "#", "%" and "=" are missing from the set on purpose of the encoding: a bare "&" in a value
// would start a new field, and "#" a fragment.
bool caractere_livre_no_valor(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~!$'()*+,:@/?").find(c) != std::string_view::npos;
}

// The value with every character that could read as something else percent-encoded.
std::string valor_do_campo(std::string_view valor) {
    constexpr char kHexa[] = "0123456789ABCDEF";
    std::string escrito;
    for (std::size_t i = 0; i < valor.size(); ++i) {
        const char c = valor[i];
        if (caractere_livre_no_valor(c)) {
            escrito += c;
        } else if (escape_valido(valor, i)) {
            // A valid escape is copied whole, so "%20" does not turn into "%2520"; a stray "%"
            // falls to the branch below and becomes "%25".
            escrito.append(valor.substr(i, 3));
            i += 2;
        } else {
            // Without the unsigned cast a byte above 0x7F could be negative and index outside the
            // digit table. The two UTF-8 bytes of "é" come out as "%C3%A9".
            const auto byte = static_cast<unsigned char>(c);
            escrito += '%';
            escrito += kHexa[byte >> 4];
            escrito += kHexa[byte & 0x0F];
        }
    }
    return escrito;
}

}  // namespace

std::optional<std::string> link_email_para_o_sistema(std::string_view url) {
    if (!url.starts_with(kPrefixoMailto)) return std::nullopt;
    // The fragment goes before the search for "?", so a question mark inside it is not taken for
    // the start of the fields. Without "#" the whole link is kept.
    url = url.substr(0, url.find('#'));
    const auto interrogacao = url.find('?');
    std::string link(url.substr(0, interrogacao));
    if (interrogacao == std::string_view::npos) return link;
    std::string_view consulta = url.substr(interrogacao + 1);
    std::string campos;
    while (!consulta.empty()) {
        const auto fim = consulta.find('&');
        const std::string_view campo = consulta.substr(0, fim);
        // The last field must empty the rest explicitly: npos + 1 wraps to 0, and the loop would
        // read the same text forever.
        consulta = fim == std::string_view::npos ? std::string_view() : consulta.substr(fim + 1);
        const auto igual = campo.find('=');
        const auto nome = nome_do_campo(campo.substr(0, igual));
        // A field with a broken escape in its name is dropped like an unknown one; the fields
        // after it are still read.
        if (!nome ||
            std::find(kCamposDeEmail.begin(), kCamposDeEmail.end(), *nome) == kCamposDeEmail.end())
            continue;
        // The separator depends on what was kept, not on the position read:
        // "?attach=x&Subject=Oi&cc" becomes "?subject=Oi&cc=".
        campos += campos.empty() ? '?' : '&';
        campos += *nome;
        campos += '=';
        if (igual != std::string_view::npos) campos += valor_do_campo(campo.substr(igual + 1));
    }
    return link + campos;
}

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
    // The prefixes end in "/" or "?", so a longer host name that starts the same way does not
    // match them.
    if (url.starts_with(kPrefixoWhatsappCurto) || url.starts_with(kPrefixoWhatsappApi)) return true;
    if (url == kEmailContato) return true;
    return url.starts_with(kEmailContato) && url.size() > kEmailContato.size() &&
           url[kEmailContato.size()] == '?';
}

RespostaComando abrir_externo(Aplicacao& app, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("url", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [url] = *lidos;
    // The check runs on the link as received, before any rebuilding. A link that passes and is not
    // "mailto:" is then opened unchanged.
    if (!endereco_externo_permitido(url)) return falha(std::string(kTextoEnderecoRecusado));
    // A message to the maker gets only the fields a message needs (never a file to attach).
    const std::string link = link_email_para_o_sistema(url).value_or(url);
    if (!so::abrir_no_sistema(link))
        return falha("Não foi possível abrir o navegador. Fale com a KX: " +
                     dominio::telefone_para_exibir(app.servicos.numero_suporte) + ".");
    return nlohmann::ordered_json(nullptr);
}

RespostaComando gestao_sair(Aplicacao&, Estado& estado, const Argumentos&) {
    // Holding the lock up to the return keeps other users of the session from seeing it half
    // cleared. If the lock cannot be had, nothing is changed and the failure says so.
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
    // The monotonic clock does not jump when the computer's date is changed, so elapsed time can
    // be judged by it.
    return serializar_situacao_suporte(
        situacao_suporte(*estado.estado_suporte, estado.relogio.agora_monotonico()));
}

}  // namespace quorvel::app
