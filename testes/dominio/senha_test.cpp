#include "dominio/senha.hpp"

#include <argon2.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::dominio {
namespace {

// A PHC text made by the reference library's own encoder, with cheap costs.
std::string texto_referencia(const std::string& senha, argon2_type tipo, std::uint32_t versao,
                             std::uint32_t m, std::uint32_t t, std::uint32_t p,
                             std::size_t tamanho_sal = 16, std::size_t tamanho_saida = 32) {
    std::vector<std::uint8_t> sal(tamanho_sal);
    for (std::size_t i = 0; i < sal.size(); ++i)
        sal[i] = static_cast<std::uint8_t>(i * 7 + 1);
    std::vector<std::uint8_t> saida(tamanho_saida);
    std::string texto(argon2_encodedlen(t, m, p, sal.size(), saida.size(), tipo), '\0');
    int r = argon2_hash(t, m, p, senha.data(), senha.size(), sal.data(), sal.size(), saida.data(),
                        saida.size(), texto.data(), texto.size(), tipo, versao);
    EXPECT_EQ(r, ARGON2_OK) << argon2_error_message(r);
    texto.resize(texto.find('\0'));
    return texto;
}

std::string trocar(std::string texto, const std::string& de, const std::string& para) {
    auto pos = texto.find(de);
    EXPECT_NE(pos, std::string::npos) << de << " em " << texto;
    if (pos != std::string::npos) texto.replace(pos, de.size(), para);
    return texto;
}

TEST(Senha, HashNovoTemAFormaFixaEVerifica) {
    auto a = gerar_hash_senha("correta horse");
    auto b = gerar_hash_senha("correta horse");
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(*a, *b);  // fresh salt each time
    for (const std::string& texto : {*a, *b}) {
        EXPECT_EQ(texto.size(), 97u);
        EXPECT_EQ(texto.substr(0, 31), "$argon2id$v=19$m=19456,t=2,p=1$");
        EXPECT_EQ(texto[31 + 22], '$');
        EXPECT_TRUE(verificar_senha("correta horse", texto));
        EXPECT_FALSE(verificar_senha("correta horse ", texto));  // nothing trimmed
        EXPECT_FALSE(verificar_senha("Correta horse", texto));
        EXPECT_FALSE(verificar_senha("", texto));
        // The reference library reads what we write.
        EXPECT_EQ(argon2id_verify(texto.c_str(), "correta horse", 13), ARGON2_OK);
    }
}

TEST(Senha, SenhasVaziaEUnicode) {
    for (const std::string& senha :
         std::vector<std::string>{"", "çãé€ 𝄞", std::string("a\0b", 3)}) {
        auto texto = gerar_hash_senha(senha);
        ASSERT_TRUE(texto.ok());
        EXPECT_TRUE(verificar_senha(senha, *texto)) << senha;
        EXPECT_FALSE(verificar_senha(senha + "x", *texto)) << senha;
    }
}

TEST(Senha, FormasAntigasVerificamComSeusParametros) {
    struct Caso {
        argon2_type tipo;
        std::uint32_t versao, m, t, p;
        std::size_t sal, saida;
    };
    const std::vector<Caso> casos = {
        {Argon2_id, ARGON2_VERSION_13, 64, 1, 1, 16, 32},
        {Argon2_i, ARGON2_VERSION_13, 64, 2, 1, 16, 32},
        {Argon2_d, ARGON2_VERSION_13, 64, 2, 1, 16, 32},
        {Argon2_id, ARGON2_VERSION_10, 64, 2, 1, 16, 32},
        {Argon2_i, ARGON2_VERSION_10, 32, 3, 1, 16, 32},
        {Argon2_d, ARGON2_VERSION_10, 32, 1, 1, 16, 32},
        {Argon2_id, ARGON2_VERSION_13, 256, 3, 4, 16, 32},  // several lanes
        {Argon2_id, ARGON2_VERSION_13, 4096, 1, 2, 8, 16},  // short salt and output
        {Argon2_id, ARGON2_VERSION_13, 64, 1, 1, 32, 64},   // long salt and output
        {Argon2_i, ARGON2_VERSION_13, 64, 1, 1, 21, 13},    // lengths that need no full group
    };
    for (const auto& c : casos) {
        std::string texto =
            texto_referencia("s3nh@", c.tipo, c.versao, c.m, c.t, c.p, c.sal, c.saida);
        EXPECT_TRUE(verificar_senha("s3nh@", texto)) << texto;
        EXPECT_FALSE(verificar_senha("s3nh", texto)) << texto;
        EXPECT_FALSE(verificar_senha("s3nh@ ", texto)) << texto;
    }
}

TEST(Senha, VersaoAusenteValeDezenove) {
    std::string v19 = texto_referencia("abc123", Argon2_id, ARGON2_VERSION_13, 64, 1, 1);
    std::string v16 = texto_referencia("abc123", Argon2_i, ARGON2_VERSION_10, 64, 1, 1);
    EXPECT_TRUE(verificar_senha("abc123", trocar(v19, "$v=19", "")));
    EXPECT_FALSE(verificar_senha("abc123", trocar(v16, "$v=16", "")));
    EXPECT_TRUE(
        verificar_senha("abc123", trocar(trocar(v16, "$v=16", ""), "$argon2i$", "$argon2i$v=16$")));
}

TEST(Senha, ParametrosEmQualquerOrdem) {
    std::string texto = texto_referencia("abc123", Argon2_id, ARGON2_VERSION_13, 64, 2, 1);
    EXPECT_TRUE(verificar_senha("abc123", trocar(texto, "m=64,t=2,p=1", "p=1,t=2,m=64")));
    EXPECT_TRUE(verificar_senha("abc123", trocar(texto, "m=64,t=2,p=1", "t=2,m=64,p=1")));
}

TEST(Senha, TextosQueNuncaVerificam) {
    const std::string senha = "abc123";
    const std::string base = texto_referencia(senha, Argon2_id, ARGON2_VERSION_13, 64, 1, 1);
    ASSERT_TRUE(verificar_senha(senha, base));
    auto campos = [&] {
        std::vector<std::string> partes;
        std::size_t inicio = 1;
        for (std::size_t pos; (pos = base.find('$', inicio)) != std::string::npos; inicio = pos + 1)
            partes.push_back(base.substr(inicio, pos - inicio));
        partes.push_back(base.substr(inicio));
        return partes;
    }();
    ASSERT_EQ(campos.size(), 5u);
    const std::string sal = campos[3], saida = campos[4];
    auto montar = [](std::initializer_list<std::string> partes) {
        std::string texto;
        for (const auto& p : partes)
            texto += "$" + p;
        return texto;
    };
    // Same bytes, but a last character whose unused bits are not zero.
    std::string sal_nao_canonico = sal;
    {
        const std::string alfabeto =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        sal_nao_canonico.back() = alfabeto[alfabeto.find(sal.back()) | 1];
    }
    std::string saida_alterada = saida;
    saida_alterada[5] = saida[5] == 'A' ? 'B' : 'A';

    const std::vector<std::pair<const char*, std::string>> casos = {
        {"vazio", ""},
        {"só cifrões", "$$$$$"},
        {"outro algoritmo", montar({"argon2x", "v=19", "m=64,t=1,p=1", sal, saida})},
        {"scrypt", montar({"scrypt", "ln=4,r=8,p=1", sal, saida})},
        {"algoritmo em maiúsculas", montar({"Argon2id", "v=19", "m=64,t=1,p=1", sal, saida})},
        {"versão 18", montar({"argon2id", "v=18", "m=64,t=1,p=1", sal, saida})},
        {"versão 20", montar({"argon2id", "v=20", "m=64,t=1,p=1", sal, saida})},
        {"versão com zero à esquerda", montar({"argon2id", "v=019", "m=64,t=1,p=1", sal, saida})},
        {"versão vazia", montar({"argon2id", "v=", "m=64,t=1,p=1", sal, saida})},
        {"versão com outro nome", montar({"argon2id", "x=19", "m=64,t=1,p=1", sal, saida})},
        {"sem parâmetros", montar({"argon2id", "v=19", sal, saida})},
        {"sem m", montar({"argon2id", "v=19", "t=1,p=1", sal, saida})},
        {"parâmetro repetido", montar({"argon2id", "v=19", "m=64,t=1,p=1,t=1", sal, saida})},
        {"parâmetro desconhecido",
         montar({"argon2id", "v=19", "m=64,t=1,p=1,keyid=AAAA", sal, saida})},
        {"parâmetro sem valor", montar({"argon2id", "v=19", "m=64,t=,p=1", sal, saida})},
        {"zero à esquerda", montar({"argon2id", "v=19", "m=064,t=1,p=1", sal, saida})},
        {"sinal", montar({"argon2id", "v=19", "m=+64,t=1,p=1", sal, saida})},
        {"acima de 32 bits", montar({"argon2id", "v=19", "m=4294967360,t=1,p=1", sal, saida})},
        {"espaço nos parâmetros", montar({"argon2id", "v=19", "m=64, t=1,p=1", sal, saida})},
        {"zero passadas", montar({"argon2id", "v=19", "m=64,t=0,p=1", sal, saida})},
        {"zero faixas", montar({"argon2id", "v=19", "m=64,t=1,p=0", sal, saida})},
        {"memória abaixo de 8 por faixa", montar({"argon2id", "v=19", "m=8,t=1,p=2", sal, saida})},
        {"outro custo", montar({"argon2id", "v=19", "m=72,t=1,p=1", sal, saida})},
        {"sem sal nem hash", montar({"argon2id", "v=19", "m=64,t=1,p=1"})},
        {"sem hash", montar({"argon2id", "v=19", "m=64,t=1,p=1", sal})},
        {"hash vazio", montar({"argon2id", "v=19", "m=64,t=1,p=1", sal, ""})},
        {"sal vazio", montar({"argon2id", "v=19", "m=64,t=1,p=1", "", saida})},
        {"campo a mais", montar({"argon2id", "v=19", "m=64,t=1,p=1", sal, saida, "x"})},
        {"cifrão no fim", base + "$"},
        {"sem cifrão inicial", base.substr(1)},
        {"espaço no fim", base + " "},
        {"base64 com preenchimento",
         montar({"argon2id", "v=19", "m=64,t=1,p=1", sal + "==", saida})},
        {"base64 com caractere inválido",
         montar({"argon2id", "v=19", "m=64,t=1,p=1", sal.substr(0, 21) + "-", saida})},
        {"base64 de tamanho impossível",
         montar({"argon2id", "v=19", "m=64,t=1,p=1", sal, saida + "AA"})},
        {"base64 não canônico",
         montar({"argon2id", "v=19", "m=64,t=1,p=1", sal_nao_canonico, saida})},
        {"sal curto demais", montar({"argon2id", "v=19", "m=64,t=1,p=1", "AAAAAAAAAA", saida})},
        {"hash curto demais", montar({"argon2id", "v=19", "m=64,t=1,p=1", sal, "AAAA"})},
        {"hash truncado", montar({"argon2id", "v=19", "m=64,t=1,p=1", sal, saida.substr(0, 42)})},
        {"hash alterado", montar({"argon2id", "v=19", "m=64,t=1,p=1", sal, saida_alterada})},
        {"outra variante", montar({"argon2i", "v=19", "m=64,t=1,p=1", sal, saida})},
        {"outra versão", montar({"argon2id", "v=16", "m=64,t=1,p=1", sal, saida})},
    };
    for (const auto& [nome, texto] : casos)
        EXPECT_FALSE(verificar_senha(senha, texto)) << nome;
}

TEST(Senha, TextoParaLoginInexistenteCustaUmaVerificacao) {
    const std::string texto(kHashSenhaSemUsuario);
    EXPECT_EQ(texto.size(), 97u);
    EXPECT_EQ(texto.substr(0, 31), "$argon2id$v=19$m=19456,t=2,p=1$");
    // The reference library reads it and computes the hash: a mismatch, not a decoding error.
    EXPECT_EQ(argon2id_verify(texto.c_str(), "senha", 5), ARGON2_VERIFY_MISMATCH);
    EXPECT_FALSE(verificar_senha("senha", texto));
    EXPECT_FALSE(verificar_senha("", texto));
    verificar_senha_sem_usuario("senha");
}

}  // namespace
}  // namespace quorvel::dominio
