// The road of a web view without peer connections (the program's window on WebKitGTK): the
// client lists the program's monitors, lets the user pick one (at once when there is one),
// starts the program's own sharing and hears its events; with peer connections it never does.

import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { MonitorDaTela } from '../api/suporte';
import {
  botaoPorNome,
  clicar,
  esperar,
  montar,
  porTestid,
  talvezPorTestid,
  texto,
} from '../teste/montar';
import { instalarProgramaFalso, type Roteiro } from '../teste/programaFalso';
import { motivosDeFim, textosSuporte } from './cliente';
import { ClienteSuporte, TITULO_ESCOLHA_DE_TELA } from './ClienteSuporte';
import { COLETA_DE_EVENTOS_MS } from './compartilhamentoNativo';
import { roteiroComPedido } from './exemplosDeTeste';

const ice = [{ urls: ['stun:stun.test:3478'] }];
const DOIS: MonitorDaTela[] = [
  { nome: 'HDMI-1', largura: 1920, altura: 1080 },
  { nome: 'DP-2', largura: 1280, altura: 1024 },
];

let eventos: unknown[];

function programa(monitores: MonitorDaTela[], extra: Record<string, Roteiro> = {}) {
  eventos = [];
  return instalarProgramaFalso({
    ...roteiroComPedido(ice),
    suporte_tela_monitores: () => monitores,
    suporte_tela_iniciar: () => ({ controlavel: true }),
    suporte_tela_eventos: () => ({ eventos: eventos.splice(0) }),
    suporte_tela_controle: () => null,
    suporte_tela_encerrar: () => null,
    ...extra,
  });
}

async function abrir() {
  return montar(
    <ClienteSuporte abrirCanal={() => () => undefined}>
      <p>dentro</p>
    </ClienteSuporte>,
  );
}

// The program reports events; the page collects them at its next tick.
async function programaConta(...novos: unknown[]) {
  eventos.push(...novos);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(COLETA_DE_EVENTOS_MS);
  });
  await esperar();
}

