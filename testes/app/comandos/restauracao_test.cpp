// The restore and recovery-key commands called directly: the partner's gate in its order (the
// station and the demonstration refused before the password costs an attempt), the key each
// restore uses, the audit entries and the restart that ends a restore.
#include "app/comandos/restauracao.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/servicos/backup_local.hpp"
#include "testes/apoio/comandos_teste.hpp"
#include "testes/apoio/restauracao_teste.hpp"
#include "testes/apoio/usuarios_teste.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

namespace fs = std::filesystem;
using dominio::Perfil;
using nlohmann::json;

// Each test gets its own database, data folder and user, so the failed-attempt count, the audit
// log and the restart count start from nothing. Tests call the command functions directly and
// compare the text they answer.
class ComandosRestauracao : public testes::ComandosTeste {
  protected:
    // The user is inserted before the image is taken, so every archive sealed from `imagem` holds
    // a database that already has that user. Changes a test makes later are not in the archives.
    ComandosRestauracao() {
        t.relogio().definir_utc(testes::momento_utc(2026, 12, 17, 15));
        testes::criar_usuario_teste(t.banco(), testes::NovoUsuarioTeste{});
        imagem = testes::imagem_do_banco(t.banco(), t.pasta());
    }
    // An archive of this office's data sealed with `chave`.
    fs::path arquivo_com(const backup::Chave& chave, const std::string& nome = "copia.kxbk") {
        // The manifest is built from the same image and key that seal the archive, so the two
        // agree and a refusal can be blamed on what the test varied.
        testes::gravar_backup(t.pasta() / nome, imagem, chave,
                              testes::manifesto_para(imagem, chave));
        return t.pasta() / nome;
    }
    // `recuperacao` is JSON rather than a string so that a test can send null, meaning no recovery
    // text, as well as any text. The password defaults to the right one, leaving only the archive
    // and the key to decide the outcome.
    std::string restaurar(const fs::path& arquivo, const json& recuperacao,
                          const std::string& senha = "senha-certa") {
        const json args = {
            {"arquivo", arquivo.string()}, {"chaveRecuperacao", recuperacao}, {"senha", senha}};
        return erro(backup_restaurar, args.dump());
    }
    // Read from the database itself, so it shows what the command really charged to the user and
    // not only what it answered.
    std::int64_t falhas() {
        return inteiro("SELECT tentativas_falhas FROM usuarios WHERE login = 'ana'");
    }

    // The base class is built first, so t.pasta() is already usable here, and member initialisers
    // run before the constructor body, so the variable is redirected before the body touches the
    // database.
    testes::VariavelTemporaria xdg{"XDG_CONFIG_HOME", (t.pasta() / "config").c_str()};
    testes::Bytes imagem;
};

TEST_F(ComandosRestauracao, GuardaNaOrdemEAntesDaSenha) {
    // The archive is valid and sealed with this office's own key, so nothing about the file can
    // explain a refusal in the table below.
    const fs::path arquivo = arquivo_com(obter_chave_backup(t.banco()).valor());
    struct Caso {
        const char* nome;
        std::function<void()> preparar;
        std::string esperado;
        std::int64_t falhas;  // failed attempts counted
    };
    // Each case breaks one condition of an otherwise accepted partner. The wrong password goes
    // with every call, so an answer other than the password message proves that the earlier check
    // spoke first and that no attempt was charged.
    const Caso casos[] = {
        {"sem sessao", [&] { t.sair(); }, "Entre com seu usuário e senha.", 0},
        {"sem permissao", [&] { t.entrar(Perfil::fiscal, "ana"); },
         "Seu usuário não tem permissão para esta ação.", 0},
        {"nao socio",
         [&] {
             // The manager is given the permission explicitly, to get past the check that stops
             // the fiscal above and reach the one that asks for the partner.
             t.entrar(Perfil::gerente, "ana", "Ana",
                      dominio::ListaPermissoes{dominio::Permissao::configurar_loja});
         },
         "Só o sócio pode fazer isso.", 0},
        {"estacao", [&] { t.definir_papel(PapelRede::caixa); },
         "Este computador é uma estação da rede: faça isso no servidor do escritório (os dados "
         "ficam lá).",
         0},
        {"demonstracao", [&] { t.estado().pasta_dados.reset(); },
         "No modo demonstração não há backup (os dados não ficam gravados).", 0},
        {"senha errada", [] {}, "Usuário ou senha incorretos.", 1},
    };
    for (const auto& caso : casos) {
        // Session, role and data folder are all put back first, because the change made by the
        // previous case would otherwise still be in force and answer in place of this one.
        t.entrar(Perfil::dono, "ana");
        t.definir_papel(PapelRede::sozinho);
        t.estado().pasta_dados = t.pasta();
        caso.preparar();
        const auto antes = falhas();
        EXPECT_EQ(restaurar(arquivo, nullptr, "errada"), caso.esperado) << caso.nome;
        EXPECT_EQ(erro(backup_chave_recuperacao, R"({"senha":"errada"})"), caso.esperado)
            << caso.nome;
        // Both commands were called with the wrong password, so the last case must add 2 x 1 = 2
        // attempts and the others 2 x 0 = 0.
        EXPECT_EQ(falhas() - antes, 2 * caso.falhas) << caso.nome;
    }
    // After twelve refused calls nothing may be staged in the data folder, no restart asked for
    // and no audit entry written.
    EXPECT_TRUE(testes::arquivos_da_restauracao(t.pasta()).empty());
    EXPECT_EQ(aplicacao.reinicio.pedidos, 0);
    EXPECT_TRUE(auditoria().empty());
}

