// The client form and its rules: ClienteEntrada (what the client form, a spreadsheet row or the
// demonstration data fill in), ClienteValidado (the clean record that is stored) and
// validar_cliente, the one routine that turns a form into a record or into one sentence for the
// user. Every way a client enters the register passes through it, so its rules hold for every
// stored client. Also the field helpers it is built from and the reading of a tax regime written
// in free words (spreadsheets, demonstration data).
//
// Texts are UTF-8; lengths are counted in characters (Unicode scalar values). Pure functions on
// values, no database and no clock; safe from several threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dominio/documento.hpp"
#include "dominio/regime.hpp"
#include "base/resultado.hpp"

namespace quorvel::dominio {

// The client form, fields in the order of its keys (also the order of its array form). An
// optional field left out, null or empty is none; documento and razao_social default to empty.
struct ClienteEntrada {
    std::string documento{};
    std::string razao_social{};
    std::optional<std::string> nome_fantasia{};
    std::optional<Regime> regime{};
    std::optional<std::uint8_t> anexo_simples{};
    std::optional<std::string> cnae{};
    std::optional<std::string> inscricao_estadual{};
    std::optional<std::string> inscricao_municipal{};
    std::optional<std::string> cep{};
    std::optional<std::string> logradouro{};
    std::optional<std::string> numero{};
    std::optional<std::string> complemento{};
    std::optional<std::string> bairro{};
    std::optional<std::string> municipio{};
    std::optional<std::string> uf{};
    std::optional<std::string> codigo_ibge{};
    std::optional<std::string> email{};
    std::optional<std::string> telefone{};
    std::optional<std::string> contato{};
    std::optional<std::int64_t> responsavel_id{};
    std::optional<std::string> inicio_atendimento{};
    std::optional<std::string> observacoes{};
};

// A client ready to be stored: every text already in its stored form (none for an empty field).
// Made by validar_cliente only.
struct ClienteValidado {
    Documento documento;  // its kind and the cleaned text (11 digits or 14 characters)
    std::optional<std::int64_t> responsavel_id{};
    std::string razao_social{};
    std::optional<std::string> nome_fantasia{};
    std::optional<std::string> cnae{};
    std::optional<std::string> inscricao_estadual{};
    std::optional<std::string> inscricao_municipal{};
    std::optional<std::string> cep{};
    std::optional<std::string> logradouro{};
    std::optional<std::string> numero{};
    std::optional<std::string> complemento{};
    std::optional<std::string> bairro{};
    std::optional<std::string> municipio{};
    std::optional<std::string> uf{};
    std::optional<std::string> codigo_ibge{};
    std::optional<std::string> email{};
    std::optional<std::string> telefone{};
    std::optional<std::string> contato{};
    std::optional<std::string> inicio_atendimento{};  // "AAAA-MM-DD"
    std::optional<std::string> observacoes{};
    std::optional<std::uint8_t> anexo_simples{};  // 1 to 5
    Regime regime = Regime::mei;
};

// Why a form was refused; exibir_erro_cliente gives its sentence.
struct ErroCliente {
    enum class Tipo {
        Documento,  // erro_documento says which
        TipoDocumento,
        RazaoSocial,
        SemRegime,
        Anexo,
        AnexoSemSimples,
        Cnae,
        Cep,
        Uf,
        CodigoIbge,
        Email,
        Telefone,
        DataInicio,
        CampoLongo,  // campo holds the field's display name
    };
    Tipo tipo;
    ErroDocumento erro_documento = ErroDocumento::TamanhoErrado;
    std::string campo;

    bool operator==(const ErroCliente&) const = default;
};

// Cleans and checks the form in a fixed order; the first failing check is the result. The
// responsible member is passed on unchecked (whether it exists is the caller's question).
Resultado<ClienteValidado, ErroCliente> validar_cliente(ClienteEntrada entrada);

std::string exibir_erro_cliente(const ErroCliente& erro);

// ---- Field helpers ----

// White space collapsed (ends trimmed, inner runs made one space); none when nothing is left;
// CampoLongo with `nome_exibido` when more than `maximo` characters are left.
Resultado<std::optional<std::string>, ErroCliente> campo_de_texto(
    const std::optional<std::string>& texto, std::string_view nome_exibido, std::size_t maximo);

// Only the ASCII digits of the text; none when there is none.
std::optional<std::string> campo_de_digitos(const std::optional<std::string>& texto);

// One of the 27 codes of the Brazilian states, upper case; none counts as valid.
bool uf_valida(const std::optional<std::string>& uf);

// The loose shape check of an e-mail address (an "@" with something before it, a domain with a
// "." that neither starts it nor ends the address, no white space, one "@"); none counts as valid.
bool email_valido(const std::optional<std::string>& email);

// "dd/mm/aaaa" or "aaaa-mm-dd" (one-digit parts allowed, years 1900 to 2100) as "AAAA-MM-DD";
// none when the text is no such date.
std::optional<std::string> ler_data_de_inicio(std::string_view texto);

// A tax regime written in free words ("Simples Nacional", "L.P.", "Pessoa Física", the stored
// names themselves); none when the words name no regime.
std::optional<Regime> regime_de_texto_livre(std::string_view texto);

}  // namespace quorvel::dominio
