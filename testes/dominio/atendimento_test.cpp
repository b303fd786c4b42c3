/*
 * Checks the rules for document names, months, deliveries and client contacts. The delivery and
 * contact tests start from a valid entry, change it with a small lambda and collect the cases in a
 * list. Each outcome is turned into one line of text, either the cleaned fields joined by "|" or
 * "erro: " and the message, so a single comparison covers every field. Entries with two faults fix
 * the order in which the rules run, since only the first broken rule is reported.
 */
#include "dominio/atendimento.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::dominio {
namespace {

// These sentences are compared word for word, so a change to a message in the validators has to be
// repeated here.
const std::string kNome = "Escreva o nome do documento (de 2 a 80 caracteres).";
const std::string kTitulo = "Escreva o que foi entregue (de 3 a 120 caracteres).";
const std::string kGrande = "Texto grande demais.";
// Also expected when the linked request or delivery id of a contact is not positive.
const std::string kCliente = "Cliente inválido.";
const std::string kCompetencia = "Competência inválida (use AAAA-MM).";
const std::string kData = "Data inválida.";
const std::string kValor = "Valor inválido.";
const std::string kAssunto = "Escreva o assunto do contato.";

// Repeats a piece, not a byte: repetir("é", 80) is 80 characters but 160 bytes in UTF-8, which is
// how the limits are shown to count characters.
std::string repetir(const std::string& pedaco, int vezes) {
    std::string saida;
    for (int i = 0; i < vezes; ++i)
        saida += pedaco;
    return saida;
}

// The value when valid, else "erro: " and the sentence.
template <class T, class F>
std::string resultado(const Resultado<T>& r, F&& mostrar) {
    // The prefix keeps an error apart from a valid value that happens to have the same words.
    return r ? mostrar(*r) : "erro: " + r.erro();
}

// Cleaning comes before measuring: runs of spaces and tabs become one space, the ends are trimmed
// and control characters are dropped. The limits 2 and 80 are inclusive, so 80 letters pass and 81
// fail.
TEST(Atendimento, NomeDeDocumento) {
    const struct {
        std::string entrada, esperado;
    } casos[] = {
        {"  Extrato \t  do   banco ", "Extrato do banco"},
        {"   ", "erro: " + kNome},
        {"ab", "ab"},
        {" a ", "erro: " + kNome},
        {"Ç\u0007", "erro: " + kNome},  // one character after cleaning
        {"ÇÃ", "ÇÃ"},
        {repetir("é", 80), repetir("é", 80)},
        {repetir("é", 81), "erro: " + kNome},
    };
    for (const auto& c : casos)
        EXPECT_EQ(resultado(validar_nome_documento(c.entrada), [](auto& v) { return v; }),
                  c.esperado)
            << c.entrada;
}

// The month may have one digit and is shown with two. An empty text is an error here, while a
// delivery treats a blank month as not given.
TEST(Atendimento, CompetenciaDoAtendimento) {
    const struct {
        std::string entrada, esperado;
    } casos[] = {
        {"2025-03", "2025-03"},
        {" 2025-3 ", "2025-03"},
        {"2025-13", "erro: " + kCompetencia},
        {"1999-12", "erro: " + kCompetencia},
        {"2025/03", "erro: " + kCompetencia},
        {"", "erro: " + kCompetencia},
    };
    for (const auto& c : casos)
        EXPECT_EQ(resultado(ler_competencia_atendimento(c.entrada),
                            [](auto& v) { return exibir_competencia(v); }),
                  c.esperado)
            << c.entrada;
}

// Writes client, title, month, due date, value, channel and note in that order, with "-" for an
// optional field that is absent. A new field in EntregaValida goes unchecked until it is added
// here.
std::string mostrar_entrega(const EntregaValida& e) {
    std::string s = std::to_string(e.cliente_id) + "|" + e.titulo + "|";
    s += e.competencia ? exibir_competencia(*e.competencia) : "-";
    s += "|";
    s += e.vencimento ? exibir_data(*e.vencimento) : "-";
    s += "|";
    s += e.valor ? std::to_string(*e.valor) : "-";
    s += "|" + std::string(texto_de_canal(e.canal)) + "|" + e.observacao.value_or("-");
    return s;
}

// The rules run in the order client, title, month, due date, value, note.
TEST(Atendimento, ValidarEntregaNaOrdemDasRegras) {
    // Valid as it stands, so any error in a case comes from what the case changed.
    const auto base = [] {
        EntregaEntrada e;
        e.cliente_id = 7;
        e.titulo = "Guia do DAS";
        e.canal = Canal::email;
        return e;
    };
    struct Caso {
        const char* nome;
        EntregaEntrada entrada;
        std::string esperado;
    };
    std::vector<Caso> casos;
    // Each case gets its own fresh base, so changes do not pile up. The parameter mudar is auto
    // because every lambda has a different type.
    const auto caso = [&](const char* nome, auto mudar, std::string esperado) {
        EntregaEntrada e = base();
        mudar(e);
        casos.push_back({nome, e, std::move(esperado)});
    };
    caso(
        "mínima", [](EntregaEntrada&) {}, "7|Guia do DAS|-|-|-|email|-");
    // Both fields are wrong, and only the client error may come out.
    caso(
        "cliente antes do título",
        [](EntregaEntrada& e) {
            e.cliente_id = 0;
            e.titulo = "";
        },
        "erro: " + kCliente);
    caso(
        "cliente negativo", [](EntregaEntrada& e) { e.cliente_id = -3; }, "erro: " + kCliente);
    caso(
        "título limpo", [](EntregaEntrada& e) { e.titulo = "  Folha   de março "; },
        "7|Folha de março|-|-|-|email|-");
    caso(
        "título curto", [](EntregaEntrada& e) { e.titulo = "ab"; }, "erro: " + kTitulo);
    caso(
        "título em branco", [](EntregaEntrada& e) { e.titulo = "    "; }, "erro: " + kTitulo);
    // The limit counts characters: 120 "ç" take 240 bytes and still pass.
    caso(
        "título de 120", [](EntregaEntrada& e) { e.titulo = repetir("ç", 120); },
        "7|" + repetir("ç", 120) + "|-|-|-|email|-");
    caso(
        "título de 121", [](EntregaEntrada& e) { e.titulo = repetir("ç", 121); },
        "erro: " + kTitulo);
    caso(
        "título antes do mês",
        [](EntregaEntrada& e) {
            e.titulo = "x";
            e.competencia = "2025-13";
        },
        "erro: " + kTitulo);
    caso(
        "mês com um dígito", [](EntregaEntrada& e) { e.competencia = " 2025-3 "; },
        "7|Guia do DAS|2025-03|-|-|email|-");
    // For the optional fields blank means absent, not invalid, so white space alone gives "-".
    caso(
        "mês em branco", [](EntregaEntrada& e) { e.competencia = "   "; },
        "7|Guia do DAS|-|-|-|email|-");
    caso(
        "mês 13", [](EntregaEntrada& e) { e.competencia = "2025-13"; }, "erro: " + kCompetencia);
    caso(
        "mês com barra", [](EntregaEntrada& e) { e.competencia = "2025/03"; },
        "erro: " + kCompetencia);
    caso(
        "mês antes da data",
        [](EntregaEntrada& e) {
            e.competencia = "x";
            e.vencimento = "x";
        },
        "erro: " + kCompetencia);
    // The ends are trimmed before the length is checked, so these 12 characters count as 10.
    caso(
        "vencimento com espaços", [](EntregaEntrada& e) { e.vencimento = " 2025-03-10 "; },
        "7|Guia do DAS|-|2025-03-10|-|email|-");
    // A one-digit month is accepted in competencia but not here, where the date needs exactly 10
    // characters.
    caso(
        "vencimento com 9 caracteres", [](EntregaEntrada& e) { e.vencimento = "2025-3-10"; },
        "erro: " + kData);
    caso(
        "vencimento inexistente", [](EntregaEntrada& e) { e.vencimento = "2025-02-30"; },
        "erro: " + kData);
    // Due dates must fall in the years 2015 to 2100, narrower than the 1900 to 2200 that ler_data
    // accepts; both end years are tested below as valid.
    caso(
        "vencimento em 2014", [](EntregaEntrada& e) { e.vencimento = "2014-12-31"; },
        "erro: " + kData);
    caso(
        "vencimento em 2101", [](EntregaEntrada& e) { e.vencimento = "2101-01-01"; },
        "erro: " + kData);
    // ler_data alone would read the first 10 bytes and ignore the rest, so the validator has to
    // refuse the longer text itself.
    caso(
        "vencimento com sobra", [](EntregaEntrada& e) { e.vencimento = "2025-03-10T00"; },
        "erro: " + kData);
    caso(
        "vencimento em 2015", [](EntregaEntrada& e) { e.vencimento = "2015-01-01"; },
        "7|Guia do DAS|-|2015-01-01|-|email|-");
    caso(
        "vencimento em 2100", [](EntregaEntrada& e) { e.vencimento = "2100-12-31"; },
        "7|Guia do DAS|-|2100-12-31|-|email|-");
    caso(
        "vencimento em branco", [](EntregaEntrada& e) { e.vencimento = ""; },
        "7|Guia do DAS|-|-|-|email|-");
    caso(
        "data antes do valor",
        [](EntregaEntrada& e) {
            e.vencimento = "x";
            e.valor = 0;
        },
        "erro: " + kData);
    // A value is optional, but zero does not count as absent: when present it must be from 1 to
    // 100'000'000'000.
    caso(
        "valor zero", [](EntregaEntrada& e) { e.valor = 0; }, "erro: " + kValor);
    caso(
        "valor negativo", [](EntregaEntrada& e) { e.valor = -5; }, "erro: " + kValor);
    caso(
        "valor um", [](EntregaEntrada& e) { e.valor = 1; }, "7|Guia do DAS|-|-|1|email|-");
    caso(
        "valor máximo", [](EntregaEntrada& e) { e.valor = 100'000'000'000; },
        "7|Guia do DAS|-|-|100000000000|email|-");
    caso(
        "valor acima do máximo", [](EntregaEntrada& e) { e.valor = 100'000'000'001; },
        "erro: " + kValor);
    // The note is too long as well, which shows that the value is checked first.
    caso(
        "valor antes da nota",
        [](EntregaEntrada& e) {
            e.valor = 0;
            e.observacao = repetir("a", 301);
        },
        "erro: " + kValor);
    caso(
        "nota grande", [](EntregaEntrada& e) { e.observacao = repetir("a", 301); },
        "erro: " + kGrande);
    // Cleaning leaves nothing, so the note is stored as absent rather than as an empty text.
    caso(
        "nota em branco", [](EntregaEntrada& e) { e.observacao = "  \t "; },
        "7|Guia do DAS|-|-|-|email|-");
    // A line break counts as white space in a note: the break and the two spaces after it become
    // one space.
    caso(
        "nota limpa", [](EntregaEntrada& e) { e.observacao = " pago\n  hoje "; },
        "7|Guia do DAS|-|-|-|email|pago hoje");
    // The case name is printed on a mismatch, because the joined text alone does not tell which
    // rule was meant.
    for (const auto& c : casos)
        EXPECT_EQ(resultado(validar_entrega(c.entrada), mostrar_entrega), c.esperado) << c.nome;
}

// Writes client, channel, subject, text, request id and delivery id, with "-" for each absent
// optional field.
std::string mostrar_contato(const ContatoValido& c) {
    std::string s = std::to_string(c.cliente_id) + "|" + std::string(texto_de_canal(c.canal)) +
                    "|" + c.assunto + "|" + c.texto.value_or("-") + "|";
    s += c.solicitacao_id ? std::to_string(*c.solicitacao_id) : "-";
    s += "|";
    s += c.entrega_id ? std::to_string(*c.entrega_id) : "-";
    return s;
}

// The ids are checked first, then the subject, then the text.
TEST(Atendimento, ValidarContatoNaOrdemDasRegras) {
    const auto base = [] {
        ContatoEntrada c;
        c.cliente_id = 3;
        c.canal = Canal::whatsapp;
        c.assunto = "Pedido de março";
        return c;
    };
    struct Caso {
        const char* nome;
        ContatoEntrada entrada;
        std::string esperado;
    };
    std::vector<Caso> casos;
    const auto caso = [&](const char* nome, auto mudar, std::string esperado) {
        ContatoEntrada c = base();
        mudar(c);
        casos.push_back({nome, c, std::move(esperado)});
    };
    caso(
        "mínimo", [](ContatoEntrada&) {}, "3|whatsapp|Pedido de março|-|-|-");
    caso(
        "cliente zero antes do assunto",
        [](ContatoEntrada& c) {
            c.cliente_id = 0;
            c.assunto = "";
        },
        "erro: " + kCliente);
    // An absent id is fine, but one that is present must be positive, and it shares the client's
    // error sentence.
    caso(
        "pedido zero", [](ContatoEntrada& c) { c.solicitacao_id = 0; }, "erro: " + kCliente);
    caso(
        "pedido negativo", [](ContatoEntrada& c) { c.solicitacao_id = -1; }, "erro: " + kCliente);
    caso(
        "entrega zero", [](ContatoEntrada& c) { c.entrega_id = 0; }, "erro: " + kCliente);
    // The two links do not exclude each other.
    caso(
        "pedido e entrega",
        [](ContatoEntrada& c) {
            c.solicitacao_id = 4;
            c.entrega_id = 9;
        },
        "3|whatsapp|Pedido de março|-|4|9");
    caso(
        "assunto de uma letra", [](ContatoEntrada& c) { c.assunto = "a"; }, "erro: " + kAssunto);
    caso(
        "assunto em branco", [](ContatoEntrada& c) { c.assunto = "   "; }, "erro: " + kAssunto);
    caso(
        "assunto de 2", [](ContatoEntrada& c) { c.assunto = "ok"; }, "3|whatsapp|ok|-|-|-");
    caso(
        "assunto de 120", [](ContatoEntrada& c) { c.assunto = repetir("ã", 120); },
        "3|whatsapp|" + repetir("ã", 120) + "|-|-|-");
    // A subject that is too long gets the subject's own sentence; the "too big" one is expected
    // for the text.
    caso(
        "assunto de 121", [](ContatoEntrada& c) { c.assunto = repetir("ã", 121); },
        "erro: " + kAssunto);
    // In the subject a tab counts as white space and becomes one space, unlike in the text further
    // down.
    caso(
        "assunto com espaços", [](ContatoEntrada& c) { c.assunto = "Guia   do\tDAS"; },
        "3|whatsapp|Guia do DAS|-|-|-");
    caso(
        "assunto antes do texto",
        [](ContatoEntrada& c) {
            c.assunto = "";
            c.texto = repetir("a", 2001);
        },
        "erro: " + kAssunto);
    // The text keeps its layout: each CRLF becomes a single line feed, the blank line and the
    // double space stay, and only the ends are trimmed. The tab is dropped without a replacement,
    // so "segue\ta" becomes "seguea".
    caso(
        "texto com CRLF, tab e linha em branco",
        [](ContatoEntrada& c) { c.texto = "  Olá,\r\n\r\nsegue\ta  guia.\r\n  "; },
        "3|whatsapp|Pedido de março|Olá,\n\nseguea  guia.|-|-");
    // Characters are counted, not bytes: 2000 "é" are 4000 bytes.
    caso(
        "texto de 2000", [](ContatoEntrada& c) { c.texto = repetir("é", 2000); },
        "3|whatsapp|Pedido de março|" + repetir("é", 2000) + "|-|-");
    caso(
        "texto de 2001", [](ContatoEntrada& c) { c.texto = repetir("é", 2001); },
        "erro: " + kGrande);
    // Nothing is left after trimming, so the text counts as absent.
    caso(
        "texto em branco", [](ContatoEntrada& c) { c.texto = " \n\t "; },
        "3|whatsapp|Pedido de março|-|-|-");
    for (const auto& c : casos)
        EXPECT_EQ(resultado(validar_contato(c.entrada), mostrar_contato), c.esperado) << c.nome;
}

}  // namespace
}  // namespace quorvel::dominio
