import { Smartphone } from 'lucide-react';

import { Aviso } from '../kit/Aviso';
import { Dialogo } from '../kit/Dialogo';
import { PassosDoCodigo, useCodigoDaConta } from './CodigoDaConta';

// The refusals of the platform client when this computer holds no account session (none yet, or
// one the platform no longer renews).
export const RECUSAS_SEM_CONTA = [
  'Entre na conta KX do sócio do escritório para ativar.',
  'Entre de novo na conta KX.',
];

export function semContaKx(recusa: unknown): boolean {
  return typeof recusa === 'string' && RECUSAS_SEM_CONTA.includes(recusa);
}

interface Props {
  // The account session now exists on this computer.
  aoConfirmar: () => void;
  aoFechar: () => void;
}

// The partner's way into the office's KX account when an action was refused for lack of it:
// the two code steps of the cloud restore (mobile, then the code sent to its WhatsApp). A
// confirmed code leaves the account session here; the caller then retries what was asked.
export function DialogoConta({ aoConfirmar, aoFechar }: Props) {
  const conta = useCodigoDaConta(() => aoConfirmar(), aoFechar);

  return (
    <Dialogo rotulo="Entrar na conta KX" testid="dialogo-conta" aoFechar={conta.fechar}>
      <div className="flex flex-col gap-4">
        <div className="flex items-center gap-3">
          <span className="inline-flex size-10 shrink-0 items-center justify-center rounded-[10px] bg-primary-soft text-primary">
            <Smartphone aria-hidden="true" size={20} strokeWidth={1.75} />
          </span>
          <h2 className="font-titulo text-[18px] font-bold text-foreground">Entrar na conta KX</h2>
        </div>
        <PassosDoCodigo conta={conta} testid="conta" />
        {conta.erro ? (
          <Aviso tipo="erro" testid="conta-erro">
            {conta.erro}
          </Aviso>
        ) : null}
      </div>
    </Dialogo>
  );
}
