import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { acessosPadrao } from '../acessos';
import type { SimulacaoAberta, SimulacaoSalva } from '../api/simulador';
import {
  botaoPorNome,
  clicar,
  digitar,
  esperar,
  montar,
  porTestid,
  talvezPorTestid,
  texto,
} from '../teste/montar';
import { adiada, instalarProgramaFalso, type Roteiro } from '../teste/programaFalso';
import { cenario, entradaDeExemplo, resultado, simulacao } from './exemplosDeTeste';
import { Relatorio } from './Relatorio';
import { TelaSimulador } from './TelaSimulador';

const classificacoes = [
  {
    codigo: '000001',
    descricao: 'Situações tributadas integralmente pelo IBS e CBS.',
    tratamento: 'Tributação integral',
    reducao_cbs: 0,
    reducao_ibs: 0,
    tipo_aliquota: 'Padrão',
  },
  {
    codigo: '200003',
    descricao: 'Vendas de produtos hortícolas. '.repeat(5),
    tratamento: 'Redução de 60%',
    reducao_cbs: 600000,
    reducao_ibs: 600000,
    tipo_aliquota: 'Padrão',
  },
];

const clinica = {
  id: 4,
  razao_social: 'Clínica Sorriso Ltda',
  documento: '41859362000110',
  anexo_simples: 3,
};

function salva(id: number, campos: Partial<SimulacaoSalva> = {}): SimulacaoSalva {
  return {
    id,
    cliente_id: 4,
    criado_por: 'marcos',
    criado_em: '2026-12-10T13:00:00.000Z',
    indicado_2027: 'simples_hibrido',
    indicado_2033: 'lucro_presumido',
    cclasstrib: null,
    versao_calculadora: null,
    ...campos,
  };
}

function programa(extra: Record<string, Roteiro> = {}) {
  return instalarProgramaFalso({
    calculadora_situacao: () => ({ estado: 'ausente', motivo: 'Pasta não encontrada.' }),
    clientes_listar: () => ({ linhas: [clinica], total: 1 }),
    simulacoes_listar: () => [],
    simulador_calcular: (args) => simulacao({ entrada: args.entrada as never }),
    ...extra,
  });
}

async function abrir(perfil: 'gerente' | 'operador' = 'gerente', aoSessaoPerdida = vi.fn()) {
  const caixa = await montar(
    <TelaSimulador
      usuario={{ nome: 'Marcos', perfil, acessos: acessosPadrao(perfil) }}
      aoSessaoPerdida={aoSessaoPerdida}
    />,
  );
  // As opções de cliente chegam 250 ms depois de abrir.
  await act(async () => {
    await new Promise((fim) => setTimeout(fim, 300));
  });
  return caixa;
}

