/*
 * Exercises the client records end to end against a temporary database: saving, error translation,
 * activation, searching, paging, summaries, responsible people and batch import. The helpers at
 * the top turn a failed result into an exception, so the setup of a test stops at once instead of
 * going on with bad data. A typical test validates an entry, saves it, and reads it back through
 * the module or through plain SQL. Where a refusal itself is under test, the module's functions
 * are called directly and their results inspected. Tests share no rows, since each database-backed
 * one creates its own BancoTemporario.
 */
#include "dados/clientes.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/documentos_teste.hpp"

namespace quorvel::dados {
namespace {

using dominio::ClienteEntrada;
using dominio::ClienteValidado;
using dominio::Regime;
using testes::BancoTemporario;
using testes::cnpj_de_teste;
using testes::cpf_de_teste;

// The full text shown for a repeated document, shared by the test that provokes the conflict and
// the one that translates a hand-made error.
const std::string kDuplicado =
    "Os dados gravados estão inválidos: já existe cliente com este CNPJ/CPF";

// Goes through the real domain validation, so what reaches the database is already normalised. A
// refused entry throws with the domain's own message.
ClienteValidado validado(ClienteEntrada entrada) {
    auto r = dominio::validar_cliente(std::move(entrada));
    if (!r) throw std::runtime_error(dominio::exibir_erro_cliente(r.erro()));
    return std::move(*r);
}

// The smallest entry these tests save. The default regime matters to the counts further down:
// clients created without naming one fall under simples_nacional.
ClienteValidado empresa(std::string documento, std::string razao,
                        Regime regime = Regime::simples_nacional) {
    ClienteEntrada e;
    e.documento = std::move(documento);
    e.razao_social = std::move(razao);
    e.regime = regime;
    return validado(std::move(e));
}

// Without an id it inserts, with one it edits that client. Either way the id of the row comes
// back, which the edit tests compare with the id they passed in.
std::int64_t gravar(Banco& banco, const ClienteValidado& c,
                    std::optional<std::int64_t> id = std::nullopt) {
    auto r = gravar_cliente(banco, id, c);
    if (!r) throw std::runtime_error(r.erro().depuracao());
    return *r;
}

// Plain SQL that goes around the client module, used to set up states its functions would not
// produce, such as old timestamps or a trigger that fails on purpose.
void executar(Banco& banco, std::string_view sql) {
    auto r = consultar([&] { banco.conexao().executar(sql); });
    if (!r) throw std::runtime_error(r.erro().depuracao());
}

// The connection is kept in a variable because SQLite tracks the last inserted id per connection:
// reading it through another one could give a different number.
std::int64_t criar_usuario(Banco& banco, std::string login, std::string nome, std::string perfil,
                           bool ativo = true, std::optional<std::string> bloqueado_ate = {}) {
    auto r = consultar([&] {
        auto con = banco.conexao();
        con.preparar(
               "INSERT INTO usuarios (login, nome, perfil, senha_hash, ativo, bloqueado_ate) "
               "VALUES (?1, ?2, ?3, 'x', ?4, ?5)")
            .com(login, nome, perfil, ativo, bloqueado_ate)
            .executar();
        return con.ultimo_id();
    });
    if (!r) throw std::runtime_error(r.erro().depuracao());
    return *r;
}

Cliente obter(Banco& banco, std::int64_t id) {
    auto r = obter_cliente(banco, id);
    // Two things can be missing: the read may fail, or it may succeed with no row. Both end the
    // test here, so callers can use the client without checking.
    if (!r || !*r) throw std::runtime_error("cliente não lido");
    return **r;
}

PaginaClientes listar(Banco& banco, FiltroClientes filtro) {
    auto r = listar_clientes(banco, filtro);
    if (!r) throw std::runtime_error(r.erro().depuracao());
    return *r;
}

std::vector<std::string> razoes(const PaginaClientes& pagina) {
    std::vector<std::string> nomes;
    for (const auto& l : pagina.linhas)
        nomes.push_back(l.razao_social);
    return nomes;
}

TEST(GravarCliente, InsereEDevolveOQueFoiGravado) {
    BancoTemporario temporario;
    Banco& b = temporario.banco();
    const auto ana = criar_usuario(b, "ana", "Ana Souza", "gerente");
    ClienteEntrada e;
    e.documento = "11.222.333/0001-81";
    e.razao_social = "Padaria Boa Massa";
    e.nome_fantasia = "Boa Massa";
    e.regime = Regime::simples_nacional;
    e.anexo_simples = 2;
    e.cnae = "1091-1/02";
    e.cep = "13010-000";
    e.uf = "sp";
    e.email = "Contato@BoaMassa.com";
    e.telefone = "(19) 3333-4444";
    e.responsavel_id = ana;
    e.inicio_atendimento = "02/03/2024";
    e.observacoes = "Cliente antigo";
    // The entry is masked and in mixed case on purpose. The expectations below show the stored
    // form: punctuation dropped from document, CNAE, CEP and phone, the state upper-cased, the
    // e-mail lower-cased, and 02/03/2024 read as day first, giving 2024-03-02.
    const auto id = gravar(b, validado(std::move(e)));

    const Cliente c = obter(b, id);
    EXPECT_EQ(c.id, id);
    EXPECT_EQ(c.documento, "11222333000181");
    EXPECT_EQ(c.razao_social, "Padaria Boa Massa");
    EXPECT_EQ(c.nome_fantasia, "Boa Massa");
    EXPECT_EQ(c.regime, "simples_nacional");
    EXPECT_EQ(c.anexo_simples, 2);
    EXPECT_EQ(c.cnae, "1091102");
    EXPECT_EQ(c.cep, "13010000");
    EXPECT_EQ(c.uf, "SP");
    EXPECT_EQ(c.email, "contato@boamassa.com");
    EXPECT_EQ(c.telefone, "1933334444");
    EXPECT_EQ(c.responsavel_id, ana);
    EXPECT_EQ(c.responsavel, "Ana Souza");
    EXPECT_EQ(c.inicio_atendimento, "2024-03-02");
    EXPECT_EQ(c.observacoes, "Cliente antigo");
    EXPECT_FALSE(c.logradouro.has_value());
    EXPECT_TRUE(c.ativo);
    // A new client gets the same moment in both columns, so a later difference between them means
    // the row was changed.
    EXPECT_EQ(c.criado_em, c.atualizado_em);
    EXPECT_EQ(c.criado_em.size(), 24u);  // 2024-03-02T12:00:00.000Z

    // An id with no row is a successful read holding an empty optional, not an error.
    auto nenhum = obter_cliente(b, id + 1);
    ASSERT_TRUE(nenhum.ok());
    EXPECT_FALSE(nenhum->has_value());
}

TEST(GravarCliente, AlteracaoSubstituiTudoELimpaCampos) {
    BancoTemporario temporario;
    Banco& b = temporario.banco();
    ClienteEntrada cheio;
    cheio.documento = cnpj_de_teste(1);
    cheio.razao_social = "Alfa";
    cheio.regime = Regime::lucro_real;
    cheio.logradouro = "Rua A";
    cheio.telefone = "1133334444";
    const auto id = gravar(b, validado(cheio));
    // Ages both timestamps and switches the client off, so the edit that follows shows which of
    // the three columns it touches: only atualizado_em may move.
    executar(b,
             "UPDATE clientes SET ativo = 0, criado_em = '2000-01-01T00:00:00.000Z', "
             "atualizado_em = '2000-01-01T00:00:00.000Z'");

    ClienteEntrada vazio = cheio;
    vazio.razao_social = "Alfa Beta";
    // Two ways of leaving a field blank, an empty string here and an absent value for the phone.
    // Both must clear what was stored, since an edit replaces the whole record rather than merging
    // into it.
    vazio.logradouro = "";
    vazio.telefone.reset();
    EXPECT_EQ(gravar(b, validado(vazio), id), id);

    const Cliente c = obter(b, id);
    EXPECT_EQ(c.razao_social, "Alfa Beta");
    EXPECT_FALSE(c.logradouro.has_value());
    EXPECT_FALSE(c.telefone.has_value());
    EXPECT_FALSE(c.ativo);  // an inactive client stays inactive
    EXPECT_EQ(c.criado_em, "2000-01-01T00:00:00.000Z");
    // Compared as text, which works because these timestamps run from year to millisecond at fixed
    // width. The aged value from 2000 sorts below the bare year, while a moment in 2024 or later
    // sorts above it.
    EXPECT_GT(c.atualizado_em, "2024");
    // Read back in SQL to tell NULL from an empty string: the blank street must be stored as NULL.
    EXPECT_EQ(testes::ler_inteiro(b, "SELECT count(*) FROM clientes WHERE logradouro IS NULL"), 1);
}

TEST(GravarCliente, Recusas) {
    BancoTemporario temporario;
    Banco& b = temporario.banco();
    const auto alfa = gravar(b, empresa(cnpj_de_teste(1), "Alfa"));
    const auto beta = gravar(b, empresa(cnpj_de_teste(2), "Beta"));

    // Same document as another client, new or edited.
    auto novo = gravar_cliente(b, std::nullopt, empresa(cnpj_de_teste(1), "Outra"));
    ASSERT_FALSE(novo.ok());
    EXPECT_EQ(novo.erro().texto(), kDuplicado);
    // Beta tries to take over Alfa's document, so the conflict must be caught on an edit as well
    // as on an insert.
    auto editado = gravar_cliente(b, beta, empresa(cnpj_de_teste(1), "Beta"));
    ASSERT_FALSE(editado.ok());
    EXPECT_EQ(editado.erro().texto(), kDuplicado);
    // Its own document is no conflict.
    EXPECT_EQ(gravar(b, empresa(cnpj_de_teste(1), "Alfa Nova"), alfa), alfa);

    // Only two clients exist, so 999 matches no row. Editing a missing client is a refusal, unlike
    // definir_ativo_cliente, which accepts an unknown id.
    auto inexistente = gravar_cliente(b, 999, empresa(cnpj_de_teste(3), "Gama"));
    ASSERT_FALSE(inexistente.ok());
    EXPECT_EQ(inexistente.erro().texto(),
              "Os dados gravados estão inválidos: cliente não encontrado");

    ClienteValidado sem_dono = empresa(cnpj_de_teste(4), "Delta");
    // Set after validation, so that it is the save that meets the unknown user and has to refuse
    // it.
    sem_dono.responsavel_id = 77;
    auto chave = gravar_cliente(b, std::nullopt, sem_dono);
    ASSERT_FALSE(chave.ok());
    EXPECT_EQ(chave.erro().texto(),
              "Os dados gravados estão inválidos: responsável não encontrado");

    // A rule of the table that validation should have caught reads as a plain failure.
    ClienteValidado torto = empresa(cnpj_de_teste(5), "Épsilon");
    torto.cnae = "123";
    auto check = gravar_cliente(b, std::nullopt, torto);
    ASSERT_FALSE(check.ok());
    EXPECT_EQ(check.erro().tipo(), ErroDados::Tipo::Consulta);
    EXPECT_EQ(check.erro().texto(), "Erro ao ler ou gravar no banco de dados.");

    // Alfa and Beta alone remain: none of the refused inserts left a row behind.
    EXPECT_EQ(testes::ler_inteiro(b, "SELECT count(*) FROM clientes"), 2);
}

TEST(TraduzirErroClientes, Mensagens) {
    // The constraint codes share the low byte 19, SQLite's general constraint error, and differ
    // above it: 2067 is 8 * 256 + 19. The code alone is not enough, as the two 2067 cases show:
    // only the one naming clientes.documento gets the duplicate text, the other falls back to the
    // general message.
    const std::vector<std::pair<ErroSql, std::string>> casos = {
        {ErroSql(2067, "UNIQUE constraint failed: clientes.documento"), kDuplicado},
        {ErroSql(787, "FOREIGN KEY constraint failed"),
         "Os dados gravados estão inválidos: responsável não encontrado"},
        {ErroSql(1811, "cliente não pode ser apagado: inative o cadastro"),
         "Os dados gravados estão inválidos: cliente não pode ser apagado: inative o cadastro"},
        {ErroSql(2067, "UNIQUE constraint failed: clientes.outra"),
         "Erro ao ler ou gravar no banco de dados."},
        {ErroSql(275, "CHECK constraint failed: length(documento) IN (11, 14)"),
         "Erro ao ler ou gravar no banco de dados."},
        // A failure that did not come from the database has no message to recognise.
        {ErroSql(5, "UNIQUE documento", false), "Erro ao ler ou gravar no banco de dados."},
    };
    for (const auto& [erro, texto] : casos)
        EXPECT_EQ(erro_dados(erro, kErrosClientes).texto(), texto) << erro.mensagem();

    BancoTemporario temporario;
    Banco& b = temporario.banco();
    gravar(b, empresa(cnpj_de_teste(1), "Alfa"));
    // Provokes the refusal from the real schema, so the text matched in the table above is also
    // proved to be what the database raises. If the delete went through, the returned word would
    // make the comparison fail.
    auto apagar = [&] {
        try {
            b.conexao().executar("DELETE FROM clientes");
        } catch (const ErroSql& erro) {
            return erro_dados(erro, kErrosClientes).texto();
        }
        return std::string("apagou");
    };
    EXPECT_EQ(
        apagar(),
        "Os dados gravados estão inválidos: cliente não pode ser apagado: inative o cadastro");
}

TEST(DefinirAtivo, MudaSoOEstadoEOMomento) {
    BancoTemporario temporario;
    Banco& b = temporario.banco();
    const auto id = gravar(b, empresa(cnpj_de_teste(1), "Alfa"));
    // Moves the timestamp far back, so the change made by the next call can't be missed however
    // quickly the test runs.
    executar(b, "UPDATE clientes SET atualizado_em = '2000-01-01T00:00:00.000Z'");
    ASSERT_TRUE(definir_ativo_cliente(b, id, false).ok());
    Cliente c = obter(b, id);
    EXPECT_FALSE(c.ativo);
    EXPECT_GT(c.atualizado_em, "2024");
    ASSERT_TRUE(definir_ativo_cliente(b, id, true).ok());
    EXPECT_TRUE(obter(b, id).ativo);
    // An id with no row changes nothing and is no failure here.
    EXPECT_TRUE(definir_ativo_cliente(b, id + 5, false).ok());
}

TEST(ListarClientes, BuscaPorNomeEscapaCuringas) {
    BancoTemporario temporario;
    Banco& b = temporario.banco();
    gravar(b, empresa(cnpj_de_teste(1), "Cem % Natural"));
    gravar(b, empresa(cnpj_de_teste(2), "Cem Natural"));
    gravar(b, empresa(cnpj_de_teste(3), "Loja_Um"));
    gravar(b, empresa(cnpj_de_teste(4), "LojaXUm"));
    gravar(b, empresa(cnpj_de_teste(5), "Barra \\ Invertida"));
    ClienteEntrada fantasia;
    fantasia.documento = cnpj_de_teste(6);
    fantasia.razao_social = "Zeta Comércio";
    fantasia.nome_fantasia = "Açaí da Praça";
    fantasia.regime = Regime::mei;
    gravar(b, validado(fantasia));

    struct Caso {
        std::string busca;
        std::vector<std::string> esperado;
    };
    // Expected names stand in listing order, which ignores ASCII case. That is why Loja_Um
    // precedes LojaXUm: the underscore is 95 and a folded x is 120, whereas a capital X is 88 and
    // would come first.
    const std::vector<Caso> casos = {
        {"%", {"Cem % Natural"}},
        {"_", {"Loja_Um"}},
        {"\\", {"Barra \\ Invertida"}},
        {"cem", {"Cem % Natural", "Cem Natural"}},  // ASCII case folded
        {"  loja ", {"Loja_Um", "LojaXUm"}},        // trimmed
        {"açaí", {"Zeta Comércio"}},                // the trade name counts
        {"AÇAÍ", {}},                               // accented letters match only themselves
        {"comércio", {"Zeta Comércio"}},
        {"   ",
         {"Barra \\ Invertida", "Cem % Natural", "Cem Natural", "Loja_Um", "LojaXUm",
          "Zeta Comércio"}},

        // A NUL is a character no stored text holds: nothing matches, wherever it stands.
        {std::string("\0", 1), {}},
        {std::string("\0cem", 4), {}},
        {std::string("cem\0", 4), {}},
    };
    for (const auto& c : casos) {
        auto pagina = listar(b, {.busca = c.busca});
        EXPECT_EQ(razoes(pagina), c.esperado) << c.busca;
        // The total comes with the page and must agree with the rows. These lists fit on one page,
        // so the two numbers are equal.
        EXPECT_EQ(pagina.total, static_cast<std::int64_t>(c.esperado.size())) << c.busca;
    }
}

TEST(ListarClientes, BuscaPorDocumento) {
    BancoTemporario temporario;
    Banco& b = temporario.banco();
    gravar(b, empresa("11.222.333/0001-81", "Alfa"));
    gravar(b, empresa("12.ABC.345/01DE-35", "Beta"));
    gravar(b, empresa("529.982.247-25", "Gama Pessoa", Regime::pessoa_fisica));
    gravar(b, empresa(cnpj_de_teste(7), "ABC Comercial"));

    struct Caso {
        std::string busca;
        std::vector<std::string> esperado;
    };
    // Stored documents carry no mask, so the search drops its own before comparing. For example,
    // 982.247-25 becomes 98224725, which lies inside 52998224725, and abc345 becomes ABC345, found
    // in 12ABC34501DE35.
    const std::vector<Caso> casos = {
        {"11.222.333/0001-81", {"Alfa"}},  // the mask doesn't stop a match
        {"222.333", {"Alfa"}},
        {"0001", {"ABC Comercial", "Alfa"}},
        {"abc", {"ABC Comercial"}},  // no digit: names only, not the alphanumeric CNPJ
        {"abc345", {"Beta"}},        // with a digit, letters count, upper-cased
        {"12.abc.345/01de-35", {"Beta"}},
        {"abc 345", {"Beta"}},  // what lies between letters and digits is dropped
        {"982.247-25", {"Gama Pessoa"}},
        {"777", {}},
        {std::string("0001\0", 5), {}},  // a NUL matches nothing, not even beside digits
    };
    for (const auto& c : casos)
        EXPECT_EQ(razoes(listar(b, {.busca = c.busca})), c.esperado) << c.busca;
}

TEST(ListarClientes, BuscaCortadaEm80Caracteres) {
    BancoTemporario temporario;
    Banco& b = temporario.banco();
    const std::string nome = std::string(79, 'x') + "ç";  // 80 characters, 81 bytes
    gravar(b, empresa(cnpj_de_teste(1), nome));
    // The cut counts characters, not bytes. After trimming, the first 80 characters are exactly
    // the name, and the zzz falls away. A cut at 80 bytes would split the two-byte ç.
    EXPECT_EQ(razoes(listar(b, {.busca = "  " + nome + "zzz"})), std::vector<std::string>{nome});
    // Here the 80th character is z, so the cut keeps 79 x and a z, which the stored name doesn't
    // contain. The search is shortened, but what is left must still match.
    EXPECT_TRUE(listar(b, {.busca = std::string(79, 'x') + "zç"}).linhas.empty());
}

TEST(ListarClientes, FiltrosOrdemEPaginas) {
    BancoTemporario temporario;
    Banco& b = temporario.banco();
    const auto ana = criar_usuario(b, "ana", "Ana", "gerente");
    const auto beto = criar_usuario(b, "beto", "Beto", "fiscal");
    // 60 active clients of Ana, named c00..c59 in mixed case; 3 inactive ones of Beto.
    for (int i = 0; i < 60; ++i) {
        // The number is padded to two digits so that text order follows numeric order. The first
        // 20 are mei and the other 40 lucro_real, which the filter counts below rely on.
        ClienteValidado c =
            empresa(cnpj_de_teste(100 + i),
                    (i % 2 ? "C" : "c") + std::string(i < 10 ? "0" : "") + std::to_string(i),
                    i < 20 ? Regime::mei : Regime::lucro_real);
        c.responsavel_id = ana;
        gravar(b, c);
    }
    for (int i = 0; i < 3; ++i) {
        // Named with an a, so by name alone they would come before the c clients. Their place at
        // the end can then only come from being inactive.
        ClienteValidado c = empresa(cnpj_de_teste(200 + i), "a inativo " + std::to_string(i));
        c.responsavel_id = beto;
        const auto id = gravar(b, c);
        ASSERT_TRUE(definir_ativo_cliente(b, id, false).ok());
    }
    // Done after the clients were assigned, to show that the list still names a responsible person
    // who has since been deactivated.
    executar(b, "UPDATE usuarios SET ativo = 0 WHERE login = 'beto'");

    auto primeira = listar(b, {});
    EXPECT_EQ(primeira.total, 63);
    ASSERT_EQ(primeira.linhas.size(), 50u);
    EXPECT_EQ(primeira.linhas[0].razao_social, "c00");
    EXPECT_EQ(primeira.linhas[1].razao_social, "C01");  // NOCASE order
    EXPECT_EQ(primeira.linhas[0].responsavel, "Ana");

    auto segunda = listar(b, {.pagina = 1});
    // Of 63 rows, 50 fill the first page and 13 are left: c50 to C59 at positions 0 to 9, then the
    // three inactive ones at 10 to 12.
    ASSERT_EQ(segunda.linhas.size(), 13u);
    EXPECT_EQ(segunda.linhas[9].razao_social, "C59");
    EXPECT_EQ(segunda.linhas[10].razao_social, "a inativo 0");  // inactive ones come last
    EXPECT_FALSE(segunda.linhas[10].ativo);
    EXPECT_EQ(segunda.linhas[10].responsavel, "Beto");  // the user is inactive, still named
    EXPECT_EQ(segunda.pagina, 1);

    // A negative page is read as the first one, and the result reports page 0 rather than the
    // number asked for.
    auto negativa = listar(b, {.pagina = -4});
    EXPECT_EQ(negativa.pagina, 0);
    EXPECT_EQ(razoes(negativa), razoes(primeira));

    // Page 2 would start at row 100, past the 63 that exist. The largest 64-bit number, multiplied
    // by the page size, wouldn't fit in 64 bits. Both must give an empty page that keeps the total
    // and the page number requested.
    for (std::int64_t longe : {std::int64_t{2}, std::numeric_limits<std::int64_t>::max()}) {
        auto vazia = listar(b, {.pagina = longe});
        EXPECT_TRUE(vazia.linhas.empty());
        EXPECT_EQ(vazia.total, 63);
        EXPECT_EQ(vazia.pagina, longe);
    }

    EXPECT_EQ(listar(b, {.ativo = false}).total, 3);
    EXPECT_EQ(listar(b, {.ativo = true}).total, 60);
    EXPECT_EQ(listar(b, {.regime = Regime::mei}).total, 20);
    EXPECT_EQ(listar(b, {.regime = Regime::simples_nacional}).total, 3);
    EXPECT_EQ(listar(b, {.responsavel_id = beto}).total, 3);
    EXPECT_EQ(listar(b, {.regime = Regime::lucro_real, .responsavel_id = ana}).total, 40);
    // Filters add up: C1 finds c10 to c19 in either case, and all ten are among the first 20
    // clients, the mei ones.
    EXPECT_EQ(listar(b, {.busca = "C1", .regime = Regime::mei}).total, 10);
    EXPECT_EQ(listar(b, {.responsavel_id = 9999}).total, 0);
}

TEST(ResumirClientes, Contagens) {
    BancoTemporario temporario;
    Banco& b = temporario.banco();
    // On an empty table the counts must come back as zeros and the groups as an empty list, not as
    // a failure.
    auto vazio = resumir_clientes(b);
    ASSERT_TRUE(vazio.ok());
    EXPECT_EQ(vazio->ativos, 0);
    EXPECT_EQ(vazio->inativos, 0);
    EXPECT_EQ(vazio->sem_responsavel, 0);
    EXPECT_TRUE(vazio->por_regime.empty());

    const auto ana = criar_usuario(b, "ana", "Ana", "gerente");
    gravar(b, empresa(cnpj_de_teste(1), "M1", Regime::mei));
    gravar(b, empresa(cnpj_de_teste(2), "R1", Regime::lucro_real));
    ClienteValidado comDono = empresa(cnpj_de_teste(3), "S1");
    comDono.responsavel_id = ana;
    gravar(b, comDono);
    gravar(b, empresa(cnpj_de_teste(4), "S2"));
    const auto inativo = gravar(b, empresa(cnpj_de_teste(5), "P1", Regime::lucro_presumido));
    ASSERT_TRUE(definir_ativo_cliente(b, inativo, false).ok());

    auto r = resumir_clientes(b);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->ativos, 4);
    EXPECT_EQ(r->inativos, 1);
    // M1, R1 and S2 are active and have nobody. P1 has nobody either but is inactive, so it isn't
    // counted.
    EXPECT_EQ(r->sem_responsavel, 3);
    std::vector<std::string> grupos;
    for (const auto& g : r->por_regime)
        grupos.push_back(g.regime + "=" + std::to_string(g.quantidade));
    // Larger groups come first. The two groups of one come out as lucro_real before mei, although
    // the mei client was saved earlier, and lucro_presumido is absent because its only client is
    // inactive.
    EXPECT_EQ(grupos, (std::vector<std::string>{"simples_nacional=2", "lucro_real=1", "mei=1"}));

