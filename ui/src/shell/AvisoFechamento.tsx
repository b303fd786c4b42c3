import { DatabaseBackup } from 'lucide-react';
import { useEffect, useState } from 'react';

import { Dialogo } from '../kit/Dialogo';

// The event the program raises on the window when it makes its closing backup before ending.
export const EVENTO_FECHANDO = 'quorvel-fechando';

// While the program makes its closing backup (the window was closed, or "Sair" in the tray), the
// window says so; the program ends by itself when the backup is over.
export function AvisoFechamento() {
  const [fechando, setFechando] = useState(false);

  useEffect(() => {
    const aoFechar = () => setFechando(true);
    window.addEventListener(EVENTO_FECHANDO, aoFechar);
    return () => window.removeEventListener(EVENTO_FECHANDO, aoFechar);
  }, []);

  if (!fechando) return null;
  return (
    <Dialogo rotulo="Fazendo backup antes de fechar" largura={440} testid="aviso-fechamento">
      <div role="status" className="flex items-start gap-3">
        <span className="inline-flex size-10 shrink-0 items-center justify-center rounded-[10px] bg-primary-soft text-primary">
          <DatabaseBackup aria-hidden="true" size={20} strokeWidth={1.75} className="animate-pulse" />
        </span>
        <div>
          <h2 className="font-titulo text-[18px] font-bold text-foreground">
            Fazendo backup antes de fechar…
          </h2>
          <p className="mt-1 text-[13.5px] text-muted-foreground">
            O programa fecha sozinho quando o backup terminar.
          </p>
        </div>
      </div>
    </Dialogo>
  );
}