describe('tela do simulador', () => {
  it('com a calculadora pronta usa a classificação escolhida e não oferece a redução à mão', async () => {
    const falso = programa({
      calculadora_situacao: () => ({ estado: 'pronta', versao: '1.4.2' }),
      calculadora_classificacoes: () => classificacoes,
    });
    await abrir();
    expect(texto(porTestid('simulador-calculadora'))).toBe('Calculadora da Receita 1.4.2');
    expect(talvezPorTestid('simulador-reducao')).toBeNull();
    const select = porTestid('simulador-classificacao') as HTMLSelectElement;
    expect([...select.options].map((o) => o.text)).toEqual([
      '000001 · Situações tributadas integralmente pelo IBS e CBS.',
      `200003 · ${'Vendas de produtos hortícolas. '.repeat(5).slice(0, 90)}`,
    ]);
    expect(texto(select.parentElement!.querySelector('p'))).toBe(
      'Tributação integral · redução conferida na calculadora da Receita',
    );

    await digitar(porTestid('simulador-receita'), '23.456,78');
    await clicar(porTestid('simulador-simular'));
    expect(falso.de('simulador_calcular')).toEqual([
      { entrada: expect.objectContaining({ receita_anual: 2345678 }), cclasstrib: '000001' },
    ]);
    expect(talvezPorTestid('relatorio')).not.toBeNull();
    expect(talvezPorTestid('simulador-dica')).toBeNull();
    // Sem cliente escolhido não há onde salvar.
    const salvar = porTestid('simulador-salvar') as HTMLButtonElement;
    expect(salvar.disabled).toBe(true);
    expect(salvar.title).toBe('Escolha um cliente para salvar');

    await digitar(select, '200003');
    await clicar(porTestid('simulador-simular'));
    expect(falso.de('simulador_calcular')[1]!.cclasstrib).toBe('200003');
  });

  it('sem a calculadora manda a redução à mão; erros do formulário e do programa na linha de erro', async () => {
    let recusar = false;
    const falso = programa({
      simulador_calcular: (args) => {
        if (recusar) throw 'Folha e compras não podem ser negativas.';
        return simulacao({ entrada: args.entrada as never });
      },
    });
    await abrir();
    expect(texto(porTestid('simulador-calculadora'))).toBe(
      'Sem a calculadora da Receita: redução informada à mão',
    );
    expect(texto(porTestid('simulador-dica'))).toBe(
      'Informe os números do cliente e clique em Simular. A alíquota efetiva do Simples é ' +
        'calculada pela receita de 12 meses (estimativa; a oficial vem do PGDAS-D). 11,3% de ' +
        'CBS e 17,7% de IBS são os padrões.',
    );

    await clicar(porTestid('simulador-simular'));
    expect(texto(porTestid('simulador-erro'))).toBe('Informe a receita dos últimos 12 meses.');
    await digitar(porTestid('simulador-receita'), '1.000,00');
    await digitar(porTestid('simulador-parametro-iss'), '');
    await clicar(porTestid('simulador-simular'));
    expect(texto(porTestid('simulador-erro'))).toBe(
      'Parâmetro inválido: ISS hoje (Lucro Presumido).',
    );
    expect(falso.de('simulador_calcular')).toEqual([]);

    await digitar(porTestid('simulador-parametro-iss'), '5');
    const reducao = porTestid('simulador-reducao') as HTMLSelectElement;
    expect([...reducao.options].map((o) => o.text)).toEqual([
      'Sem redução (tributação integral)',
      'Redução de 30%',
      'Redução de 40%',
      'Redução de 50%',
      'Redução de 60%',
      'Redução de 70%',
      'Redução de 80%',
      'Alíquota zero',
    ]);
    await digitar(reducao, '60');
    await clicar(porTestid('simulador-simular'));
    expect(talvezPorTestid('simulador-erro')).toBeNull();
    const [chamada] = falso.de('simulador_calcular');
    expect(chamada).toMatchObject({
      entrada: { reducao_cbs: 600000, reducao_ibs: 600000 },
      cclasstrib: null,
    });
    expect(talvezPorTestid('relatorio')).not.toBeNull();

    // Uma recusa apaga o relatório e mostra a frase do programa.
    recusar = true;
    await clicar(porTestid('simulador-simular'));
    expect(texto(porTestid('simulador-erro'))).toBe('Folha e compras não podem ser negativas.');
    expect(talvezPorTestid('relatorio')).toBeNull();
  });

  it('cliente escolhido: anexo e atividade, salvar, reabrir uma salva e simular de novo', async () => {
    let salvas = [salva(1)];
    const aberta: SimulacaoAberta = {
      ...salva(1),
      entrada: { ...entradaDeExemplo, anexo: 3, atividade: 'servico' },
      resultado: resultado({ explicacao: 'Salva antes.' }),
    };
    const gravacao = adiada();
    const abertura = adiada<SimulacaoAberta>();
    const falso = programa({
      simulacoes_listar: () => salvas,
      simulacao_salvar: () => gravacao.promessa,
      simulacao_abrir: () => abertura.promessa,
    });
    await abrir();
    const opcoes = [...(porTestid('simulador-cliente') as HTMLSelectElement).options];
    expect(opcoes.map((o) => o.text)).toEqual([
      'Sem cliente (simulação avulsa)',
      'Clínica Sorriso Ltda · 41.859.362/0001-10',
    ]);
    await digitar(porTestid('simulador-cliente'), '4');
    expect((porTestid('simulador-anexo') as HTMLSelectElement).value).toBe('3');
    expect((porTestid('simulador-atividade') as HTMLSelectElement).value).toBe('servico');
    expect(falso.de('simulacoes_listar')).toEqual([{ clienteId: 4 }]);
    expect(texto(porTestid('simulador-salva-1'))).toBe(
      '10/12/2026 · por marcos · indicado em 2027: Simples híbridoAbrir',
    );

    await digitar(porTestid('simulador-receita'), '23.456,78');
    await clicar(porTestid('simulador-simular'));
    expect(texto(porTestid('relatorio-cliente'))).toBe('Clínica Sorriso Ltda · 41.859.362/0001-10');
    await clicar(porTestid('simulador-salvar'));
    expect(texto(porTestid('simulador-salvar'))).toBe('Salvando…');
    expect(falso.de('simulacao_salvar')).toEqual([
      { clienteId: 4, entrada: falso.de('simulador_calcular')[0]!.entrada, cclasstrib: null },
    ]);
    salvas = [salva(2, { versao_calculadora: '1.4.2', indicado_2027: 'lucro_presumido' }), salva(1)];
    gravacao.resolver(2);
    await esperar();
    expect(texto(porTestid('simulador-sucesso'))).toBe('Simulação salva na ficha de Clínica Sorriso Ltda.');
    expect(texto(porTestid('simulador-salva-2'))).toBe(
      '10/12/2026 · por marcos · indicado em 2027: Lucro Presumido · calculadora 1.4.2Abrir',
    );

    await digitar(porTestid('simulador-receita'), '1,00');
    await clicar(botaoPorNome('Abrir', porTestid('simulador-salva-1')));
    expect(falso.de('simulacao_abrir')).toEqual([{ id: 1 }]);
    // Só a linha aberta mostra a espera; as outras ficam desligadas.
    expect(texto(porTestid('simulador-salva-1').querySelector('button'))).toBe('Abrindo…');
    const outra = porTestid('simulador-salva-2').querySelector('button')!;
    expect([texto(outra), outra.disabled]).toEqual(['Abrir', true]);
    abertura.resolver(aberta);
    await esperar();
    expect((porTestid('simulador-receita') as HTMLInputElement).value).toBe('23.456,78');
    expect((porTestid('simulador-vendas') as HTMLInputElement).value).toBe('30');
    expect((porTestid('simulador-reducao') as HTMLSelectElement).value).toBe('60');
    expect(texto(porTestid('simulador-rotulo-salva'))).toBe(
      'Simulação salva por marcos em 10/12/2026',
    );
    expect(texto(porTestid('relatorio-conclusao'))).toContain('Salva antes.');
    expect((porTestid('simulador-salvar') as HTMLButtonElement).disabled).toBe(true);

    await clicar(porTestid('simulador-simular'));
    expect(talvezPorTestid('simulador-rotulo-salva')).toBeNull();
    expect((porTestid('simulador-salvar') as HTMLButtonElement).disabled).toBe(false);

    // Trocar de cliente apaga o relatório e a lista de salvas.
    await digitar(porTestid('simulador-cliente'), '');
    expect(talvezPorTestid('relatorio')).toBeNull();
    expect(talvezPorTestid('simulador-salvas')).toBeNull();
  });

  it('quem não simula vê o aviso e nenhum formulário', async () => {
    programa();
    await abrir('operador');
    expect(texto(porTestid('simulador-sem-acesso'))).toBe(
      'Seu usuário consulta as simulações salvas na ficha do cliente, mas não cria novas.',
    );
    expect(talvezPorTestid('simulador-formulario')).toBeNull();
  });

  it('imprimir abre o diálogo de impressão do navegador', async () => {
    programa();
    const imprimir = vi.spyOn(window, 'print').mockImplementation(() => undefined);
    await abrir();
    await digitar(porTestid('simulador-receita'), '100');
    await clicar(porTestid('simulador-simular'));
    await clicar(porTestid('simulador-imprimir'));
    expect(imprimir).toHaveBeenCalledTimes(1);
    imprimir.mockRestore();
  });
});

