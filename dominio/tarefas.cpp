/*
 * Turns raw task data into its storable form and decides the board's other questions on plain
 * values. Checking a task is one pass that cleans each text before measuring it, fills a
 * TarefaValidada field by field and stops at the first refusal, so no half-checked task is
 * returned. Every refusal of a user's input goes through falha_tarefa, which takes its wording
 * from the single switch in frase_tarefa. Enumerations become text and text becomes enumerations
 * through the same name arrays, where the position is the code. No state is kept between calls.
 */
#include "dominio/tarefas.hpp"

#include <algorithm>
#include <utility>

#include "dominio/regras_texto.hpp"
#include "dominio/texto.hpp"

namespace quorvel::dominio {

namespace {

// The enumerator's number is the index into the array, so a name array must keep the order of its
// enumeration. A number past the end gives an empty view instead of reading outside the array.
template <class E, std::size_t N>
std::string_view nome_em(const std::array<std::string_view, N>& nomes, E valor) {
    const auto codigo = static_cast<std::size_t>(valor);
    return codigo < N ? nomes[codigo] : std::string_view();
}

// E comes first because callers must spell it out: no argument reveals it, while N is deduced from
// the array. The match is exact, so "mensal" gives index 3 and Recorrencia::mensal, but "Mensal"
// is refused.
template <class E, std::size_t N>
Resultado<E> ler_nome(const std::array<std::string_view, N>& nomes, std::string_view texto) {
    for (std::size_t i = 0; i < N; ++i)
        if (nomes[i] == texto) return static_cast<E>(i);
    return falha("valor desconhecido no banco: " + std::string(texto));
}

constexpr std::int32_t kAnoMinimoPrazo = 2020;
constexpr std::int32_t kAnoMaximoPrazo = 2100;

// The deadline's rule: none when blank, else exactly "AAAA-MM-DD" of a year 2020 to 2100.
Resultado<std::optional<std::string>> validar_prazo(const std::optional<std::string>& prazo) {
    // An absent or blank deadline is a success holding an empty optional, not a failure; callers
    // must look at both layers.
    if (!prazo) return std::optional<std::string>();
    const std::string aparado = aparar(*prazo);
    if (aparado.empty()) return std::optional<std::string>();
    // Demands the full width whatever lengths ler_data would take: "2025-1-5" has 8 characters and
    // is refused here.
    if (contar_caracteres(aparado) != 10) return falha_tarefa(ErroTarefa::PrazoInvalido);
    const auto data = ler_data(aparado);
    if (!data || data->ano < kAnoMinimoPrazo || data->ano > kAnoMaximoPrazo)
        return falha_tarefa(ErroTarefa::PrazoInvalido);
    return std::optional<std::string>(exibir_data(*data));
}

}  // namespace

std::string_view texto_de_prioridade(Prioridade prioridade) {
    return nome_em(kNomesPrioridade, prioridade);
}
std::string_view texto_de_recorrencia(Recorrencia recorrencia) {
    return nome_em(kNomesRecorrencia, recorrencia);
}
std::string_view texto_de_situacao_tarefa(SituacaoTarefa situacao) {
    return nome_em(kNomesSituacaoTarefa, situacao);
}

Resultado<Recorrencia> recorrencia_de_texto(std::string_view texto) {
    return ler_nome<Recorrencia>(kNomesRecorrencia, texto);
}
Resultado<SituacaoTarefa> situacao_tarefa_de_texto(std::string_view texto) {
    return ler_nome<SituacaoTarefa>(kNomesSituacaoTarefa, texto);
}

bool tarefa_encerrada(SituacaoTarefa situacao) {
    return situacao == SituacaoTarefa::concluida || situacao == SituacaoTarefa::cancelada;
}

std::string_view frase_tarefa(ErroTarefa erro) {
    switch (erro) {
        case ErroTarefa::TituloCurto:
            return "Escreva o que precisa ser feito (pelo menos 3 letras).";
        case ErroTarefa::TituloLongo:
            return "O título pode ter no máximo 120 caracteres.";
        case ErroTarefa::DescricaoLonga:
            return "A descrição pode ter no máximo 1.000 caracteres.";
        case ErroTarefa::PrazoInvalido:
            return "Prazo inválido.";
        case ErroTarefa::RecorrenciaSemPrazo:
            return "Tarefa que se repete precisa de prazo: é a partir dele que a próxima é criada.";
        case ErroTarefa::PassosDemais:
            return "A lista de passos pode ter no máximo 30 itens.";
        case ErroTarefa::PassoLongo:
            return "Cada passo pode ter no máximo 120 caracteres.";
        case ErroTarefa::ClienteOuResponsavelInvalido:
            return "Cliente ou responsável inválido.";
        case ErroTarefa::MotivoVazio:
            return "Para cancelar, explique o motivo.";
        case ErroTarefa::MotivoLongo:
            return "O motivo pode ter no máximo 300 caracteres.";
        case ErroTarefa::TarefaEncerrada:
            return "Esta tarefa já foi encerrada. Reabra antes de alterar.";
        case ErroTarefa::CanceladaNaoVolta:
            return "Tarefa cancelada não volta para o quadro: crie outra.";
        case ErroTarefa::MesmaColuna:
            return "A tarefa já está nessa coluna.";
        case ErroTarefa::UseCancelar:
            return "Use \"Cancelar tarefa\" e informe o motivo.";
    }
    // The switch has no default, so an ErroTarefa added without its case ends here with an empty
    // sentence.
    return {};
}

Falha<std::string> falha_tarefa(ErroTarefa erro) {
    return falha(std::string(frase_tarefa(erro)));
}

Resultado<TarefaValidada> validar_tarefa(const TarefaEntrada& tarefa) {
    TarefaValidada validada;
    validada.prioridade = tarefa.prioridade;
    validada.recorrencia = tarefa.recorrencia;

    // Lengths are taken from the cleaned text, the one that is stored, never from what was typed.
    validada.titulo = limpar_texto(tarefa.titulo);
    // Characters are counted, not bytes: "ção" takes 5 bytes but counts as 3 letters, just enough
    // for a title.
    const std::size_t letras = contar_caracteres(validada.titulo);
    if (letras < 3) return falha_tarefa(ErroTarefa::TituloCurto);
    if (letras > kLimiteTituloTarefa) return falha_tarefa(ErroTarefa::TituloLongo);

    std::string descricao = limpar_texto_com_linhas(tarefa.descricao);
    if (contar_caracteres(descricao) > kLimiteDescricaoTarefa)
        return falha_tarefa(ErroTarefa::DescricaoLonga);
    // A description left empty by the cleaning stays nullopt, so storage sees one form of "no
    // description" and not also an empty string.
    if (!descricao.empty()) validada.descricao = std::move(descricao);

    auto prazo = validar_prazo(tarefa.prazo);
    if (!prazo) return prazo.falha();
    validada.prazo = std::move(*prazo);

    // Must follow the deadline check, which turns a blank deadline into none: a weekly task whose
    // deadline is only spaces is refused here.
    if (validada.recorrencia != Recorrencia::nenhuma && !validada.prazo)
        return falha_tarefa(ErroTarefa::RecorrenciaSemPrazo);

    // Blank steps go before the count, so 32 lines of which 3 are blank make 29 steps and pass the
    // limit of 30.
    for (const std::string& passo : tarefa.checklist) {
        std::string limpo = limpar_texto(passo);
        if (!limpo.empty()) validada.checklist.push_back(std::move(limpo));
    }
    // The number of steps is checked before their lengths: 31 steps with one too long are refused
    // as PassosDemais.
    if (validada.checklist.size() > kLimitePassos) return falha_tarefa(ErroTarefa::PassosDemais);
    for (const std::string& passo : validada.checklist)
        if (contar_caracteres(passo) > kLimiteTextoPasso)
            return falha_tarefa(ErroTarefa::PassoLongo);

    // An absent id is accepted, since a task may have no client or responsible member; one that is
    // present must be at least 1.
    if ((tarefa.cliente_id && *tarefa.cliente_id < 1) ||
        (tarefa.responsavel_id && *tarefa.responsavel_id < 1))
        return falha_tarefa(ErroTarefa::ClienteOuResponsavelInvalido);
    validada.cliente_id = tarefa.cliente_id;
    validada.responsavel_id = tarefa.responsavel_id;
    return validada;
}

Resultado<std::string> validar_motivo(std::string_view motivo) {
    std::string limpo = limpar_texto(motivo);
    if (limpo.empty()) return falha_tarefa(ErroTarefa::MotivoVazio);
    if (contar_caracteres(limpo) > kLimiteMotivoCancelamento)
        return falha_tarefa(ErroTarefa::MotivoLongo);
    return limpo;
}

std::optional<Data> proximo_prazo(Recorrencia recorrencia, const Data& prazo) {
    switch (recorrencia) {
        case Recorrencia::nenhuma:
            return std::nullopt;
        // Adding to a day number lets months and years carry by themselves: 2025-12-29 plus 7 days
        // is 2026-01-05.
        case Recorrencia::semanal:
            return dias_para_data(data_para_dias(prazo) + 7);
        case Recorrencia::quinzenal:
            return dias_para_data(data_para_dias(prazo) + 14);
        case Recorrencia::mensal: {
            // The next month is found first because its length limits the day. From 31 January
            // 2025 the month is February with 28 days, so min(31, 28) gives 28 February. Only the
            // deadline passed in is known, so a following call starts from day 28 and gives 28
            // March.
            const Competencia seguinte = somar_meses(prazo.ano, prazo.mes, 1);
            const std::uint32_t dia = std::min(prazo.dia, dias_no_mes(seguinte.ano, seguinte.mes));
            return data_valida(seguinte.ano, seguinte.mes, dia);
        }
    }
    // Reached only by a value outside the enumeration, since every enumerator returns above.
    return std::nullopt;
}

// The result has the order and length of `novos`; old steps whose text is gone disappear with
// their marks, and a reworded step counts as new. Matches are not used up, so two new steps with
// the same text both take the mark of the first old one.
std::vector<PassoGravado> passos_com_marcas(std::span<const std::string> novos,
                                            std::span<const PassoGravado> antigos) {
    std::vector<PassoGravado> passos;
    passos.reserve(novos.size());
    for (const std::string& texto : novos) {
        PassoGravado passo{texto, false, std::nullopt};
        const auto igual = std::find_if(antigos.begin(), antigos.end(),
                                        [&](const PassoGravado& a) { return a.texto == texto; });
        if (igual != antigos.end()) {
            passo.feito = igual->feito;
            passo.feito_por = igual->feito_por;
        }
        passos.push_back(std::move(passo));
    }
    return passos;
}

// The checks run from the broadest right to the narrowest. A task without a responsible member can
// still be changed by its creator, as the missing login simply fails the last test.
bool pode_alterar_tarefa(bool gerencia, std::string_view login, std::string_view criado_por,
                         const std::optional<std::string>& login_responsavel) {
    if (gerencia) return true;
    if (iguais_sem_caixa_ascii(login, criado_por)) return true;
    return login_responsavel && iguais_sem_caixa_ascii(login, *login_responsavel);
}

}  // namespace quorvel::dominio
