import { describe, expect, it } from 'vitest';

import { clienteGravado } from '../teste/exemplosDeTeste';
import {
  bairroECidade,
  enderecoDaFicha,
  filtroEscolhido,
  filtroPadrao,
  linhaDaFicha,
  linhaDoResumo,
  municipioEUf,
  paginacao,
  regimeComAnexo,
} from './lista';

describe('barra de páginas', () => {
  it.each([
    // total, page, show, first, last, last page
    [0, 0, false, 1, 0, 0],
    [50, 0, false, 1, 50, 0],
    [51, 0, true, 1, 50, 1],
    [51, 1, true, 51, 51, 1],
    [100, 1, true, 51, 100, 1],
    [101, 2, true, 101, 101, 2],
  ])('total %i na página %i', (total, pagina, mostrar, primeira, ultima, ultimaPagina) => {
    expect(paginacao({ total, pagina, por_pagina: 50 })).toEqual({
      mostrar,
      primeira,
      ultima,
      total,
      ultimaPagina,
    });
  });
});

describe('textos da lista', () => {
  it('resumo sem e com clientes sem responsável', () => {
    expect(linhaDoResumo({ ativos: 12, inativos: 3, sem_responsavel: 0, por_regime: [] })).toBe(
      '12 ativos · 3 inativos',
    );
    expect(linhaDoResumo({ ativos: 12, inativos: 3, sem_responsavel: 2, por_regime: [] })).toBe(
      '12 ativos · 3 inativos · 2 sem responsável',
    );
  });

  it('regime com anexo e município com UF', () => {
    expect(regimeComAnexo('simples_nacional', 3)).toBe('Simples Nacional · Anexo III');
    expect(regimeComAnexo('lucro_real', null)).toBe('Lucro Real');
    expect(municipioEUf('Campinas', 'SP')).toBe('Campinas/SP');
    expect(municipioEUf(null, 'SP')).toBe('SP');
    expect(municipioEUf(null, null)).toBe('');
  });

  it('a situação não conta como filtro escolhido para o texto da lista vazia', () => {
    expect(filtroEscolhido({ ...filtroPadrao(), ativo: false })).toBe(false);
    expect(filtroEscolhido({ ...filtroPadrao(), busca: '   ' })).toBe(false);
    expect(filtroEscolhido({ ...filtroPadrao(), busca: 'pão' })).toBe(true);
    expect(filtroEscolhido({ ...filtroPadrao(), regime: 'mei' })).toBe(true);
    expect(filtroEscolhido({ ...filtroPadrao(), responsavelId: 4 })).toBe(true);
  });
});

describe('ficha', () => {
  it('apresenta CPF ou CNPJ, anexo e município', () => {
    expect(linhaDaFicha(clienteGravado({ anexo_simples: 3 }))).toBe(
      'CNPJ 12.345.678/0001-95 · Simples Nacional · Anexo III · Campinas/SP',
    );
    expect(
      linhaDaFicha(
        clienteGravado({
          documento: '52998224725',
          regime: 'pessoa_fisica',
          anexo_simples: null,
          municipio: null,
        }),
      ),
    ).toBe('CPF 529.982.247-25 · Pessoa física');
    expect(linhaDaFicha(clienteGravado({ anexo_simples: null, uf: null }))).toBe(
      'CNPJ 12.345.678/0001-95 · Simples Nacional · Campinas/',
    );
  });

  it('endereço e cidade só com as partes presentes', () => {
    expect(enderecoDaFicha(clienteGravado({ complemento: 'sala 2' }))).toBe(
      'Rua Barão de Jaguara, 120, sala 2',
    );
    expect(enderecoDaFicha(clienteGravado({ logradouro: null, numero: null }))).toBe('');
    expect(bairroECidade(clienteGravado())).toBe('Centro · Campinas/SP');
    expect(bairroECidade(clienteGravado({ bairro: null, municipio: null, uf: null }))).toBe('');
  });
});
