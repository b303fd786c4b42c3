// The office server's route handlers over a real office database and a fake clock: pairing start
// and confirmation (names, hexadecimal fields, code attempts, pending pairings and their ages,
// proofs, the stored station and its audit), station recognition and the greeting, and the two
// synchronisation routes with their exact bodies. One pairing and the greeting also go over TLS
// on 127.0.0.1 through the station's client.
#include "rede/rotas.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "dados/loja.hpp"
#include "dominio/hash.hpp"
#include "dominio/uuid.hpp"
#include "rede/cliente.hpp"
#include "rede/mensagens.hpp"
#include "rede/spake2.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/usuarios_teste.hpp"

namespace quorvel::rede {
namespace {

using namespace std::chrono_literals;

// Starts with a zero, so a code handled as a number anywhere on the way would fail to pair.
constexpr const char* kCodigo = "042137";
constexpr const char* kTextoCodigo =
    R"({"erro":"Código de pareamento errado ou vencido. Gere um código novo no servidor."})";
constexpr const char* kTextoInvalido = R"({"erro":"pedido inválido"})";
constexpr const char* kTextoNaoPareada =
    R"({"erro":"Esta estação não está pareada com o servidor (ou foi removida). Faça o pareamento de novo."})";

// A station as the handlers see it: certificate fingerprint and address. The two differ in both,
// so they stand for different stations.
const Par caixa1{std::string(64, 'a'), "192.168.0.21"};
const Par caixa2{std::string(64, 'b'), "192.168.0.22"};

// Keeps the two parts of a response that the tables compare. The content type is left out and is
// checked once, in the confirmation test.
struct Resposta {
    std::uint16_t status;
    std::string corpo;
    bool operator==(const Resposta&) const = default;
};
// GoogleTest prints values through this operator, so a failed comparison shows the status and body
// and not raw bytes.
std::ostream& operator<<(std::ostream& o, const Resposta& r) {
    return o << r.status << " " << r.corpo;
}
Resposta de(const RespostaRede& r) {
    return {r.status, r.corpo};
}

// A station's half of one pairing.
struct LadoCaixa {
    // Holds the station's secret state for one exchange. The object that produced msg() must also
    // finish the exchange, because the server's reply fits that state alone.
    explicit LadoCaixa(std::string_view codigo = kCodigo) : spake(iniciar_spake_caixa(codigo)) {}
    std::string msg() const { return dominio::hex(spake.mensagem()); }
    EstadoSpake spake;
};

// Calls the handlers directly, without a network, over a temporary database and a fake clock.
// GoogleTest builds a new fixture for each test, so no code, pending pairing or station carries
// over from one test to the next.
class Rotas : public ::testing::Test {
  protected:
    base::RelogioFalso& relogio() { return banco.relogio(); }
    // Attempts left on the code in force, or nothing when there is no usable code. Tests use the
    // empty result to decide when to set a new one.
    std::optional<std::uint32_t> tentativas() {
        auto c = codigo_em_vigor(*servidor, relogio().agora_monotonico());
        return c ? std::optional<std::uint32_t>(c->tentativas) : std::nullopt;
    }
    // Setting the code again replaces the old one and restores its five attempts. It is stamped
    // with the fake clock, the same one that the handlers read.
    void novo_codigo() {
        ASSERT_TRUE(definir_codigo(*servidor, kCodigo, relogio().agora_monotonico()));
    }
    // The guard is a temporary that ends with the statement, so the lock is free again before the
    // next handler runs.
    std::size_t pendentes() { return (*servidor->pendentes.travar())->size(); }

