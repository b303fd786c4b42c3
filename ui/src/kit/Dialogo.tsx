import { useEffect, useRef, type ReactNode } from 'react';

interface Props {
  // Nome do diálogo para a tecnologia assistiva.
  rotulo: string;
  // Largura máxima do cartão, em pixels.
  largura?: number;
  aoFechar?: () => void;
  children: ReactNode;
  testid?: string;
}

// Diálogo modal: cobre a janela com a sombra escura e centraliza um cartão que rola quando é
// mais alto que a janela.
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
