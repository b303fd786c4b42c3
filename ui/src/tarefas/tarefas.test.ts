import { describe, expect, it } from 'vitest';

import type { DetalheTarefa, SituacaoTarefa, Tarefa } from '../api/tarefas';
import {
  acoesDoDialogo,
  entradaDoFormulario,
  escolhaPelaCarga,
  filtroDoQuadro,
  flagsDoDialogo,
  formularioDoDetalhe,
  formularioEmBranco,
  linhaDeCriacao,
  linhasDaCarga,
  marcadorDaTarefa,
  textoDoMovimento,
} from './tarefas';

function tarefaDeTeste(campos: Partial<Tarefa> = {}): Tarefa {
  return {
    id: 7,
    titulo: 'Fechar a folha',
    descricao: null,
    cliente_id: null,
    cliente: null,
    responsavel_id: 2,
    responsavel: 'Rafael Moreira',
    prazo: '2026-03-30',
    prioridade: 'normal',
    recorrencia: 'nenhuma',
    situacao: 'a_fazer',
    criado_por: 'marcos',
    criado_em: '2026-03-10T14:05:00.000Z',
    concluida_em: null,
    motivo_cancelamento: null,
    itens_total: 0,
    itens_feitos: 0,
    atrasada: false,
    ...campos,
  };
}

function detalhe(situacao: SituacaoTarefa, podeAlterar: boolean): DetalheTarefa {
  return { tarefa: tarefaDeTeste({ situacao }), itens: [], pode_alterar: podeAlterar };
}

describe('o diálogo em cada situação e para cada pessoa', () => {
  // pode_alterar vem do programa: falso para o assistente que não criou nem tem a tarefa.
  it.each([
    ['nova', null, true, true, true, true, ['salvar']],
    ['a_fazer', true, false, true, true, true, ['cancelar', 'comecar', 'concluir', 'salvar']],
    ['fazendo', true, false, true, true, true, ['cancelar', 'voltar', 'concluir', 'salvar']],
    ['concluida', true, false, false, true, false, ['reabrir']],
    ['cancelada', true, false, false, true, false, []],
    ['a_fazer', false, false, true, false, false, []],
    ['fazendo', false, false, true, false, false, []],
    ['concluida', false, false, false, false, false, []],
    ['cancelada', false, false, false, false, false, []],
  ] as const)(
    '%s, pode_alterar %s: novo %s, aberta %s, podeAlterar %s, editável %s, ações %j',
    (situacao, pode, novo, aberta, podeAlterar, editavel, acoes) => {
      const flags =
        situacao === 'nova'
          ? flagsDoDialogo(true, null)
          : flagsDoDialogo(false, detalhe(situacao, pode ?? false));
      expect(flags).toEqual({ novo, aberta, podeAlterar, editavel });
      expect(acoesDoDialogo(flags, situacao === 'nova' ? null : situacao)).toEqual(acoes);
    },
  );

  it('enquanto carrega, nada se altera e nenhuma ação aparece', () => {
    const flags = flagsDoDialogo(false, null);
    expect(flags).toEqual({ novo: false, aberta: false, podeAlterar: false, editavel: false });
    expect(acoesDoDialogo(flags, null)).toEqual([]);
  });
});

