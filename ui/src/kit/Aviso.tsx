import type { ReactNode } from 'react';

export type TipoAviso = 'erro' | 'ok' | 'info';

const cores: Record<TipoAviso, string> = {
  erro: 'bg-destructive-soft text-destructive',
  ok: 'bg-primary-soft text-success',
  info: 'bg-info-soft text-info',
};

interface Props {
  tipo: TipoAviso;
  children: ReactNode;
  className?: string;
  testid?: string;
}

// A one-paragraph message box; an error is announced as an alert, the others as a status.
export function Aviso({ tipo, children, className = '', testid }: Props) {
  return (
    <p
      role={tipo === 'erro' ? 'alert' : 'status'}
      data-testid={testid}
      className={`rounded-[10px] px-3.5 py-2.5 text-[13.5px] leading-snug ${cores[tipo]} ${className}`}
    >
      {children}
    </p>
  );
}
