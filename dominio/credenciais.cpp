/*
 * Decides whether a login, name, password, role change or grant is acceptable, without touching
 * any stored user. Text checks trim first and hand back the cleaned form, which is the value to
 * keep; the password is judged exactly as typed. A refusal travels as an ErroUsuario holding only
 * a kind, a profile and a minimum, and texto() builds the sentence from them on demand. The two
 * checks for the owner's first login and name answer with none and give no reason.
 */
#include "dominio/credenciais.hpp"

#include <algorithm>

#include "dominio/texto.hpp"

namespace quorvel::dominio {

namespace {

constexpr std::size_t kMaximoSenha = 64;
constexpr std::size_t kMaximoNome = 80;
constexpr std::size_t kMaximoLoginDono = 40;
constexpr std::size_t kMaximoNomeDono = 80;

// Tab and line feed count as control characters too, so a name with one between its words is
// refused; trimming only clears the ends.
bool controle(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool letra_de_login(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

bool ate_fiscal(Perfil perfil) {
    return perfil == Perfil::operador || perfil == Perfil::fiscal;
}

std::string_view plural(Perfil perfil) {
    switch (perfil) {
        case Perfil::operador:
            return "operadores";
        case Perfil::fiscal:
            return "fiscais";
        case Perfil::gerente:
            return "gerentes";
        case Perfil::dono:
            return "donos";
    }
    return {};
}

}  // namespace

std::string ErroUsuario::texto() const {
    switch (tipo_) {
        case Tipo::LoginInvalido:
            return "Login: de 2 a 40 letras minúsculas, números, ponto, hífen ou sublinhado (sem "
                   "espaço).";
        case Tipo::NomeInvalido:
            return "Informe o nome (até 80 letras).";
        case Tipo::SenhaTamanho:
            return "A senha de " + std::string(nome_do_perfil(perfil_)) + " precisa ter de " +
                   std::to_string(minimo_) + " a 64 caracteres.";
        case Tipo::PerfilSemDireito:
            return "Seu perfil não pode cadastrar nem alterar usuários " +
                   std::string(plural(perfil_)) + ".";
        case Tipo::MudancaPropria:
            return "Você não pode mudar o seu próprio perfil nem se desativar. Peça a outro "
                   "gerente ou ao dono.";
        case Tipo::AcessoNaoTido:
            return "Você só pode dar acessos que o seu usuário também tem.";
    }
    return {};
}

Resultado<void, ErroUsuario> validar_tamanho_senha(Perfil perfil, std::string_view senha) {
    // Relies on the order in which Perfil declares its values: `gerente` and those after it need
    // the longer password.
    int minimo = perfil >= Perfil::gerente ? 6 : 4;
    // Counted in characters: "ação" has 4 and is long enough for an `operador`, although it takes
    // 6 bytes.
    std::size_t n = contar_caracteres(senha);
    if (n < static_cast<std::size_t>(minimo) || n > kMaximoSenha)
        return falha_de(ErroUsuario::senha_tamanho(perfil, minimo));
    return {};
}

Resultado<std::string, ErroUsuario> validar_nome_usuario(std::string_view nome) {
    std::string aparado = aparar(nome);
    std::size_t n = contar_caracteres(aparado);
    std::u32string lidos = caracteres(aparado);
    if (!utf8_valido(aparado) || n == 0 || n > kMaximoNome ||
        std::any_of(lidos.begin(), lidos.end(), controle))
        return falha_de(ErroUsuario::nome_invalido());
    return aparado;
}

Resultado<std::string, ErroUsuario> validar_login(std::string_view login) {
    // Every character of the login alphabet is one byte, so bytes count as characters here.
    std::string normalizado = minusculas(aparar(login));
    // An accented letter fails the alphabet test because its UTF-8 bytes all lie outside ASCII. "
    // Ana.Lima " is accepted and returned as "ana.lima".
    if (normalizado.size() < 2 || normalizado.size() > 40 ||
        !std::all_of(normalizado.begin(), normalizado.end(), letra_de_login))
        return falha_de(ErroUsuario::login_invalido());
    return normalizado;
}

Resultado<void, ErroUsuario> validar_troca_senha(UsuarioTroca quem_troca, UsuarioTroca alvo,
                                                 std::string_view senha) {
    // The first condition lets any profile change its own password, so it must not depend on rank.
    // The length is then judged by the target's profile: a `gerente` setting the password of a
    // `fiscal` needs 4 characters, not 6.
    bool pode = iguais_sem_caixa_ascii(quem_troca.login, alvo.login) ||
                quem_troca.perfil == Perfil::dono ||
                (quem_troca.perfil == Perfil::gerente && alvo.perfil <= Perfil::fiscal);
    if (!pode) return falha_de(ErroUsuario::perfil_sem_direito(alvo.perfil));
    return validar_tamanho_senha(alvo.perfil, senha);
}

Resultado<void, ErroUsuario> pode_criar(Perfil ator, Perfil novo) {
    if (ator == Perfil::dono || (ator == Perfil::gerente && ate_fiscal(novo))) return {};
    return falha_de(ErroUsuario::perfil_sem_direito(novo));
}

Resultado<void, ErroUsuario> pode_alterar(Perfil ator, Perfil atual, Perfil novo) {
    if (ator == Perfil::dono) return {};
    // The current profile is tested before the new one, which settles the sentence: a `gerente`
    // turning a `dono` into a `fiscal` is told about "donos", one turning a `fiscal` into a
    // `gerente` about "gerentes".
    if (ator != Perfil::gerente || !ate_fiscal(atual))
        return falha_de(ErroUsuario::perfil_sem_direito(atual));
    if (!ate_fiscal(novo)) return falha_de(ErroUsuario::perfil_sem_direito(novo));
    return {};
}

Resultado<void, ErroUsuario> pode_dar(const ListaPermissoes& do_ator,
                                      const ListaPermissoes& dadas) {
    // An empty list of grants passes, whatever the actor holds.
    for (Permissao p : dadas)
        if (std::find(do_ator.begin(), do_ator.end(), p) == do_ator.end())
            return falha_de(ErroUsuario::acesso_nao_tido());
    return {};
}

std::optional<std::string> login_do_dono(std::string_view login) {
    std::string normal = minusculas(aparar(login));
    if (normal.empty() || normal.size() > kMaximoLoginDono) return std::nullopt;
    // The rule differs from validar_login at both ends: "a" is accepted here but too short there,
    // while "ana-lima" is accepted there and refused here for its hyphen.
    for (char c : normal)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'))
            return std::nullopt;
    return normal;
}

std::optional<std::string> nome_do_dono(std::string_view nome) {
    std::string limpo = aparar(nome);
    if (limpo.empty() || contar_caracteres(limpo) > kMaximoNomeDono) return std::nullopt;
    return limpo;
}

}  // namespace quorvel::dominio
