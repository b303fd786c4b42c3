/*
 * Keeps windows in a map by label and runs posted tasks one at a time on the thread inside
 * executar(). mutex_ covers just the queue and the exit code; windows, tray and planned
 * navigations have no lock, so other threads must go through postar(). A close travels from
 * fechar() through the queue to pedir_fechar(), which asks the window's handler before destroying
 * it, and losing the last window ends the loop.
 */
#include "so/shell_sem_tela.hpp"

#include <cstdio>
#include <exception>

namespace quorvel::so {

// visivel_ is read from the definicao_ member, since the parameter has been moved from; this
// relies on definicao_ being declared first.
JanelaSemTela::JanelaSemTela(ShellSemTela& shell, DefinicaoJanela definicao, ConteudoWeb conteudo)
    : shell_(shell),
      definicao_(std::move(definicao)),
      conteudo_(std::move(conteudo)),
      visivel_(definicao_.visivel) {}

bool JanelaSemTela::mostrar() {
    visivel_ = true;
    return true;
}

bool JanelaSemTela::desminimizar() {
    minimizada_ = false;
    return true;
}

bool JanelaSemTela::focar() {
    // Focusing neither shows nor restores: a hidden or minimized window loses its focus mark and
    // the call returns false.
    focada_ = visivel_ && !minimizada_;
    return focada_;
}

bool JanelaSemTela::esconder() {
    visivel_ = false;
    focada_ = false;
    return true;
}

bool JanelaSemTela::definir_titulo(const std::string& titulo) {
    definicao_.titulo = titulo;
    return true;
}

bool JanelaSemTela::comecar_arraste() {
    ++arrastes_;
    return true;
}

bool JanelaSemTela::executar_script(const std::string& codigo) {
    scripts_.push_back(codigo);
    return true;
}

void JanelaSemTela::ao_pedir_fechar(std::function<bool()> decidir) {
    decidir_ = std::move(decidir);
}

bool JanelaSemTela::fechar() {
    // The task carries a copy of the label, not the window, which may be destroyed before the task
    // runs.
    shell_.postar([&shell = shell_, rotulo = definicao_.rotulo] { shell.pedir_fechar(rotulo); });
    return true;
}

bool JanelaSemTela::decidir_fechar() {
    return decidir_ ? decidir_() : true;
}

Resultado<JanelaApp*> ShellSemTela::criar_janela(const DefinicaoJanela& definicao,
                                                 ConteudoWeb conteudo) {
    if (janelas_.count(definicao.rotulo))
        return falha("Já existe uma janela chamada " + definicao.rotulo + ".");
    auto janela = std::make_unique<JanelaSemTela>(*this, definicao, std::move(conteudo));
    JanelaSemTela* p = janela.get();
    janelas_.emplace(definicao.rotulo, std::move(janela));
    // Posted so that the caller receives the window before its handler runs. The entry stays, so a
    // window recreated under this label navigates again.
    if (auto i = navegacoes_ao_criar_.find(definicao.rotulo); i != navegacoes_ao_criar_.end()) {
        postar([this, rotulo = definicao.rotulo, endereco = i->second] {
            // The window may be gone by now.
            if (auto* aberta = this->janela(rotulo); aberta && aberta->conteudo().navegar)
                aberta->conteudo().navegar(endereco, false);
        });
    }
    return static_cast<JanelaApp*>(p);
}

JanelaSemTela* ShellSemTela::janela(std::string_view rotulo) {
    auto i = janelas_.find(rotulo);
    return i == janelas_.end() ? nullptr : i->second.get();
}

bool ShellSemTela::destruir_janela(std::string_view rotulo) {
    auto i = janelas_.find(rotulo);
    if (i == janelas_.end()) return false;
    // The handler is taken out before the erase destroys its owner, and runs with the label
    // already free. If it creates another window, the map isn't empty and the loop goes on.
    auto avisar = i->second->tirar_aviso();
    janelas_.erase(i);
    if (avisar) avisar();
    if (janelas_.empty()) sair(0);
    return true;
}

void ShellSemTela::navegar_ao_criar(std::string rotulo, std::string endereco) {
    navegacoes_ao_criar_[std::move(rotulo)] = std::move(endereco);
}

Resultado<void> ShellSemTela::criar_bandeja(DefinicaoBandeja definicao) {
    // The exchange clears the planned failure, so the following attempt succeeds.
    if (falha_bandeja_) return falha(*std::exchange(falha_bandeja_, std::nullopt));
    bandeja_ = std::move(definicao);
    return {};
}

void ShellSemTela::postar(std::function<void()> tarefa) {
    {
        std::lock_guard<std::mutex> l(mutex_);
        fila_.push_back(std::move(tarefa));
    }
    cv_.notify_one();
}

void ShellSemTela::sair(int codigo) {
    {
        std::lock_guard<std::mutex> l(mutex_);
        // The first code wins: sair(0) followed by sair(3) ends with 0.
        if (!saida_) saida_ = codigo;
    }
    cv_.notify_one();
}

bool ShellSemTela::pedir_fechar(std::string_view rotulo) {
    auto i = janelas_.find(rotulo);
    if (i == janelas_.end() || !i->second->decidir_fechar()) return false;
    return destruir_janela(rotulo);
}

std::size_t ShellSemTela::processar_pendentes() {
    std::deque<std::function<void()>> tarefas;
    {
        std::lock_guard<std::mutex> l(mutex_);
        // Tasks run without the lock, so they may post. If one of three posts another, this
        // returns 3 and the new one waits for the next call.
        tarefas.swap(fila_);
    }
    for (auto& tarefa : tarefas)
        tarefa();
    return tarefas.size();
}

int ShellSemTela::executar(std::function<void()> ao_iniciar) {
    postar(std::move(ao_iniciar));
    for (;;) {
        std::function<void()> tarefa;
        {
            std::unique_lock<std::mutex> l(mutex_);
            cv_.wait(l, [this] { return saida_ || !fila_.empty(); });
            // The exit code is checked before the queue, so tasks still queued when it is set
            // don't run.
            if (saida_) return *saida_;
            tarefa = std::move(fila_.front());
            fila_.pop_front();
        }
        // A task that throws is reported and the loop continues with the next one.
        try {
            tarefa();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quorvel: erro na tarefa da janela: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "quorvel: erro desconhecido na tarefa da janela\n");
        }
    }
}

}  // namespace quorvel::so