TEST_F(ComandosRestauracao, ArquivoEChaveRecusados) {
    const auto chave = obter_chave_backup(t.banco()).valor();
    // One good archive serves the whole table: its copy with the upper-case extension has valid
    // contents and is refused for its name alone, and the last two cases pair it with bad recovery
    // texts.
    const fs::path bom = arquivo_com(chave);
    fs::create_directories(t.pasta() / "pasta.kxbk");
    fs::copy_file(bom, t.pasta() / "copia.KXBK");
    const std::string escolha = "Escolha um arquivo de backup (.kxbk) da lista.";
    const std::string invalida = "Chave de recuperação inválida: confira as letras e os números.";
    struct Caso {
        fs::path arquivo;
        json recuperacao;
        std::string esperado;
    };
    // The password is right here, so the gate is passed and the file or the text is what gets
    // refused. A folder with the right extension counts as no file, and a correct key with one
    // character too many is refused, not cut to length.
    const Caso casos[] = {
        {t.pasta() / "pasta.kxbk", nullptr, escolha},
        {t.pasta() / "copia.KXBK", nullptr, escolha},
        {t.pasta() / "nao-existe.kxbk", nullptr, escolha},
        {bom, "ABCD-EFGH", invalida},
        {bom, backup::formatar_chave_recuperacao(chave) + "A", invalida},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(restaurar(caso.arquivo, caso.recuperacao), caso.esperado)
            << caso.arquivo << " " << caso.recuperacao;
    EXPECT_TRUE(testes::arquivos_da_restauracao(t.pasta()).empty());
    EXPECT_EQ(aplicacao.reinicio.pedidos, 0);
}

TEST_F(ComandosRestauracao, CadaArquivoComASuaChave) {
    // Another office's key, as its partner wrote it down.
    backup::Chave alheia{};
    alheia.fill(0x5a);
    const std::string recuperacao = backup::formatar_chave_recuperacao(alheia);
    const std::string outra_chave =
        "Este backup foi feito com outra chave. Informe a chave de recuperação do escritório que "
        "fez o backup.";
    struct Caso {
        const char* nome;
        bool alheio;  // the archive made with the other office's key
        json recuperacao;
        std::string esperado;  // "" for a restore staged
    };
    // Blank text counts as no text, so the office's own key is used. A typed key is accepted with
    // spaces around it, in lower case and without hyphens, as a person may copy it from paper.
    const Caso casos[] = {
        {"do escritorio sem texto", false, nullptr, ""},
        {"do escritorio texto em branco", false, " \t ", ""},
        {"alheio sem texto", true, nullptr, outra_chave},
        {"alheio com o texto entre espacos", true, "  " + recuperacao + " ", ""},
        {"alheio em minusculas sem hifens", true,
         [&] {
             std::string s;
             for (char c : recuperacao)
                 if (c != '-') s += static_cast<char>(std::tolower(c));
             return s;
         }(),
         ""},
    };
    // Restarts add up over the cases: the four restores that succeed take the count to 1, 2, 3 and
    // 4, and the refused one in the middle must leave it at 2.
    int reinicios = 0;
    for (const auto& caso : casos) {
        const auto chave = caso.alheio ? alheia : obter_chave_backup(t.banco()).valor();
        const fs::path arquivo = arquivo_com(chave, std::string(caso.nome) + ".kxbk");
        const std::string r = restaurar(arquivo, caso.recuperacao);
        if (!caso.esperado.empty()) {
            EXPECT_EQ(r, caso.esperado) << caso.nome;
            EXPECT_EQ(aplicacao.reinicio.pedidos, reinicios) << caso.nome;
            continue;
        }
        EXPECT_EQ(r, "(sucesso) null") << caso.nome;
        EXPECT_EQ(aplicacao.reinicio.pedidos, ++reinicios) << caso.nome;
        // Computer, date and office come from the archive's manifest: the date is in November
        // while the test clock stands in December. The keys are in alphabetical order, and the
        // path is pasted in raw, which matches only while it needs no JSON escaping.
        EXPECT_EQ(
            auditoria().back(),
            R"(backup_restaurado {"arquivo":")" + arquivo.string() +
                R"(","computador":"OUTRO-PC","criado_em":"2026-11-30T18:00:00Z","loja":"Escritório de Origem"})")
            << caso.nome;
        // The id staged beside the database must be that of the key that sealed this archive,
        // which for a foreign one is not the office's own. Only the start of the file is compared.
        EXPECT_TRUE(testes::arquivos_da_restauracao(t.pasta())
                        .at("loja.db.restaurar.chave")
                        .starts_with(R"({"id":")" + backup::calcular_chave_id(chave)))
            << caso.nome;
    }
}

