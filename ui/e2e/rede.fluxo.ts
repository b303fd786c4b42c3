// The office network section in a real browser against the real program with the release gate
// open: this computer becomes the office server on a free port, draws a pairing code and shows
// the firewall's state (no active firewall here), then works alone again.

import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { describe, it } from 'node:test';

import { irPara, paginasDeEscritorioNovo, texto } from './navegador.ts';

// A TCP port nobody listens on right now.
function portaLivre(): Promise<number> {
  return new Promise((resolver, rejeitar) => {
    const servidor = createServer();
    servidor.once('error', rejeitar);
    servidor.listen(0, '0.0.0.0', () => {
      const { port } = servidor.address() as { port: number };
      servidor.close(() => resolver(port));
    });
  });
}

describe('rede do escritório', () => {
  const paginas = paginasDeEscritorioNovo(() => ({ liberarRecursos: true }));

  it('vira servidor, gera o código e volta a trabalhar sozinho', async () => {
    const { pagina: p } = await paginas.nova();
    await irPara(p, 'configuracoes');
    const secao = p.getByTestId('secao-rede');
    await secao.waitFor();
    assert.equal(await secao.getAttribute('data-papel'), 'sozinho');

    const porta = await portaLivre();
    await p.getByTestId('rede-porta').fill(String(porta));
    await p.getByTestId('rede-ligar-servidor').click();
    await p.getByText('Servidor do escritório ligado.').waitFor();
    assert.equal(await secao.getAttribute('data-papel'), 'servidor');
    assert.match(
      await texto(p.getByTestId('rede-endereco-local')),
      /^Endereço para as estações: /,
    );
    await p.getByTestId('rede-firewall').waitFor();
    assert.equal(
      await texto(p.getByTestId('rede-firewall')),
      'Firewall: liberado para o Quorvel na porta do servidor.',
    );
    assert.match(await texto(secao), /Estações pareadas \(0\)Nenhuma estação pareada ainda\./);

    await p.getByTestId('rede-gerar-codigo').click();
    await p.getByTestId('rede-codigo-gerado').waitFor();
    assert.match(await texto(p.getByTestId('rede-codigo-gerado')), /^\d{6}$/);
    assert.match(
      await texto(secao),
      /Vale por (10:00|9:\d\d) e para uma estação só \(5 tentativas\)\./,
    );

    await p.getByTestId('rede-desligar-servidor').click();
    await p.getByText('Servidor desligado.').waitFor();
    assert.equal(await secao.getAttribute('data-papel'), 'sozinho');
    await paginas.fechar();
  });
});
