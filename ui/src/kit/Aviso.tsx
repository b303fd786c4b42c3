import { useEffect, useRef, type ReactNode } from 'react';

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
  // Scrolled into view whenever it appears or its text changes (a message placed below a long
  // form, far from the button that caused it).
  aVista?: boolean;
}

// A one-paragraph message box; an error is announced as an alert, the others as a status.
export function Aviso({ tipo, children, className = '', testid, aVista = false }: Props) {
  const caixa = useRef<HTMLParagraphElement>(null);
  useEffect(() => {
    if (aVista) caixa.current?.scrollIntoView?.({ block: 'nearest' });
  }, [aVista, children]);
  return (
    <p
      ref={caixa}
      role={tipo === 'erro' ? 'alert' : 'status'}
      data-testid={testid}
      className={`rounded-[10px] px-3.5 py-2.5 text-[13.5px] leading-snug ${cores[tipo]} ${
        aVista ? 'scroll-my-4' : ''
      } ${className}`}
    >
      {children}
    </p>
  );
}
