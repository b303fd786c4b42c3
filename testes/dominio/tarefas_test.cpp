/*
 * Checks the rules for tasks: which fields are accepted and how their text is cleaned, when a
 * recurring task falls due next, which checklist marks survive an edit, who may change a task and
 * how stored names are read back. Validation stops at the first broken rule and yields its
 * sentence, otherwise a cleaned copy of the task. Length limits apply to the cleaned text, so the
 * cases sit right at each limit, with blanks added around or inside.
 */
#include "dominio/tarefas.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::dominio {
namespace {

// Repeats a whole piece, not a single char, so that a multibyte letter such as é can fill a text
// up to a limit.
std::string repetir(std::string_view pedaco, std::size_t vezes) {
    std::string texto;
    for (std::size_t i = 0; i < vezes; ++i)
        texto += pedaco;
    return texto;
}

// The sentence of the first failing rule, or "ok".
std::string resultado(const TarefaEntrada& tarefa) {
    auto validada = validar_tarefa(tarefa);
    return validada ? "ok" : validada.erro();
}

// The title is the one field the rules demand, so each case starts from a good title and breaks
// something else.
TarefaEntrada com_titulo(std::string titulo) {
    TarefaEntrada tarefa;
    tarefa.titulo = std::move(titulo);
    return tarefa;
}

TEST(TarefasRegras, CadaRegraDeCampoComSuaFrase) {
    const auto frase = [](ErroTarefa erro) { return std::string(frase_tarefa(erro)); };
    const auto prazo = [](std::optional<std::string> p, Recorrencia r = Recorrencia::nenhuma) {
        TarefaEntrada tarefa = com_titulo("Conferir");
        tarefa.prazo = std::move(p);
        tarefa.recorrencia = r;
        return tarefa;
    };
    const auto passos = [](std::vector<std::string> checklist) {
        TarefaEntrada tarefa = com_titulo("Conferir");
        tarefa.checklist = std::move(checklist);
        return tarefa;
    };
    // Thirty real steps and ten blank ones: blanks are dropped before the limit of 30 is applied,
    // so the list of 40 passes.
    std::vector<std::string> quarenta(30, "passo");
    quarenta.insert(quarenta.end(), 10, " \t ");
    // Breaks two rules at once, 31 steps and one step of 121 characters. The count is reported, so
    // it is checked before the lengths.
    std::vector<std::string> trinta_e_um(31, "passo");
    trinta_e_um[3] = repetir("x", 121);
    TarefaEntrada cliente_zero = com_titulo("Conferir");
    cliente_zero.cliente_id = 0;
    TarefaEntrada responsavel_negativo = com_titulo("Conferir");
    responsavel_negativo.responsavel_id = -5;
    // Title and description are both wrong, and the title's sentence must win.
    TarefaEntrada varios_erros = com_titulo("");
    varios_erros.descricao = repetir("d", 1001);

    // Titles take 3 to 120 characters once trimmed, and an inner space counts, so "a b" passes.
    // Characters are counted, not bytes: 120 times é is 240 bytes in UTF-8 and still fits. Due
    // dates run from 2020-01-01 to 2100-12-31, both included, and a blank one counts as none,
    // which only a task without recurrence may have.
    const struct {
        const char* caso;
        TarefaEntrada tarefa;
        std::string esperado;
    } casos[] = {
        {"duas letras", com_titulo("ab"), frase(ErroTarefa::TituloCurto)},
        {"duas letras só com espaços em volta", com_titulo("  a\t "),
         frase(ErroTarefa::TituloCurto)},
        {"duas letras e um espaço", com_titulo("a b"), "ok"},
        {"120 caracteres acentuados", com_titulo(repetir("é", 120)), "ok"},
        {"121 caracteres", com_titulo(repetir("é", 121)), frase(ErroTarefa::TituloLongo)},
        {"primeiro erro decide", varios_erros, frase(ErroTarefa::TituloCurto)},
        {"prazo 2019-12-31", prazo("2019-12-31"), frase(ErroTarefa::PrazoInvalido)},
        {"prazo 2101-01-01", prazo("2101-01-01"), frase(ErroTarefa::PrazoInvalido)},
        {"prazo 2025-02-30", prazo("2025-02-30"), frase(ErroTarefa::PrazoInvalido)},
        {"prazo 10/03/2025", prazo("10/03/2025"), frase(ErroTarefa::PrazoInvalido)},
        {"prazo com texto depois", prazo("2025-03-10x"), frase(ErroTarefa::PrazoInvalido)},
        {"prazo 2020-01-01", prazo("2020-01-01"), "ok"},
        {"prazo 2100-12-31", prazo("2100-12-31"), "ok"},
        {"semanal sem prazo", prazo("  ", Recorrencia::semanal),
         frase(ErroTarefa::RecorrenciaSemPrazo)},
        {"mensal com prazo nulo", prazo(std::nullopt, Recorrencia::mensal),
         frase(ErroTarefa::RecorrenciaSemPrazo)},
        {"nenhuma sem prazo", prazo(" ", Recorrencia::nenhuma), "ok"},
        {"40 passos, 10 em branco", passos(quarenta), "ok"},
        {"31 passos, um longo", passos(trinta_e_um), frase(ErroTarefa::PassosDemais)},
        {"passo de 121", passos({"a", repetir("p", 121)}), frase(ErroTarefa::PassoLongo)},
        {"passo de 120", passos({repetir("p", 120)}), "ok"},
        {"cliente 0", cliente_zero, frase(ErroTarefa::ClienteOuResponsavelInvalido)},
        {"responsável -5", responsavel_negativo, frase(ErroTarefa::ClienteOuResponsavelInvalido)},
    };
    for (const auto& c : casos)
        EXPECT_EQ(resultado(c.tarefa), c.esperado) << c.caso;
}

TEST(TarefasRegras, TextosGuardadosLimpos) {
    // Each run of blanks in the title becomes one space, and the line feed at the end goes.
    TarefaEntrada tarefa = com_titulo("  Fechar \t  a   folha\n");
    // The description keeps its inner line feed but loses tabs and the carriage return, since it
    // may span several lines.
    tarefa.descricao = " \tLinha um\n\tLinha dois\r\n ";
    tarefa.prazo = " 2025-03-10 ";
    // Blank steps vanish. The control character is removed without leaving a space, giving
    // "enviarguia". The escape ends before the g, which isn't a hex digit.
    tarefa.checklist = {"  conferir   ponto ", "", "\t", "enviar\x01guia"};
    tarefa.cliente_id = 4;
    auto validada = validar_tarefa(tarefa);
    ASSERT_TRUE(validada) << validada.erro();
    EXPECT_EQ(validada->titulo, "Fechar a folha");
    EXPECT_EQ(validada->descricao, "Linha um\nLinha dois");
    EXPECT_EQ(validada->prazo, "2025-03-10");
    EXPECT_EQ(validada->checklist, (std::vector<std::string>{"conferir ponto", "enviarguia"}));
    EXPECT_EQ(validada->cliente_id, 4);
    EXPECT_EQ(validada->responsavel_id, std::nullopt);

    // A description of blanks alone is stored as no description, not as an empty string.
    tarefa.descricao = " \t \t ";
    EXPECT_EQ(validar_tarefa(tarefa)->descricao, std::nullopt);
    // The outer blanks and the inner tab go, leaving 999 + 1 = 1000 characters, exactly the limit.
    tarefa.descricao = "\n" + repetir("d", 999) + "\te\t";  // the inner tab goes
    EXPECT_TRUE(validar_tarefa(tarefa));
    // Here 999 + 1 + 1 = 1001, one too many.
    tarefa.descricao = repetir("d", 999) + "\ne";  // the line feed stays and counts
    EXPECT_EQ(resultado(tarefa), frase_tarefa(ErroTarefa::DescricaoLonga));
}

TEST(TarefasRegras, MotivoDoCancelamento) {
    EXPECT_EQ(validar_motivo(" \t ").erro(), frase_tarefa(ErroTarefa::MotivoVazio));
    EXPECT_EQ(*validar_motivo("  cliente   desistiu "), "cliente desistiu");
    // The outer spaces don't count, so 302 typed characters are cleaned to the 300 allowed.
    EXPECT_TRUE(validar_motivo(" " + repetir("m", 300) + " "));
    EXPECT_EQ(validar_motivo(repetir("m", 301)).erro(), frase_tarefa(ErroTarefa::MotivoLongo));
}

TEST(TarefasRegras, ProximoPrazo) {
    const auto proximo = [](Recorrencia r, std::string prazo) -> std::string {
        // The date is dereferenced unchecked, so each prazo in the table must be a real date.
        auto data = proximo_prazo(r, *ler_data(prazo));
        return data ? exibir_data(*data) : "nenhum";
    };
    // Monthly keeps the day, or takes the last day of a shorter month: January 31 gives February
    // 28, or 29 in a leap year. A monthly step past December 2200 gives no date, while a weekly
    // one still crosses into 2201. Quinzenal is 14 days, not 15 or half a month: 2024-02-20 gives
    // 2024-03-05 across February 29.
    const struct {
        Recorrencia recorrencia;
        std::string prazo;
        std::string esperado;
    } casos[] = {
        {Recorrencia::mensal, "2025-01-31", "2025-02-28"},
        {Recorrencia::mensal, "2024-01-31", "2024-02-29"},
        {Recorrencia::mensal, "2025-12-15", "2026-01-15"},
        {Recorrencia::mensal, "2025-03-31", "2025-04-30"},
        {Recorrencia::mensal, "2200-12-10", "nenhum"},
        {Recorrencia::mensal, "2200-11-30", "2200-12-30"},
        {Recorrencia::semanal, "2025-12-29", "2026-01-05"},
        {Recorrencia::semanal, "2200-12-28", "2201-01-04"},
        {Recorrencia::semanal, "2025-03-28", "2025-04-04"},
        {Recorrencia::quinzenal, "2024-02-20", "2024-03-05"},
        {Recorrencia::quinzenal, "2025-03-28", "2025-04-11"},
        {Recorrencia::nenhuma, "2025-03-28", "nenhum"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(proximo(c.recorrencia, c.prazo), c.esperado)
            << texto_de_recorrencia(c.recorrencia) << " " << c.prazo;
}

TEST(TarefasRegras, MarcasDosPassosPorTextoIgual) {
    // "Enviar guia" appears twice with different marks, to show which one counts.
    const std::vector<PassoGravado> antigos = {
        {"Conferir ponto", true, "bia"},
        {"Enviar guia", false, std::nullopt},
        {"Enviar guia", true, "caio"},
        {"Arquivar", true, "ana"},
    };
    const std::vector<std::string> novos = {"Arquivar", "Enviar guia", "conferir ponto", "Arquivar",
                                            "Novo passo"};
    // The result follows the new order. The first old step with the same text decides, so "Enviar
    // guia" stays unmarked although the second was done. A match isn't used up: both "Arquivar"
    // get ana's mark. Another letter case is another text, so "conferir ponto" starts unmarked.
    EXPECT_EQ(passos_com_marcas(novos, antigos), (std::vector<PassoGravado>{
                                                     {"Arquivar", true, "ana"},
                                                     {"Enviar guia", false, std::nullopt},
                                                     {"conferir ponto", false, std::nullopt},
                                                     {"Arquivar", true, "ana"},
                                                     {"Novo passo", false, std::nullopt},
                                                 }));
    EXPECT_TRUE(passos_com_marcas({}, antigos).empty());
}

TEST(TarefasRegras, QuemPodeAlterar) {
    const std::optional<std::string> sem_responsavel;
    // Management may change any task. Others must be its creator or the person responsible, and
    // the letter case of the login doesn't matter.
    const struct {
        bool gerencia;
        std::string login;
        std::string criado_por;
        std::optional<std::string> responsavel;
        bool pode;
    } casos[] = {
        {true, "bia", "ana", std::nullopt, true},   {false, "bia", "ana", std::nullopt, false},
        {false, "ana", "ana", "caio", true},        {false, "Ana", "aNA", std::nullopt, true},
        {false, "bia", "ana", "BIA", true},         {false, "bia", "ana", "caio", false},
        {false, "bía", "BÍA", std::nullopt, false},  // only ASCII letters are folded
    };
    for (const auto& c : casos)
        EXPECT_EQ(pode_alterar_tarefa(c.gerencia, c.login, c.criado_por, c.responsavel), c.pode)
            << c.login << " " << c.criado_por;
}

TEST(TarefasRegras, NomesGuardados) {
    EXPECT_EQ(*situacao_tarefa_de_texto("fazendo"), SituacaoTarefa::fazendo);
    // Stored names must match exactly, case included. An unknown one is an error that quotes the
    // value, not a silent default.
    EXPECT_EQ(situacao_tarefa_de_texto("Fazendo").erro(), "valor desconhecido no banco: Fazendo");
    EXPECT_EQ(*recorrencia_de_texto("quinzenal"), Recorrencia::quinzenal);
    EXPECT_EQ(recorrencia_de_texto("anual").erro(), "valor desconhecido no banco: anual");
}

}  // namespace
}  // namespace quorvel::dominio
