// Test fixture for commands behind the human check: the screenless shell's loop runs on a thread
// of its own (with a main window that keeps it alive) and every check window goes at once to the
// token address of the check host, as the driver does with KX_QV_TOKEN_CONFIRMACAO. Construct it
// before the first command and let it go before the shell. Not shared by threads.
#pragma once

#include <string>
#include <thread>

#include "app/servicos/captcha.hpp"
#include "integracoes/configuracao.hpp"
#include "so/shell_sem_tela.hpp"

namespace quorvel::testes {

class CaptchaResolvido {
  public:
    CaptchaResolvido(so::ShellSemTela& shell, const integracoes::ConfiguracaoServicos& servicos,
                     const std::string& token = "tok-humano")
        : shell_(shell) {
        const auto host = app::host_do_endereco(servicos.url_confirmacao);
        shell_.navegar_ao_criar(std::string(app::kRotuloCaptcha),
                                "https://" + host.value_or("") + "/pronto?t=" + token);
        (void)shell_.criar_janela({}, {});
        laco_ = std::thread([this] { shell_.executar([] {}); });
    }
    ~CaptchaResolvido() {
        shell_.sair(0);
        laco_.join();
    }
    CaptchaResolvido(const CaptchaResolvido&) = delete;
    CaptchaResolvido& operator=(const CaptchaResolvido&) = delete;

  private:
    so::ShellSemTela& shell_;
    std::thread laco_;
};

}  // namespace quorvel::testes
