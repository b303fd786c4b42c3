// A backup of a large office database (1 GiB by default; QV_BENCH_MB sets another size), next
// to the same steps done bare in the same run: VACUUM INTO, one zstd stream at level 9 and
// XChaCha20-Poly1305 in 1 MiB pieces, written to a file. Each reports the peak resident size it
// reached (VmHWM, reset before it runs), which stays flat: neither holds the database in memory.
// Run by hand:
//   build/bench/bench_backup
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <zstd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "app/servicos/backup_local.hpp"
#include "bench/apoio_bench.hpp"
#include "dados/backup.hpp"
#include "dados/sqlite.hpp"
#include "so/arquivo_inteiro.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace {

using namespace quorvel;

std::int64_t megabytes() {
    const char* texto = std::getenv("QV_BENCH_MB");
    return texto ? std::atoll(texto) : 1024;
}

// An office database grown to the chosen size with rows like the vault's and the audit's:
// repeated words and numbers, some random bytes.
struct Escritorio {
    testes::BancoTemporario banco;
    testes::VariavelTemporaria xdg{"XDG_CONFIG_HOME", (banco.pasta() / "config").c_str()};
    base::TravaFifo vez;

    Escritorio() {
        auto con = banco->conexao();
        con.executar("CREATE TABLE volume (id INTEGER PRIMARY KEY, texto TEXT, bytes BLOB)");
        const std::int64_t linhas = megabytes() * 1024 * 1024 / 600;
        auto inserir = con.preparar(R"(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)
INSERT INTO volume (texto, bytes)
SELECT printf('Nota %d do cliente %d, competência 2026-%02d: serviços contábeis, folha e escrituração fiscal; valor R$ %d,%02d; situação %s', i, i % 5000, i % 12 + 1, i % 100000, i % 100, CASE i % 3 WHEN 0 THEN 'conferida' WHEN 1 THEN 'pendente' ELSE 'divergente' END) || hex(randomblob(64)),
       randomblob(200)
FROM n)");
        inserir.com(linhas).executar();
    }
};

Escritorio& escritorio() {
    static Escritorio e;
    return e;
}

void BM_BackupLocal(benchmark::State& state) {
    auto& e = escritorio();
    double pico = 0;
    for (auto _ : state) {
        bench::zerar_pico();
        auto feito = app::fazer_backup_local(e.banco.banco(), e.banco.pasta().caminho(), "PC",
                                             app::MotivoBackup::manual, e.banco.relogio(), e.vez);
        if (!feito) throw std::runtime_error(feito.erro());
        pico = bench::status_mib("VmHWM");
        state.PauseTiming();
        so::remover_arquivo(feito->arquivo);
        state.ResumeTiming();
    }
    state.counters["pico_MiB"] = pico;
}

// The same work without the program's checks and read-back: copy, compress, seal, write.
void BM_PassosCrus(benchmark::State& state) {
    auto& e = escritorio();
    const auto copia = e.banco.pasta() / "crua.db";
    const auto saida = e.banco.pasta() / "crua.kxbk";
    double pico = 0;
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    for (auto _ : state) {
        bench::zerar_pico();
        bench::ok(dados::copiar_banco(e.banco.banco(), copia));
        std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> ctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
        ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_compressionLevel, 9);
        std::ifstream entrada(copia, std::ios::binary);
        std::ofstream arquivo(saida, std::ios::binary);
        std::vector<char> in(ZSTD_CStreamInSize());
        std::vector<std::uint8_t> out(ZSTD_CStreamOutSize()), pendente, selado;
        std::uint8_t chave[32] = {1}, nonce[24] = {2};
        std::uint64_t numero = 0;
        auto selar = [&](std::size_t n) {
            selado.resize(n + 16);
            unsigned long long tamanho = 0;
            std::memcpy(nonce + 16, &numero, 8);
            crypto_aead_xchacha20poly1305_ietf_encrypt(selado.data(), &tamanho, pendente.data(), n,
                                                       nullptr, 0, nullptr, nonce, chave);
            arquivo.write(reinterpret_cast<const char*>(selado.data()),
                          static_cast<std::streamsize>(tamanho));
            pendente.erase(pendente.begin(), pendente.begin() + static_cast<std::ptrdiff_t>(n));
            ++numero;
        };
        for (bool fim = false; !fim;) {
            entrada.read(in.data(), static_cast<std::streamsize>(in.size()));
            const auto n = static_cast<std::size_t>(entrada.gcount());
            fim = n == 0;
            ZSTD_inBuffer i{in.data(), n, 0};
            for (;;) {
                ZSTD_outBuffer o{out.data(), out.size(), 0};
                const std::size_t resto =
                    ZSTD_compressStream2(ctx.get(), &o, &i, fim ? ZSTD_e_end : ZSTD_e_continue);
                pendente.insert(pendente.end(), out.begin(),
                                out.begin() + static_cast<std::ptrdiff_t>(o.pos));
                while (pendente.size() > 1'048'576)
                    selar(1'048'576);
                if (fim ? resto == 0 : i.pos == i.size) break;
            }
        }
        selar(pendente.size());
        arquivo.close();
        pico = bench::status_mib("VmHWM");
        state.PauseTiming();
        so::remover_arquivo(copia);
        so::remover_arquivo(saida);
        state.ResumeTiming();
    }
    state.counters["pico_MiB"] = pico;
}

BENCHMARK(BM_PassosCrus)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_BackupLocal)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace
