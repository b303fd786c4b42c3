import { describe, expect, it } from 'vitest';

import { receberEvento } from '../eventos';
import { adiada, instalarProgramaFalso } from '../teste/programaFalso';
import { ouvirSuporteMudou } from './suporte';

describe('ouvirSuporteMudou', () => {
  it('parado antes de o programa confirmar: nada chega e a escuta é desfeita depois', async () => {
    const confirmacao = adiada();
    const programa = instalarProgramaFalso({
      'plugin:event|listen': () => confirmacao.promessa,
      'plugin:event|unlisten': () => null,
    });
    let vezes = 0;
    const parar = ouvirSuporteMudou(() => (vezes += 1));
    parar();
    receberEvento('suporte-mudou', { qualquer: 'carga' });
    confirmacao.resolver(null);
    await new Promise((fim) => setTimeout(fim, 0));
    receberEvento('suporte-mudou', null);
    expect(vezes).toBe(0);
    expect(programa.de('plugin:event|unlisten')).toEqual([{ evento: 'suporte-mudou' }]);
  });

  it('cada evento chama sem argumentos; uma escuta recusada fica simplesmente ausente', async () => {
    instalarProgramaFalso();
    const recebidos: unknown[][] = [];
    const parar = ouvirSuporteMudou((...args: unknown[]) => recebidos.push(args));
    await new Promise((fim) => setTimeout(fim, 0));
    receberEvento('suporte-mudou', { fase: 'livre' });
    parar();
    receberEvento('suporte-mudou', null);
    expect(recebidos).toEqual([[]]);

    instalarProgramaFalso({
      'plugin:event|listen': () => {
        throw 'Comando não permitido nesta janela.';
      },
    });
    let vezes = 0;
    const semEscuta = ouvirSuporteMudou(() => (vezes += 1));
    await new Promise((fim) => setTimeout(fim, 0));
    receberEvento('suporte-mudou', null);
    expect(vezes).toBe(0);
    semEscuta();
  });
});
