import { describe, expect, it } from 'vitest';

import type { AtendimentoPassado } from '../api/suporte';
import { formatarMomento } from './backup';
import { dataAtendimento, descreverStatus, duracaoAtendimento } from './suporteRemoto';

function atendimento(mudar: Partial<AtendimentoPassado>): AtendimentoPassado {
  return {
    id: 'a1',
    status: 'encerrado',
    atendente: 'Bia',
    computador: null,
    pedidoEm: '2026-12-17T13:58:00Z',
    iniciadoEm: '2026-12-17T14:00:00Z',
    encerradoEm: '2026-12-17T14:30:00Z',
    controle: false,
    ...mudar,
  };
}

describe('histórico do suporte remoto', () => {
  it.each([
    ['encerrado', '2026-12-17T14:00:00Z', 'Atendido', 'ok'],
    ['encerrado', null, 'Não chegou a conectar', 'neutro'],
    ['recusado', null, 'Recusado neste computador', 'neutro'],
    ['cancelado', null, 'Cancelado pelo atendente', 'neutro'],
    ['expirado', null, 'Ninguém respondeu a tempo', 'neutro'],
    ['pedido', null, 'Aguardando resposta', 'aviso'],
    ['aceito', null, 'Em andamento', 'info'],
    ['em_andamento', '2026-12-17T14:00:00Z', 'Em andamento', 'info'],
  ])('%s (início %s): %s', (status, iniciadoEm, rotulo, tom) => {
    expect(descreverStatus(atendimento({ status, iniciadoEm }))).toEqual({ rotulo, tom });
  });

  it.each([
    ['2026-12-17T14:00:20Z', 'menos de 1 min'],
    ['2026-12-17T14:07:00Z', '7 min'],
    ['2026-12-17T15:07:00Z', '1 h 07 min'],
    ['2026-12-17T16:05:00Z', '2 h 05 min'],
    ['2026-12-17T13:50:00Z', null],
    ['não é data', null],
    [null, null],
  ])('duração até %s: %s', (encerradoEm, duracao) => {
    expect(duracaoAtendimento(atendimento({ encerradoEm }))).toBe(duracao);
  });

  it('a data é o início, ou o pedido, ou um traço', () => {
    expect(dataAtendimento(atendimento({}))).toBe(formatarMomento('2026-12-17T14:00:00Z'));
    expect(dataAtendimento(atendimento({ iniciadoEm: null }))).toBe(
      formatarMomento('2026-12-17T13:58:00Z'),
    );
    expect(dataAtendimento(atendimento({ iniciadoEm: null, pedidoEm: null }))).toBe('—');
  });
});