    RespostaRede inicio(const std::string& msg, std::string nome = "CAIXA 1",
                        const Par& par = caixa1) {
        return parear_inicio(estado, par, escrever(PedidoInicio{std::move(nome), msg}));
    }
    RespostaRede confirmar(const std::string& sessao, const std::string& prova_hex,
                           const Par& par = caixa1) {
        return parear_confirmar(estado, par, escrever(PedidoConfirmar{sessao, prova_hex}));
    }
    // A start that succeeded: the session and the key the station derives.
    std::pair<std::string, ChaveSpake> iniciar_bem(const Par& par = caixa1) {
        // Sends the station's message, then feeds the server's reply into the same state to derive
        // the shared key. It spends one attempt and leaves one pending pairing. The checks are
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        LadoCaixa lado;
        auto r = inicio(lado.msg(), "CAIXA 1", par);
        EXPECT_EQ(r.status, 200) << r.corpo;
        auto lida = ler_resposta_inicio(r.corpo);
        EXPECT_TRUE(lida);
        auto bytes = dominio::de_hex(lida->msg);
        auto chave = lado.spake.concluir(*bytes);
        EXPECT_TRUE(chave);
        return {lida->sessao, chave.value_or(ChaveSpake{})};
    }
    // The proof covers the shared key, the side that makes it and both fingerprints, so a proof
    // made for one certificate fails when sent from another.
    std::string prova_caixa(const ChaveSpake& chave, const Par& par = caixa1) {
        return dominio::hex(
            calcular_prova(chave, LadoPareamento::caixa, impressao_servidor, par.impressao));
    }
    // Pairs `par` all the way; its station id.
    std::string parear(const Par& par = caixa1) {
        // A successful confirmation uses up the code, so every full pairing begins by setting one.
        novo_codigo();
        auto [sessao, chave] = iniciar_bem(par);
        auto r = confirmar(sessao, prova_caixa(chave, par), par);
        EXPECT_EQ(r.status, 200) << r.corpo;
        return ler_resposta_confirmar(r.corpo)->estacao;
    }

