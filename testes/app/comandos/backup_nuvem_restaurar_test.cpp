// The cloud confirmation and restore commands called directly against a fake platform: the
// guards in their order (also with no users at all), the code request behind the human check,
// the listing handed over as it came, and the restore's checks of the platform's reply and of
// the download (size bound, digest) before a staging and a restart.
#include "app/comandos/backup_nuvem.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/servicos/backup_local.hpp"
#include "backup/formato.hpp"
#include "dominio/base64.hpp"
#include "so/arquivo_inteiro.hpp"
#include "testes/apoio/captcha_teste.hpp"
#include "testes/apoio/plataforma_teste.hpp"
#include "testes/apoio/restauracao_teste.hpp"
#include "testes/apoio/usuarios_teste.hpp"

namespace quorvel::app {
namespace {

namespace fs = std::filesystem;
using dominio::Perfil;
using nlohmann::json;
using testes::RespostaFalsa;

// An id in the form the restore command accepts. The tests also send it wrapped in braces, which
// passes, and "abc", which is refused with a message of its own.
constexpr const char* kId = "0194f3a2-7b1c-7d00-8e00-0000000000c1";

// Starts from a consistent platform: the test database is sealed with a known key, and the fake
// server answers with a reply and a download that match it. A test then spoils one part and looks
// at the refusal.
class ComandosNuvem : public testes::PlataformaTeste {
  protected:
    // The steps build on each other. The key must be filled before the image is sealed with it,
    // and the archive must be in memory before resposta() takes its size and digest.
    ComandosNuvem() {
        chave.fill(0x42);
        const auto imagem = testes::imagem_do_banco(t.banco(), t.pasta());
        testes::gravar_backup(t.pasta() / "copia.kxbk", imagem, chave,
                              testes::manifesto_para(imagem, chave));
        arquivo = so::ler_arquivo_inteiro(t.pasta() / "copia.kxbk", 1 << 26).valor();
        servidor.responder("/auth/v1/otp", RespostaFalsa::json(200, "{}"));
        // The field "outro" means nothing to the program, and its keys are out of alphabetical
        // order on purpose. It shows later that the listing is handed over with fields the command
        // doesn't know.
        servidor.responder("/functions/v1/backup-listar",
                           RespostaFalsa::json(200, R"({"backups":[],"outro":{"z":1,"a":2}})"));
        restaurar_com(resposta());
        servir(std::string(arquivo.begin(), arquivo.end()));
    }
    // The platform's reply for the copy, as a correct one is.
    json resposta() {
        // Worked out from arquivo and chave at the time of the call, so a caller gets a fresh,
        // correct reply and can change one field without touching the next caller's.
        return {{"tamanho", arquivo.size()},
                {"chave", dominio::base64(chave)},
                {"kid", backup::calcular_chave_id(chave)},
                {"url", url},
                {"sha256", backup::sha256_hex(arquivo)}};
    }
    // Replaces the answer set before for this path. The constructor sets a good one and the tests
    // override it.
    void restaurar_com(const json& r) {
        servidor.responder("/functions/v1/backup-restaurar", RespostaFalsa::json(200, r.dump()));
    }
    void servir(std::string corpo, std::uint16_t status = 200) {
        servidor.responder("/storage/v1/object/backups/c1", RespostaFalsa::json(status, corpo));
    }
    // Gives the refusal's text. A restore that succeeds comes back as "(sucesso) null", so both
    // outcomes can be compared as strings.
    std::string restaurar(const std::string& id = kId) {
        return erro(backup_nuvem_restaurar, json{{"backupId", id}}.dump());
    }
    // Files of the backup folder whose names begin with ".nuvem-".
    int temporarios() {
        int n = 0;
        // With the error code, a backup folder that doesn't exist yet gives an empty range and a
        // count of 0 instead of an exception.
        std::error_code e;
        for (const auto& f : fs::directory_iterator(pasta_backups(t.pasta()), e))
            if (f.path().filename().string().starts_with(".nuvem-")) ++n;
        return n;
    }

