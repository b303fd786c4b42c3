import { useCallback, useRef } from 'react';

import { sessaoPerdida, textoDoErro } from './erros';

/**
 * O tratamento de recusas de uma tela que lê do programa: a sessão perdida devolve à entrada;
 * qualquer outra recusa vira o texto mostrado (o padrão quando a recusa não traz texto).
 * A função de quem montou a tela pode mudar a cada desenho; a função devolvida não muda por isso,
 * e as leituras que dependem dela não recomeçam.
 */
export function useRecusa(
  aoSessaoPerdida: () => void,
  mostrar: (texto: string) => void,
  padrao: string,
): (recusa: unknown) => void {
  const perderSessao = useRef(aoSessaoPerdida);
  perderSessao.current = aoSessaoPerdida;
  return useCallback(
    (recusa: unknown) => {
      const texto = textoDoErro(recusa, padrao);
      if (sessaoPerdida(texto)) perderSessao.current();
      else mostrar(texto);
    },
    [mostrar, padrao],
  );
}
