// The network's run-time state: what parar_rede stops and clears, with nothing running and with
// a task waiting on the stop signal, and what an unusable lock reads as.
#include "app/estado/estado_rede.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "testes/apoio/publicador_falso.hpp"

namespace quorvel::app {
namespace {

using namespace std::chrono_literals;

using testes::PublicadorFalso;

// The station fields as a pass of the loop leaves them.
void depois_de_um_passo(base::Trava<EstadoRede>& rede) {
    // The guard lives until the end of the function, so the three fields change under a single
    // lock.
    auto g = rede.travar();
    (*g)->aviso = "O servidor não respondeu.";
    (*g)->ultimo_contato = std::chrono::steady_clock::time_point(5s);
    (*g)->conectado = true;
}

TEST(EstadoRede, PararSemNadaRodandoSoLimpaOsCamposDaEstacao) {
    base::Trava<EstadoRede> rede;
    EXPECT_EQ(papel_atual(rede), PapelRede::sozinho);
    const SituacaoEstacao nova = ler_situacao_estacao(rede);
    EXPECT_FALSE(nova.aviso || nova.ultimo_contato || nova.conectado);
    EXPECT_EQ(servidor_em_execucao(rede), nullptr);

    definir_papel(rede, PapelRede::caixa);
    depois_de_um_passo(rede);
    // The second round stops a network that is already stopped, which must change nothing more.
    // The role stays `caixa` both times.
    for (int vez = 0; vez < 2; ++vez) {
        parar_rede(rede);
        const SituacaoEstacao s = ler_situacao_estacao(rede);
        EXPECT_FALSE(s.aviso || s.ultimo_contato || s.conectado) << vez;
        EXPECT_EQ(papel_atual(rede), PapelRede::caixa) << "the caller changes the role";
    }
}

TEST(EstadoRede, PararAcordaQuemEsperaELargaOServidor) {
    base::Trava<EstadoRede> rede;
    so::Sinal acordar;
    auto publicador = std::make_shared<PublicadorFalso>();
    auto servidor = std::make_shared<rede::EstadoServidor>("Escritório", std::string(64, 'a'));
    // The lambda limits the guard's life: the lock is released on return, before `parar_rede`
    // needs it. The receiver is taken out while the lock is held, so the task can later wait on it
    // without touching the state.
    so::ReceptorParada receptor = [&] {
        auto g = rede.travar();
        (*g)->parar.emplace();
        (*g)->servidor_rodando = servidor;
        (*g)->anuncio.emplace("Escritório._quorvel._tcp.local.", publicador);
        (*g)->papel = PapelRede::servidor;
        return (*g)->parar->receptor();
    }();
    depois_de_um_passo(rede);
    // The 60 s limit is only a fallback, so a stop signal that never arrives fails the test
    // instead of hanging it.
    auto tarefa = std::async(std::launch::async,
                             [&] { return so::esperar_primeiro(receptor, acordar, 60s); });
    std::this_thread::sleep_for(10ms);  // most often the task waits by now
    // A second handle taken before the stop, to show that `parar_rede` drops its own reference
    // without ending the life of a server someone still uses.
    const auto segurado = servidor_em_execucao(rede);
    EXPECT_EQ(segurado, servidor);

    parar_rede(rede);
    // Waiting 30 s, half of the task's own limit, means that a ready result came from the signal
    // and not from the timeout.
    ASSERT_EQ(tarefa.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(tarefa.get(), so::Despertar::parada);
    EXPECT_EQ(servidor_em_execucao(rede), nullptr);
    EXPECT_EQ(segurado->nome, "Escritório") << "an extra handle stays valid";
    // The announcement is withdrawn exactly once, under the full name it was created with.
    EXPECT_EQ(publicador->retirados(), std::vector<std::string>{"Escritório._quorvel._tcp.local."});
    EXPECT_FALSE(ler_situacao_estacao(rede).conectado);
    EXPECT_EQ(papel_atual(rede), PapelRede::servidor);
    {
        auto g = rede.travar();
        EXPECT_FALSE((*g)->parar || (*g)->anuncio);
    }
}

TEST(EstadoRede, TravaInutilizavel) {
    base::Trava<EstadoRede> rede;
    // The receiver is kept outside the state because it still shows whether a stop was signalled
    // once the lock is unusable.
    so::ReceptorParada receptor = [&] {
        auto g = rede.travar();
        (*g)->parar.emplace();
        (*g)->servidor_rodando = std::make_shared<rede::EstadoServidor>("x", "y");
        (*g)->papel = PapelRede::servidor;
        return (*g)->parar->receptor();
    }();
    depois_de_um_passo(rede);
    // Poisoned only after the state is filled, so the empty values read below cannot be mistaken
    // for a state that was never set.
    rede.envenenar();

    parar_rede(rede);
    definir_papel(rede, PapelRede::sozinho);
    EXPECT_FALSE(receptor.deve_parar()) << "nothing is done on an unusable lock";
    // Neither the stored `servidor` nor the requested `sozinho`: an unusable lock reads as
    // `caixa`, unlike a fresh state, which reads as `sozinho`.
    EXPECT_EQ(papel_atual(rede), PapelRede::caixa);
    const SituacaoEstacao s = ler_situacao_estacao(rede);
    EXPECT_FALSE(s.aviso || s.ultimo_contato || s.conectado);
    EXPECT_EQ(servidor_em_execucao(rede), nullptr);
}

}  // namespace
}  // namespace quorvel::app
