// The archive format end to end: the recovery key, the writer and the reader on memory streams,
// and every refusal of the reader on archives damaged in a chosen way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "backup/formato.hpp"
#include "backup/gravacao.hpp"
#include "backup/leitura.hpp"

namespace quorvel::backup {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The sum wraps modulo 256. As 31 is odd, different seeds give different first bytes and so
// different keys; seed 3 starts with 93, 100, 107.
Chave chave_de(std::uint8_t semente) {
    Chave chave{};
    for (std::size_t i = 0; i < chave.size(); ++i)
        chave[i] = static_cast<std::uint8_t>(semente * 31 + i * 7);
    return chave;
}

// Bytes that zstd can't shrink much, so the stream length follows the input's.
Bytes aleatorios(std::size_t n, unsigned semente = 1) {
    // A fixed seed gives the same bytes on each run, so a failing size or damaged offset can be
    // reproduced.
    std::mt19937 gerador(semente);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(gerador());
    return b;
}

// Size, digest and key id are computed from the arguments and the rest is constant, so two calls
// with the same image and key give equal manifests. The tests rely on this to compare headers and
// to rebuild the manifest they expect.
Manifesto manifesto_de(const Bytes& imagem, const Chave& chave) {
    return {"quorvel",
            "2024-03-05T14:30:00Z",
            "1.0.0",
            36,
            "ESTACAO-1",
            "Escritório Modelo",
            imagem.size(),
            sha256_hex(imagem),
            calcular_chave_id(chave)};
}

Bytes arquivo_de(const Bytes& imagem, const Chave& chave) {
    FonteMemoria fonte(imagem);
    DestinoMemoria destino;
    auto r = selar_backup(fonte, manifesto_de(imagem, chave), chave, destino);
    // ASSERT_TRUE needs a function that returns void, so a failed seal is reported here and the
    // bytes written so far are still returned.
    EXPECT_TRUE(r.ok());
    return destino.bytes;
}

Resultado<Bytes, ErroBackup> abrir(const Bytes& arquivo, const Chave& chave) {
    FonteMemoria fonte(arquivo);
    DestinoMemoria imagem;
    auto r = abrir_backup(fonte, chave, imagem);
    // On failure just the error goes back; whatever the reader had already put in `imagem` is
    // dropped.
    if (!r) return falha_de(r.erro());
    return imagem.bytes;
}

// Reads big-endian, the byte order of the archive's length fields: 00 10 00 41 gives 1048641.
// There is no bounds check, so p + 3 must lie inside the vector.
std::uint32_t u32(const Bytes& b, std::size_t p) {
    return (std::uint32_t{b[p]} << 24) | (std::uint32_t{b[p + 1]} << 16) |
           (std::uint32_t{b[p + 2]} << 8) | b[p + 3];
}

// Offsets of the sealed records (their length fields).
std::vector<std::size_t> registros(const Bytes& arquivo) {
    std::vector<std::size_t> posicoes;
    // The manifest length sits at offset 5, after four leading bytes and the version byte. The
    // first record follows the fixed start, the manifest and the nonce prefix.
    std::size_t p = kTamanhoInicio + u32(arquivo, 5) + kTamanhoPrefixoNonce;
    while (p < arquivo.size()) {
        posicoes.push_back(p);
        // A record is a 4-byte length followed by that many bytes. The walk believes each length,
        // so it needs a whole archive: in a cut one, u32 could read past the end.
        p += 4 + u32(arquivo, p);
    }
    return posicoes;
}

TEST(ChaveRecuperacao, FormaEscritaEVolta) {
    const Chave chave = chave_de(3);
    const std::string texto = formatar_chave_recuperacao(chave);
    // 52 key characters and 4 check characters make 14 groups of 4, and the 13 dashes between them
    // bring 56 up to 69.
    ASSERT_EQ(texto.size(), 69u);
    for (std::size_t i = 4; i < texto.size(); i += 5)
        EXPECT_EQ(texto[i], '-');
    // 51 characters carry 255 of the 256 key bits, so the 52nd holds one bit followed by four
    // zeros: 00000 is A and 10000 is Q. Its index is 51 plus the 12 dashes before it.
    EXPECT_TRUE(texto[63] == 'A' || texto[63] == 'Q') << texto;  // 52nd character
    std::string conferencia = calcular_chave_id(chave).substr(0, 4);
    for (char& c : conferencia)
        c = static_cast<char>(std::toupper(c));
    // The last group is the start of the key id in upper case, which is what lets the reader
    // notice a mistyped key.
    EXPECT_EQ(texto.substr(65), conferencia);

    std::string minusculas_com_espacos = texto;
    for (char& c : minusculas_com_espacos)
        c = c == '-' ? ' ' : static_cast<char>(std::tolower(c));
    std::string sem_separadores;
    std::copy_if(texto.begin(), texto.end(), std::back_inserter(sem_separadores),
                 [](char c) { return c != '-'; });
    std::string ultimo_trocado = texto;  // the 4 spare bits of the 52nd character are ignored
    // A becomes B (00001) and Q becomes R (10001), so just the lowest spare bit changes and the
    // decoded key, with its check group, stays the same.
    ultimo_trocado[63] = ultimo_trocado[63] == 'A' ? 'B' : 'R';
    for (const std::string& digitado :
         {texto, minusculas_com_espacos, sem_separadores, "  " + texto + " ", ultimo_trocado}) {
        auto lida = ler_chave_recuperacao(digitado);
        ASSERT_TRUE(lida) << digitado;
        EXPECT_EQ(*lida, chave);
    }
}

TEST(ChaveRecuperacao, RecusaOQueNaoConfere) {
    const std::string texto = formatar_chave_recuperacao(chave_de(9));
    std::string com_zero = texto;
    com_zero[0] = '0';  // not a base32 digit
    std::string outra_letra = texto;
    // The replacement is a valid base32 digit and differs from the original whatever that was, so
    // length and alphabet still pass and the check group has to refuse it.
    outra_letra[1] = outra_letra[1] == 'C' ? 'D' : 'C';
    std::string acentuada = texto;
    acentuada.replace(0, 1, "Á");  // dropped, leaving 55 characters
    // The first two texts fail on length: without its first group the key has 52 characters, and
    // with an extra letter it has 57.
    for (const std::string& digitado : {texto.substr(5), texto + "A", com_zero, outra_letra,
                                        acentuada, std::string(), std::string(56, 'A')})
        EXPECT_FALSE(ler_chave_recuperacao(digitado)) << digitado;
}

TEST(Manifesto, LeSoORegistroExato) {
    // Three bytes make the size appear in the JSON as ":3,", the text that the negative size edit
    // below looks for.
    const Manifesto m = manifesto_de(Bytes{1, 2, 3}, chave_de(1));
    const std::string json = manifesto_json(m);
    EXPECT_TRUE(json.starts_with(R"({"produto":"quorvel","criado_em":"2024-03-05T14:30:00Z",)"))
        << json;
    EXPECT_EQ(ler_manifesto(json), m);
    EXPECT_EQ(ler_manifesto(" \n" + json + "\t"), m);

    // Cutting at the last member and closing the brace again keeps the JSON well formed, so the
    // refusal is about the missing member and not about syntax.
    const std::string sem_ultimo = json.substr(0, json.rfind(",\"chave_id\"")) + "}";
    const std::string com_decimo = json.substr(0, json.size() - 1) + R"(,"extra":1})";
    const std::string repetido = json.substr(0, json.size() - 1) + R"(,"loja":"x"})";
    std::string schema_texto = json;
    // `find` must hit here: with npos, `replace` throws std::out_of_range. The edit turns the
    // number 36 into the string "36", a change of type alone.
    schema_texto.replace(schema_texto.find("36"), 2, "\"36\"");
    std::string tamanho_negativo = json;
    tamanho_negativo.replace(tamanho_negativo.find(":3,"), 3, ":-3,");
    for (const std::string& texto :
         {sem_ultimo, com_decimo, repetido, schema_texto, tamanho_negativo, json + "x",
          std::string("[]"), std::string("{}")})
        EXPECT_FALSE(ler_manifesto(texto)) << texto;
}

TEST(ArquivoBackup, IdaEVoltaEmTamanhosDeBorda) {
    const Chave chave = chave_de(5);
    // Empty image, a small one, and ones whose stream crosses the 1 MiB piece size.
    for (std::size_t tamanho :
         {std::size_t{0}, std::size_t{100}, kTamanhoPedaco - 64, 2 * kTamanhoPedaco + 5}) {
        // Random bytes hardly compress, so the sealed stream stays close to the chosen size and
        // really lands near or beyond the piece limit.
        const Bytes imagem = aleatorios(tamanho, static_cast<unsigned>(tamanho));
        const Bytes arquivo = arquivo_de(imagem, chave);
        auto aberto = abrir(arquivo, chave);
        ASSERT_TRUE(aberto.ok()) << tamanho;
        EXPECT_EQ(*aberto, imagem);
        for (std::size_t p : registros(arquivo))
            EXPECT_LE(u32(arquivo, p), 1'048'592u);
    }
}

TEST(ArquivoBackup, MesmaImagemDaCorposSemRelacao) {
    const Chave chave = chave_de(2);
    const Bytes imagem = aleatorios(5000);
    const Bytes a = arquivo_de(imagem, chave), b = arquivo_de(imagem, chave);
    // Here `corpo` is where the nonce prefix begins, so the prefix belongs to the part that must
    // differ between the two runs.
    const std::size_t corpo = kTamanhoInicio + u32(a, 5);
    // The comparisons below take no end for `b`, so equal sizes must be established first or they
    // could read past it.
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + corpo, b.begin()));  // same header record
    EXPECT_FALSE(std::equal(a.begin() + corpo, a.end(), b.begin() + corpo));
}

