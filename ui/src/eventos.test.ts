import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { emitirEvento, emitirEventoPara, ouvirEvento } from './eventos';
import { arrastarJanela, definirTituloDaJanela, ehFaixaDeSuporte, rotuloDaJanela } from './janela';

type Mensagem = { comando: string; args: Record<string, unknown> };

// A fake program: answers messages and, like the real one, delivers emitted events by calling
// window.__quorvel_evento when the page listens to them.
function instalarPrograma(recusar: (m: Mensagem) => string | null = () => null) {
  const ouvidos = new Set<string>();
  const mensagens: Mensagem[] = [];
  const postMessage = vi.fn(async (m: Mensagem) => {
    mensagens.push(m);
    const recusa = recusar(m);
    if (recusa) return { erro: recusa };
    const evento = m.args.evento as string;
    if (m.comando === 'plugin:event|listen') ouvidos.add(evento);
    if (m.comando === 'plugin:event|unlisten') ouvidos.delete(evento);
    if (m.comando === 'plugin:event|emit' && ouvidos.has(evento)) {
      window.__quorvel_evento?.(evento, m.args.carga);
    }
    return { ok: null };
  });
  window.webkit = { messageHandlers: { quorvel: { postMessage } } };
  return { mensagens, ouvidos };
}

beforeEach(() => {
  delete window.webkit;
  delete window.__quorvel_janela;
  window.history.replaceState(null, '', '/');
});

afterEach(() => vi.restoreAllMocks());

describe('janela', () => {
  it('lê o rótulo dado pelo programa; fora dele não há rótulo', () => {
    window.__quorvel_janela = 'suporte-faixa';
    expect(rotuloDaJanela()).toBeNull();
    expect(ehFaixaDeSuporte()).toBe(false);
    instalarPrograma();
    expect(rotuloDaJanela()).toBe('suporte-faixa');
    expect(ehFaixaDeSuporte()).toBe(true);
    window.__quorvel_janela = 'main';
    expect(ehFaixaDeSuporte()).toBe(false);
  });

  it('fora do programa a faixa vem do parâmetro janela', () => {
    window.history.replaceState(null, '', '/?janela=suporte-faixa');
    expect(ehFaixaDeSuporte()).toBe(true);
    window.history.replaceState(null, '', '/?janela=outra');
    expect(ehFaixaDeSuporte()).toBe(false);
  });

  it('título e arraste são chamadas ao programa', async () => {
    const { mensagens } = instalarPrograma();
    await definirTituloDaJanela('Contábil Silva — Quorvel');
    await arrastarJanela();
    expect(mensagens).toEqual([
      { comando: 'plugin:window|set_title', args: { titulo: 'Contábil Silva — Quorvel' } },
      { comando: 'plugin:window|start_dragging', args: {} },
    ]);
  });
});

describe('eventos', () => {
  it('o programa entrega o evento aos ouvintes da página', async () => {
    const { mensagens, ouvidos } = instalarPrograma();
    const recebidos: unknown[] = [];
    const parar = await ouvirEvento('suporte-mudou', (carga) => recebidos.push(carga));
    expect(ouvidos.has('suporte-mudou')).toBe(true);

    window.__quorvel_evento?.('suporte-mudou', null);
    window.__quorvel_evento?.('outro-evento', 1);
    expect(recebidos).toEqual([null]);

    parar();
    parar();
    expect(ouvidos.has('suporte-mudou')).toBe(false);
    window.__quorvel_evento?.('suporte-mudou', null);
    expect(recebidos).toEqual([null]);
    expect(mensagens.map((m) => m.comando)).toEqual(['plugin:event|listen', 'plugin:event|unlisten']);
  });

  it('pede ao programa uma vez por evento e só solta com o último ouvinte', async () => {
    const { mensagens } = instalarPrograma();
    const a: unknown[] = [];
    const b: unknown[] = [];
    const [pararA, pararB] = await Promise.all([
      ouvirEvento('mudou', (c) => a.push(c)),
      ouvirEvento('mudou', (c) => b.push(c)),
    ]);
    expect(mensagens.filter((m) => m.comando === 'plugin:event|listen')).toHaveLength(1);
    await emitirEvento('mudou', { n: 1 });
    pararA();
    expect(mensagens.filter((m) => m.comando === 'plugin:event|unlisten')).toHaveLength(0);
    await emitirEvento('mudou', { n: 2 });
    pararB();
    expect(mensagens.filter((m) => m.comando === 'plugin:event|unlisten')).toHaveLength(1);
    expect(a).toEqual([{ n: 1 }]);
    expect(b).toEqual([{ n: 1 }, { n: 2 }]);
  });

  it('um ouvinte que falha não impede os outros', async () => {
    instalarPrograma();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const recebidos: unknown[] = [];
    const parar1 = await ouvirEvento('x', () => {
      throw new Error('falhou');
    });
    const parar2 = await ouvirEvento('x', (c) => recebidos.push(c));
    window.__quorvel_evento?.('x', 7);
    expect(recebidos).toEqual([7]);
    parar1();
    parar2();
  });

  it('a recusa do programa rejeita e não deixa ouvinte registrado', async () => {
    instalarPrograma((m) =>
      m.comando === 'plugin:event|listen' ? 'Esta janela do programa não pode fazer esta chamada.' : null,
    );
    const ouvinte = vi.fn();
    await expect(ouvirEvento('y', ouvinte)).rejects.toBe(
      'Esta janela do programa não pode fazer esta chamada.',
    );
    window.__quorvel_evento?.('y', 1);
    expect(ouvinte).not.toHaveBeenCalled();
  });

  it('emite para uma janela pelo rótulo', async () => {
    const { mensagens } = instalarPrograma();
    await emitirEventoPara('suporte-faixa', 'suporte-mudou');
    expect(mensagens).toEqual([
      {
        comando: 'plugin:event|emit_to',
        args: { janela: 'suporte-faixa', evento: 'suporte-mudou', carga: null },
      },
    ]);
  });

  it('fora do programa os eventos ficam na própria página', async () => {
    const fetch = vi.fn();
    vi.stubGlobal('fetch', fetch);
    const recebidos: unknown[] = [];
    const parar = await ouvirEvento('z', (c) => recebidos.push(c));
    await emitirEvento('z', 'a');
    await emitirEventoPara('main', 'z', 'b');
    await emitirEventoPara('suporte-faixa', 'z', 'c');
    parar();
    expect(recebidos).toEqual(['a', 'b']);
    expect(fetch).not.toHaveBeenCalled();
    vi.unstubAllGlobals();
  });
});
