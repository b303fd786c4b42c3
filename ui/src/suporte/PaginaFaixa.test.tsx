import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import type { SituacaoSuporte } from '../api/suporte';
import { receberEvento } from '../eventos';
import {
  botaoPorNome,
  clicar,
  desmontarTudo,
  esperar,
  montar,
  porTestid,
  talvezPorTestid,
  texto,
} from '../teste/montar';
import { instalarProgramaFalso } from '../teste/programaFalso';
import { ID_PEDIDO, OUTRO_ID_PEDIDO, situacaoSuporte } from './exemplosDeTeste';
import { FaixaSuporte, textoDaFaixa } from './FaixaSuporte';
import { PaginaFaixa } from './PaginaFaixa';

function situacao(extra: Partial<SituacaoSuporte> = {}): SituacaoSuporte {
  return situacaoSuporte({
    fase: 'em_andamento',
    id: ID_PEDIDO,
    atendente: 'Marina',
    controlavel: true,
    segundos: 65,
    teclaEmergencia: true,
    ...extra,
  });
}

// The intervals and the clock are fake; promises and React's own timeouts run for real.
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
  vi.setSystemTime(new Date('2026-03-10T12:00:00Z'));
});

async function passar(ms: number) {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
  await esperar();
}

describe('FaixaSuporte', () => {
  it.each<[string, number | null, boolean, string]>([
    ['conectando', null, false, 'Aguardando Marina, da Telmaris, conectar para ver esta tela…'],
    ['vendo', 0, false, 'Marina, da Telmaris, está vendo esta tela'],
    [
      'com controle',
      0,
      true,
      'Marina, da Telmaris, está vendo esta tela e usando o mouse e o teclado',
    ],
  ])('texto %s', (_, inicio, controle, esperado) => {
    expect(textoDaFaixa('Marina', inicio, controle)).toBe(esperado);
  });

  it('na janela principal: tempo, dica da tecla, botões; é um status chamado "Suporte remoto"', async () => {
    const encerrar = vi.fn();
    const retirar = vi.fn();
    await montar(
      <FaixaSuporte
        atendente="Marina"
        inicio={Date.now() - 3_725_000}
        controle
        teclaEmergencia
        aoEncerrar={encerrar}
        aoRetirarControle={retirar}
      />,
    );
    const faixa = porTestid('faixa-suporte');
    expect(faixa.getAttribute('role')).toBe('status');
    expect(faixa.getAttribute('aria-label')).toBe('Suporte remoto');
    expect(porTestid('faixa-texto').getAttribute('title')).toBe(
      'Marina, da Telmaris, está vendo esta tela e usando o mouse e o teclado',
    );
    expect(porTestid('faixa-tempo').getAttribute('aria-label')).toBe('Tempo de atendimento');
    expect(texto(porTestid('faixa-tempo'))).toBe('1:02:05');
    await passar(1_000);
    expect(texto(porTestid('faixa-tempo'))).toBe('1:02:06');
    expect(texto(porTestid('faixa-tecla'))).toBe('Ctrl+Shift+F12 encerra');
    await clicar(botaoPorNome('Retirar mouse e teclado'));
    await clicar(botaoPorNome('Encerrar'));
    expect(retirar).toHaveBeenCalledTimes(1);
    expect(encerrar).toHaveBeenCalledTimes(1);
  });

  it('esperando: "Cancelar", sem tempo, sem dica e sem botão de controle', async () => {
    await montar(
      <FaixaSuporte
        atendente="Marina"
        inicio={null}
        controle={false}
        teclaEmergencia={false}
        aoEncerrar={vi.fn()}
        aoRetirarControle={vi.fn()}
      />,
    );
    expect(talvezPorTestid('faixa-tempo')).toBeNull();
    expect(talvezPorTestid('faixa-tecla')).toBeNull();
    expect(texto(porTestid('faixa-texto'))).toBe(
      'Aguardando Marina, da Telmaris, conectar para ver esta tela…',
    );
    const botoes = [...porTestid('faixa-suporte').querySelectorAll('button')].map(texto);
    expect(botoes).toEqual(['Cancelar']);
  });
});

