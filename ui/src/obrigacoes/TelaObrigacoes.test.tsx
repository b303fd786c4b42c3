import { describe, expect, it, vi } from 'vitest';

import { acessosPadrao } from '../acessos';
import type { LinhaAgenda } from '../api/obrigacoes';
import {
  digitarJa,
  linhaAgenda,
  modelo,
  passarTempo,
  resumoObrigacoes,
} from '../teste/exemplosDeTeste';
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
import {
  adiada,
  instalarProgramaFalso,
  type Roteiro,
} from '../teste/programaFalso';
import type { Perfil, Sessao } from '../tipos';
import { TelaObrigacoes } from './TelaObrigacoes';

function sessao(perfil: Perfil, acessos = acessosPadrao(perfil)): Sessao {
  return { nome: 'Ana Souza', perfil, acessos };
}

function programa(linhas: LinhaAgenda[] = [linhaAgenda(1)], extra: Record<string, Roteiro> = {}) {
  return instalarProgramaFalso({
    obrigacoes_atualizar: () => ({ criadas: 0, ja_existiam: 10 }),
    obrigacoes_resumo: () => resumoObrigacoes(),
    obrigacoes_listar: () => linhas,
    obrigacoes_gerar: () => ({ criadas: 12, ja_existiam: 0 }),
    obrigacao_baixar: () => null,
    modelos_listar: () => [modelo(1)],
    ...extra,
  });
}

function abrir(perfil: Perfil = 'gerente', aoSessaoPerdida = vi.fn(), acessos?: string[]) {
  return montar(
    <TelaObrigacoes usuario={sessao(perfil, acessos)} aoSessaoPerdida={aoSessaoPerdida} />,
  );
}

const filtroSemana = {
  de: '2025-03-18',
  ate: '2025-03-25',
  situacoes: ['pendente', 'em_andamento'],
  esfera: null,
  busca: '',
};

describe('carga da agenda', () => {
  it('gera, lê o resumo e só então lista os próximos 7 dias', async () => {
    const falso = programa();
    await abrir();
    expect(falso.chamadas.map((c) => c.comando)).toEqual([
      'obrigacoes_atualizar',
      'obrigacoes_resumo',
      'obrigacoes_listar',
    ]);
    expect(falso.de('obrigacoes_listar')).toEqual([{ filtro: filtroSemana, minhas: false }]);
    const partes = (testid: string) => [...porTestid(testid).children].map((filho) => texto(filho));
    expect(partes('agenda-card-atrasadas')).toEqual([
      'Atrasadas',
      '3',
      '2 sob sua responsabilidade',
    ]);
    expect(partes('agenda-card-hoje')).toEqual(['Vencem hoje', '1', '18/03/2025']);
    expect(partes('agenda-card-semana')).toEqual(['Próximos 7 dias', '4', 'em aberto']);
    expect(partes('agenda-card-entregues')).toEqual([
      'Entregues no mês',
      '9',
      'com recibo ou protocolo',
    ]);
    expect(texto(porTestid('agenda-card-atrasadas-valor'))).toBe('3');
    expect(porTestid('agenda-card-atrasadas-valor').className).toContain('text-destructive');
    expect((porTestid('agenda-competencia') as HTMLInputElement).value).toBe('2025-03');
  });

  it('quando a geração falha não há resumo nem lista, e a agenda fica carregando', async () => {
    const falso = programa([], {
      obrigacoes_atualizar: () => {
        throw new Error('ponte caiu');
      },
    });
    await abrir();
    expect(falso.de('obrigacoes_resumo')).toHaveLength(0);
    expect(falso.de('obrigacoes_listar')).toHaveLength(0);
    expect(texto(porTestid('agenda-erro'))).toBe('Não foi possível carregar a agenda.');
    expect(texto(porTestid('agenda-carregando'))).toBe('Carregando agenda…');
    expect(talvezPorTestid('agenda-resumo')).toBeNull();
    expect(talvezPorTestid('agenda-geracao')).toBeNull();
  });

  it('sessão perdida devolve à entrada', async () => {
    const aoSessaoPerdida = vi.fn();
    programa([], {
      obrigacoes_resumo: () => {
        throw 'Entre com seu usuário e senha.';
      },
    });
    await abrir('gerente', aoSessaoPerdida);
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
    expect(talvezPorTestid('agenda-erro')).toBeNull();
  });
});

describe('filtros', () => {
  it('os cartões escolhem o período: Vencem hoje dá 7 dias, Entregues no mês dá o mês todo', async () => {
    const falso = programa();
    await abrir();
    await clicar(porTestid('agenda-card-atrasadas'));
    expect(falso.de('obrigacoes_listar').at(-1)).toEqual({
      filtro: { so_atrasadas: true, esfera: null, busca: '' },
      minhas: false,
    });
    await clicar(porTestid('agenda-card-hoje'));
    expect((porTestid('agenda-periodo') as HTMLSelectElement).value).toBe('semana');
    expect(falso.de('obrigacoes_listar').at(-1)).toEqual({ filtro: filtroSemana, minhas: false });
    await clicar(porTestid('agenda-card-entregues'));
    expect(falso.de('obrigacoes_listar').at(-1)).toEqual({
      filtro: { de: '2025-03-01', ate: '2025-03-31', esfera: null, busca: '' },
      minhas: false,
    });
  });

  it('período, esfera e Só as minhas', async () => {
    const falso = programa();
    await abrir();
    await digitar(porTestid('agenda-periodo'), 'proximo_mes');
    await digitar(porTestid('agenda-esfera'), 'trabalhista');
    await clicar(porTestid('agenda-minhas'));
    expect(falso.de('obrigacoes_listar').at(-1)).toEqual({
      filtro: { de: '2025-04-01', ate: '2025-04-30', esfera: 'trabalhista', busca: '' },
      minhas: true,
    });
    await digitar(porTestid('agenda-periodo'), 'todas_abertas');
    expect(falso.de('obrigacoes_listar').at(-1)).toEqual({
      filtro: { situacoes: ['pendente', 'em_andamento'], esfera: 'trabalhista', busca: '' },
      minhas: true,
    });
  });

  it('a busca vale 250 ms depois da última tecla e a resposta velha é descartada', async () => {
    const respostas: ReturnType<typeof adiada>[] = [];
    const falso = programa([], {
      obrigacoes_listar: () => {
        const resposta = adiada();
        respostas.push(resposta);
        return resposta.promessa;
      },
    });
    await abrir();
    vi.useFakeTimers();
    await digitarJa(porTestid('agenda-busca'), 'pad');
    await passarTempo(200);
    await digitarJa(porTestid('agenda-busca'), 'padaria');
    await passarTempo(249);
    expect(falso.de('obrigacoes_listar')).toHaveLength(1);
    await passarTempo(1);
    expect(falso.de('obrigacoes_listar')).toHaveLength(2);
    expect(falso.de('obrigacoes_listar')[1]).toEqual({
      filtro: { ...filtroSemana, busca: 'padaria' },
      minhas: false,
    });
    respostas[1].resolver([linhaAgenda(2)]);
    await passarTempo(0);
    respostas[0].resolver([linhaAgenda(1)]);
    await passarTempo(0);
    expect(talvezPorTestid('obrigacao-linha-2')).not.toBeNull();
    expect(talvezPorTestid('obrigacao-linha-1')).toBeNull();
  });

  it('lista vazia: "Nenhuma obrigação atrasada" nas atrasadas, "Nada neste período" nos outros', async () => {
    programa([]);
    await abrir();
    expect(texto(porTestid('agenda-vazio').querySelector('h2'))).toBe('Nada neste período');
    await digitar(porTestid('agenda-periodo'), 'atrasadas');
    expect(texto(porTestid('agenda-vazio').querySelector('h2'))).toBe('Nenhuma obrigação atrasada');
  });

  it('1000 linhas mostram o aviso de limite com 1.000; 999 não', async () => {
    let quantas = 1000;
    programa([], {
      obrigacoes_listar: () => Array.from({ length: quantas }, (_, i) => linhaAgenda(i + 1)),
    });
    await abrir();
    expect(texto(porTestid('aviso-de-limite'))).toBe(
      'Esta lista mostra só os primeiros 1.000 itens e há mais. Escolha um período menor, uma esfera ou use a busca para ver as demais obrigações.',
    );
    quantas = 999;
    await digitar(porTestid('agenda-periodo'), 'mes');
    expect(talvezPorTestid('aviso-de-limite')).toBeNull();
  });
});

describe('tabela', () => {
  it('linha atrasada em destaque, competência, responsável e protocolo', async () => {
    programa([
      linhaAgenda(1, { atrasada: true, vencimento: '2025-03-10', responsavel: null }),
      linhaAgenda(2, { situacao: 'entregue', protocolo: 'REC-9', esfera: 'municipal' }),
    ]);
    await abrir();
    const atrasada = porTestid('obrigacao-linha-1');
    expect(atrasada.dataset.atrasada).toBe('sim');
    const celulas = [...atrasada.querySelectorAll('td')].map((td) => texto(td));
    expect(celulas.slice(0, 6)).toEqual([
      '10/03/2025',
      'DAS (Simples Nacional)Federal',
      'Padaria Aurora Ltda',
      '02/2025',
      'Sem responsável',
      'Atrasada',
    ]);
    expect(texto(porTestid('obrigacao-abrir-1'))).toBe('Atualizar');
    expect(porTestid('obrigacao-abrir-1').getAttribute('aria-label')).toBe(
      'Atualizar DAS (Simples Nacional) de Padaria Aurora Ltda',
    );
    expect(texto(porTestid('obrigacao-linha-2').querySelectorAll('td')[5])).toBe('EntregueREC-9');
    expect(texto(porTestid('obrigacao-abrir-2'))).toBe('Ver');
  });
});

describe('geração manual', () => {
  it('gera a competência, diz quantas foram criadas e recarrega a agenda', async () => {
    const falso = programa();
    await abrir();
    await digitar(porTestid('agenda-competencia'), '2025-05');
    await clicar(porTestid('agenda-gerar'));
    expect(falso.de('obrigacoes_gerar')).toEqual([{ competencia: '2025-05' }]);
    expect(texto(porTestid('agenda-sucesso'))).toBe(
      '12 obrigações criadas para a competência 05/2025.',
    );
    expect(falso.de('obrigacoes_atualizar')).toHaveLength(2);
    expect((porTestid('agenda-competencia') as HTMLInputElement).value).toBe('2025-03');
  });

  it('competência já gerada e competência recusada', async () => {
    let gerar: Roteiro = () => ({ criadas: 0, ja_existiam: 40 });
    programa([linhaAgenda(1)], { obrigacoes_gerar: (args) => gerar(args) });
    await abrir();
    await clicar(porTestid('agenda-gerar'));
    expect(texto(porTestid('agenda-sucesso'))).toBe(
      'Nada novo: essa competência já estava gerada.',
    );
    gerar = () => {
      throw 'Gere só competências entre 2 anos atrás e 1 ano à frente.';
    };
    await clicar(porTestid('agenda-gerar'));
    expect(talvezPorTestid('agenda-sucesso')).toBeNull();
    expect(texto(porTestid('agenda-erro'))).toBe(
      'Gere só competências entre 2 anos atrás e 1 ano à frente.',
    );
  });

  it('sessão perdida na geração volta à entrada', async () => {
    programa([linhaAgenda(1)], {
      obrigacoes_gerar: () => {
        throw 'Sua sessão expirou. Entre de novo.';
      },
    });
    const aoSessaoPerdida = vi.fn();
    await abrir('gerente', aoSessaoPerdida);
    await clicar(porTestid('agenda-gerar'));
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
  });

  it('sem gerar_obrigacoes não há geração nem Dispensada', async () => {
    programa();
    await abrir('operador');
    expect(talvezPorTestid('agenda-geracao')).toBeNull();
    await clicar(porTestid('obrigacao-abrir-1'));
    const escolhas = [...porTestid('dialogo-baixa').querySelectorAll('input[type="radio"]')].map(
      (radio) => (radio as HTMLInputElement).value,
    );
    expect(escolhas).toEqual(['em_andamento', 'entregue']);
  });
});