function mensagem() {
  return texto(porTestid('suporte-mensagem').querySelector('p'));
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('compartilhamento pelo programa', () => {
  it('com duas telas pergunta qual; a escolhida é compartilhada e os eventos chegam ao cliente', async () => {
    const falso = programa(DOIS);
    await abrir();
    await clicar(botaoPorNome('Aceitar'));
    const escolha = porTestid('suporte-escolha-tela');
    expect(texto(escolha.querySelector('h2'))).toBe(TITULO_ESCOLHA_DE_TELA);
    expect([...escolha.querySelectorAll('[role=group] button')].map(texto)).toEqual([
      'Tela 1: HDMI-1 (1920 × 1080)',
      'Tela 2: DP-2 (1280 × 1024)',
    ]);
    expect([...escolha.querySelectorAll('button')].map(texto).at(-1)).toBe('Cancelar');
    expect(texto(document.activeElement)).toBe('Cancelar');
    expect(falso.de('suporte_tela_iniciar')).toEqual([]);

    await clicar(botaoPorNome('Tela 2: DP-2 (1280 × 1024)'));
    expect(talvezPorTestid('suporte-escolha-tela')).toBeNull();
    expect(falso.de('suporte_tela_iniciar')).toEqual([{ iceServers: ice, monitor: 1 }]);

    await programaConta({ t: 'conectado' });
    expect(texto(porTestid('faixa-texto'))).toBe('Marina, da Telmaris, está vendo esta tela');

    // Controllable (a whole monitor): the attendant's request asks the user.
    await programaConta({ t: 'pedir_controle' });
    expect(talvezPorTestid('suporte-controle')).not.toBeNull();
    await clicar(botaoPorNome('Não permitir'));
    expect(falso.de('suporte_tela_controle')).toEqual([{ concedido: false }]);

    await programaConta({ t: 'fim', motivo: 'conexao' });
    expect(talvezPorTestid('faixa-suporte')).toBeNull();
    expect(mensagem()).toBe(motivosDeFim.conexao);
    expect(falso.de('suporte_encerrar')).toHaveLength(1);
    // Once ended, nothing more is collected.
    const coletas = falso.de('suporte_tela_eventos').length;
    await programaConta({ t: 'conectado' });
    expect(falso.de('suporte_tela_eventos')).toHaveLength(coletas);
  });

  it('"Cancelar" na escolha não compartilha nada e encerra o atendimento', async () => {
    const falso = programa(DOIS);
    await abrir();
    await clicar(botaoPorNome('Aceitar'));
    await clicar(botaoPorNome('Cancelar', porTestid('suporte-escolha-tela')));
    expect(talvezPorTestid('suporte-escolha-tela')).toBeNull();
    expect(talvezPorTestid('faixa-suporte')).toBeNull();
    expect(mensagem()).toBe(textosSuporte.semTela);
    expect(falso.de('suporte_tela_iniciar')).toEqual([]);
    expect(falso.de('suporte_encerrar')).toHaveLength(1);
  });

  it('"Cancelar" da faixa durante a escolha fecha a escolha sem mensagem', async () => {
    const falso = programa(DOIS);
    await abrir();
    await clicar(botaoPorNome('Aceitar'));
    await clicar(botaoPorNome('Cancelar', porTestid('faixa-suporte')));
    expect(talvezPorTestid('suporte-escolha-tela')).toBeNull();
    expect(talvezPorTestid('faixa-suporte')).toBeNull();
    expect(talvezPorTestid('suporte-mensagem')).toBeNull();
    expect(falso.de('suporte_tela_iniciar')).toEqual([]);
    expect(falso.de('suporte_encerrar')).toHaveLength(1);
  });

  it.each([
    ['uma tela só é escolhida sem perguntar', [DOIS[0]], { controlavel: true }, null],
    ['sem telas não há o que mostrar', [], { controlavel: true }, textosSuporte.semTela],
    ['uma tela que o programa não captura', [DOIS[0]], null, textosSuporte.semTela],
  ])('%s', async (_, monitores, iniciada, texto_) => {
    const falso = programa(monitores, { suporte_tela_iniciar: () => iniciada });
    await abrir();
    await clicar(botaoPorNome('Aceitar'));
    expect(talvezPorTestid('suporte-escolha-tela')).toBeNull();
    expect(falso.de('suporte_tela_iniciar')).toEqual(
      monitores.length ? [{ iceServers: ice, monitor: 0 }] : [],
    );
    if (texto_ === null) {
      expect(texto(porTestid('faixa-texto'))).toBe(
        'Aguardando Marina, da Telmaris, conectar para ver esta tela…',
      );
      // "Cancelar" in the banner ends the program's sharing gracefully.
      await clicar(botaoPorNome('Cancelar'));
      expect(falso.de('suporte_tela_encerrar')).toEqual([{}]);
    } else {
      expect(mensagem()).toBe(texto_);
    }
  });

  it('a recusa do programa ao começar aparece como está', async () => {
    programa([DOIS[0]], {
      suporte_tela_iniciar: () => {
        throw 'Não há atendimento de suporte em andamento.';
      },
    });
    await abrir();
    await clicar(botaoPorNome('Aceitar'));
    expect(mensagem()).toBe('Não há atendimento de suporte em andamento.');
  });

  it('com conexão de pares na página o programa não compartilha', async () => {
    vi.stubGlobal('RTCPeerConnection', function RTCPeerConnection() {});
    const falso = programa(DOIS);
    await abrir();
    await clicar(botaoPorNome('Aceitar'));
    // The web view's own capture is missing here, so nothing was chosen.
    expect(mensagem()).toBe(textosSuporte.semTela);
    expect(falso.de('suporte_tela_monitores')).toEqual([]);
    expect(falso.de('suporte_tela_iniciar')).toEqual([]);
  });
});
