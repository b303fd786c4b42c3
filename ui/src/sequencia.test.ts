import { describe, expect, it } from 'vitest';

import { criarSequencia } from './sequencia';

describe('respostas atrasadas', () => {
  it('só a resposta do pedido mais novo vale', () => {
    const sequencia = criarSequencia();
    const primeiro = sequencia.nova();
    const segundo = sequencia.nova();
    expect(primeiro()).toBe(false);
    expect(segundo()).toBe(true);
  });

  it('encerrar invalida o que está a caminho, e pedidos novos voltam a valer', () => {
    const sequencia = criarSequencia();
    const antes = sequencia.nova();
    sequencia.encerrar();
    expect(antes()).toBe(false);
    const depois = sequencia.nova();
    expect(depois()).toBe(true);
  });
});
