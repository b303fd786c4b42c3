import { describe, expect, it, vi } from 'vitest';

import { linhaAgenda, resumoObrigacoes } from '../teste/exemplosDeTeste';
import {
  clicar,
  desmontarTudo,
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
import { PainelDoDia } from './PainelDoDia';

const resumoClientes = {
  ativos: 16,
  inativos: 2,
  sem_responsavel: 0,
  por_regime: [
    { regime: 'simples_nacional', quantidade: 12 },
    { regime: 'lucro_presumido', quantidade: 3 },
    { regime: 'mei', quantidade: 1 },
  ],
};

function programa(extra: Record<string, Roteiro> = {}) {
  return instalarProgramaFalso({
    clientes_resumo: () => resumoClientes,
    obrigacoes_atualizar: () => ({ criadas: 0, ja_existiam: 10 }),
    obrigacoes_resumo: () => resumoObrigacoes({ hoje: '2025-12-28' }),
    obrigacoes_listar: (args) =>
      (args.filtro as { so_atrasadas?: boolean }).so_atrasadas
        ? [
            linhaAgenda(1, { atrasada: true, vencimento: '2025-12-20' }),
            linhaAgenda(2, { atrasada: true }),
          ]
        : [
            linhaAgenda(3, { situacao: 'em_andamento' }),
            linhaAgenda(4),
            linhaAgenda(5, { responsavel: null }),
          ],
    ...extra,
  });
}

function abrir(props: Partial<Parameters<typeof PainelDoDia>[0]> = {}) {
  return montar(
    <PainelDoDia
      usuario={{ nome: 'Ana Maria Souza', perfil: 'gerente' }}
      aoIr={vi.fn()}
      aoSessaoPerdida={vi.fn()}
      {...props}
    />,
  );
}

function valor(testid: string) {
  return texto(porTestid(`${testid}-valor`));
}

describe('carga', () => {
  it('gera, lê o resumo e então pede atrasadas e próximas; a lista junta as duas', async () => {
    const falso = programa();
    await abrir();
    const obrigacoes = falso.chamadas
      .map((c) => c.comando)
      .filter((c) => c.startsWith('obrigacoes'));
    expect(obrigacoes).toEqual([
      'obrigacoes_atualizar',
      'obrigacoes_resumo',
      'obrigacoes_listar',
      'obrigacoes_listar',
    ]);
    expect(falso.de('obrigacoes_listar')).toEqual([
      { filtro: { so_atrasadas: true }, minhas: false },
      {
        filtro: { de: '2025-12-28', ate: '2026-01-04', situacoes: ['pendente', 'em_andamento'] },
        minhas: false,
      },
    ]);
    const linhas = [...document.querySelectorAll('[data-testid="painel-atencao-linha"]')];
    expect(linhas.map((linha) => (linha as HTMLElement).dataset.id)).toEqual([
      '1',
      '2',
      '3',
      '4',
      '5',
    ]);
    expect(texto(linhas[0])).toBe(
      '20/12DAS (Simples Nacional) · Padaria Aurora LtdaGil RamosAtrasada',
    );
    expect(texto(linhas[2])).toContain('Em andamento');
    expect(texto(linhas[3])).toContain('A fazer');
    expect(texto(linhas[4])).toContain('Sem responsável');
  });

  it('os contadores mostram "—" antes das respostas e os números depois', async () => {
    const atualizar = adiada();
    const clientes = adiada();
    programa({
      obrigacoes_atualizar: () => atualizar.promessa,
      clientes_resumo: () => clientes.promessa,
    });
    await abrir();
    for (const testid of [
      'painel-card-atrasadas',
      'painel-card-proximos',
      'painel-card-ativos',
      'painel-card-sem-responsavel',
    ]) {
      expect(valor(testid)).toBe('—');
    }
    expect(texto(porTestid('painel-card-atrasadas-linha'))).toBe('');
    expect(texto(porTestid('painel-card-sem-responsavel-linha'))).toBe(
      'defina quem cuida de cada cliente',
    );
    expect(texto(porTestid('painel-atencao-carregando'))).toBe('Carregando…');
    expect(texto(porTestid('painel-regimes-carregando'))).toBe('Carregando…');

    atualizar.resolver({ criadas: 0, ja_existiam: 0 });
    clientes.resolver(resumoClientes);
    await esperar();
    expect(valor('painel-card-atrasadas')).toBe('3');
    expect(texto(porTestid('painel-card-atrasadas-linha'))).toBe('2 sob sua responsabilidade');
    expect(valor('painel-card-proximos')).toBe('5');
    expect(porTestid('painel-card-proximos-valor').className).toContain('text-warning');
    expect(texto(porTestid('painel-card-proximos-linha'))).toBe('1 vencem hoje');
    expect(valor('painel-card-ativos')).toBe('16');
    expect(texto(porTestid('painel-card-ativos-linha'))).toBe('2 inativos');
    expect(valor('painel-card-sem-responsavel')).toBe('0');
  });

  it('zero atrasadas mostra "0" na cor normal', async () => {
    programa({ obrigacoes_resumo: () => resumoObrigacoes({ atrasadas: 0 }) });
    await abrir();
    expect(valor('painel-card-atrasadas')).toBe('0');
    expect(porTestid('painel-card-atrasadas-valor').className).not.toContain('text-destructive');
  });

  it('carteira por regime: barras de 100 %, 25 % e cerca de 8,3 %', async () => {
    programa();
    await abrir();
    const largura = (regime: string) => porTestid(`painel-regime-barra-${regime}`).style.width;
    expect(largura('simples_nacional')).toBe('100%');
    expect(largura('lucro_presumido')).toBe('25%');
    expect(parseFloat(largura('mei'))).toBeCloseTo(8.33, 1);
    expect(texto(porTestid('painel-regime-mei'))).toBe('MEI1');
  });

  it('sem prazos e sem clientes ativos diz o que fazer', async () => {
    programa({
      obrigacoes_listar: () => [],
      clientes_resumo: () => ({ ...resumoClientes, ativos: 0, por_regime: [] }),
    });
    await abrir();
    expect(texto(porTestid('painel-atencao-vazio'))).toBe(
      'Nada atrasado e nada vencendo nos próximos 7 dias.',
    );
    expect(texto(porTestid('painel-regimes-vazio'))).toBe(
      'Nenhum cliente ativo ainda. Comece em Clientes › Novo cliente ou importe uma planilha.',
    );
  });
});

describe('recusas', () => {
  it('a geração recusada para a cadeia das obrigações; a dos clientes segue', async () => {
    const falso = programa({
      obrigacoes_atualizar: () => {
        throw 'Seu usuário não tem permissão para esta ação.';
      },
    });
    await abrir();
    expect(falso.de('obrigacoes_resumo')).toHaveLength(0);
    expect(falso.de('obrigacoes_listar')).toHaveLength(0);
    expect(texto(porTestid('painel-erro'))).toBe('Seu usuário não tem permissão para esta ação.');
    expect(valor('painel-card-atrasadas')).toBe('—');
    expect(talvezPorTestid('painel-atencao-carregando')).not.toBeNull();
    expect(valor('painel-card-ativos')).toBe('16');
  });

  it('um comando que ainda não existe vira a frase do programa, e os clientes seguem', async () => {
    programa({
      obrigacoes_listar: () => {
        throw 'Comando ainda não disponível nesta versão.';
      },
    });
    await abrir();
    expect(texto(porTestid('painel-erro'))).toBe('Comando ainda não disponível nesta versão.');
    expect(valor('painel-card-atrasadas')).toBe('3');
    expect(texto(porTestid('painel-atencao-carregando'))).toBe('Carregando…');
  });

  it('sessão perdida devolve à entrada sem mostrar a frase; recusa sem texto vira o padrão', async () => {
    const aoSessaoPerdida = vi.fn();
    programa({
      clientes_resumo: () => {
        throw 'Sua sessão expirou. Entre de novo.';
      },
      obrigacoes_resumo: () => {
        throw new Error('ponte caiu');
      },
    });
    await abrir({ aoSessaoPerdida });
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
    expect(texto(porTestid('painel-erro'))).toBe('Não foi possível concluir. Tente de novo.');
  });
});

describe('saudação e navegação', () => {
  it('às 17:59 é boa tarde com o primeiro nome; às 18:00, boa noite', async () => {
    programa();
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2025, 11, 15, 17, 59));
    await abrir();
    expect(texto(porTestid('painel-saudacao'))).toBe('Boa tarde, Ana');
    expect(texto(porTestid('painel-data'))).toBe('Segunda-feira, 15 de dezembro de 2025');
    await desmontarTudo();
    vi.setSystemTime(new Date(2025, 11, 15, 18, 0));
    await abrir();
    expect(texto(porTestid('painel-saudacao'))).toBe('Boa noite, Ana');
  });

  it('os cartões e Ver agenda abrem as telas', async () => {
    programa();
    const aoIr = vi.fn();
    await abrir({ aoIr });
    await clicar(porTestid('painel-card-atrasadas'));
    await clicar(porTestid('painel-card-sem-responsavel'));
    await clicar(porTestid('painel-ver-agenda'));
    expect(aoIr.mock.calls).toEqual([['obrigacoes'], ['clientes'], ['obrigacoes']]);
  });
});
