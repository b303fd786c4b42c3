import { useCallback, useEffect, useRef, useState } from 'react';

import {
  avisarEncerradoNaFaixa,
  comandosSuporte,
  ouvirSuporteMudou,
  type SituacaoSuporte,
} from '../api/suporte';
import { arrastarJanela } from '../janela';
import { FaixaSuporte } from './FaixaSuporte';

export const INTERVALO_FAIXA_MS = 2_000;

function ignorar() {}

interface Vista {
  situacao: SituacaoSuporte;
  // The session's start (ms), fixed once per session id.
  inicio: number | null;
}

// The page of the banner window: asks the support situation at once, every 2 s and on each
// `suporte-mudou`, and while a session runs shows the floating support bar, whose buttons end
// the session or take control back. In any other phase the window shows nothing.
export function PaginaFaixa() {
  const [vista, setVista] = useState<Vista | null>(null);
  const lembrado = useRef<{ id: string; momento: number } | null>(null);
  const viva = useRef(true);

  const aplicar = useCallback((situacao: SituacaoSuporte | null) => {
    if (!viva.current || !situacao) return;
    if (situacao.fase === 'em_andamento' && situacao.id && lembrado.current?.id !== situacao.id) {
      const segundos = Number.isFinite(situacao.segundos) ? situacao.segundos : 0;
      lembrado.current = { id: situacao.id, momento: Date.now() - segundos * 1000 };
    }
    setVista({ situacao, inicio: lembrado.current?.momento ?? null });
  }, []);

  useEffect(() => {
    viva.current = true;
    const ler = () => {
      comandosSuporte.situacao().then(aplicar, ignorar);
    };
    ler();
    const relogio = setInterval(ler, INTERVALO_FAIXA_MS);
    const pararDeOuvir = ouvirSuporteMudou(ler);
    return () => {
      viva.current = false;
      clearInterval(relogio);
      pararDeOuvir();
    };
  }, [aplicar]);

  const situacao = vista?.situacao;
  if (!vista || !situacao || situacao.fase !== 'em_andamento' || vista.inicio === null) {
    return <div data-testid="pagina-faixa" className="h-full" />;
  }
  return (
    <div data-testid="pagina-faixa" className="h-full">
      <FaixaSuporte
        flutuante
        atendente={situacao.atendente || 'Atendente'}
        inicio={vista.inicio}
        controle={situacao.controle}
        teclaEmergencia={situacao.teclaEmergencia}
        aoEncerrar={() => {
          // The main window first hears that the user ended it, then the program ends it.
          void avisarEncerradoNaFaixa()
            .catch(ignorar)
            .then(() => comandosSuporte.encerrar())
            .catch(ignorar);
        }}
        aoRetirarControle={() => {
          comandosSuporte.retirarControle().then(aplicar, ignorar);
        }}
        aoArrastar={() => {
          arrastarJanela().catch(ignorar);
        }}
      />
    </div>
  );
}
