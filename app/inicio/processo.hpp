// The process start, shared by the program and the command driver: it prepares the environment
// (the web view's variables), registers the start-with-session facility, builds the application
// context on a thread with an 8 MiB stack, creates the window shell and the main window, and
// hands the main thread to the event loop, which runs the set-up and then carries every event
// and reply. At exit it stops the reference calculator that this run started. After a restart
// was asked (Aplicacao::reinicio) it also closes the office database and, in the program, starts
// the new instance (so/reinicio.hpp).
//
// Exit codes: 0 for a normal end; 1 when the application can't be built ("O Quorvel não
// conseguiu iniciar: " and the error on standard error) or the set-up fails (its text on
// standard error); 101 when the environment can't be prepared or the context can't be built.
//
// Call once, from main(), before any other thread exists.
#pragma once

#include <functional>
#include <memory>

#include "base/resultado.hpp"
#include "integracoes/configuracao.hpp"
#include "so/entrada_remota.hpp"
#include "so/janela.hpp"

namespace quorvel::app {

class Aplicacao;

// What differs between the program and the driver.
struct OpcoesProcesso {
    // Creates the window shell on the calling thread; an error text ends the start with code 1.
    std::function<Resultado<std::unique_ptr<so::Shell>>()> criar_shell;
    // The service settings; called before any thread exists (the driver reads its environment).
    std::function<integracoes::ConfiguracaoServicos()> servicos =
        integracoes::configuracao_compilada;
    // What the main window's page shows and how its messages reach the program. Without it the
    // window shows a blank page and refuses every message.
    std::function<so::ConteudoWeb(Aplicacao&)> conteudo;
    // The desktop for remote support, made once the window shell exists; without it the
    // stand-ins of a program without a desktop.
    std::function<so::DispositivosSuporte()> dispositivos;
    // Runs on the window system's thread right after a successful set-up.
    std::function<void(Aplicacao&)> depois_da_configuracao;
    // Whether a restart starts a new instance (the program) or only ends this one (the driver).
    bool relancar_ao_reiniciar = true;
};

// Never returns: ends the process with the exit code (after flushing the standard streams).
[[noreturn]] void executar_processo(int argc, char** argv, OpcoesProcesso opcoes);

}  // namespace quorvel::app
