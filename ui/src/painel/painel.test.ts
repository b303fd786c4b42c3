import { describe, expect, it } from 'vitest';

import { linhaAgenda } from '../teste/exemplosDeTeste';
import {
  dataPorExtenso,
  filtroProximas,
  larguraDaBarra,
  listaDeAtencao,
  primeiroNome,
  saudacao,
} from './painel';

describe('saudação', () => {
  it.each([
    [0, 'Bom dia'],
    [11, 'Bom dia'],
    [12, 'Boa tarde'],
    [17, 'Boa tarde'],
    [18, 'Boa noite'],
    [23, 'Boa noite'],
  ])('às %i h', (hora, esperado) => {
    expect(saudacao(hora)).toBe(esperado);
  });

  it('primeiro nome e data por extenso com a inicial maiúscula', () => {
    expect(primeiroNome('Ana Maria Souza')).toBe('Ana');
    expect(dataPorExtenso(new Date(2025, 11, 15, 9))).toBe('Segunda-feira, 15 de dezembro de 2025');
  });
});

describe('prazos do painel', () => {
  it('as próximas vão de hoje a 7 dias depois, virando o ano', () => {
    expect(filtroProximas('2025-12-28')).toEqual({
      de: '2025-12-28',
      ate: '2026-01-04',
      situacoes: ['pendente', 'em_andamento'],
    });
  });

  it('dez atrasadas e três da semana: oito linhas, todas atrasadas', () => {
    const atrasadas = Array.from({ length: 10 }, (_, i) => linhaAgenda(i + 1, { atrasada: true }));
    const proximas = [21, 22, 23].map((id) => linhaAgenda(id));
    const lista = listaDeAtencao(atrasadas, proximas);
    expect(lista.map((linha) => linha.id)).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
  });

  it('duas atrasadas e três da semana: cinco linhas, as atrasadas primeiro', () => {
    const lista = listaDeAtencao(
      [linhaAgenda(5), linhaAgenda(4)],
      [linhaAgenda(1), linhaAgenda(2), linhaAgenda(3)],
    );
    expect(lista.map((linha) => linha.id)).toEqual([5, 4, 1, 2, 3]);
  });
});

describe('barras por regime', () => {
  it('12, 3 e 1 dão 100 %, 25 % e cerca de 8,3 %', () => {
    const quantidades = [12, 3, 1];
    expect(larguraDaBarra(12, quantidades)).toBe(100);
    expect(larguraDaBarra(3, quantidades)).toBe(25);
    expect(larguraDaBarra(1, quantidades)).toBeCloseTo(8.333, 2);
  });

  it('com tudo zero a barra fica vazia, sem dividir por zero', () => {
    expect(larguraDaBarra(0, [0])).toBe(0);
  });
});
