// ShellSemTela: the window system without a screen, for the command driver and the tests. Windows
// and the tray icon are records in memory; the event loop is a queue of posted tasks on the
// thread that calls executar(). Tests play the user through the simulation calls below, which,
// like every handler, must run on the loop's thread (post them with postar()).
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "so/janela.hpp"

namespace quorvel::so {

class ShellSemTela;

class JanelaSemTela : public JanelaApp {
  public:
    JanelaSemTela(ShellSemTela& shell, DefinicaoJanela definicao, ConteudoWeb conteudo);
    const std::string& rotulo() const override { return definicao_.rotulo; }
    bool mostrar() override;
    bool desminimizar() override;
    bool focar() override;
    bool esconder() override;
    bool definir_titulo(const std::string& titulo) override;
    bool comecar_arraste() override;
    bool executar_script(const std::string& codigo) override;
    void ao_pedir_fechar(std::function<bool()> decidir) override;
    // Posts the close request (ShellSemTela::pedir_fechar) to the loop.
    bool fechar() override;
    void ao_destruir(std::function<void()> avisar) override { avisar_ = std::move(avisar); }

    bool visivel() const { return visivel_; }
    bool minimizada() const { return minimizada_; }
    bool focada() const { return focada_; }
    void minimizar() { minimizada_ = true, focada_ = false; }
    const ConteudoWeb& conteudo() const { return conteudo_; }
    const std::string& titulo() const { return definicao_.titulo; }
    // The window as it was created (the title as it is now).
    const DefinicaoJanela& definicao() const { return definicao_; }
    int arrastes() const { return arrastes_; }
    // Every script run in the page, in order.
    const std::vector<std::string>& scripts() const { return scripts_; }
    // The close handler's decision (true when there is none).
    bool decidir_fechar();
    // The destruction handler, taken out (it runs once).
    std::function<void()> tirar_aviso() { return std::exchange(avisar_, nullptr); }

  private:
    ShellSemTela& shell_;
    DefinicaoJanela definicao_;
    ConteudoWeb conteudo_;
    bool visivel_;
    bool minimizada_ = false;
    bool focada_ = false;
    int arrastes_ = 0;
    std::vector<std::string> scripts_;
    std::function<bool()> decidir_;
    std::function<void()> avisar_;
};

class ShellSemTela : public Shell {
  public:
    Resultado<JanelaApp*> criar_janela(const DefinicaoJanela& definicao,
                                       ConteudoWeb conteudo) override;
    JanelaSemTela* janela(std::string_view rotulo) override;
    bool destruir_janela(std::string_view rotulo) override;
    Resultado<void> criar_bandeja(DefinicaoBandeja definicao) override;
    void postar(std::function<void()> tarefa) override;
    void sair(int codigo) override;
    int executar(std::function<void()> ao_iniciar) override;

    // Simulations (on the loop's thread). The user asks to close the window: true when it closed.
    bool pedir_fechar(std::string_view rotulo);
    // The tray icon as created (none before criar_bandeja).
    const std::optional<DefinicaoBandeja>& bandeja() const { return bandeja_; }
    // Runs the tasks posted so far on the calling thread, which then plays the loop's thread (for
    // tests that call handlers without running the loop). Their number.
    std::size_t processar_pendentes();
    // Makes the next criar_bandeja fail with this text.
    void falhar_bandeja(std::string texto) { falha_bandeja_ = std::move(texto); }
    // Plays a page that goes to `endereco` on its own: each window later created with this label
    // has its `navegar` handler asked once for that address (posted right after the creation).
    // Set before the loop runs.
    void navegar_ao_criar(std::string rotulo, std::string endereco);

  private:
    std::map<std::string, std::unique_ptr<JanelaSemTela>, std::less<>> janelas_;
    std::optional<DefinicaoBandeja> bandeja_;
    std::optional<std::string> falha_bandeja_;
    std::map<std::string, std::string, std::less<>> navegacoes_ao_criar_;

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> fila_;
    std::optional<int> saida_;
};

}  // namespace quorvel::so