    backup::Chave chave{};
    std::vector<std::uint8_t> arquivo;
    // Initialised before the constructor's body runs, which needs it through resposta(). The path
    // has to stay the same as the one in servir(), or the download would find no answer.
    const std::string url = servidor.endereco() + "/storage/v1/object/backups/c1";
};

// The cases are cumulative: a later one keeps the state the earlier ones left. In the last, the
// computer is still a station when its data folder goes away, so the demonstration text appearing
// there shows that this check comes before the station's.
TEST_F(ComandosNuvem, GuardasNaOrdem) {
    const std::string demonstracao =
        "No modo demonstração não há backup (os dados não ficam gravados).";
    const std::string estacao =
        "O backup na nuvem é feito pelo servidor do escritório (ou pelo computador único).";
    struct Caso {
        std::function<void()> preparar;
        std::string esperado;
    };
    const Caso casos[] = {
        {[&] {
             // A user has to exist for this refusal. With no users at all the commands work
             // without a sign-in, as on a new installation.
             testes::criar_usuario_teste(t.banco(), {});
             t.sair();
         },
         "Entre com seu usuário e senha."},
        {[&] { t.entrar(Perfil::gerente, "bia", "Bia Lima"); }, "Só o sócio pode fazer isso."},
        {[&] {
             // The partner signs in first, so the profile check passes and the station role is
             // what refuses.
             t.entrar(Perfil::dono);
             t.definir_papel(PapelRede::caixa);
         },
         estacao},
        {[&] { t->pasta_dados.reset(); }, demonstracao},
    };
    // Valid arguments, so that a refusal can't come from the number or the code.
    const json args_confirmar = {{"celular", "11987654321"}, {"codigo", "123456"}};
    for (const Caso& c : casos) {
        c.preparar();
        EXPECT_EQ(erro(backup_nuvem_pedir_codigo, R"({"celular":"11987654321"})"), c.esperado);
        EXPECT_EQ(erro(backup_nuvem_confirmar, args_confirmar.dump()), c.esperado);
        EXPECT_EQ(restaurar(), c.esperado);
    }
    // Three commands in four cases, twelve refusals, and none reached the platform.
    EXPECT_TRUE(servidor.pedidos().empty());
}

TEST_F(ComandosNuvem, CodigoPedidoEConfirmadoSemUsuarios) {
    t.sair();  // a fresh installation: nobody can sign in yet
    // Stands in for the person answering the human check. Its token, "tok-humano", must turn up in
    // the code request below.
    testes::CaptchaResolvido captcha(aplicacao.shell, aplicacao.app.servicos);
    // No number typed and none in the account: refused before any window or request.
    EXPECT_EQ(erro(backup_nuvem_pedir_codigo, R"({"celular":"   "})"),
              "Digite o celular do sócio, o mesmo da conta KX.");
    EXPECT_TRUE(servidor.pedidos().empty());

    // Blanks and the hyphen are dropped, leaving 11987654321. The answer shows it as (11)
    // 98765-4321, while the platform receives it with the country code, +5511987654321.
    EXPECT_EQ(ok(backup_nuvem_pedir_codigo, R"({"celular":" 11 98765-4321 "})"), "(11) 98765-4321");
    auto otp = pedidos_em("/auth/v1/otp");
    ASSERT_EQ(otp.size(), 1u);
    EXPECT_EQ(corpo(otp[0])["phone"], "+5511987654321");
    EXPECT_EQ(corpo(otp[0])["gotrue_meta_security"]["captcha_token"], "tok-humano");

    servidor.responder("/auth/v1/verify", RespostaFalsa::json(400, "{}"));
    EXPECT_EQ(erro(backup_nuvem_confirmar, R"({"celular":"11987654321","codigo":"111111"})"),
              "Código errado ou vencido. Peça um código novo.");
    // A refused code ends the command there: the listing isn't asked for.
    EXPECT_TRUE(pedidos_em("/functions/v1/backup-listar").empty());
    // From here the code is accepted. The new access token "a2" has to be the one the listing
    // request carries, not the token of an earlier session.
    servidor.responder(
        "/auth/v1/verify",
        RespostaFalsa::json(200, R"({"access_token":"a2","refresh_token":"r2",)"
                                 R"("expires_in":3600,"user":{"phone":"5511987654321"}})"));
    // The unknown field survives. Its keys come out as a, z because the JSON library keeps object
    // keys sorted; the content is the same.
    EXPECT_EQ(ok(backup_nuvem_confirmar, R"({"celular":"11987654321","codigo":"123456"})").dump(),
              R"({"backups":[],"outro":{"a":2,"z":1}})");
    const auto listar = pedidos_em("/functions/v1/backup-listar");
    ASSERT_EQ(listar.size(), 1u);
    EXPECT_EQ(listar[0].cabecalho("authorization"), "Bearer a2");
    // One field in the body, the identifier of this installation. The account is told by the
    // authorization header.
    EXPECT_EQ(corpo(listar[0]).size(), 1u);
    EXPECT_TRUE(corpo(listar[0])["dispositivoId"].is_string());

    // Now the account has a mobile: no number typed means the account's.
    EXPECT_EQ(ok(backup_nuvem_pedir_codigo), "(11) 98765-4321");
    // The requests add up since the start of the test: one for the typed number and one for the
    // account's.
    EXPECT_EQ(pedidos_em("/auth/v1/otp").size(), 2u);
}

// Spoils one thing at a time in the reply or the download. The column baixa separates what is
// refused from the reply alone from what is found out after the storage has been asked.
TEST_F(ComandosNuvem, RespostaEDownloadConferidos) {
    const std::string inesperada_backup = "Resposta inesperada do servidor de backup.";
    const std::string inesperada = "Resposta inesperada da Telmaris. Tente de novo.";
    const std::string nao_confere =
        "O backup baixado não confere (arquivo incompleto ou alterado). Tente de novo.";
    const std::string corpo_certo(arquivo.begin(), arquivo.end());
    backup::Chave curta{};
    // One byte short of a 32-byte key. Both lengths give 44 characters in base64, so the check has
    // to be on the decoded bytes, not on the length of the text.
    const std::vector<std::uint8_t> trinta_e_um(31, 1);
    std::string kid_maiusculo = backup::calcular_chave_id(chave);
    for (char& c : kid_maiusculo)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    (void)curta;

    struct Caso {
        const char* nome;
        std::function<void(json&)> mudar;  // the platform's reply
        std::string corpo;                 // what the storage serves
        std::string esperado;
        bool baixa;  // the storage was asked
    };
    // 209'715'201 is 200 MiB (209,715,200) plus one byte. The download is also held to the
    // announced size: one byte more stops it as an unexpected reply, while one byte less gets as
    // far as the comparison and fails there. The altered archive keeps its length, so the digest
    // is what gives it away. The foreign address has the right host and a wrong path, so matching
    // the host isn't enough.
    const Caso casos[] = {
        {"tamanho acima do limite", [](json& r) { r["tamanho"] = 209'715'201; }, corpo_certo,
         inesperada_backup, false},
        {"tamanho fracionario", [](json& r) { r["tamanho"] = 1.5; }, corpo_certo, inesperada_backup,
         false},
        {"tamanho negativo", [](json& r) { r["tamanho"] = -1; }, corpo_certo, inesperada_backup,
         false},
        {"sem chave", [](json& r) { r.erase("chave"); }, corpo_certo, inesperada_backup, false},
        {"chave fora de base64", [](json& r) { r["chave"] = "não!"; }, corpo_certo,
         inesperada_backup, false},
        {"chave de 31 bytes", [&](json& r) { r["chave"] = dominio::base64(trinta_e_um); },
         corpo_certo, "Chave de recuperação inválida: confira as letras e os números.", false},
        {"kid em maiusculas", [&](json& r) { r["kid"] = kid_maiusculo; }, corpo_certo,
         "A chave recebida não confere com o backup. Fale com a KX.", false},
        {"url de outro lugar",
         [&](json& r) { r["url"] = servidor.endereco() + "/outro/backups/c1"; }, corpo_certo,
         inesperada, false},
        {"um byte a mais", [](json&) {}, corpo_certo + "x", inesperada, true},
        {"um byte a menos", [](json&) {}, corpo_certo.substr(1), nao_confere, true},
        {"sem sha256", [](json& r) { r.erase("sha256"); }, corpo_certo, inesperada_backup, true},
        {"sha256 em maiusculas",
         [&](json& r) {
             // The digest is compared letter by letter: the same value in capitals doesn't match.
             std::string s = r["sha256"];
             for (char& c : s)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             r["sha256"] = s;
         },
         corpo_certo, nao_confere, true},
        {"arquivo alterado", [](json&) {},
         std::string(corpo_certo.size() - 1, 'x') + corpo_certo.back(), nao_confere, true},
    };
    for (const Caso& c : casos) {
        // Begins again from a correct reply, so that the change of one case doesn't carry over
        // into the next.
        json r = resposta();
        c.mudar(r);
        restaurar_com(r);
        servir(c.corpo);
        // Forgets the earlier requests, so the count below belongs to this case alone: 1 if the
        // storage was asked, 0 if not.
        servidor.esquecer_pedidos();
        EXPECT_EQ(restaurar(), c.esperado) << c.nome;
        EXPECT_EQ(pedidos_em("/storage/v1/object/backups/c1").size(), c.baixa ? 1u : 0u) << c.nome;
        // A download that is refused must not leave its partial copy in the backup folder.
        EXPECT_EQ(temporarios(), 0) << c.nome;
    }
    EXPECT_EQ(restaurar("abc"), "Escolha um ponto de restauração da lista.");
    restaurar_com(resposta());
    servir("{}", 500);
    EXPECT_EQ(restaurar(), "Não foi possível baixar o backup da nuvem. Tente de novo.");
    // After the whole series of refusals there is still no restart asked for and no staged
    // database that a start-up could pick up.
    EXPECT_EQ(aplicacao.reinicio.pedidos, 0);
    EXPECT_TRUE(testes::arquivos_da_restauracao(t.pasta()).empty());
}

TEST_F(ComandosNuvem, RestauraSemUsuariosComoInstalacaoEReinicia) {
    t.sair();
    // An id in braces is accepted, and the checks below find it with the braces in the request and
    // in the audit.
    EXPECT_EQ(restaurar(std::string("{") + kId + "}"), "(sucesso) null");
    EXPECT_EQ(aplicacao.reinicio.pedidos, 1);
    EXPECT_EQ(temporarios(), 0);
    // The restored database waits under this name beside the current one; the restart is asked for
    // in the same call.
    EXPECT_EQ(testes::arquivos_da_restauracao(t.pasta()).count("loja.db.restaurar"), 1u);
    const auto pedido = pedidos_em("/functions/v1/backup-restaurar").at(0);
    EXPECT_EQ(corpo(pedido)["backupId"], std::string("{") + kId + "}");
    // Nobody is signed in, so the audit names the installation itself as the actor.
    EXPECT_EQ(texto("SELECT usuario FROM auditoria ORDER BY id DESC LIMIT 1"), "instalacao");
    const json detalhe =
        json::parse(texto("SELECT detalhe FROM auditoria ORDER BY id DESC LIMIT 1"));
    EXPECT_EQ(detalhe["backup_id"], std::string("{") + kId + "}");
    // The platform's reply has no computer name; this one comes from the copy.
    EXPECT_EQ(detalhe["computador"], "OUTRO-PC");

    // With users, the signed-in partner is the actor.
    testes::criar_usuario_teste(t.banco(), {});
    t.entrar(Perfil::dono);
    // The earlier restore is still staged. A second one goes through all the same.
    EXPECT_EQ(restaurar(), "(sucesso) null");
    EXPECT_EQ(texto("SELECT usuario FROM auditoria ORDER BY id DESC LIMIT 1"), "ana");
}

}  // namespace
}  // namespace quorvel::app
