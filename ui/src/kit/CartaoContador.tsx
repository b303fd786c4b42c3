import type { ReactNode } from 'react';

import { estilos } from './estilos';

interface Props {
  rotulo: string;
  // The figure: a count or an amount already formatted.
  valor: ReactNode;
  // The figure's colour class (the text colour when none).
  cor?: string;
  // A small line under the figure.
  linha?: string | null;
  // When given, the card is a button (a counter that sets a filter).
  aoEscolher?: () => void;
  // For a button card: whether its filter is the one in force (announced as pressed).
  escolhido?: boolean;
  className?: string;
  // The card's test id; the figure's is this one followed by "-valor" unless given.
  idTeste?: string;
  idTesteValor?: string;
}

// A counter of a screen's summary: a label, a large figure and an optional line below it.
export function CartaoContador(props: Props) {
  const { rotulo, valor, cor, linha, aoEscolher, escolhido, className, idTeste } = props;
  const idValor = props.idTesteValor ?? (idTeste ? `${idTeste}-valor` : undefined);
  const conteudo = (
    <>
      <span className="text-[13px] font-medium text-muted-foreground">{rotulo}</span>
      <span
        data-testid={idValor}
        className={`mt-0.5 font-titulo text-[26px] leading-tight font-bold whitespace-nowrap ${
          cor ?? 'text-foreground'
        }`}
      >
        {valor}
      </span>
      {linha ? <span className="text-[12.5px] text-muted-foreground">{linha}</span> : null}
    </>
  );
  const base = `${estilos.cartao} flex flex-col items-start px-4 py-3 text-left ${className ?? ''}`;
  if (!aoEscolher) {
    return (
      <div data-testid={idTeste} className={base}>
        {conteudo}
      </div>
    );
  }
  return (
    <button
      type="button"
      data-testid={idTeste}
      aria-pressed={escolhido}
      className={`${base} transition-colors hover:border-primary ${
        escolhido ? 'border-primary ring-2 ring-primary/15' : ''
      }`}
      onClick={aoEscolher}
    >
      {conteudo}
    </button>
  );
}