describe('página da janela da faixa', () => {
  it('pergunta a situação já, a cada 2 s e a cada suporte-mudou; fora de um atendimento, nada', async () => {
    let atual = situacao({ fase: 'livre', id: null, atendente: null, segundos: 0 });
    const programa = instalarProgramaFalso({ suporte_situacao: () => atual });
    await montar(<PaginaFaixa />);
    expect(programa.de('suporte_situacao')).toHaveLength(1);
    expect(programa.de('plugin:event|listen')).toEqual([{ evento: 'suporte-mudou' }]);
    expect(texto(porTestid('pagina-faixa'))).toBe('');
    await passar(2_000);
    expect(programa.de('suporte_situacao')).toHaveLength(2);
    atual = situacao();
    act(() => receberEvento('suporte-mudou', null));
    await esperar();
    expect(programa.de('suporte_situacao')).toHaveLength(3);
    expect(talvezPorTestid('faixa-suporte')).not.toBeNull();

    await desmontarTudo();
    await passar(10_000);
    act(() => receberEvento('suporte-mudou', null));
    expect(programa.de('suporte_situacao')).toHaveLength(3);
  });

  it('mostra a forma flutuante com o início lembrado uma vez por atendimento', async () => {
    let atual = situacao({ atendente: null });
    instalarProgramaFalso({ suporte_situacao: () => atual });
    await montar(<PaginaFaixa />);
    const faixa = porTestid('faixa-suporte');
    expect(faixa.dataset.flutuante).toBe('sim');
    expect(texto(porTestid('faixa-texto'))).toBe('Atendente, da Telmaris, está vendo esta tela');
    expect(texto(porTestid('faixa-tempo'))).toBe('01:05');
    // Floating: no key hint even with the key registered.
    expect(talvezPorTestid('faixa-tecla')).toBeNull();

    // Same session: a different count of seconds doesn't move the start.
    atual = situacao({ atendente: 'Marina', segundos: 500 });
    await passar(2_000);
    expect(texto(porTestid('faixa-tempo'))).toBe('01:07');
    expect(texto(porTestid('faixa-texto'))).toBe('Marina, da Telmaris, está vendo esta tela');

    atual = situacao({ id: OUTRO_ID_PEDIDO, segundos: 3 });
    await passar(2_000);
    expect(texto(porTestid('faixa-tempo'))).toBe('00:03');

    atual = situacao({ fase: 'aceito' });
    await passar(2_000);
    expect(talvezPorTestid('faixa-suporte')).toBeNull();
  });

  it('"Encerrar" e "Retirar mouse e teclado" chamam o programa; a resposta da retirada vale', async () => {
    const programa = instalarProgramaFalso({
      suporte_situacao: () => situacao({ controle: true }),
      suporte_encerrar: () => {
        throw 'falhou';
      },
      suporte_retirar_controle: () => situacao({ controle: false }),
    });
    await montar(<PaginaFaixa />);
    await clicar(botaoPorNome('Retirar mouse e teclado'));
    expect(programa.de('suporte_retirar_controle')).toEqual([{}]);
    expect(() => botaoPorNome('Retirar mouse e teclado')).toThrow();
    await clicar(botaoPorNome('Encerrar'));
    expect(programa.de('suporte_encerrar')).toEqual([{}]);
    // The main window hears first that the user ended it, so it says so.
    const ordem = programa.chamadas
      .map((c) => c.comando)
      .filter((c) => c === 'suporte_encerrar' || c === 'plugin:event|emit_to');
    expect(ordem).toEqual(['plugin:event|emit_to', 'suporte_encerrar']);
    expect(programa.de('plugin:event|emit_to')).toEqual([
      { janela: 'main', evento: 'suporte-encerrado-na-faixa', carga: null },
    ]);
  });

  it('apertar a faixa arrasta a janela; apertar um botão não', async () => {
    const programa = instalarProgramaFalso({ suporte_situacao: () => situacao() });
    await montar(<PaginaFaixa />);
    const apertar = (alvo: HTMLElement, button = 0) =>
      act(() => {
        alvo.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button }));
      });
    await apertar(porTestid('faixa-texto'));
    await apertar(porTestid('faixa-texto'), 2);
    await apertar(botaoPorNome('Encerrar'));
    await esperar();
    expect(programa.de('plugin:window|start_dragging')).toHaveLength(1);
  });
});