    // Order matters: members are built from top to bottom, and estado takes the database, its
    // clock and servidor from the members above it. On destruction the database goes last.
    testes::BancoTemporario banco;
    const std::string impressao_servidor = std::string(64, 'e');
    std::shared_ptr<EstadoServidor> servidor =
        std::make_shared<EstadoServidor>("Escritório Modelo", impressao_servidor);
    EstadoRoteador estado{std::make_shared<ContextoServidor>(ContextoServidor{
                              "SERVIDOR", banco.compartilhado(), &banco.relogio()}),
                          servidor};
};

// Outer white space is trimmed, including tabs and no-break spaces, but a tab inside the name is
// refused. Letters of any alphabet, digits, spaces, hyphens and underscores pass, a dot does not,
// and a name of 40 characters fits while 41 do not.
TEST(NomeCaixa, AparaEAceitaLetrasDeQualquerAlfabeto) {
    const struct {
        std::string nome;
        std::optional<std::string> aceito;
    } casos[] = {
        {"  Caixa 1  ", "Caixa 1"},
        {"\t Caixa Ção\u00a0", "Caixa Ção"},
        {"caixa_1-b", "caixa_1-b"},
        {"Κάσα 3", "Κάσα 3"},
        {std::string(40, 'x'), std::string(40, 'x')},
        {std::string(20, 'x') + std::string(20, 'x') + "y", std::nullopt},  // 41
        {"Caixa.1", std::nullopt},
        {"Caixa\t1", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : casos)
        EXPECT_EQ(nome_caixa_valido(c.nome), c.aceito) << c.nome;
}

// Three kinds of refusal come before the code is touched: 400 for text that is not JSON, 422 for
// JSON of another shape, and 400 with an error body for a bad name or bad hexadecimal. The last
// three rows are too long, of odd length, and not hexadecimal digits.
TEST_F(Rotas, InicioMalFormadoNaoGastaTentativa) {
    novo_codigo();
    LadoCaixa lado;
    const struct {
        std::string corpo;
        Resposta esperada;
    } casos[] = {
        {"não é json", {400, "o corpo do pedido não é JSON"}},
        {R"({"nome_caixa":"CAIXA 1"})", {422, "o corpo do pedido não é a mensagem esperada"}},
        {R"({"nome_caixa":"CAIXA 1","msg":"","x":""})",
         {422, "o corpo do pedido não é a mensagem esperada"}},
        {escrever(PedidoInicio{"CAIXA.1", lado.msg()}), {400, kTextoInvalido}},
        {escrever(PedidoInicio{"   ", lado.msg()}), {400, kTextoInvalido}},
        {escrever(PedidoInicio{"CAIXA 1", std::string(258, 'a')}), {400, kTextoInvalido}},
        {escrever(PedidoInicio{"CAIXA 1", std::string(65, 'a')}), {400, kTextoInvalido}},
        {escrever(PedidoInicio{"CAIXA 1", std::string(66, 'g')}), {400, kTextoInvalido}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(de(parear_inicio(estado, caixa1, c.corpo)), c.esperada) << c.corpo;
    // A new code has five attempts, so 5 here means that none of the requests above spent one.
    EXPECT_EQ(tentativas(), 5u);
    EXPECT_EQ(pendentes(), 0u);
}

TEST_F(Rotas, CadaInicioGastaUmaTentativaAteOCodigoSumir) {
    // Without a code, nothing to spend.
    EXPECT_EQ(de(inicio(LadoCaixa().msg())), (Resposta{403, kTextoCodigo}));
    // The count from here: four refused messages take the attempts from 5 to 1, the upper-case one
    // spends the last, and the start after it finds no usable code.
    novo_codigo();
    // Well-formed hex that is no exchange message still spends its attempt.
    const std::string recusadas[] = {"", "41" + std::string(64, '0'),
                                     "42" + LadoCaixa().msg().substr(2), LadoCaixa().msg() + "00"};
    // The four messages are empty, a first byte followed by 32 zero bytes, a real message with its
    // first byte replaced, and a real message one byte too long.
    for (const auto& msg : recusadas)
        EXPECT_EQ(de(inicio(msg)), (Resposta{400, kTextoInvalido})) << msg;
    EXPECT_EQ(tentativas(), 1u);
    // Upper-case hexadecimal is read too.
    std::string maiusculas = LadoCaixa().msg();
    // toupper needs an unsigned char value, since a negative char would be undefined behaviour.
    for (char& c : maiusculas)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(inicio(maiusculas).status, 200);
    EXPECT_EQ(de(inicio(LadoCaixa().msg())), (Resposta{403, kTextoCodigo}));
    EXPECT_FALSE((*servidor->codigo.travar())->has_value()) << "the spent code leaves the slot";
    EXPECT_EQ(de(inicio(LadoCaixa().msg())), (Resposta{403, kTextoCodigo}));
}

// Checks both sides of the limit: one second before kValidadeCodigo the code still works, and
// exactly at it the code is refused and removed.
TEST_F(Rotas, CodigoVencidoSaiDoSlot) {
    novo_codigo();
    relogio().avancar(kValidadeCodigo - 1s);
    EXPECT_EQ(inicio(LadoCaixa().msg()).status, 200);
    relogio().avancar(1s);
    EXPECT_EQ(de(inicio(LadoCaixa().msg())), (Resposta{403, kTextoCodigo}));
    EXPECT_FALSE((*servidor->codigo.travar())->has_value());
}

// Pending pairings are limited to eight, separately from the attempts on a code. The first one is
// made a second before the rest, so that later it alone reaches the age limit.
TEST_F(Rotas, NoMaximoOitoPendentesVivos) {
    novo_codigo();
    auto primeira = iniciar_bem();
    relogio().avancar(1s);
    std::set<std::string> sessoes{primeira.first};
    for (int i = 1; i < 8; ++i) {
        // One code pays for five starts, so the eight starts need a second code on the way.
        if (!tentativas()) novo_codigo();
        sessoes.insert(iniciar_bem().first);
    }
    // The set drops repeated ids, so a size of 8 proves that all eight differ.
    EXPECT_EQ(sessoes.size(), 8u) << "every start gets its own session";
    for (const auto& s : sessoes)
        EXPECT_TRUE(dominio::ler_uuid(s)) << s;
    // Gives the ninth start a full code, so its refusal can only come from the limit on pending
    // pairings. One attempt spent leaves 4.
    novo_codigo();
    EXPECT_EQ(
        de(inicio(LadoCaixa().msg())),
        (Resposta{429,
                  R"({"erro":"muitos pareamentos ao mesmo tempo; tente de novo em um minuto"})"}));
    EXPECT_EQ(tentativas(), 4u) << "the refused start spent its attempt";
    // The first is now 60 s old and gives way; the others are 59 s old and stay.
    relogio().avancar(59s);
    // This start takes the place just freed, and the next one meets the limit again.
    EXPECT_EQ(inicio(LadoCaixa().msg()).status, 200);
    EXPECT_EQ(inicio(LadoCaixa().msg()).status, 429);
    EXPECT_EQ(pendentes(), 8u);
    // The proof is correct, but its session was dropped for age, and the answer is the same as for
    // a wrong code.
    EXPECT_EQ(de(confirmar(primeira.first, prova_caixa(primeira.second))),
              (Resposta{403, kTextoCodigo}));
}

// Follows a good confirmation through all its effects: the reply, the stored station, the audit
// entry, and the end of both the code and the session.
TEST_F(Rotas, ConfirmacaoGuardaAEstacaoAuditaEProvaOServidor) {
    novo_codigo();
    auto [sessao, chave] = iniciar_bem();
    // 59 s is still inside a pairing's life; the next test shows 60 s being refused.
    relogio().avancar(59s);
    auto r = confirmar(sessao, prova_caixa(chave));
    ASSERT_EQ(r.status, 200) << r.corpo;
    EXPECT_EQ(r.tipo, "application/json");
    auto lida = ler_resposta_confirmar(r.corpo);
    ASSERT_TRUE(lida);
    EXPECT_TRUE(dominio::ler_uuid(lida->estacao));
    // Rebuilds the body from the values just read, which fixes the member order and the server
    // name while the id and proof stay free to vary.
    EXPECT_EQ(r.corpo,
              escrever(RespostaConfirmar{lida->estacao, "Escritório Modelo", lida->prova}));
    auto prova = dominio::de_hex(lida->prova);
    // The server answers with its own proof, which lets the station check that the server knows
    // the code too. The second check shows that the side is part of the proof: the server's proof
    // does not pass as a station's.
    EXPECT_TRUE(conferir_prova(chave, LadoPareamento::servidor, impressao_servidor,
                               caixa1.impressao, *prova));
    EXPECT_FALSE(
        conferir_prova(chave, LadoPareamento::caixa, impressao_servidor, caixa1.impressao, *prova));

    // Joins the columns into one text to compare the whole row at once. In SQL a NULL in any of
    // them would make the result NULL, so this also shows that all four are filled in.
    EXPECT_EQ(testes::ler_texto(banco.banco(),
                                "SELECT id || '|' || nome || '|' || impressao || '|' "
                                "|| ultimo_ip FROM estacoes"),
              lida->estacao + "|CAIXA 1|" + caixa1.impressao + "|192.168.0.21");
    // Reads the newest audit entry. Its detail is JSON with sorted members, and the fingerprint is
    // shortened to four groups of four upper-case characters.
    EXPECT_EQ(testes::ler_texto(banco.banco(),
                                "SELECT usuario || '|' || computador || '|' || acao || '|' || "
                                "detalhe FROM auditoria ORDER BY id DESC LIMIT 1"),
              "rede|SERVIDOR|caixa_pareado|{\"estacao\":\"" + lida->estacao +
                  "\",\"impressao\":\"AAAA-AAAA-AAAA-AAAA\",\"ip\":\"192.168.0.21\",\"nome\":"
                  "\"CAIXA 1\"}");
    EXPECT_FALSE((*servidor->codigo.travar())->has_value()) << "the code is used up";
    EXPECT_EQ(de(inicio(LadoCaixa().msg())), (Resposta{403, kTextoCodigo}));
    EXPECT_EQ(de(confirmar(sessao, prova_caixa(chave))), (Resposta{403, kTextoCodigo}))
        << "one confirmation per session";
}

// Each row spoils one thing about a correct proof: its age, the certificate that sends it, a digit
// or its length. The session is gone after one failure, while the code remains and loses just the
// attempt its start had spent.
TEST_F(Rotas, ConfirmacaoRecusadaGastaASessaoMasNaoOCodigo) {
    const struct {
        const char* caso;
        std::chrono::seconds espera;
        const Par* par;
        std::function<std::string(const std::string&)> prova;
    } casos[] = {
        {"60 s depois", 60s, &caixa1, [](const std::string& p) { return p; }},
        {"outro certificado", 0s, &caixa2, [](const std::string& p) { return p; }},
        {"prova errada", 0s, &caixa1,
         [](const std::string& p) {
             // Changes the first digit to one that surely differs, keeping the length and valid
             // hexadecimal, so that only the comparison of the proof can refuse it.
             return std::string(1, p[0] == '0' ? '1' : '0') + p.substr(1);
         }},
        {"prova de 31 bytes", 0s, &caixa1, [](const std::string& p) { return p.substr(2); }},
        {"prova de 33 bytes", 0s, &caixa1, [](const std::string& p) { return p + "00"; }},
    };
    novo_codigo();
    for (const auto& c : casos) {
        auto [sessao, chave] = iniciar_bem();
        relogio().avancar(c.espera);
        // Computed for caixa1, so the row that sends it from caixa2 offers a correct proof under
        // the wrong certificate.
        const std::string certa = prova_caixa(chave);
        EXPECT_EQ(de(confirmar(sessao, c.prova(certa), *c.par)), (Resposta{403, kTextoCodigo}))
            << c.caso;
        // The correct proof from the correct station now fails too, which shows that the first try
        // used up the session.
        EXPECT_EQ(de(confirmar(sessao, certa)), (Resposta{403, kTextoCodigo})) << c.caso;
        EXPECT_TRUE((*servidor->codigo.travar())->has_value())
            << c.caso << ": a failed confirmation leaves the code";
        // The five rows spend all five attempts, so after the last one a new code is set, and the
        // start below needs it.
        if (!tentativas()) novo_codigo();
    }
    EXPECT_EQ(testes::ler_inteiro(banco.banco(), "SELECT COUNT(*) FROM estacoes"), 0);

    // A proof that is no hexadecimal field is refused before the session is looked up.
    auto [sessao, chave] = iniciar_bem();
    // These two requests get 400 and leave the session alone, as the successful confirmation after
    // them proves.
    EXPECT_EQ(de(confirmar(sessao, std::string(258, '0'))), (Resposta{400, kTextoInvalido}));
    EXPECT_EQ(de(confirmar(sessao, "0g")), (Resposta{400, kTextoInvalido}));
    EXPECT_EQ(confirmar(sessao, prova_caixa(chave)).status, 200);
}

// A certificate can be stored only once, and a removed station still counts: pairing it again
// gives 409 and adds no row.
TEST_F(Rotas, CertificadoJaPareadoDa409ESemCodigo) {
    const std::string id = parear();
    // Writes through a separate raw connection to mark the station as removed, without going
    // through dados::remover_estacao.
    testes::ConexaoCrua(banco.arquivo())
        .executar(
            "UPDATE estacoes SET removida_em = '2026-01-01T00:00:00.000Z', removida_por = "
            "'ana'");
    novo_codigo();
    auto [sessao, chave] = iniciar_bem();
    EXPECT_EQ(
        de(confirmar(sessao, prova_caixa(chave))),
        (Resposta{409,
                  R"({"erro":"Os dados gravados estão inválidos: esta estação já foi pareada"})"}));
    // Unlike a wrong proof, this failure comes after the proof was accepted, and by then the code
    // is used up.
    EXPECT_FALSE((*servidor->codigo.travar())->has_value());
    EXPECT_EQ(testes::ler_inteiro(banco.banco(), "SELECT COUNT(*) FROM estacoes"), 1);
    (void)id;
}

// A station is recognised by its certificate fingerprint, not by its address. A greeting also
// refreshes the stored address and time of contact.
TEST_F(Rotas, SaudacaoReconheceARegistraOContato) {
    EXPECT_EQ(de(saudar_estacao(estado, caixa1, "")), (Resposta{401, kTextoNaoPareada}));
    const std::string id = parear();
    // Stores a different name in the database to show that the greeting uses the name held in
    // EstadoServidor.
    ASSERT_TRUE(dados::criar_loja(banco.banco(), "Outro nome no banco"));
    const std::string ola = escrever(RespostaOla{"Escritório Modelo", id, "CAIXA 1"});
    EXPECT_EQ(de(saudar_estacao(estado, caixa1, "")), (Resposta{200, ola}));
    const std::string primeiro =
        testes::ler_texto(banco.banco(), "SELECT ultimo_contato FROM estacoes");
    // Moves the fake clock and lets real time pass as well, so the two contact times differ
    // whichever clock stamps them.
    relogio().avancar(5ms);
    std::this_thread::sleep_for(5ms);
    // The same certificate from another address is still the same station, and its stored address
    // follows.
    const Par outro_ip{caixa1.impressao, "10.0.0.9"};
    EXPECT_EQ(de(saudar_estacao(estado, outro_ip, "")), (Resposta{200, ola}));
    EXPECT_EQ(testes::ler_texto(banco.banco(), "SELECT ultimo_ip FROM estacoes"), "10.0.0.9");
    EXPECT_NE(testes::ler_texto(banco.banco(), "SELECT ultimo_contato FROM estacoes"), primeiro);

    // Unknown certificates change nothing; a removed station is unknown from then on.
    const std::string antes = testes::ler_texto(
        banco.banco(), "SELECT group_concat(id || ultimo_ip || ultimo_contato) FROM estacoes");
    EXPECT_EQ(de(saudar_estacao(estado, caixa2, "")), (Resposta{401, kTextoNaoPareada}));
    EXPECT_EQ(
        testes::ler_texto(banco.banco(),
                          "SELECT group_concat(id || ultimo_ip || ultimo_contato) FROM estacoes"),
        antes);
    ASSERT_TRUE(dados::remover_estacao(banco.banco(), id, "ana"));
    // The three handlers have the same signature, so one loop covers them. The body has both
    // ate_seq and versao, so the refusal comes from the recognition and not from a missing member.
    for (auto rota : {saudar_estacao, receber_lote, entregar_catalogo})
        EXPECT_EQ(de(rota(estado, caixa1, R"({"ate_seq":1,"versao":0})")),
                  (Resposta{401, kTextoNaoPareada}));
}

// The reply holds just the ate_seq received, even when it is negative. Errors from the batch
// reader keep their 409 and become JSON bodies.
TEST_F(Rotas, LoteConfirmaOAteSeqRecebido) {
    parear();
    const struct {
        std::string corpo;
        Resposta esperada;
    } casos[] = {
        {R"({"lote":[],"ate_seq":5})", {200, R"({"ate_seq":5})"}},
        {R"({"ate_seq":-3})", {200, R"({"ate_seq":-3})"}},
        {R"({"lote":[],"ate_seq":2.5})",
         {409, R"({"erro":"Os dados gravados estão inválidos: lote sem ate_seq"})"}},
        {R"({"lote":[]})",
         {409, R"({"erro":"Os dados gravados estão inválidos: lote sem ate_seq"})"}},
        {R"([5])", {409, R"({"erro":"Os dados gravados estão inválidos: lote sem ate_seq"})"}},
        {"", {409, R"({"erro":"Os dados gravados estão inválidos: lote ilegível"})"}},
        {"{\"ate_seq\":1,\"x\":\"\xff\"}", {409, R"({"erro":"lote ilegível"})"}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(de(receber_lote(estado, caixa1, c.corpo)), c.esperada) << c.corpo;
}

// The route sends the members in byte order, so catalogo comes before versao, whereas
// escrever_resposta_catalogo puts versao first. The expected bodies are therefore written out here
// and not built with that function.
TEST_F(Rotas, CatalogoVemEmOrdemDeBytesSoQuandoAVersaoMuda) {
    parear();
    const std::string vazio = R"({"catalogo":{"loja":null,"usuarios":[]},"versao":1})";
    // An unreadable version counts as 0, which differs from the server's 1, so the station gets
    // the full catalogue and no error.
    for (const char* corpo : {R"({"versao":0})", "", "não é json", R"({"versao":"1"})"})
        EXPECT_EQ(de(entregar_catalogo(estado, caixa1, corpo)), (Resposta{200, vazio})) << corpo;
    EXPECT_EQ(de(entregar_catalogo(estado, caixa1, R"({"versao":1})")),
              (Resposta{200, R"({"catalogo":null,"versao":1})"}));

    ASSERT_TRUE(dados::criar_loja(banco.banco(), "Escritório Modelo"));
    testes::criar_usuario_teste(banco.banco(), testes::NovoUsuarioTeste{});
    testes::ConexaoCrua(banco.arquivo())
        .executar("UPDATE usuarios SET permissoes = '[\"ver_clientes\"]' WHERE login = 'ana'");
    // Read back from the database, so the test does not depend on how far the changes above moved
    // the version.
    const std::int64_t versao =
        testes::ler_inteiro(banco.banco(), "SELECT versao FROM sinc_versao");
    // The hash is taken from the stored row and spliced into the expected body, whose other user
    // fields are fixed text.
    const std::string hash = testes::ler_texto(banco.banco(), "SELECT senha_hash FROM usuarios");
    auto r = entregar_catalogo(estado, caixa1, R"({"versao":1})");
    EXPECT_EQ(
        de(r),
        (Resposta{
            200,
            R"({"catalogo":{"loja":{"cep":null,"cnpj":null,"nome":"Escritório Modelo","razao_social":null,"telefone":null},"usuarios":[{"ativo":1,"login":"ana","nome":"Ana Souza","perfil":"dono","permissoes":"[\"ver_clientes\"]","senha_hash":")" +
                hash + R"("}]},"versao":)" + std::to_string(versao) + "}"}));
    // A failed sign-in's count is not part of the catalogue and leaves the version.
    testes::ConexaoCrua(banco.arquivo()).executar("UPDATE usuarios SET tentativas_falhas = 1");
    // The station sends the version read before that update; a null catalogue means the version
    // did not move.
    EXPECT_EQ(de(entregar_catalogo(estado, caixa1, "{\"versao\":" + std::to_string(versao) + "}")),
              (Resposta{200, R"({"catalogo":null,"versao":)" + std::to_string(versao) + "}"}));
}

// Runs the pairing as a real station would, with two generated certificates, so the fingerprints
// in the proofs come from the TLS connection and not from fixture constants.
TEST_F(Rotas, PareamentoESaudacaoPeloClienteDaEstacaoSobreTls) {
    so::Execucao execucao{2, 4};
    const IdentidadeRede id_servidor = *gerar_identidade("SERVIDOR");
    const IdentidadeRede id_caixa = *gerar_identidade("CAIXA 1");
    auto servidor_tls =
        std::make_shared<EstadoServidor>("Escritório Modelo", impressao_de(id_servidor.cert_der));
    // The context given to this server has no fake clock, so the code is stamped with the real
    // steady clock.
    ASSERT_TRUE(definir_codigo(*servidor_tls, kCodigo, std::chrono::steady_clock::now()));
    // Port 0 lets the system pick a free port. It must be read before escuta is moved into the
    // server task below.
    auto escuta = abrir_escuta(execucao, "127.0.0.1", 0);
    ASSERT_TRUE(escuta);
    const std::string endereco = "127.0.0.1:" + std::to_string(escuta->porta());
    so::EmissorParada parada;
    tarefa_servidor(execucao, std::move(*escuta), id_servidor,
                    EstadoRoteador{std::make_shared<ContextoServidor>(
                                       ContextoServidor{"SERVIDOR", banco.compartilhado()}),
                                   servidor_tls},
                    parada.receptor(), rotas_do_servidor());
    // Sends one request with the station's certificate. pino is the server fingerprint to insist
    // on, and is left empty while the station does not know it yet.
    auto pedir = [&](const std::string& rota, std::string corpo, std::optional<std::string> pino,
                     MetodoRede metodo = MetodoRede::post) {
        auto tls = config_cliente_tls(id_caixa, std::move(pino));
        return enviar_pedido_e_esperar(
            execucao, PedidoRede{std::move(corpo), metodo, endereco, tls->config, rota});
    };

    EXPECT_EQ(pedir("/v1/ola", "", std::nullopt, MetodoRede::get).erro(),
              ErroRede(ErroRede::Tipo::NaoPareada));
    LadoCaixa lado;
    auto r1 =
        pedir("/v1/parear/inicio", escrever(PedidoInicio{"CAIXA 1", lado.msg()}), std::nullopt);
    ASSERT_TRUE(r1) << r1.erro().texto();
    auto inicio = ler_resposta_inicio(*r1);
    auto chave = lado.spake.concluir(*dominio::de_hex(inicio->msg));
    ASSERT_TRUE(chave);
    const std::string f_servidor = impressao_de(id_servidor.cert_der);
    const std::string f_caixa = impressao_de(id_caixa.cert_der);
    // From here the server is pinned. The fingerprint used as the pin also goes into the proof,
    // which ties the confirmation to this certificate.
    auto r2 = pedir("/v1/parear/confirmar",
                    escrever(PedidoConfirmar{
                        inicio->sessao, dominio::hex(calcular_prova(*chave, LadoPareamento::caixa,
                                                                    f_servidor, f_caixa))}),
                    f_servidor);
    ASSERT_TRUE(r2) << r2.erro().texto();
    auto confirmada = ler_resposta_confirmar(*r2);
    ASSERT_TRUE(confirmada);
    // The station's last check: only a server that derived the same key for these two certificates
    // can make this proof.
    EXPECT_TRUE(conferir_prova(*chave, LadoPareamento::servidor, f_servidor, f_caixa,
                               *dominio::de_hex(confirmada->prova)));
    auto ola = pedir("/v1/ola", "", f_servidor, MetodoRede::get);
    ASSERT_TRUE(ola) << ola.erro().texto();
    EXPECT_EQ(*ola, escrever(RespostaOla{"Escritório Modelo", confirmada->estacao, "CAIXA 1"}));
    // The address comes from the connection itself, since no request carries one.
    EXPECT_EQ(testes::ler_texto(banco.banco(), "SELECT ultimo_ip FROM estacoes"), "127.0.0.1");
    // A second start finds no code; a bad request reads as the server's refusal.
    EXPECT_EQ(
        pedir("/v1/parear/inicio", escrever(PedidoInicio{"CAIXA 1", lado.msg()}), std::nullopt)
            .erro(),
        ErroRede(ErroRede::Tipo::CodigoRecusado));
    // The 400 body travels through the client: its erro text becomes the reason inside
    // ErroRede::recusado.
    EXPECT_EQ(
        pedir("/v1/parear/inicio", escrever(PedidoInicio{"CAIXA.1", lado.msg()}), std::nullopt)
            .erro(),
        ErroRede::recusado("pedido inválido"));
    // Signals the server task to stop once the last request has been answered.
    parada.parar();
}

}  // namespace
}  // namespace quorvel::rede