describe('sessão perdida', () => {
  const perdida = () => {
    throw 'Sua sessão expirou. Entre de novo.';
  };
  it.each([
    ['na situação da calculadora', { calculadora_situacao: perdida }],
    [
      'nas classificações',
      {
        calculadora_situacao: () => ({ estado: 'pronta', versao: '1.4.2' }),
        calculadora_classificacoes: perdida,
      },
    ],
    ['nas opções de cliente', { clientes_listar: perdida }],
    ['nas simulações salvas do cliente', { simulacoes_listar: perdida }],
    ['ao simular', { simulador_calcular: perdida }],
  ])('%s volta à entrada', async (_, roteiros: Record<string, Roteiro>) => {
    programa(roteiros);
    const aoSessaoPerdida = vi.fn();
    await abrir('gerente', aoSessaoPerdida);
    if (roteiros.simulacoes_listar) await digitar(porTestid('simulador-cliente'), '4');
    if (roteiros.simulador_calcular) {
      await digitar(porTestid('simulador-receita'), '23.456,78');
      await clicar(porTestid('simulador-simular'));
    }
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
  });
});

describe('relatório', () => {
  it('os cartões seguem o ano escolhido e o destaque do ano', async () => {
    await montar(<Relatorio simulacao={simulacao()} />);
    expect(talvezPorTestid('relatorio-cliente')).toBeNull();
    const destaque = () =>
      [...document.querySelectorAll('[data-destaque="sim"]')].map((c) => c.getAttribute('data-testid'));
    expect(destaque()).toEqual(['cartao-simples_hibrido']);
    expect(texto(porTestid('cartao-simples_hibrido'))).toBe(
      'Menor custo em 2027Simples híbridoIBS/CBS apurados por fora do DASR$ 9.500' +
        'carga total em 2027 · 40,50% da receitaCrédito que o comprador recebe: R$ 500' +
        'Custo líquido: R$ 9.000',
    );
    await digitar(porTestid('relatorio-ano'), '2030');
    expect(destaque()).toEqual(['cartao-lucro_presumido']);
    expect(texto(porTestid('cartao-destaque'))).toBe('Menor custo em 2030');
    expect(texto(porTestid('relatorio-conclusao'))).toBe(
      'O que os números dizemO Simples híbrido sai mais barato no começo.Confira o fator R.',
    );
  });

  it('acima do teto do Simples: textos de indisponível, um gráfico e uma tabela', async () => {
    const acima = resultado({
      aliquota_efetiva_simples: null,
      cenarios: [
        cenario('simples_puro', null),
        cenario('simples_hibrido', null),
        cenario('lucro_presumido', [10, 20, 30, 40, 50, 60, 0].map((v) => v * 100)),
      ],
    });
    acima.cenarios[2]!.anos[6] = {
      ...acima.cenarios[2]!.anos[6]!,
      das: 0,
      total: 0,
      credito_comprador: 0,
    };
    await montar(<Relatorio simulacao={simulacao({ resultado: acima })} linhaCliente="X · 1" />);
    expect(texto(porTestid('cartao-simples_puro'))).toContain(
      'Receita acima do teto do Simples Nacional.',
    );
    expect(texto(porTestid('relatorio-informacao'))).not.toContain('Alíquota efetiva');
    expect(texto(porTestid('relatorio-legenda'))).toBe('Lucro Presumido');
    expect(talvezPorTestid('tabela-simples_puro')).toBeNull();
    const linhas = [...porTestid('tabela-lucro_presumido').querySelectorAll('tr')].map((tr) =>
      [...tr.children].map((c) => texto(c)),
    );
    expect(linhas[0]).toEqual([
      'Ano',
      'DAS',
      'CBS',
      'IBS',
      'ICMS/ISS',
      'IRPJ/CSLL',
      'Folha',
      'Total',
      'Crédito ao comprador',
    ]);
    expect(linhas[7]).toEqual(['2033', '—', '—', '—', '—', '—', '—', 'R$ 0', 'R$ 0']);
    expect(porTestid('relatorio-grafico').querySelectorAll('rect')).toHaveLength(6);
  });
});
