import { useCallback, useRef } from 'react';

import { TEXTO_PADRAO_ERRO, sessaoPerdida, textoDoErro } from './erros';

/**
 * The one refusal handler of the screens: a lost session sends the user back to sign-in; any
 * other refusal becomes the text shown (`padrao` when the refusal carries no sentence). With
 * `sempreMostrar` the text is shown for a lost session too (screens that keep a message line).
 * The functions given may change on every render; the function returned does not, so reads that
 * depend on it don't start again.
 */
export function useRecusa(
  aoSessaoPerdida: () => void,
  mostrar: (texto: string) => void,
  padrao: string = TEXTO_PADRAO_ERRO,
  sempreMostrar = false,
): (recusa: unknown) => void {
  const perderSessao = useRef(aoSessaoPerdida);
  perderSessao.current = aoSessaoPerdida;
  const mostrarTexto = useRef(mostrar);
  mostrarTexto.current = mostrar;
  return useCallback(
    (recusa: unknown) => {
      const texto = textoDoErro(recusa, padrao);
      const perdida = sessaoPerdida(texto);
      if (!perdida || sempreMostrar) mostrarTexto.current(texto);
      if (perdida) perderSessao.current();
    },
    [padrao, sempreMostrar],
  );
}

function ignorar() {}

/**
 * For reads whose failure the screen leaves unshown (what was on screen stays): a lost session
 * still sends the user back to sign-in.
 */
export function useSessaoPerdida(aoSessaoPerdida: () => void): (recusa: unknown) => void {
  return useRecusa(aoSessaoPerdida, ignorar);
}
