/*
 * Turns what the front end sends to the service desk into cleaned values, or into one fixed
 * sentence when a rule is broken. Free texts are cleaned before their characters are counted, so
 * padding neither helps a short text nor spoils a long one. The validators return at the first
 * broken rule, which makes the order of the checks decide the sentence the user reads. Failures go
 * through falha_atendimento, which takes its words from frase_atendimento, and a half-filled
 * result is simply dropped.
 */
#include "dominio/atendimento.hpp"

#include <utility>

#include "dominio/regras_texto.hpp"
#include "dominio/texto.hpp"

namespace quorvel::dominio {

namespace {

constexpr std::int32_t kAnoMinimoVencimento = 2015;
constexpr std::int32_t kAnoMaximoVencimento = 2100;
// In centavos, so the limit is 1,000,000,000.00 in whole units; the limit itself is accepted.
constexpr std::int64_t kValorMaximoEntrega = 100'000'000'000;
constexpr std::size_t kLimiteTextoContato = 2000;

// The failure does not depend on a value type, so the same call serves validators whose Resultado
// holds different types.
Falha<std::string> falha_atendimento(ErroAtendimento erro) {
    return falha(std::string(frase_atendimento(erro)));
}

// limpar_texto of the text when it has from `minimo` to `maximo` characters after cleaning.
std::optional<std::string> texto_limpo_entre(std::string_view texto, std::size_t minimo,
                                             std::size_t maximo) {
    std::string limpo = limpar_texto(texto);
    const std::size_t tamanho = contar_caracteres(limpo);
    if (tamanho < minimo || tamanho > maximo) return std::nullopt;
    return limpo;
}

}  // namespace

std::string_view texto_de_situacao_item(SituacaoItem situacao) {
    // The enumerator's number is the index, so kNomesSituacaoItem must keep the enum's order and
    // length: dispensado is 2 and reads the third name. There is no bounds check.
    return kNomesSituacaoItem[static_cast<std::size_t>(situacao)];
}

std::string_view texto_de_canal(Canal canal) {
    return kNomesCanal[static_cast<std::size_t>(canal)];
}

std::string_view frase_atendimento(ErroAtendimento erro) {
    switch (erro) {
        case ErroAtendimento::NomeDocumento:
            return "Escreva o nome do documento (de 2 a 80 caracteres).";
        case ErroAtendimento::TituloEntrega:
            return "Escreva o que foi entregue (de 3 a 120 caracteres).";
        case ErroAtendimento::TextoGrande:
            return "Texto grande demais.";
        case ErroAtendimento::ClienteInvalido:
            return "Cliente inválido.";
        case ErroAtendimento::CompetenciaInvalida:
            return "Competência inválida (use AAAA-MM).";
        case ErroAtendimento::DataInvalida:
            return "Data inválida.";
        case ErroAtendimento::ValorInvalido:
            return "Valor inválido.";
        case ErroAtendimento::AssuntoContato:
            return "Escreva o assunto do contato.";
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler can still warn when a new enumerator lacks its sentence.
    return "Texto grande demais.";
}

Resultado<std::string> validar_nome_documento(std::string_view nome) {
    auto limpo = texto_limpo_entre(nome, 2, 80);
    if (!limpo) return falha_atendimento(ErroAtendimento::NomeDocumento);
    return std::move(*limpo);
}

Resultado<Competencia> ler_competencia_atendimento(std::string_view texto) {
    const auto competencia = ler_competencia(texto);
    if (!competencia) return falha_atendimento(ErroAtendimento::CompetenciaInvalida);
    return *competencia;
}

Resultado<EntregaValida> validar_entrega(const EntregaEntrada& entrada) {
    EntregaValida valida;
    if (entrada.cliente_id < 1) return falha_atendimento(ErroAtendimento::ClienteInvalido);
    valida.cliente_id = entrada.cliente_id;

    auto titulo = texto_limpo_entre(entrada.titulo, 3, 120);
    if (!titulo) return falha_atendimento(ErroAtendimento::TituloEntrega);
    valida.titulo = std::move(*titulo);

    if (entrada.competencia) {
        // Trimmed here to tell blank from wrong: a text of spaces leaves the month unset, whereas
        // ler_competencia would refuse it for having no dash.
        const std::string aparado = aparar(*entrada.competencia);
        if (!aparado.empty()) {
            const auto competencia = ler_competencia(aparado);
            if (!competencia) return falha_atendimento(ErroAtendimento::CompetenciaInvalida);
            valida.competencia = *competencia;
        }
    }

    if (entrada.vencimento) {
        const std::string aparado = aparar(*entrada.vencimento);
        if (!aparado.empty()) {
            const auto data = ler_data(aparado);
            // ler_data reads only the first ten bytes, so "2024-05-10T08:00" would pass as a date;
            // the count of exactly 10 characters refuses such a tail.
            if (!data || contar_caracteres(aparado) != 10 || data->ano < kAnoMinimoVencimento ||
                data->ano > kAnoMaximoVencimento)
                return falha_atendimento(ErroAtendimento::DataInvalida);
            valida.vencimento = *data;
        }
    }

    // An absent amount passes and stays absent; 0 is refused, so it cannot stand for "no amount".
    if (entrada.valor && (*entrada.valor < 1 || *entrada.valor > kValorMaximoEntrega))
        return falha_atendimento(ErroAtendimento::ValorInvalido);
    valida.valor = entrada.valor;
    valida.canal = entrada.canal;

    auto observacao = texto_opcional(entrada.observacao);
    if (!observacao) return falha_atendimento(ErroAtendimento::TextoGrande);
    valida.observacao = std::move(*observacao);
    return valida;
}

Resultado<ContatoValido> validar_contato(const ContatoEntrada& entrada) {
    // An absent id passes; only one that is present and below 1 fails. A bad request or delivery
    // id gives the same sentence as a bad client id.
    const auto abaixo_de_um = [](const std::optional<std::int64_t>& id) { return id && *id < 1; };
    if (entrada.cliente_id < 1 || abaixo_de_um(entrada.solicitacao_id) ||
        abaixo_de_um(entrada.entrega_id))
        return falha_atendimento(ErroAtendimento::ClienteInvalido);

    auto assunto = texto_limpo_entre(entrada.assunto, 2, 120);
    if (!assunto) return falha_atendimento(ErroAtendimento::AssuntoContato);

    // Checked after the subject, so a contact with both wrong reports the subject. The limit
    // applies to the cleaned text.
    std::string texto = limpar_texto_com_linhas(entrada.texto);
    if (contar_caracteres(texto) > kLimiteTextoContato)
        return falha_atendimento(ErroAtendimento::TextoGrande);

    ContatoValido valido;
    valido.cliente_id = entrada.cliente_id;
    valido.canal = entrada.canal;
    valido.assunto = std::move(*assunto);
    // A text that is empty after cleaning is left as none, so no empty string is passed on for
    // storage.
    if (!texto.empty()) valido.texto = std::move(texto);
    valido.solicitacao_id = entrada.solicitacao_id;
    valido.entrega_id = entrada.entrega_id;
    return valido;
}

}  // namespace quorvel::dominio