TEST_F(ComandosRestauracao, AuditoriaQueFalhaDeixaPreparadoSemReiniciar) {
    const fs::path arquivo = arquivo_com(obter_chave_backup(t.banco()).valor());
    // The audit chain refuses every append.
    testes::ConexaoCrua(t.pasta() / "loja.db")
        .executar(
            "CREATE TRIGGER recusa BEFORE INSERT ON auditoria BEGIN SELECT RAISE(ABORT, "
            "'recusada'); END");
    EXPECT_EQ(restaurar(arquivo, nullptr), "Erro ao ler ou gravar no banco de dados.");
    EXPECT_EQ(aplicacao.reinicio.pedidos, 0);
    // Staging comes before the audit entry and is not undone when that entry fails: both files
    // stay, but no restart is requested.
    EXPECT_EQ(testes::arquivos_da_restauracao(t.pasta()).size(), 2u);
}

TEST_F(ComandosRestauracao, ChaveDeRecuperacaoMostradaERegistrada) {
    // No key yet: made now, and the next backup uses it.
    EXPECT_EQ(texto("SELECT coalesce(chave_id, 'nenhuma') FROM backup_config"), "nenhuma");
    const auto primeira = ok(backup_chave_recuperacao, R"({"senha":"senha-certa"})");
    const std::string id = primeira["id"];
    const std::string chave = primeira["chave"];
    ASSERT_EQ(primeira.begin().key(), "chave");
    // Fourteen groups of four characters and the thirteen hyphens between them: 56 + 13 = 69. The
    // hyphens fall at 4, 9 and so on up to 64, so the last group starts at 65.
    ASSERT_EQ(chave.size(), 69u);
    for (std::size_t i = 4; i < chave.size(); i += 5)
        EXPECT_EQ(chave[i], '-') << i;
    std::string inicio_do_id = id.substr(0, 4);
    for (auto& c : inicio_do_id)
        c = static_cast<char>(std::toupper(c));
    // The last group repeats the first four characters of the key's id in upper case, which ties a
    // written key to the id stored in the database.
    EXPECT_EQ(chave.substr(65), inicio_do_id);
    EXPECT_EQ(backup::ler_chave_recuperacao(chave), obter_chave_backup(t.banco()).valor());
    EXPECT_EQ(texto("SELECT chave_id FROM backup_config"), id);
    EXPECT_EQ(texto("SELECT recuperacao_vista_por FROM backup_config"), "ana");
    // Kept for comparison: the clock moves five seconds before the refused call, so a rewritten
    // time would differ from this one.
    const std::string vista = texto("SELECT recuperacao_vista_em FROM backup_config");

    // A wrong password shows nothing and records nothing.
    t.relogio().avancar(std::chrono::seconds(5));
    EXPECT_EQ(erro(backup_chave_recuperacao, R"({"senha":"errada"})"),
              "Usuário ou senha incorretos.");
    EXPECT_EQ(texto("SELECT recuperacao_vista_em FROM backup_config"), vista);
    EXPECT_EQ(falhas(), 1);

    // Each showing is recorded again and audited.
    EXPECT_EQ(ok(backup_chave_recuperacao, R"({"senha":"senha-certa"})"), primeira);
    const auto linhas = auditoria();
    // Two entries for three calls: the wrong password left none. Both carry the same id, since the
    // second showing returns the existing key instead of making another.
    ASSERT_EQ(linhas.size(), 2u);
    for (const auto& linha : linhas)
        EXPECT_EQ(linha, R"(backup_chave_vista {"chave_id":")" + id + "\"}");
}

}  // namespace
}  // namespace quorvel::app
