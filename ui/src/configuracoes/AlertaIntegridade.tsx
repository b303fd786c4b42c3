import { ShieldAlert } from 'lucide-react';
import { useEffect, useState } from 'react';

import { comandosApp, type SituacaoSelo } from '../api/app';
import { haProgramaPorTras } from '../ambiente';
import { useSequencia } from '../sequencia';
import { NUMERO_SUPORTE } from '../suporte';
import { mensagensDoAlerta, textoDoAlerta } from './integridade';

// Alert bar for the partner and the coordinator when the audit log or the users' protection was
// broken outside the program. Checks once each time the frame is mounted (at each sign-in); a
// refused check doesn't count.
export function AlertaIntegridade({ mostrar }: { mostrar: boolean }) {
  const [auditoria, setAuditoria] = useState<number | null>(null);
  const [selo, setSelo] = useState<SituacaoSelo | null>(null);
  const sequenciaAuditoria = useSequencia();
  const sequenciaSelo = useSequencia();

  useEffect(() => {
    if (!mostrar || !haProgramaPorTras()) return;
    const auditoriaVale = sequenciaAuditoria.nova();
    const seloVale = sequenciaSelo.nova();
    comandosApp.conferirAuditoria().then(
      (id) => {
        if (auditoriaVale()) setAuditoria(typeof id === 'number' ? id : null);
      },
      () => undefined,
    );
    comandosApp.situacaoSelo().then(
      (situacao) => {
        if (seloVale()) setSelo(situacao ?? null);
      },
      () => undefined,
    );
  }, [mostrar, sequenciaAuditoria, sequenciaSelo]);

  const texto = mostrar ? textoDoAlerta(mensagensDoAlerta(auditoria, selo), NUMERO_SUPORTE) : null;
  if (!texto) return null;
  return (
    <div
      role="alert"
      data-testid="alerta-integridade"
      className="flex w-full items-start gap-2.5 border-b border-destructive/25 bg-destructive-soft px-[28px] py-2.5 text-[13.5px] leading-snug text-destructive"
    >
      <ShieldAlert aria-hidden="true" size={18} strokeWidth={1.75} className="mt-px shrink-0" />
      <p>{texto}</p>
    </div>
  );
}
