// The sending of a form: the busy flag that locks its button, the error line and the send itself.
// A refusal becomes the error line's text through useRecusa (shown even for a lost session; the
// session handler, when given, is called as well), so every form words failures the same way.

import { useCallback, useState } from 'react';

import { useRecusa } from './recusa';

export interface OpcoesDeEnvio {
  // Keep the error line as it is while sending (by default it is emptied first).
  manterErro?: boolean;
  // Runs whatever the outcome, after a refusal has been shown.
  aoTerminar?: () => void;
}

export interface Envio {
  ocupado: boolean;
  // The error line's text; null when there is none.
  erro: string | null;
  // Sets the error line: the form's own checks before sending (null empties it).
  mostrarErro: (texto: string | null) => void;
  // For reads the form makes: the refusal's text goes to the error line.
  recusar: (recusa: unknown) => void;
  // Busy while `acao` runs; a refusal it throws becomes the error line's text. True when the
  // action went through.
  enviar: (acao: () => Promise<void>, opcoes?: OpcoesDeEnvio) => Promise<boolean>;
}

function nada() {}

export function useEnvio(aoSessaoPerdida: () => void = nada, padrao?: string): Envio {
  const [ocupado, setOcupado] = useState(false);
  const [erro, setErro] = useState<string | null>(null);
  const recusar = useRecusa(aoSessaoPerdida, setErro, padrao, true);
  const enviar = useCallback(
    async (acao: () => Promise<void>, opcoes: OpcoesDeEnvio = {}) => {
      setOcupado(true);
      if (!opcoes.manterErro) setErro(null);
      try {
        await acao();
        return true;
      } catch (recusa) {
        recusar(recusa);
        return false;
      } finally {
        opcoes.aoTerminar?.();
        setOcupado(false);
      }
    },
    [recusar],
  );
  return { ocupado, erro, mostrarErro: setErro, recusar, enviar };
}
