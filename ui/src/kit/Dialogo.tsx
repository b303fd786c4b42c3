import { useEffect, useRef, type FormEvent, type ReactNode } from 'react';

interface Props {
  // The dialog's name for assistive technology.
  rotulo: string;
  // The card's maximum width, in pixels.
  largura?: number;
  aoFechar?: () => void;
  // The heading (title, subtitle, error line): always in view above the body.
  cabecalho?: ReactNode;
  // The action row: always in view below the body.
  acoes?: ReactNode;
  // Makes heading, body and actions one form, sent by the submit buttons of the action row.
  aoEnviar?: (evento: FormEvent<HTMLFormElement>) => void;
  semValidacao?: boolean;
  children?: ReactNode;
  testid?: string;
}

// A modal dialog: covers the window with the dark shade and centres a card no taller than the
// window less 32 px. The heading and the action row stay in view; only the body between them
// scrolls when the content doesn't fit.
export function Dialogo(props: Props) {
  const { rotulo, largura = 520, aoFechar, cabecalho, acoes, aoEnviar, children, testid } = props;
  const cartao = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const anterior = document.activeElement as HTMLElement | null;
    if (cartao.current && !cartao.current.contains(document.activeElement)) {
      cartao.current.focus();
    }
    return () => anterior?.focus?.();
  }, []);

  const partes = (
    <>
      {cabecalho ? (
        <div data-parte="cabecalho" className="shrink-0 px-6 pt-6 pb-4">
          {cabecalho}
        </div>
      ) : null}
      <div
        data-parte="corpo"
        className={`min-h-0 flex-1 overflow-y-auto px-6 ${cabecalho ? 'pt-0.5' : 'pt-6'} ${
          acoes ? 'pb-1' : 'pb-6'
        }`}
      >
        {children}
      </div>
      {acoes ? (
        <div data-parte="acoes" className="shrink-0 px-6 pt-4 pb-6">
          {acoes}
        </div>
      ) : null}
    </>
  );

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
        className="flex max-h-[calc(100vh-32px)] w-full flex-col overflow-hidden rounded-[16px] bg-card shadow-[0_20px_50px_-12px_rgba(15,23,43,0.35)] outline-none"
      >
        {aoEnviar ? (
          <form
            noValidate={props.semValidacao}
            onSubmit={aoEnviar}
            className="flex min-h-0 flex-1 flex-col"
          >
            {partes}
          </form>
        ) : (
          partes
        )}
      </div>
    </div>
  );
}
