/*
 * Decides, from values alone, whether an access key holds and in which situation a note is stored.
 * validar_chave_nfe cleans the key, checks its length and characters, and only then compares its
 * last digit with the one digito_chave_nfe works out. situacao_na_importacao takes its year from
 * ano_de_texto, which reads it through ler_sem_sinal. No state is kept between calls.
 */
#include "dominio/nota_fiscal.hpp"

#include "dominio/texto.hpp"

namespace quorvel::dominio {

namespace {

bool e_digito(char c) {
    return c >= '0' && c <= '9';
}

std::string_view sem_prefixos_nfe(std::string_view texto) {
    while (texto.starts_with("NFe"))
        texto.remove_prefix(3);
    return texto;
}

}  // namespace

std::string_view nome_da_situacao(SituacaoNota situacao) {
    switch (situacao) {
        case SituacaoNota::pendente:
            return "pendente";
        case SituacaoNota::ok:
            return "ok";
        case SituacaoNota::divergente:
            return "divergente";
        case SituacaoNota::dispensada:
            return "dispensada";
        case SituacaoNota::nao_suportada:
            return "nao_suportada";
    }
    return {};
}

std::string_view nome_do_papel(PapelNota papel) {
    return papel == PapelNota::emitida ? "emitida" : "recebida";
}

SituacaoNota situacao_na_importacao(const NotaFiscal& nota) {
    // crt is optional and an absent one equals none of these values, so a note without it ends up
    // pendente.
    const bool simples = nota.crt == 1 || nota.crt == 2 || nota.crt == 4;
    if (!simples || nota.ibscbs_regular) return SituacaoNota::pendente;
    return ano_de_texto(nota.fato_gerador) < 2027 ? SituacaoNota::dispensada
                                                  : SituacaoNota::nao_suportada;
}

std::optional<std::uint64_t> ler_sem_sinal(std::string_view texto, std::uint64_t maximo) {
    if (texto.starts_with('+')) texto.remove_prefix(1);
    if (texto.empty()) return std::nullopt;
    std::uint64_t valor = 0;
    for (char c : texto) {
        if (!e_digito(c)) return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // With maximo 9999 and valor 999, a 9 passes since (9999 - 9) / 10 is 999; at valor 9999 a
        // further digit is refused before the multiplication.
        if (valor > (maximo - d) / 10) return std::nullopt;
        valor = valor * 10 + d;
    }
    return valor;
}

int digito_chave_nfe(std::string_view primeiras_43) {
    int soma = 0;
    int peso = 2;
    for (auto i = primeiras_43.size(); i-- > 0;) {
        soma += (static_cast<unsigned char>(primeiras_43[i]) - 48) * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    // Remainders 0 and 1 both give 0, since 11 - resto would need two digits; a remainder of 2
    // gives 9.
    return resto < 2 ? 0 : 11 - resto;
}

Resultado<std::string> validar_chave_nfe(std::string_view texto) {
    const std::string aparado = aparar(texto);
    std::string chave;
    for (char32_t c : caracteres(sem_prefixos_nfe(aparado)))
        if (!e_espaco_branco(c)) chave += para_utf8(std::u32string_view(&c, 1));
    if (chave.size() != 44) return falha(std::string(kTextoChaveTamanho));
    for (std::size_t i = 0; i < chave.size(); ++i) {
        const char c = chave[i];
        // Index 43 falls outside the letter range, so it is known to be a digit when '0' is
        // subtracted from it below.
        const bool letra_permitida = i >= 6 && i < 20 && c >= 'A' && c <= 'Z';
        if (!e_digito(c) && !letra_permitida) return falha(std::string(kTextoChaveCaractere));
    }
    if (digito_chave_nfe(std::string_view(chave).substr(0, 43)) != chave[43] - '0')
        return falha(std::string(kTextoChaveDigito));
    return chave;
}

std::uint32_t ano_de_texto(std::string_view texto) {
    if (texto.size() < 4) return 0;
    return static_cast<std::uint32_t>(ler_sem_sinal(texto.substr(0, 4), 9999).value_or(0));
}

}  // namespace quorvel::dominio
