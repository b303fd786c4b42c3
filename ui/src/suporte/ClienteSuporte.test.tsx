import { act, type ReactNode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import type { AvisoTempoReal } from '../api/suporte';
import { SecaoSuporte } from '../configuracoes/SecaoSuporte';
import { receberEvento } from '../eventos';
import {
  botaoPorNome,
  clicar,
  digitar,
  enviar,
  esperar,
  montar,
  porTestid,
  talvezPorTestid,
  texto,
} from '../teste/montar';
import { adiada, instalarProgramaFalso, type Roteiro } from '../teste/programaFalso';
import { ClienteSuporte, LINHA_DE_CUIDADO, useVerificarSuporte } from './ClienteSuporte';
import type { Retornos } from './compartilhamento';
import {
  avisoTempoReal,
  OUTRO_ID_PEDIDO,
  pedidoSuporte,
  roteiroComPedido,
  situacaoSuporte,
} from './exemplosDeTeste';

const situacao = situacaoSuporte;


let retornos: Retornos | null;
let avisos: boolean[];

function programa(extra: Record<string, Roteiro> = {}) {
  return instalarProgramaFalso({
    ...roteiroComPedido(),
    suporte_controle: (args) =>
      situacao({ fase: 'em_andamento', controle: args.concedido === true }),
    ...extra,
  });
}

function TelaDeDentro() {
  const verificar = useVerificarSuporte();
  return (
    <button type="button" data-testid="de-dentro" onClick={() => void verificar()}>
      Entrar
    </button>
  );
}

async function abrir(
  conteudo: ReactNode = <TelaDeDentro />,
  abrirCanal: (aviso: AvisoTempoReal) => () => void = () => () => undefined,
) {
  return montar(
    <ClienteSuporte
      iniciar={async (_, r) => {
        retornos = r;
        return {
          controlavel: true,
          avisarControle: (c) => avisos.push(c),
          conferir: () => undefined,
          encerrar: () => undefined,
        };
      }}
      abrirCanal={abrirCanal}
      ouvirMudancas={() => () => undefined}
    >
      {conteudo}
    </ClienteSuporte>,
  );
}

function dialogo(testid: string) {
  const achado = porTestid(testid);
  return {
    titulo: texto(achado.querySelector('h2')),
    corpo: [...achado.querySelector('h2')!.parentElement!.nextElementSibling!.children]
      .map(texto)
      .join(' '),
    botoes: [...achado.querySelectorAll('button')].map(texto),
    papel: achado.getAttribute('role'),
    focado: texto(document.activeElement),
  };
}

// Accepts the request on screen and lets the attendant connect.
async function conectar() {
  await clicar(botaoPorNome('Aceitar'));
  await act(async () => retornos!.aoConectar());
  await esperar();
}

beforeEach(() => {
  retornos = null;
  avisos = [];
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
});

describe('ClienteSuporte', () => {
  it('fora do programa só mostra o que envolve', async () => {
    const caixa = await abrir();
    expect(texto(caixa)).toBe('Entrar');
    expect(talvezPorTestid('suporte-pedido')).toBeNull();
  });

  it('o pedido aparece sobre a tela, com o foco em "Recusar"; clicar fora não o fecha', async () => {
    const falso = programa();
    await abrir();
    expect(dialogo('suporte-pedido')).toEqual({
      titulo: 'Marina, da Telmaris, pede para ver a sua tela',
      corpo:
        'Se você aceitar, vai escolher qual tela mostrar. O atendente só vê a tela: para usar o ' +
        'mouse e o teclado ele precisa pedir de novo, e você decide. ' +
        LINHA_DE_CUIDADO,
      botoes: ['Recusar', 'Aceitar'],
      papel: 'alertdialog',
      focado: 'Recusar',
    });
    expect(texto(porTestid('suporte-pedido').querySelector('em'))).toBe('vê');
    expect(falso.de('suporte_atencao')).toHaveLength(1);
    await clicar(porTestid('suporte-pedido').parentElement!);
    expect(talvezPorTestid('suporte-pedido')).not.toBeNull();
    expect(talvezPorTestid('de-dentro')).not.toBeNull();
  });

  it('aceitar mostra a faixa de espera; conectado, a faixa com o tempo; "Encerrar" deixa a mensagem', async () => {
    const falso = programa({
      suporte_situacao: () => situacao({ teclaEmergencia: true }),
    });
    await abrir();
    await clicar(botaoPorNome('Aceitar'));
    expect(talvezPorTestid('suporte-pedido')).toBeNull();
    expect(texto(porTestid('faixa-texto'))).toBe(
      'Aguardando Marina, da Telmaris, conectar para ver esta tela…',
    );
    await act(async () => retornos!.aoConectar());
    await esperar();
    expect(texto(porTestid('faixa-texto'))).toBe('Marina, da Telmaris, está vendo esta tela');
    expect(texto(porTestid('faixa-tecla'))).toBe('Ctrl+Shift+F12 encerra');
    act(() => {
      vi.advanceTimersByTime(65_000);
    });
    expect(texto(porTestid('faixa-tempo'))).toBe('01:05');
    await clicar(botaoPorNome('Encerrar'));
    expect(talvezPorTestid('faixa-suporte')).toBeNull();
    expect(dialogo('suporte-mensagem')).toMatchObject({
      titulo: 'Suporte remoto',
      corpo: 'Atendimento encerrado. Ninguém mais está vendo a sua tela.',
      botoes: ['Entendi'],
    });
    expect(falso.de('suporte_encerrar')).toHaveLength(1);
    await clicar(botaoPorNome('Entendi'));
    expect(talvezPorTestid('suporte-mensagem')).toBeNull();
  });

  it.each([
    [
      true,
      'Ele vai poder clicar e digitar aqui enquanto você acompanha. Para tirar o mouse e o teclado ' +
        'dele, use o botão da faixa vermelha ou aperte Ctrl+Shift+F12, que encerra o atendimento na hora.',
    ],
    [
      false,
      'Ele vai poder clicar e digitar aqui enquanto você acompanha. Para tirar o mouse e o teclado ' +
        'dele, use o botão da faixa vermelha.',
    ],
  ])('a pergunta do controle com a tecla registrada = %s; "Permitir" liga o controle', async (tecla, corpo) => {
    programa({
      suporte_situacao: () => situacao({ teclaEmergencia: tecla }),
      suporte_controle: () =>
        situacao({ fase: 'em_andamento', controle: true, teclaEmergencia: tecla }),
    });
    await abrir();
    await conectar();
    await act(async () => retornos!.aoPedirControle());
    expect(dialogo('suporte-controle')).toEqual({
      titulo: 'Marina pede para usar o mouse e o teclado deste computador',
      corpo: corpo + ' ' + LINHA_DE_CUIDADO,
      botoes: ['Não permitir', 'Permitir'],
      papel: 'alertdialog',
      focado: 'Não permitir',
    });
    await clicar(botaoPorNome('Permitir'));
    expect(talvezPorTestid('suporte-controle')).toBeNull();
    expect(texto(porTestid('faixa-texto'))).toBe(
      'Marina, da Telmaris, está vendo esta tela e usando o mouse e o teclado',
    );
    expect(avisos).toEqual([true]);
    await clicar(botaoPorNome('Retirar mouse e teclado'));
    expect(avisos).toEqual([true, false]);
    expect(() => botaoPorNome('Retirar mouse e teclado')).toThrow();
  });

  it('a tecla de emergência do sistema (Ctrl+Shift+F12) na página encerra e é engolida; sem atendimento, ou outra combinação, passa adiante', async () => {
    programa();
    await abrir();
    const apertar = (modificadores: { ctrlKey?: boolean; altKey?: boolean; shiftKey?: boolean }) => {
      const evento = new KeyboardEvent('keydown', {
        key: 'F12',
        ...modificadores,
        bubbles: true,
        cancelable: true,
      });
      act(() => {
        document.body.dispatchEvent(evento);
      });
      return evento.defaultPrevented;
    };
    expect(apertar({ ctrlKey: true, shiftKey: true })).toBe(false);
    await conectar();
    // Windows' combination is not this system's: the page lets it pass.
    expect(apertar({ ctrlKey: true, altKey: true })).toBe(false);
    expect(talvezPorTestid('faixa-suporte')).not.toBeNull();
    expect(apertar({ ctrlKey: true, shiftKey: true })).toBe(true);
    await esperar();
    expect(talvezPorTestid('faixa-suporte')).toBeNull();
    expect(dialogo('suporte-mensagem').corpo).toBe('Atendimento encerrado pela tecla de emergência.');
  });

  it('a mensagem fica escondida enquanto um pedido está na tela', async () => {
    const pendente = adiada();
    let vezes = 0;
    programa({
      suporte_pendente: () => {
        vezes += 1;
        if (vezes === 1) {
          return { disponivel: true, motivo: null, pedido: pedidoSuporte(), aviso: null };
        }
        return pendente.promessa;
      },
      suporte_aceitar: () => {
        throw 'Este pedido de suporte não está mais disponível.';
      },
      suporte_recusar: () => null,
    });
    await abrir();
    await clicar(botaoPorNome('Aceitar'));
    expect(dialogo('suporte-mensagem').corpo).toBe('Este pedido de suporte não está mais disponível.');
    await clicar(porTestid('de-dentro'));
    pendente.resolver({
      disponivel: true,
      motivo: null,
      pedido: pedidoSuporte(OUTRO_ID_PEDIDO, 'Rui'),
      aviso: null,
    });
    await esperar();
    expect(talvezPorTestid('suporte-mensagem')).toBeNull();
    expect(dialogo('suporte-pedido').titulo).toBe('Rui, da Telmaris, pede para ver a sua tela');
    await clicar(botaoPorNome('Recusar'));
    expect(dialogo('suporte-mensagem').corpo).toBe('Este pedido de suporte não está mais disponível.');
  });
});

describe('ClienteSuporte com a seção das configurações', () => {
  const LINHA_DO_PEDIDO = 'Marina pediu para ver a sua tela. Responda na pergunta que apareceu.';

  it('a conta KX confirmada no diálogo entra no canal e traz o pedido sem outro clique', async () => {
    let semConta = true;
    const falso = programa({
      suporte_historico: () => {
        if (semConta) throw 'Entre na conta KX do sócio do escritório para ativar.';
        return [];
      },
      suporte_pendente: () => {
        if (semConta) throw 'Entre na conta KX do sócio do escritório para ativar.';
        return { disponivel: true, motivo: null, pedido: pedidoSuporte(), aviso: avisoTempoReal };
      },
      backup_nuvem_pedir_codigo: () => '(47) 98765-4321',
      backup_nuvem_confirmar: () => {
        semConta = false;
        return { backups: [] };
      },
    });
    const canais: AvisoTempoReal[] = [];
    await abrir(<SecaoSuporte />, (aviso) => {
      canais.push(aviso);
      return () => undefined;
    });
    expect(falso.de('suporte_pendente')).toHaveLength(1);
    expect(talvezPorTestid('suporte-pedido')).toBeNull();

    // Entered from the history, not from the check button.
    await clicar(porTestid('suporte-entrar-conta'));
    await enviar(porTestid('conta-enviar-codigo'));
    await digitar(porTestid('conta-codigo'), '123456');
    await enviar(porTestid('conta-confirmar'));
    await esperar();
    expect(falso.de('suporte_pendente')).toHaveLength(2);
    expect(canais).toEqual([avisoTempoReal]);
    expect(dialogo('suporte-pedido').titulo).toBe('Marina, da Telmaris, pede para ver a sua tela');
    expect(talvezPorTestid('suporte-resultado')).toBeNull();
  });

  it.each<[string, () => Promise<void>]>([
    ['recusado', () => clicar(botaoPorNome('Recusar'))],
    [
      'aceito e encerrado',
      async () => {
        await conectar();
        expect(talvezPorTestid('suporte-resultado')).toBeNull();
        await clicar(botaoPorNome('Encerrar'));
      },
    ],
    [
      'encerrado na janela da faixa',
      async () => {
        await conectar();
        act(() => receberEvento('suporte-encerrado-na-faixa', null));
        await esperar();
        expect(dialogo('suporte-mensagem').corpo).toBe(
          'Atendimento encerrado. Ninguém mais está vendo a sua tela.',
        );
      },
    ],
  ])('a linha do pedido some quando ele é %s', async (_, responder) => {
    programa({ suporte_historico: () => [], suporte_recusar: () => null });
    await abrir(<SecaoSuporte />);
    await clicar(porTestid('suporte-verificar'));
    expect(texto(porTestid('suporte-resultado'))).toBe(LINHA_DO_PEDIDO);
    expect(dialogo('suporte-pedido').titulo).toContain('Marina');
    await responder();
    expect(talvezPorTestid('suporte-resultado')).toBeNull();
    expect(talvezPorTestid('faixa-suporte')).toBeNull();
  });

  it('a linha fica enquanto o mesmo pedido está na tela', async () => {
    programa({ suporte_historico: () => [] });
    await abrir(<SecaoSuporte />);
    expect(dialogo('suporte-pedido').titulo).toContain('Marina');
    await clicar(porTestid('suporte-verificar'));
    expect(texto(porTestid('suporte-resultado'))).toBe(LINHA_DO_PEDIDO);
  });
});
