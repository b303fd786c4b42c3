import { describe, expect, it } from 'vitest';

import type { EntradaSimulacao } from '../api/simulador';
import { entradaDeExemplo } from './exemplosDeTeste';
import {
  anexoDoCliente,
  conferirFormulario,
  formularioDaEntrada,
  formularioInicial,
  lerPercentual,
  type Formulario,
} from './formulario';

function com(campos: Partial<Formulario>): Formulario {
  return { ...formularioInicial(), receita: '100,00', ...campos };
}

function entradaDe(formulario: Formulario): EntradaSimulacao {
  const conferida = conferirFormulario(formulario);
  if ('erro' in conferida) throw new Error(conferida.erro);
  return conferida.entrada;
}

describe('leitura de percentuais', () => {
  it.each([
    ['11,3', 113000],
    ['0,5%', 5000],
    ['1.5', 150000],
    ['  30 ', 300000],
    ['100', 1000000],
    ['0', 0],
    ['12,34567', 123457],
    ['', null],
    ['   ', null],
    ['%', null],
    ['101', null],
    ['-1', null],
    ['abc', null],
    ['1,2,3', null],
    ['0x10', null],
    ['50%%', null],
  ])('%j dá %j', (texto, esperado) => {
    expect(lerPercentual(texto)).toBe(esperado);
  });
});

describe('conferência do formulário', () => {
  it.each([
    ['23.456,78', 2345678],
    ['23456', 2345600],
    ['23.456,7', 2345670],
  ])('a receita %j vai como %i centavos', (receita, centavos) => {
    expect(entradaDe(com({ receita })).receita_anual).toBe(centavos);
  });

  it.each<[string, Partial<Formulario>, string]>([
    ['receita vazia', { receita: '' }, 'Informe a receita dos últimos 12 meses.'],
    ['receita com três decimais', { receita: '23,456' }, 'Informe a receita dos últimos 12 meses.'],
    ['receita negativa', { receita: '-5' }, 'Informe a receita dos últimos 12 meses.'],
    ['receita zero', { receita: '0,00' }, 'Informe a receita dos últimos 12 meses.'],
    ['folha com três decimais', { folha: '1,234' }, 'Confira os valores de folha e compras.'],
    ['compras ilegíveis', { compras: 'mil' }, 'Confira os valores de folha e compras.'],
    [
      'vendas acima de 100',
      { vendasEmpresas: '101' },
      'Vendas para empresas: informe um percentual de 0 a 100.',
    ],
    [
      'ISS apagado',
      { parametros: { ...formularioInicial().parametros, iss: '' } },
      'Parâmetro inválido: ISS hoje (Lucro Presumido).',
    ],
    [
      'CBS e ISS ilegíveis: vale a primeira regra',
      { parametros: { ...formularioInicial().parametros, cbs: 'x', iss: '' } },
      'Parâmetro inválido: CBS de referência.',
    ],
    [
      'receita e folha ruins: vale a receita',
      { receita: '', folha: '1,234' },
      'Informe a receita dos últimos 12 meses.',
    ],
  ])('%s', (_caso, campos, erro) => {
    expect(conferirFormulario(com(campos))).toEqual({ erro });
  });

  it('monta a entrada com os padrões, folha e vendas vazias como zero e a redução nas duas', () => {
    const entrada = entradaDe(
      com({ receita: '1.842.600,00', folha: ' ', compras: '', vendasEmpresas: '', reducao: 60 }),
    );
    expect(entrada).toEqual({
      receita_anual: 184260000,
      folha_anual: 0,
      compras_creditaveis: 0,
      percentual_b2b: 0,
      anexo: 1,
      atividade: 'comercio',
      reducao_cbs: 600000,
      reducao_ibs: 600000,
      parametros: entradaDeExemplo.parametros,
    });
    expect(Object.keys(entrada)).toEqual([
      'receita_anual',
      'folha_anual',
      'compras_creditaveis',
      'percentual_b2b',
      'anexo',
      'atividade',
      'reducao_cbs',
      'reducao_ibs',
      'parametros',
    ]);
    expect(entradaDe(com({ vendasEmpresas: '30' })).percentual_b2b).toBe(300000);
  });

  it('o formulário refeito de uma entrada salva volta à mesma entrada', () => {
    const salva: EntradaSimulacao = {
      receita_anual: 2345678,
      folha_anual: 100000050,
      compras_creditaveis: 0,
      percentual_b2b: 125000,
      anexo: 3,
      atividade: 'servico',
      reducao_cbs: 600000,
      reducao_ibs: 600000,
      parametros: { ...entradaDeExemplo.parametros, cbs: 115500 },
    };
    const formulario = formularioDaEntrada(salva, null, '000002');
    expect(formulario).toMatchObject({
      receita: '23.456,78',
      folha: '1.000.000,50',
      compras: '0,00',
      vendasEmpresas: '12,5',
      classificacao: '000002',
      reducao: 60,
    });
    expect(formulario.parametros.cbs).toBe('11,55');
    expect(formulario.parametros.icms).toBe('18');
    expect(entradaDe(formulario)).toEqual(salva);
    expect(formularioDaEntrada(salva, '200001', '000002').classificacao).toBe('200001');
  });
});

describe('anexo e atividade ao escolher um cliente', () => {
  it.each<[string, Formulario['anexo'], Formulario['atividade'], number | null, number, string]>([
    ['anexo III do cliente', 1, 'comercio', 3, 3, 'servico'],
    ['anexo V do cliente', 1, 'industria', 5, 5, 'servico'],
    ['anexo II do cliente', 4, 'servico', 2, 2, 'industria'],
    ['sem anexo, estava no I', 1, 'servico', null, 1, 'comercio'],
    ['sem anexo, estava no II', 2, 'comercio', null, 2, 'industria'],
    ['sem anexo, estava no IV', 4, 'comercio', null, 4, 'comercio'],
  ])('%s', (_caso, anexo, atividade, doCliente, anexoFinal, atividadeFinal) => {
    expect(anexoDoCliente({ anexo, atividade }, doCliente)).toEqual({
      anexo: anexoFinal,
      atividade: atividadeFinal,
    });
  });
});