describe('baixa', () => {
  it('reabrir uma entregue manda pendente com o protocolo e a observação guardados', async () => {
    const falso = programa([
      linhaAgenda(4, {
        situacao: 'entregue',
        protocolo: 'REC-9',
        observacao: 'enviado por e-mail',
        baixado_por: 'ana',
        entregue_em: '2025-03-05T13:00:00.000Z',
      }),
    ]);
    await abrir();
    await clicar(porTestid('obrigacao-abrir-4'));
    const dialogo = porTestid('dialogo-baixa');
    expect(dialogo.getAttribute('aria-label')).toBe('DAS (Simples Nacional) — Padaria Aurora Ltda');
    expect(texto(dialogo.querySelector('p'))).toBe(
      'Padaria Aurora Ltda · competência 02/2025 · vence 20/03/2025',
    );
    expect(texto(porTestid('baixa-info'))).toBe(
      'Entregue por ana em 05/03/2025. Motivo: enviado por e-mail',
    );
    expect(texto(dialogo.querySelector('legend'))).toBe('Ação');
    expect(dialogo.querySelectorAll('input[type="radio"]')).toHaveLength(1);
    expect(talvezPorTestid('baixa-protocolo')).toBeNull();
    await enviar(porTestid('baixa-salvar'));
    expect(falso.de('obrigacao_baixar')).toEqual([
      {
        id: 4,
        baixa: {
          situacao: 'pendente',
          protocolo: 'REC-9',
          observacao: 'enviado por e-mail',
          nao_gerar_mais: false,
        },
      },
    ]);
    expect(talvezPorTestid('dialogo-baixa')).toBeNull();
    expect(falso.de('obrigacoes_atualizar')).toHaveLength(2);
  });

  it('marcar Não gerar mais e trocar para Entregue manda nao_gerar_mais falso', async () => {
    const falso = programa();
    await abrir();
    await clicar(porTestid('obrigacao-abrir-1'));
    expect(texto(porTestid('dialogo-baixa').querySelector('legend'))).toBe('Nova situação');
    expect((porTestid('baixa-escolha-entregue') as HTMLInputElement).checked).toBe(true);
    await clicar(porTestid('baixa-escolha-dispensada'));
    expect(texto(document.querySelector(`label[for="${porTestid('baixa-observacao').id}"]`))).toBe(
      'Motivo da dispensa',
    );
    await clicar(porTestid('baixa-nao-gerar-mais'));
    await digitar(porTestid('baixa-observacao'), ' cliente sem funcionários ');
    await clicar(porTestid('baixa-escolha-entregue'));
    await digitar(porTestid('baixa-protocolo'), ' REC-1 ');
    await enviar(porTestid('baixa-salvar'));
    expect(falso.de('obrigacao_baixar')).toEqual([
      {
        id: 1,
        baixa: {
          situacao: 'entregue',
          protocolo: 'REC-1',
          observacao: 'cliente sem funcionários',
          nao_gerar_mais: false,
        },
      },
    ]);
  });

  it('a recusa fica no diálogo, que continua aberto', async () => {
    programa([linhaAgenda(1)], {
      obrigacao_baixar: () => {
        throw 'Para dispensar, explique o motivo (ex.: cliente sem funcionários).';
      },
    });
    await abrir();
    await clicar(porTestid('obrigacao-abrir-1'));
    await clicar(porTestid('baixa-escolha-dispensada'));
    await enviar(porTestid('baixa-salvar'));
    expect(texto(porTestid('baixa-erro'))).toBe(
      'Para dispensar, explique o motivo (ex.: cliente sem funcionários).',
    );
    expect(talvezPorTestid('dialogo-baixa')).not.toBeNull();
    await clicar(porTestid('baixa-fechar'));
    expect(talvezPorTestid('dialogo-baixa')).toBeNull();
  });

  it('sessão perdida ao salvar a baixa: o texto fica no diálogo e volta à entrada', async () => {
    programa([linhaAgenda(1)], {
      obrigacao_baixar: () => {
        throw 'Sessão expirou. Entre de novo.';
      },
    });
    const aoSessaoPerdida = vi.fn();
    await abrir('gerente', aoSessaoPerdida);
    await clicar(porTestid('obrigacao-abrir-1'));
    await enviar(porTestid('baixa-salvar'));
    expect(texto(porTestid('baixa-erro'))).toBe('Sessão expirou. Entre de novo.');
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
  });
});

describe('abas', () => {
  it('a sessão perdida nos modelos volta à entrada', async () => {
    programa([linhaAgenda(1)], {
      modelos_listar: () => {
        throw 'Sua sessão expirou. Entre de novo.';
      },
    });
    const aoSessaoPerdida = vi.fn();
    await abrir('gerente', aoSessaoPerdida);
    await clicar(porTestid('obrigacoes-aba-modelos'));
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
  });

  it('ir aos modelos e voltar começa a agenda de novo', async () => {
    const falso = programa();
    await abrir();
    await digitar(porTestid('agenda-periodo'), 'mes');
    await clicar(porTestid('obrigacoes-aba-modelos'));
    expect(talvezPorTestid('agenda')).toBeNull();
    expect(talvezPorTestid('modelos-tabela')).not.toBeNull();
    await clicar(porTestid('obrigacoes-aba-agenda'));
    expect(falso.de('obrigacoes_atualizar')).toHaveLength(2);
    expect((porTestid('agenda-periodo') as HTMLSelectElement).value).toBe('semana');
    await esperar();
  });
});
