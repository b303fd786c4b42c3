// Respostas que chegam tarde: cada pedido ganha a sua vez, e só a resposta do pedido mais novo
// vale. Encerrar (a tela saiu) invalida tudo o que ainda está a caminho. As chamadas nunca são
// canceladas: a resposta velha só é ignorada.

import { useEffect, useRef } from 'react';

export interface Sequencia {
  // Começa um pedido; a função devolvida diz se a sua resposta ainda vale.
  nova(): () => boolean;
  // Nenhuma resposta pedida até aqui vale mais.
  encerrar(): void;
}

export function criarSequencia(): Sequencia {
  let atual = 0;
  return {
    nova() {
      const minha = ++atual;
      return () => minha === atual;
    },
    encerrar() {
      atual += 1;
    },
  };
}

// Uma sequência que se encerra quando o componente sai da tela.
export function useSequencia(): Sequencia {
  const ref = useRef<Sequencia | null>(null);
  if (ref.current === null) ref.current = criarSequencia();
  const sequencia = ref.current;
  useEffect(() => () => sequencia.encerrar(), [sequencia]);
  return sequencia;
}