    // With no active client the groups are empty though inactive ones exist.
    executar(b, "UPDATE clientes SET ativo = 0");
    auto so_inativos = resumir_clientes(b);
    EXPECT_EQ(so_inativos->inativos, 5);
    EXPECT_TRUE(so_inativos->por_regime.empty());
}

TEST(Responsaveis, AtivosPorPerfilENome) {
    BancoTemporario temporario;
    Banco& b = temporario.banco();
    criar_usuario(b, "op", "Zé Operador", "operador");
    criar_usuario(b, "f2", "bruno", "fiscal");
    criar_usuario(b, "f1", "Bruno", "fiscal");
    criar_usuario(b, "f3", "Álvaro", "fiscal");
    const auto saiu = criar_usuario(b, "g0", "Antigo", "gerente", false);
    // A block that runs until 2999 is not the same as being inactive: this user stays in the list
    // and still counts as an active responsible person.
    const auto bloqueado =
        criar_usuario(b, "g1", "Gerente", "gerente", true, "2999-01-01T00:00:00.000Z");
    criar_usuario(b, "dono", "Sócia", "dono");

    auto lista = listar_responsaveis(b);
    ASSERT_TRUE(lista.ok());
    std::vector<std::string> nomes;
    for (const auto& r : *lista)
        nomes.push_back(r.nome);
    // Profiles follow their own order, dono, gerente, fiscal, operador, not the alphabet. Within
    // fiscal, Bruno and bruno stand together, and Álvaro comes after them because the bytes of an
    // accented letter sort above ASCII.
    EXPECT_EQ(nomes, (std::vector<std::string>{"Sócia", "Gerente", "Bruno", "bruno", "Álvaro",
                                               "Zé Operador"}));

    EXPECT_EQ(*responsavel_ativo(b, bloqueado), true);
    EXPECT_EQ(*responsavel_ativo(b, saiu), false);
    // An unknown id answers false just as an inactive user does. The call itself succeeds.
    EXPECT_EQ(*responsavel_ativo(b, 12345), false);
}

TEST(DocumentosJaCadastrados, NaOrdemDaLista) {
    BancoTemporario temporario;
    Banco& b = temporario.banco();
    gravar(b, empresa(cnpj_de_teste(1), "Alfa"));
    const auto inativo = gravar(b, empresa(cnpj_de_teste(3), "Gama"));
    ASSERT_TRUE(definir_ativo_cliente(b, inativo, false).ok());
    auto r = documentos_ja_cadastrados(
        b, {cnpj_de_teste(3), cnpj_de_teste(2), cnpj_de_teste(1), cpf_de_teste(1)});
    ASSERT_TRUE(r.ok());
    // The answer follows the order of the question, not that of saving: document 3 comes first
    // though 1 was saved before it. An inactive client still counts as registered, and the two
    // unknown documents are left out.
    EXPECT_EQ(*r, (std::vector<std::string>{cnpj_de_teste(3), cnpj_de_teste(1)}));
    EXPECT_TRUE(documentos_ja_cadastrados(b, {})->empty());
}

TEST(ImportarClientes, PulaOsExistentesSemAlterar) {
    BancoTemporario temporario;
    Banco& b = temporario.banco();
    gravar(b, empresa(cnpj_de_teste(2), "Beta Original"));
    const std::vector<ClienteValidado> lote = {
        empresa(cnpj_de_teste(1), "Alfa"),
        empresa(cnpj_de_teste(2), "Beta da Planilha"),
        empresa(cpf_de_teste(1), "Gama", Regime::pessoa_fisica),
    };
    auto r = importar_clientes(b, lote);
    ASSERT_TRUE(r.ok()) << r.erro().depuracao();
    EXPECT_EQ(r->incluidos, 2);
    // Holds positions in the batch, counted from zero, not ids or documents: Beta is the second
    // entry, so 1.
    EXPECT_EQ(r->ja_existiam, std::vector<std::size_t>{1});
    EXPECT_EQ(testes::ler_texto(b, "SELECT razao_social FROM clientes WHERE documento = '" +
                                       cnpj_de_teste(2) + "'"),
              "Beta Original");

    // Importing the same batch again adds nothing and reports all three positions, so a repeated
    // import is harmless to the data.
    auto de_novo = importar_clientes(b, lote);
    ASSERT_TRUE(de_novo.ok());
    EXPECT_EQ(de_novo->incluidos, 0);
    EXPECT_EQ(de_novo->ja_existiam, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(testes::ler_inteiro(b, "SELECT count(*) FROM clientes WHERE ativo = 1"), 3);
}

TEST(ImportarClientes, FalhaNoMeioNaoDeixaNada) {
    BancoTemporario temporario;
    Banco& b = temporario.banco();
    // Fails on one chosen name, in the middle of the batch. ABORT undoes only the statement that
    // raised it, so the ten rows inserted before it disappear only if the import runs in a
    // transaction that is rolled back.
    executar(b,
             "CREATE TRIGGER falha_injetada BEFORE INSERT ON clientes "
             "WHEN NEW.razao_social = 'Quebra' BEGIN SELECT RAISE(ABORT, 'falha injetada'); END");
    std::vector<ClienteValidado> lote;
    for (int i = 0; i < 10; ++i)
        lote.push_back(empresa(cnpj_de_teste(i), "Cliente " + std::to_string(i)));
    lote.push_back(empresa(cnpj_de_teste(50), "Quebra"));
    // An entry after the failing one, which must not go in either.
    lote.push_back(empresa(cnpj_de_teste(51), "Depois"));

    auto r = importar_clientes(b, lote);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro().texto(), "Erro ao ler ou gravar no banco de dados.");
    EXPECT_EQ(testes::ler_inteiro(b, "SELECT count(*) FROM clientes"), 0);

    // A refusal the module knows is translated, and also rolls everything back.
    executar(b, "DROP TRIGGER falha_injetada");
    // Same trigger, but its message now starts like the one the table raises against deletion, so
    // the module recognises it and passes the text on to the user.
    executar(b,
             "CREATE TRIGGER falha_injetada BEFORE INSERT ON clientes "
             "WHEN NEW.razao_social = 'Quebra' BEGIN "
             "SELECT RAISE(ABORT, 'cliente não pode ser apagado: teste'); END");
    auto traduzida = importar_clientes(b, lote);
    ASSERT_FALSE(traduzida.ok());
    EXPECT_EQ(traduzida.erro().texto(),
              "Os dados gravados estão inválidos: cliente não pode ser apagado: teste");
    EXPECT_EQ(testes::ler_inteiro(b, "SELECT count(*) FROM clientes"), 0);

    // Without the fault the same batch goes in whole, on the same pool.
    executar(b, "DROP TRIGGER falha_injetada");
    auto inteira = importar_clientes(b, lote);
    ASSERT_TRUE(inteira.ok());
    // Ten numbered clients plus Quebra and Depois. The two failed attempts must leave neither rows
    // nor an open transaction that would block this one.
    EXPECT_EQ(inteira->incluidos, 12);
}

}  // namespace
}  // namespace quorvel::dados
