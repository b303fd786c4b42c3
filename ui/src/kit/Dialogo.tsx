import { useEffect, useRef, type ReactNode } from 'react';

interface Props {
  // The dialog's name for assistive technology.
  rotulo: string;
  // The card's maximum width, in pixels.
  largura?: number;
  aoFechar?: () => void;
  children: ReactNode;
  testid?: string;
}

// A modal dialog: covers the window with the dark shade and centres a card that scrolls when it
// is taller than the window.
export function Dialogo({ rotulo, largura = 520, aoFechar, children, testid }: Props) {
  const cartao = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const anterior = document.activeElement as HTMLElement | null;
    if (cartao.current && !cartao.current.contains(document.activeElement)) {
      cartao.current.focus();
    }
    return () => anterior?.focus?.();
  }, []);

  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-[#0f172b]/40 p-4"
      onKeyDown={(evento) => {
        if (evento.key === 'Escape' && aoFechar) {
          evento.stopPropagation();
          aoFechar();
        }
      }}
    >
      <div
        ref={cartao}
        role="dialog"
        aria-modal="true"
        aria-label={rotulo}
        data-testid={testid}
        tabIndex={-1}
        style={{ maxWidth: largura }}
        className="max-h-[calc(100vh-32px)] w-full overflow-y-auto rounded-[16px] bg-card p-6 shadow-[0_20px_50px_-12px_rgba(15,23,43,0.35)] outline-none"
      >
        {children}
      </div>
    </div>
  );
}