describe('marcador e linha de criação', () => {
  it.each([
    [{ situacao: 'a_fazer', atrasada: true }, 'erro', 'Atrasada'],
    [{ situacao: 'fazendo' }, 'info', 'Fazendo'],
    [{ situacao: 'a_fazer' }, 'info', 'A fazer'],
    [{ situacao: 'concluida' }, 'ok', 'Concluída'],
    [{ situacao: 'cancelada' }, 'neutro', 'Cancelada'],
  ] as const)('%j: %s %s', (campos, tom, texto) => {
    expect(marcadorDaTarefa(tarefaDeTeste(campos))).toEqual({ tom, texto });
  });

  it('criação, conclusão e cancelamento', () => {
    expect(linhaDeCriacao(tarefaDeTeste())).toBe('Criada por marcos em 10/03/2026');
    expect(
      linhaDeCriacao(
        tarefaDeTeste({ situacao: 'concluida', concluida_em: '2026-03-12T18:00:00.000Z' }),
      ),
    ).toBe('Criada por marcos em 10/03/2026 · concluída em 12/03/2026');
    expect(
      linhaDeCriacao(tarefaDeTeste({ situacao: 'cancelada', motivo_cancelamento: 'Cliente saiu' })),
    ).toBe('Criada por marcos em 10/03/2026 · cancelada: Cliente saiu');
  });
});

describe('formulário', () => {
  it('os passos vão como digitados, uma linha cada; prazo vazio é sem prazo', () => {
    const entrada = entradaDoFormulario({
      ...formularioEmBranco,
      titulo: 'Folha',
      passos: 'Conferir ponto\n\n   enviar    guia  ',
    });
    expect(entrada).toEqual({
      titulo: 'Folha',
      descricao: '',
      cliente_id: null,
      responsavel_id: null,
      prazo: null,
      prioridade: 'normal',
      recorrencia: 'nenhuma',
      checklist: ['Conferir ponto', '', '   enviar    guia  '],
    });
    expect(entradaDoFormulario({ ...formularioEmBranco, prazo: '2026-03-30' }).prazo).toBe(
      '2026-03-30',
    );
  });

  it('o detalhe preenche o formulário, observação nula vira vazio', () => {
    const formulario = formularioDoDetalhe({
      tarefa: tarefaDeTeste({ cliente_id: 3, prioridade: 'alta', recorrencia: 'mensal' }),
      itens: [
        { ordem: 1, texto: 'Conferir ponto', feito: true },
        { ordem: 2, texto: 'Enviar guia', feito: false },
      ],
      pode_alterar: true,
    });
    expect(formulario).toEqual({
      titulo: 'Fechar a folha',
      descricao: '',
      cliente_id: 3,
      responsavel_id: 2,
      prazo: '2026-03-30',
      prioridade: 'alta',
      recorrencia: 'mensal',
      passos: 'Conferir ponto\nEnviar guia',
    });
  });
});

describe('quadro', () => {
  it('frases do movimento', () => {
    expect(textoDoMovimento('concluida', 12)).toBe(
      'Tarefa concluída. A próxima da rotina já está no quadro.',
    );
    expect(textoDoMovimento('concluida', null)).toBe('Tarefa concluída.');
    expect(textoDoMovimento('fazendo', null)).toBe('Tarefa movida para "Fazendo".');
    expect(textoDoMovimento('a_fazer', null)).toBe('Tarefa movida para "A fazer".');
  });

  it('filtro: com "Só as minhas" o responsável escolhido não vai', () => {
    expect(filtroDoQuadro(true, 4, 'folha')).toEqual({ responsavel_id: null, busca: 'folha' });
    expect(filtroDoQuadro(false, 4, '')).toEqual({ responsavel_id: 4, busca: '' });
    expect(filtroDoQuadro(false, null, '')).toEqual({ responsavel_id: null, busca: '' });
  });

  it('o mesmo cartão da carga duas vezes volta à equipe toda', () => {
    expect(escolhaPelaCarga(null, 4)).toBe(4);
    expect(escolhaPelaCarga(4, 4)).toBeNull();
    expect(escolhaPelaCarga(4, 5)).toBe(5);
  });

  it('linhas da carga', () => {
    expect(
      linhasDaCarga({
        responsavel_id: 2,
        nome: 'Rafael',
        a_fazer: 3,
        fazendo: 1,
        atrasadas: 2,
        nesta_semana: 4,
      }),
    ).toEqual({ abertas: '4 abertas · 1 em andamento', atrasadas: '2 atrasadas' });
  });
});
