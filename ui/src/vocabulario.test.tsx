import { describe, expect, it } from 'vitest';

import { AvisoDeLimite } from './kit/AvisoDeLimite';
import { clienteGravado } from './teste/exemplosDeTeste';
import { montar, talvezPorTestid, texto } from './teste/montar';
import { instalarProgramaFalso } from './teste/programaFalso';
import {
  clienteEmBranco,
  clienteParaFormulario,
  comandosClientes,
  comandosObrigacoes,
  diaEMes,
  mascaraCep,
  mascaraCnae,
  mascaraDocumento,
  mascaraTelefone,
  mesEAno,
  nomeDaEsfera,
  nomeDoRegime,
  somarDias,
  ultimoDiaDoMes,
} from './vocabulario';

describe('máscaras', () => {
  it.each([
    ['CPF', '52998224725', '529.982.247-25'],
    ['CNPJ', '12345678000195', '12.345.678/0001-95'],
    ['CNPJ com letras no lugar', '12ABC34501DE35', '12.ABC.345/01DE-35'],
    ['13 caracteres', '1234567890123', '1234567890123'],
    ['vazio', '', ''],
  ])('documento: %s', (_caso, valor, esperado) => {
    expect(mascaraDocumento(valor)).toBe(esperado);
  });

  it.each([
    ['celular', '19998765432', '(19) 99876-5432'],
    ['fixo', '1933334444', '(19) 3333-4444'],
    ['9 caracteres', '998765432', '998765432'],
    ['com o código do país', '5519998765432', '5519998765432'],
    ['vazio', '', ''],
    ['nulo', null, ''],
  ])('telefone: %s', (_caso, valor, esperado) => {
    expect(mascaraTelefone(valor)).toBe(esperado);
  });

  it('CNAE e CEP mascaram só o tamanho certo; nulo dá vazio', () => {
    expect(mascaraCnae('1091102')).toBe('1091-1/02');
    expect(mascaraCnae('109110')).toBe('109110');
    expect(mascaraCnae(null)).toBe('');
    expect(mascaraCep('13015000')).toBe('13015-000');
    expect(mascaraCep('1301500')).toBe('1301500');
    expect(mascaraCep(null)).toBe('');
  });
});

describe('nomes', () => {
  it('regime e esfera desconhecidos aparecem como vieram', () => {
    expect(nomeDoRegime('simples_hibrido')).toBe('Simples híbrido');
    expect(nomeDoRegime('imune_isenta')).toBe('Imune / isenta');
    expect(nomeDoRegime('cooperativa')).toBe('cooperativa');
    expect(nomeDaEsfera('trabalhista')).toBe('Trabalhista');
    expect(nomeDaEsfera('distrital')).toBe('distrital');
  });
});

describe('datas em texto', () => {
  it.each([
    ['2025-12-28', 7, '2026-01-04'],
    ['2024-02-28', 1, '2024-02-29'],
    ['2025-02-28', 1, '2025-03-01'],
    ['2025-03-31', 1, '2025-04-01'],
    ['2025-01-10', -10, '2024-12-31'],
  ])('somarDias(%s, %i) = %s', (data, n, esperado) => {
    expect(somarDias(data, n)).toBe(esperado);
  });

  it.each([
    ['2024-02-10', '2024-02-29'],
    ['2025-02-10', '2025-02-28'],
    ['2100-02-01', '2100-02-28'],
    ['2025-12-31', '2025-12-31'],
    ['2025-04-30', '2025-04-30'],
  ])('ultimoDiaDoMes(%s) = %s', (data, esperado) => {
    expect(ultimoDiaDoMes(data)).toBe(esperado);
  });

  it('dia e mês, mês e ano', () => {
    expect(diaEMes('2025-03-07')).toBe('07/03');
    expect(mesEAno('2025-03')).toBe('03/2025');
  });
});

describe('cliente no formulário', () => {
  it('mascara documento, CNAE, CEP e telefone e deixa de fora o que não é do formulário', () => {
    const form = clienteParaFormulario(clienteGravado());
    expect(Object.keys(form)).toEqual(Object.keys(clienteEmBranco));
    expect(form).toMatchObject({
      documento: '12.345.678/0001-95',
      cnae: '1091-1/02',
      cep: '13015-000',
      telefone: '(19) 99876-5432',
      responsavel_id: 2,
      anexo_simples: 1,
      inicio_atendimento: '2021-03-01',
    });
  });

  it('CNAE, CEP e telefone nulos voltam nulos, não texto vazio', () => {
    const form = clienteParaFormulario(clienteGravado({ cnae: null, cep: null, telefone: null }));
    expect(form.cnae).toBeNull();
    expect(form.cep).toBeNull();
    expect(form.telefone).toBeNull();
  });

  it('o cadastro em branco tem os 22 campos, documento e razão social vazios', () => {
    expect(Object.keys(clienteEmBranco)).toHaveLength(22);
    expect(clienteEmBranco.documento).toBe('');
    expect(clienteEmBranco.razao_social).toBe('');
    expect(Object.values(clienteEmBranco).filter((valor) => valor === null)).toHaveLength(20);
  });
});

describe('aviso de limite', () => {
  it('aparece com exatamente o limite de linhas, com o milhar pontuado', async () => {
    await montar(<AvisoDeLimite quantidade={1000} limite={1000} dica="Use a busca." />);
    const aviso = talvezPorTestid('aviso-de-limite')!;
    expect(aviso.getAttribute('role')).toBe('alert');
    expect(texto(aviso)).toBe(
      'Esta lista mostra só os primeiros 1.000 itens e há mais. Use a busca.',
    );
  });

  it('não aparece com uma linha a menos', async () => {
    await montar(<AvisoDeLimite quantidade={999} limite={1000} dica="Use a busca." />);
    expect(talvezPorTestid('aviso-de-limite')).toBeNull();
  });
});

describe('operações', () => {
  it('mandam os argumentos com os nomes do programa', async () => {
    const programa = instalarProgramaFalso({
      clientes_listar: () => ({ linhas: [], total: 0, pagina: 0, por_pagina: 50 }),
      cliente_salvar: () => 9,
      obrigacoes_listar: () => [],
      obrigacoes_remover_excecao: () => null,
    });
    await comandosClientes.listar({
      busca: 'pão',
      regime: null,
      ativo: true,
      responsavelId: 3,
      pagina: 2,
    });
    await comandosClientes.salvar(null, { ...clienteEmBranco });
    await comandosObrigacoes.listar({ cliente_id: 7 });
    await comandosObrigacoes.removerExcecao(7, 3);
    expect(programa.chamadas).toEqual([
      {
        comando: 'clientes_listar',
        args: { busca: 'pão', regime: null, ativo: true, responsavelId: 3, pagina: 2 },
      },
      { comando: 'cliente_salvar', args: { id: null, cliente: { ...clienteEmBranco } } },
      { comando: 'obrigacoes_listar', args: { filtro: { cliente_id: 7 }, minhas: false } },
      { comando: 'obrigacoes_remover_excecao', args: { clienteId: 7, modeloId: 3 } },
    ]);
  });
});
