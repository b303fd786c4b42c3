import { describe, expect, it, vi } from 'vitest';

import { acessosPadrao } from '../acessos';
import type { CargaResponsavel, DetalheTarefa, Tarefa } from '../api/tarefas';
import {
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
import { TelaTarefas } from './TelaTarefas';

function tarefa(id: number, campos: Partial<Tarefa> = {}): Tarefa {
  return {
    id,
    titulo: `Tarefa ${id}`,
    descricao: null,
    cliente_id: null,
    cliente: null,
    responsavel_id: 2,
    responsavel: 'Rafael Moreira',
    prazo: null,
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

const cargaRafael: CargaResponsavel = {
  responsavel_id: 2,
  nome: 'Rafael Moreira',
  a_fazer: 1,
  fazendo: 1,
  atrasadas: 1,
  nesta_semana: 0,
};
const cargaSem: CargaResponsavel = { ...cargaRafael, responsavel_id: null, nome: 'Sem responsável' };

function programa(tarefas: Tarefa[], extra: Record<string, Roteiro> = {}) {
  return instalarProgramaFalso({
    tarefas_listar: () => tarefas,
    tarefas_carga: () => [cargaRafael, cargaSem],
    clientes_responsaveis: () => [
      { id: 2, nome: 'Rafael Moreira' },
      { id: 3, nome: 'Juliana Prado' },
    ],
    clientes_listar: () => ({ linhas: [{ id: 5, razao_social: 'Padaria Sol' }], total: 1 }),
    ...extra,
  });
}

// Os textos dos filhos de um elemento (título, fatos e marcador de um cartão; cada fato).
function partes(elemento: Element): string[] {
  return [...elemento.children].map((filho) => texto(filho));
}

function abrir(aoSessaoPerdida: () => void = vi.fn()) {
  return montar(
    <TelaTarefas
      usuario={{ nome: 'Marcos', perfil: 'gerente', acessos: acessosPadrao('gerente') }}
      aoSessaoPerdida={aoSessaoPerdida}
    />,
  );
}

describe('quadro', () => {
  it('colunas, cartões, carga e filtros', async () => {
    const falso = programa([
      tarefa(1, { prazo: '2026-03-09', atrasada: true, situacao: 'fazendo', prioridade: 'alta' }),
      tarefa(2, { itens_total: 3, itens_feitos: 1, recorrencia: 'mensal', prazo: '2026-03-30' }),
      tarefa(3, { situacao: 'concluida', prioridade: 'alta', responsavel: null }),
    ]);
    await abrir();
    expect(falso.de('tarefas_listar')).toEqual([
      { filtro: { responsavel_id: null, busca: '' }, minhas: false },
    ]);
    const cartao1 = porTestid('tarefa-cartao-1');
    expect(partes(cartao1)).toEqual([
      'Tarefa 1',
      'Atrasada · 09/03/2026Rafael Moreira',
      'Prioridade alta',
    ]);
    expect(partes(cartao1.children[1])).toEqual(['Atrasada · 09/03/2026', 'Rafael Moreira']);
    expect(cartao1.dataset.atrasada).toBe('sim');
    expect(cartao1.parentElement).toBe(porTestid('tarefas-coluna-fazendo'));
    expect(partes(porTestid('tarefa-cartao-2').children[1])).toEqual([
      '30/03/2026',
      'Rafael Moreira',
      '1/3',
      'repete',
    ]);
    // Concluída: sem o marcador de prioridade alta.
    expect(partes(porTestid('tarefa-cartao-3'))).toEqual(['Tarefa 3', 'Sem responsável']);
    expect(texto(porTestid('tarefas-coluna-a_fazer-total'))).toBe('1');
    expect(partes(porTestid('carga-2'))).toEqual([
      'Rafael Moreira',
      '2 abertas · 1 em andamento',
      '1 atrasadas · 0 para esta semana',
    ]);
    expect((porTestid('carga-sem') as HTMLButtonElement).disabled).toBe(true);

    await clicar(porTestid('carga-2'));
    expect(porTestid('carga-2').getAttribute('aria-pressed')).toBe('true');
    expect(falso.de('tarefas_listar').at(-1)).toEqual({
      filtro: { responsavel_id: 2, busca: '' },
      minhas: false,
    });
    await clicar(porTestid('tarefas-minhas'));
    const select = porTestid('tarefas-responsavel') as HTMLSelectElement;
    expect(select.disabled).toBe(true);
    expect(select.value).toBe('');
    expect(porTestid('carga-2').getAttribute('aria-pressed')).toBe('false');
    expect(falso.de('tarefas_listar').at(-1)).toEqual({
      filtro: { responsavel_id: null, busca: '' },
      minhas: true,
    });
    // Com "Só as minhas" marcado o cartão escolhe; o mesmo cartão de novo volta à equipe toda.
    await clicar(porTestid('carga-2'));
    expect(falso.de('tarefas_listar').at(-1)).toEqual({
      filtro: { responsavel_id: 2, busca: '' },
      minhas: false,
    });
    await clicar(porTestid('carga-2'));
    expect(falso.de('tarefas_listar').at(-1)).toEqual({
      filtro: { responsavel_id: null, busca: '' },
      minhas: false,
    });
    await digitar(porTestid('tarefas-busca'), 'fo');
    expect(falso.de('tarefas_listar').at(-1)).toEqual({
      filtro: { responsavel_id: null, busca: 'fo' },
      minhas: false,
    });
  });

  it('quadro vazio', async () => {
    programa([], { tarefas_carga: () => [] });
    await abrir();
    expect(texto(porTestid('tarefas-carga'))).toBe('Carga da equipeNinguém tem tarefa aberta.');
    expect(partes(porTestid('tarefas-coluna-a_fazer'))).toEqual([
      'A fazer0',
      'Nenhuma tarefa aqui.',
    ]);
    expect(partes(porTestid('tarefas-coluna-concluida'))).toEqual([
      'Concluída0',
      'Nada concluído nos últimos 30 dias.',
    ]);
  });
});

describe('diálogo', () => {
  it('nova tarefa: os passos vão como digitados e o quadro mostra o resultado', async () => {
    const falso = programa([], { tarefa_salvar: () => 9 });
    await abrir();
    await clicar(porTestid('tarefas-nova'));
    expect(texto(porTestid('tarefa-titulo'))).toBe('Nova tarefa');
    await digitar(porTestid('tarefa-campo-titulo'), 'Fechar folha');
    await digitar(porTestid('tarefa-cliente'), '5');
    await digitar(porTestid('tarefa-campo-passos'), 'Conferir ponto\n\n  enviar   guia ');
    await enviar(porTestid('tarefa-acao-salvar').closest('form')!);
    expect(falso.de('tarefa_salvar')).toEqual([
      {
        id: null,
        tarefa: {
          titulo: 'Fechar folha',
          descricao: '',
          cliente_id: 5,
          responsavel_id: null,
          prazo: null,
          prioridade: 'normal',
          recorrencia: 'nenhuma',
          checklist: ['Conferir ponto', '', '  enviar   guia '],
        },
      },
    ]);
    expect(talvezPorTestid('dialogo-tarefa')).toBeNull();
    expect(texto(porTestid('tarefas-sucesso'))).toBe('Tarefa criada.');
    expect(falso.de('tarefas_listar')).toHaveLength(2);
  });

  it('quem não pode alterar vê a tarefa só para leitura', async () => {
    const detalhe: DetalheTarefa = {
      tarefa: tarefa(1, { situacao: 'fazendo' }),
      itens: [{ ordem: 1, texto: 'Conferir ponto', feito: true }],
      pode_alterar: false,
    };
    programa([tarefa(1, { situacao: 'fazendo' })], { tarefa_detalhe: () => detalhe });
    await abrir();
    await clicar(porTestid('tarefa-cartao-1'));
    expect(texto(porTestid('tarefa-titulo'))).toBe('Tarefa 1Fazendo');
    expect(texto(porTestid('tarefa-so-leitura'))).toBe(
      'Você pode ver esta tarefa, mas só altera as que criou ou que estão com você.',
    );
    expect((porTestid('tarefa-passo-1') as HTMLInputElement).disabled).toBe(true);
    expect((porTestid('tarefa-campo-titulo') as HTMLInputElement).disabled).toBe(true);
    expect(talvezPorTestid('tarefa-acoes')).toBeNull();
  });

  it('marcar um passo relê o detalhe e o quadro sem fechar; a recusa fica no diálogo', async () => {
    let feito = false;
    const falso = programa([tarefa(1)], {
      tarefa_detalhe: () => ({
        tarefa: tarefa(1),
        itens: [{ ordem: 1, texto: 'Conferir ponto', feito }],
        pode_alterar: true,
      }),
      tarefa_marcar_item: (args) => {
        feito = args.feito as boolean;
        return null;
      },
      tarefa_mover: () => {
        throw 'Tarefa cancelada não volta para o quadro: crie outra.';
      },
    });
    await abrir();
    await clicar(porTestid('tarefa-cartao-1'));
    await digitar(porTestid('tarefa-campo-titulo'), 'Título em edição');
    await clicar(porTestid('tarefa-passo-1'));
    expect(falso.de('tarefa_marcar_item')).toEqual([{ id: 1, ordem: 1, feito: true }]);
    expect((porTestid('tarefa-passo-1') as HTMLInputElement).checked).toBe(true);
    expect((porTestid('tarefa-campo-titulo') as HTMLInputElement).value).toBe('Título em edição');
    expect(falso.de('tarefas_listar')).toHaveLength(2);
    expect(falso.de('tarefa_detalhe')).toHaveLength(2);

    await clicar(porTestid('tarefa-acao-comecar'));
    expect(texto(porTestid('tarefa-erro'))).toBe(
      'Tarefa cancelada não volta para o quadro: crie outra.',
    );
    expect(talvezPorTestid('dialogo-tarefa')).not.toBeNull();
  });

  it('rótulo da ação em curso; a sessão perdida fica no diálogo e volta à entrada', async () => {
    const movimento = adiada<unknown>();
    programa([tarefa(1)], {
      tarefa_detalhe: () => ({ tarefa: tarefa(1), itens: [], pode_alterar: true }),
      tarefa_mover: () => movimento.promessa,
    });
    const aoSessaoPerdida = vi.fn();
    await abrir(aoSessaoPerdida);
    await clicar(porTestid('tarefa-cartao-1'));
    const comecar = () => porTestid('tarefa-acao-comecar') as HTMLButtonElement;
    await clicar(comecar());
    expect(texto(comecar())).toBe('Começando…');
    expect((porTestid('tarefa-acao-salvar') as HTMLButtonElement).disabled).toBe(true);

    movimento.rejeitar('Sessão expirou. Entre de novo.');
    await esperar();
    expect(texto(comecar())).toBe('Começar');
    expect(comecar().disabled).toBe(false);
    expect(texto(porTestid('tarefa-erro'))).toBe('Sessão expirou. Entre de novo.');
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
  });
});
