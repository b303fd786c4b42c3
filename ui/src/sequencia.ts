// Replies that arrive late: each request gets its turn, and only the newest request's reply
// counts. Closing (the screen left) invalidates everything still on the way. Calls are never
// cancelled: the old reply is just ignored.

import { useEffect, useRef } from 'react';

export interface Sequencia {
  // Starts a request; the function returned says whether its reply still counts.
  nova(): () => boolean;
  // No reply asked for up to now counts any more.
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

// A sequence that is closed when the component leaves the screen.
export function useSequencia(): Sequencia {
  const ref = useRef<Sequencia | null>(null);
  if (ref.current === null) ref.current = criarSequencia();
  const sequencia = ref.current;
  useEffect(() => () => sequencia.encerrar(), [sequencia]);
  return sequencia;
}