TEST(ArquivoBackup, GravadorConfereAEntrada) {
    const Chave chave = chave_de(4);
    const Bytes imagem = aleatorios(300);
    // The unary plus turns each lambda into a plain function pointer. Without it the three
    // closures have different types and the braced list can't be deduced.
    for (auto estragar : {+[](Manifesto& m) { m.chave_id = calcular_chave_id(chave_de(8)); },
                          +[](Manifesto& m) { m.tamanho_banco += 1; },
                          +[](Manifesto& m) { m.sha256_banco[0] ^= 1; }}) {
        Manifesto m = manifesto_de(imagem, chave);
        estragar(m);
        FonteMemoria fonte(imagem);
        DestinoMemoria destino;
        auto r = selar_backup(fonte, m, chave, destino);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.erro(), ErroBackup::Danificado);
    }
}

TEST(ArquivoBackup, LeitorRecusaCadaDefeito) {
    const Chave chave = chave_de(6);
    // Slightly more than two pieces of incompressible data give three records, so the cases below
    // have a first, a middle and a last one to damage.
    const Bytes imagem = aleatorios(2 * kTamanhoPedaco + 100, 7);
    const Bytes bom = arquivo_de(imagem, chave);
    const auto pos = registros(bom);
    ASSERT_EQ(pos.size(), 3u);
    const std::size_t n = u32(bom, 5);
    // Equal to pos[0], the offset of the first record. Cutting one byte earlier leaves the nonce
    // prefix incomplete; cutting exactly here leaves an archive with no records.
    const std::size_t corpo = kTamanhoInicio + n + kTamanhoPrefixoNonce;

    auto com = [&](auto mudar) {
        Bytes b = bom;
        mudar(b);
        return b;
    };
    auto sem_trecho = [&](std::size_t de, std::size_t ate) {
        Bytes b = bom;
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(de),
                b.begin() + static_cast<std::ptrdiff_t>(ate));
        return b;
    };
    // Keeps the first five bytes, writes the new length and text, and appends the original body
    // from the nonce prefix on. The framing stays valid whatever the new length, so a refusal
    // comes from the manifest's content.
    auto manifesto_trocado = [&](std::string novo) {
        Bytes b(bom.begin(), bom.begin() + 5);
        // Most significant byte first, to match u32: a length of 300 is written as 0, 0, 1, 44.
        for (int i = 3; i >= 0; --i)
            b.push_back(static_cast<std::uint8_t>(novo.size() >> (8 * i)));
        b.insert(b.end(), novo.begin(), novo.end());
        b.insert(b.end(), bom.begin() + static_cast<std::ptrdiff_t>(kTamanhoInicio + n), bom.end());
        return b;
    };
    std::string json = manifesto_json(manifesto_de(imagem, chave));
    std::string loja_mudada = json;
    // Same length and still a valid manifest with the right key id, so the refusal has to come
    // from the tie between the manifest and the sealed records.
    loja_mudada.replace(loja_mudada.find("Modelo"), 6, "Modelx");

    struct Caso {
        const char* nome;
        Bytes arquivo;
        ErroBackup erro;
    };
    // The expected error shows how far the reader got: a bad start is NaoEBackup, and damage after
    // an accepted start is Danificado. Version 2 comes with an impossible manifest length, so
    // VersaoNova shows that the version is judged first. Length bytes 0, 1, 0, 1 mean 65537, one
    // above 64 KiB.
    const Caso casos[] = {
        {"vazio", {}, ErroBackup::NaoEBackup},
        {"oito bytes", Bytes(bom.begin(), bom.begin() + 8), ErroBackup::NaoEBackup},
        {"texto", Bytes{'O', 'l', 'a', ',', ' ', 'm', 'u', 'n', 'd', 'o'}, ErroBackup::NaoEBackup},
        {"versao 0", com([](Bytes& b) { b[4] = 0; }), ErroBackup::NaoEBackup},
        {"versao 2 antes do tamanho", com([](Bytes& b) { b[4] = 2, b[5] = 0xff; }),
         ErroBackup::VersaoNova},
        {"manifesto de tamanho 0", com([](Bytes& b) { std::fill_n(b.begin() + 5, 4, 0); }),
         ErroBackup::NaoEBackup},
        {"manifesto acima de 64 KiB", com([](Bytes& b) { b[5] = 0, b[6] = 1, b[7] = 0, b[8] = 1; }),
         ErroBackup::NaoEBackup},
        {"manifesto cortado", Bytes(bom.begin(), bom.begin() + 20), ErroBackup::Danificado},
        {"prefixo cortado",
         Bytes(bom.begin(), bom.begin() + static_cast<std::ptrdiff_t>(corpo - 1)),
         ErroBackup::Danificado},
        {"termina depois do prefixo",
         Bytes(bom.begin(), bom.begin() + static_cast<std::ptrdiff_t>(corpo)),
         ErroBackup::Danificado},
        {"manifesto com decimo membro",
         manifesto_trocado(json.substr(0, json.size() - 1) + R"(,"x":1})"), ErroBackup::Danificado},
        {"loja mudada", manifesto_trocado(loja_mudada), ErroBackup::Danificado},
        {"outra chave", manifesto_trocado(manifesto_json([&] {
             // The body was sealed under another manifest and would fail too, so OutraChave shows
             // that the key id is compared before any record is opened.
             auto m = manifesto_de(imagem, chave);
             m.chave_id = calcular_chave_id(chave_de(99));
             return m;
         }())),
         ErroBackup::OutraChave},
        {"byte a mais", com([](Bytes& b) { b.push_back(0); }), ErroBackup::Danificado},
        {"ultimo registro removido", sem_trecho(pos[2], bom.size()), ErroBackup::Danificado},
        {"registro do meio removido", sem_trecho(pos[1], pos[2]), ErroBackup::Danificado},
        {"registro cortado", Bytes(bom.begin(), bom.end() - 1), ErroBackup::Danificado},
        {"tamanho de registro 1048641", com([&](Bytes& b) {
             // 0x00100041 is 1048641, which is 49 above the 1048592 that the writer's records stay
             // within.
             b[pos[0]] = 0, b[pos[0] + 1] = 0x10, b[pos[0] + 2] = 0, b[pos[0] + 3] = 0x41;
         }),
         ErroBackup::Danificado},
        {"byte cifrado trocado", com([&](Bytes& b) { b[pos[1] + 10] ^= 0x20; }),
         ErroBackup::Danificado},
        {"registro menor que a etiqueta", com([&](Bytes& b) {
             // The length 3 matches the three bytes after it, so the record is complete and fails
             // for being too short, not for being cut.
             b.resize(pos[0]);
             b.insert(b.end(), {0, 0, 0, 3, 1, 2, 3});
         }),
         ErroBackup::Danificado},
    };
    for (const auto& caso : casos) {
        auto r = abrir(caso.arquivo, chave);
        ASSERT_FALSE(r.ok()) << caso.nome;
        EXPECT_EQ(r.erro(), caso.erro) << caso.nome;
    }

    // Two records swapped: each piece opens only at its own number.
    Bytes trocado(bom.begin(), bom.begin() + static_cast<std::ptrdiff_t>(pos[0]));
    // The order becomes 1, 0, 2. Each length moves with its record, so the file still splits
    // correctly and just the positions are wrong.
    trocado.insert(trocado.end(), bom.begin() + static_cast<std::ptrdiff_t>(pos[1]),
                   bom.begin() + static_cast<std::ptrdiff_t>(pos[2]));
    trocado.insert(trocado.end(), bom.begin() + static_cast<std::ptrdiff_t>(pos[0]),
                   bom.begin() + static_cast<std::ptrdiff_t>(pos[1]));
    trocado.insert(trocado.end(), bom.begin() + static_cast<std::ptrdiff_t>(pos[2]), bom.end());
    EXPECT_EQ(abrir(trocado, chave).erro(), ErroBackup::Danificado);
}

TEST(ArquivoBackup, CabecalhoLeSemChaveMesmoComCorpoDanificado) {
    const Chave chave = chave_de(1);
    const Bytes imagem = aleatorios(1000);
    Bytes arquivo = arquivo_de(imagem, chave);
    // The last byte belongs to the last record, so everything the header reader returns is
    // untouched.
    arquivo.back() ^= 1;
    FonteMemoria fonte(arquivo);
    auto cabecalho = ler_cabecalho_backup(fonte);
    ASSERT_TRUE(cabecalho.ok());
    EXPECT_EQ(cabecalho->manifesto, manifesto_de(imagem, chave));
    // The raw header bytes run through the nonce prefix and stop where the first record's length
    // begins.
    EXPECT_EQ(cabecalho->bytes.size(), kTamanhoInicio + u32(arquivo, 5) + kTamanhoPrefixoNonce);
    EXPECT_EQ(abrir(arquivo, chave).erro(), ErroBackup::Danificado);
    // Another key is told apart by the key id before any piece is looked at.
    EXPECT_EQ(abrir(arquivo, chave_de(2)).erro(), ErroBackup::OutraChave);
}

}  // namespace
}  // namespace quorvel::backup
