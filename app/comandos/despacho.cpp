/*
 * Finds the command's entry, fetches the state it needs and runs its handler, either right here or
 * on the blocking pool. executar turns the three kinds of handler and their failures into one
 * Resposta, so both paths answer alike. On the pool path a shared Pedido carries the arguments,
 * the responder and the budget reservation from the post to the reply.
 */
#include "app/comandos/despacho.hpp"

#include <cstdio>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/comandos/registro.hpp"
#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "dominio/json.hpp"

namespace quorvel::app {

std::string texto_comando_inexistente(std::string_view nome) {
    return "O comando \"" + std::string(nome) + "\" não existe.";
}

namespace {

// Runs the handler; anything it throws becomes the fixed sentence.
Resposta executar(const EntradaComando& entrada, Aplicacao& app, Estado* estado,
                  const Argumentos& argumentos) {
    try {
        // The state is dereferenced unchecked here, so an entry with em_texto must leave
        // sem_estado unset: the dispatcher passes a null state for entries that have sem_estado.
        if (entrada.em_texto) {
            RespostaTexto r = entrada.em_texto(app, *estado, argumentos);
            if (!r) return {false, r.erro()};
            return {true, std::move(*r)};
        }
        RespostaComando r = estado ? entrada.manipulador(app, *estado, argumentos)
                                   : entrada.sem_estado(app, argumentos);
        if (!r) return {false, r.erro()};
        return {true, dominio::json_compacto(*r)};
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel: o comando %s falhou: %s\n", argumentos.comando().c_str(),
                     e.what());
    } catch (...) {
        std::fprintf(stderr, "quorvel: o comando %s falhou\n", argumentos.comando().c_str());
    }
    return {false, std::string(kTextoErroInterno)};
}

struct Pedido {
    Argumentos argumentos;
    Responder responder;
    // Held from the post until the command starts (or the pool drops the task unrun).
    base::Orcamento::Reserva espera;
};

}  // namespace

base::Orcamento& espera_de_comandos() {
    static base::Orcamento orcamento(kLimiteEsperaComandos);
    return orcamento;
}

bool despachar_comando(Aplicacao& app, Argumentos argumentos, Responder responder) {
    return despachar_comando(registro_de_comandos(), app, std::move(argumentos),
                             std::move(responder));
}

bool despachar_comando(std::span<const EntradaComando> registro, Aplicacao& app,
                       Argumentos argumentos, Responder responder) {
    const EntradaComando* entrada = procurar_comando(registro, argumentos.comando());
    if (!entrada) return false;

    // The task captures this shared pointer, so the state outlives the handler even if the
    // application lets go of it meanwhile.
    std::shared_ptr<Estado> estado;
    if (!entrada->sem_estado) {
        estado = app.estado();
        if (!estado) {
            responder({false, std::string(kTextoEstadoIndisponivel)});
            return true;
        }
    }

    if (entrada->modo == Modo::sincrono) {
        responder(executar(*entrada, app, estado.get(), argumentos));
        return true;
    }

    // The size must be taken before argumentos is moved into the Pedido below.
    auto espera = espera_de_comandos().reservar(argumentos.memoria());
    auto pedido = std::make_shared<Pedido>(
        Pedido{std::move(argumentos), std::move(responder), std::move(espera)});
    app.execucao.bloqueante([&app, entrada, estado, pedido] {
        // Released first, so a long-running command does not keep its share of the waiting budget.
        pedido->espera.liberar();
        Resposta resposta = executar(*entrada, app, estado.get(), pedido->argumentos);
        // Capturing pedido keeps the responder alive after the pool task has ended.
        app.shell.postar([pedido, resposta = std::move(resposta)]() mutable {
            pedido->responder(std::move(resposta));
        });
    });
    return true;
}

}  // namespace quorvel::app
