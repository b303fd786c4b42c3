// The memory an update's download costs: a 200 MiB package served over HTTPS, written as it
// arrives into the private temporary file and digested on the way, its signature checked, then
// handed to a stand-in that installs nothing. The download runs in a child process, forked once the
// server is ready, so that what the server holds stays in the parent. Reported: the child's peak
// resident size during the download above what it held before, and the time. Run by hand:
//   build/bench/bench_atualizacao
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "app/servicos/atualizacao.hpp"
#include "base/relogio.hpp"
#include "bench/apoio_bench.hpp"
#include "testes/apoio/chave_minisign_teste.hpp"
#include "testes/apoio/servidor_https_falso.hpp"

namespace {

using namespace quorvel;
using bench::status_mib;

constexpr std::size_t kTamanhoPacote = 200u << 20;

class SemInstalar : public so::AtualizadorPrograma {
  public:
    Resultado<void> instalar(const std::filesystem::path&, const std::filesystem::path&,
                             std::string_view) override {
        return {};
    }
};

void BM_DownloadDoPacote(benchmark::State& state) {
    testes::ChaveDeTeste chave;
    std::string pacote(kTamanhoPacote, '\0');
    std::mt19937_64 gerador(7);
    for (std::size_t i = 0; i + 8 <= pacote.size(); i += 8) {
        const auto v = gerador();
        std::memcpy(pacote.data() + i, &v, 8);
    }
    const std::string assinatura = chave.minisig(testes::Bytes(pacote.begin(), pacote.end()));
    testes::ServidorHttpsFalso servidor;
    servidor.responder("/pacotes/q.tar.gz", testes::RespostaFalsa::json(200, std::move(pacote)));
    base::RelogioFalso relogio;
    plataforma::ClientePlataforma cliente(relogio,
                                          {servidor.endereco(), "chave", servidor.caminho_ca()});
    const integracoes::AtualizacaoOferecida oferecida{
        "1.1.0", "", false, {servidor.endereco() + "/pacotes/q.tar.gz", assinatura}};
    SemInstalar atualizador;
    for (auto _ : state) {
        int tubo[2];
        if (::pipe(tubo) != 0) throw std::runtime_error("pipe");
        const pid_t filho = ::fork();
        if (filho == 0) {
            const double antes = status_mib("VmRSS");
            bench::zerar_pico();
            auto r = app::baixar_e_instalar(cliente, oferecida, chave.arquivo_publico(), "/opt/q",
                                            atualizador);
            double acima = r ? status_mib("VmHWM") - antes : -1;
            (void)!::write(tubo[1], &acima, sizeof acima);
            ::_exit(r ? 0 : 1);
        }
        ::close(tubo[1]);
        double acima = -1;
        (void)!::read(tubo[0], &acima, sizeof acima);
        ::close(tubo[0]);
        int situacao = 0;
        ::waitpid(filho, &situacao, 0);
        if (acima < 0) throw std::runtime_error("o download falhou");
        state.counters["pico_acima_MiB"] = acima;
    }
}
BENCHMARK(BM_DownloadDoPacote)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
