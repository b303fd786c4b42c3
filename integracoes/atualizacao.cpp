/*
 * Builds the address of an update check, reads the platform's JSON answer and decides whether it
 * offers this computer an update. The address starts as a template that is filled in for each
 * query. The answer becomes a manifest holding at most the package of the requested target, so the
 * decision that follows must be given the same target. Problems in the answer come back as
 * sentences in Portuguese, while having no update to offer is an empty result.
 */
#include "integracoes/atualizacao.hpp"

#include <nlohmann/json.hpp>
#include <utility>

#include "dominio/json.hpp"
#include "dominio/texto.hpp"
#include "dominio/versao.hpp"

namespace quorvel::integracoes {
namespace {

constexpr std::string_view kManifestoInvalido =
    "A resposta de atualização da plataforma é inválida.";

std::optional<PacoteAtualizacao> ler_pacote(const nlohmann::json& valor) {
    if (!valor.is_object()) return std::nullopt;
    auto url = valor.find("url");
    auto assinatura = valor.find("assinatura");
    if (url == valor.end() || assinatura == valor.end()) return std::nullopt;
    // The types are checked before get_ref, which throws when the value is not a string.
    if (!url->is_string() || !assinatura->is_string()) return std::nullopt;
    if (url->get_ref<const std::string&>().empty() ||
        assinatura->get_ref<const std::string&>().empty())
        return std::nullopt;
    return PacoteAtualizacao{url->get<std::string>(), assinatura->get<std::string>()};
}

}  // namespace

std::string modelo_endereco_atualizacao(std::string_view base) {
    return std::string(base) +
           "/functions/v1/atualizacoes?produto=org.telmaris.quorvel"
           "&alvo={{target}}-{{arch}}&versao={{current_version}}";
}

std::string preencher_endereco_atualizacao(std::string_view modelo, std::string_view sistema,
                                           std::string_view arquitetura,
                                           std::string_view versao_atual) {
    // One pass over the address, so that a value is never read as a placeholder itself.
    const std::pair<std::string_view, std::string_view> marcas[] = {
        {"{{target}}", sistema}, {"{{arch}}", arquitetura}, {"{{current_version}}", versao_atual}};
    std::string endereco;
    // Each turn consumes either a whole placeholder or a single byte, so the loop ends and unknown
    // text is copied as it stands. With "linux" and "x86_64", "{{target}}-{{arch}}" becomes
    // "linux-x86_64".
    while (!modelo.empty()) {
        bool trocou = false;
        for (auto [marca, valor] : marcas) {
            if (modelo.starts_with(marca)) {
                endereco += valor;
                modelo.remove_prefix(marca.size());
                trocou = true;
                break;
            }
        }
        if (!trocou) {
            endereco += modelo.front();
            modelo.remove_prefix(1);
        }
    }
    return endereco;
}

bool endereco_absoluto_valido(std::string_view endereco) {
    // Read as unsigned, so the bytes of non-ASCII characters are above 0x7f and pass; as signed
    // values they would fall below 0x20.
    for (unsigned char c : endereco)
        if (c <= 0x20 || c == 0x7f) return false;
    std::string_view resto;
    if (endereco.starts_with("https://"))
        resto = endereco.substr(8);
    else if (endereco.starts_with("http://"))
        resto = endereco.substr(7);
    else
        return false;
    // The host part ends at the first "/", "?" or "#"; when there is none, the whole remainder is
    // taken.
    const auto fim_host = resto.find_first_of("/?#");
    const std::string_view autoridade = resto.substr(0, fim_host);
    const auto arroba = autoridade.rfind('@');
    const std::string_view host_porta =
        arroba == std::string_view::npos ? autoridade : autoridade.substr(arroba + 1);
    return !host_porta.empty() && host_porta.front() != ':';
}

Resultado<ManifestoAtualizacao> ler_manifesto_atualizacao(std::string_view corpo,
                                                          std::string_view alvo) {
    auto lido = dominio::ler_json_estrito(corpo);
    if (!lido || !lido.valor().is_object()) return falha(std::string(kManifestoInvalido));
    const auto& raiz = lido.valor();

    ManifestoAtualizacao manifesto;
    auto versao = raiz.find("versao");
    // ler_versao serves here as a check alone; the manifest keeps the text as offered, build
    // metadata included.
    if (versao == raiz.end() || !versao->is_string() ||
        !dominio::ler_versao(versao->get_ref<const std::string&>()))
        return falha("A versão oferecida pela plataforma é inválida.");
    manifesto.versao = versao->get<std::string>();

    if (auto notas = raiz.find("notas"); notas != raiz.end() && !notas->is_null()) {
        if (!notas->is_string()) return falha(std::string(kManifestoInvalido));
        manifesto.notas = notas->get<std::string>();
    }

    auto pacotes = raiz.find("pacotes");
    if (pacotes == raiz.end() || !pacotes->is_object())
        return falha("A resposta de atualização da plataforma não traz os pacotes.");
    // Only this computer's entry matters: another target's is the platform's business.
    if (auto deste = pacotes->find(alvo); deste != pacotes->end()) {
        // An entry for this target that cannot be read fails the whole answer, whereas a missing
        // one leaves the map empty and the reading succeeds; atualizacao_oferecida then finds
        // nothing to offer.
        auto pacote = ler_pacote(*deste);
        if (!pacote)
            return falha("O pacote de atualização para " + std::string(alvo) + " está incompleto.");
        manifesto.pacotes.emplace(std::string(alvo), std::move(*pacote));
    }

    if (auto minima = raiz.find("versaoMinima"); minima != raiz.end() && minima->is_string())
        manifesto.versao_minima = minima->get<std::string>();
    return manifesto;
}

std::optional<AtualizacaoOferecida> atualizacao_oferecida(const ManifestoAtualizacao& manifesto,
                                                          std::string_view versao_atual,
                                                          std::string_view alvo) {
    auto oferecida = dominio::ler_versao(manifesto.versao);
    auto atual = dominio::ler_versao(versao_atual);
    // Equal versions offer nothing, and build metadata does not count: "1.2.0+5" is no update for
    // 1.2.0. Running 1.2.0-rc.1, however, is offered 1.2.0.
    if (!oferecida || !atual || *oferecida <= *atual) return std::nullopt;
    auto pacote = manifesto.pacotes.find(std::string(alvo));
    if (pacote == manifesto.pacotes.end()) return std::nullopt;
    // A missing minimum becomes an empty text, which does not read as three numbers, so the update
    // is not mandatory. The notes are cut by characters, so a multi-byte one is not split.
    return AtualizacaoOferecida{
        manifesto.versao,
        dominio::primeiros_caracteres(manifesto.notas, kMaximoCaracteresNotas),
        dominio::versao_abaixo_da_minima(versao_atual, manifesto.versao_minima.value_or("")),
        pacote->second,
    };
}

}  // namespace quorvel::integracoes
