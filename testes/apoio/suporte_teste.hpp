// Test fixtures for remote support: recording stand-ins of the desktop (injector, monitors,
// emergency key) and of the web bridge, and a command fixture whose application has them, its
// state registered, and a fake platform that answers the support function. One fixture per test;
// the fakes may be used from several threads.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/estado/aplicacao.hpp"
#include "so/entrada_remota.hpp"
#include "so/par_tela.hpp"
#include "testes/apoio/plataforma_teste.hpp"

namespace quorvel::testes {

class InjetorGravador : public so::InjetorEntrada {
  public:
    so::Retangulo area_virtual() override {
        std::lock_guard<std::mutex> l(mutex_);
        return area;
    }
    void enviar(std::span<const so::RegistroEntrada> registros) override {
        std::lock_guard<std::mutex> l(mutex_);
        envios.emplace_back(registros.begin(), registros.end());
    }
    // Every injection, in order, each with its records.
    std::vector<std::vector<so::RegistroEntrada>> lidos() {
        std::lock_guard<std::mutex> l(mutex_);
        return envios;
    }
    void limpar() {
        std::lock_guard<std::mutex> l(mutex_);
        envios.clear();
    }

    so::Retangulo area{0, 0, 1920, 1080};
    std::vector<std::vector<so::RegistroEntrada>> envios;

  private:
    std::mutex mutex_;
};

class MonitoresFalsos : public so::Monitores {
  public:
    std::vector<so::Monitor> listar() override { return lista; }
    std::vector<so::Monitor> lista{{"HDMI-1", {0, 0, 1920, 1080}, 1.0}};
};

// The key registers unless `recusar`; `apertar()` plays a press on the key's "thread".
class TeclaFalsa : public so::TeclaEmergencia {
  public:
    class Guarda : public so::GuardaTecla {
      public:
        explicit Guarda(TeclaFalsa& t) : tecla_(t) { ++tecla_.ativas; }
        ~Guarda() override {
            --tecla_.ativas;
            ++tecla_.encerradas;
        }

      private:
        TeclaFalsa& tecla_;
    };

    std::unique_ptr<so::GuardaTecla> registrar(std::function<void()> ao_apertar) override {
        ++tentativas;
        if (recusar) return nullptr;
        std::lock_guard<std::mutex> l(mutex_);
        apertar_ = std::move(ao_apertar);
        return std::make_unique<Guarda>(*this);
    }
    void apertar() {
        std::function<void()> f;
        {
            std::lock_guard<std::mutex> l(mutex_);
            f = apertar_;
        }
        if (f) f();
    }

    std::atomic<bool> recusar{false};
    std::atomic<int> tentativas{0};
    std::atomic<int> ativas{0};
    std::atomic<int> encerradas{0};

  private:
    std::mutex mutex_;
    std::function<void()> apertar_;
};

// The web bridge: the events it was asked to push and the windows it served.
class PonteGravadora : public app::PonteJanelas {
  public:
    so::ConteudoWeb conteudo(std::string_view rotulo) override {
        conteudos.emplace_back(rotulo);
        so::ConteudoWeb c;
        c.endereco_inicial = "quorvel://app/index.html?janela=" + std::string(rotulo);
        return c;
    }
    void emitir(std::string_view evento, std::string_view) override {
        eventos.emplace_back(evento);
    }

    std::vector<std::string> conteudos;
    std::vector<std::string> eventos;
};

class SuporteTeste : public PlataformaTeste {
  protected:
    SuporteTeste() {
        aplicacao.app.dispositivos = {injetor, monitores, tecla, so::par_tela_ausente()};
        aplicacao.app.definir_ponte(ponte);
        // The fixture owns the state; the application only refers to it.
        aplicacao.app.registrar_estado(
            std::shared_ptr<app::Estado>(&t.estado(), [](app::Estado*) {}));
    }

    ~SuporteTeste() override {
        // The key's guard refers to the fake key, which goes before the state.
        if (auto tecla_viva = t->estado_suporte->tecla_emergencia.travar()) (**tecla_viva).reset();
    }

    // Runs the window work posted so far (the banner, the events).
    void janelas() { aplicacao.shell.processar_pendentes(); }

    std::shared_ptr<InjetorGravador> injetor = std::make_shared<InjetorGravador>();
    std::shared_ptr<MonitoresFalsos> monitores = std::make_shared<MonitoresFalsos>();
    std::shared_ptr<TeclaFalsa> tecla = std::make_shared<TeclaFalsa>();
    std::shared_ptr<PonteGravadora> ponte = std::make_shared<PonteGravadora>();
};

}  // namespace quorvel::testes
