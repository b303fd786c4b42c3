// Common styles of the controls: field, choice list, buttons and card.

const controle =
  'h-10 w-full rounded-[10px] border border-controle bg-card text-[14px] text-foreground ' +
  'outline-none transition-colors placeholder:text-muted-foreground/70 ' +
  'focus:border-primary focus:ring-2 focus:ring-primary/20 ' +
  'disabled:cursor-not-allowed disabled:bg-muted disabled:text-muted-foreground';

const botao =
  'inline-flex h-10 items-center justify-center gap-2 whitespace-nowrap rounded-[10px] px-4 ' +
  'text-[14px] font-semibold transition-colors outline-none ' +
  'focus-visible:ring-2 focus-visible:ring-primary/30 ' +
  'disabled:cursor-not-allowed disabled:opacity-50';

export const estilos = {
  input: `${controle} px-3`,
  // The list's look (fill, border, arrow) lives in the class campo-selecao of index.css.
  select: `${controle} campo-selecao pl-[10px]`,
  primario: `${botao} bg-primary text-primary-foreground hover:bg-primary-hover disabled:hover:bg-primary`,
  // An action that replaces or removes data.
  perigo: `${botao} bg-destructive text-white hover:bg-destructive/90 disabled:hover:bg-destructive`,
  secundario: `${botao} border border-controle bg-card text-foreground hover:border-primary disabled:hover:border-controle`,
  // The secondary button in a small size, for actions inside list rows.
  secundarioPequeno:
    'inline-flex h-8 items-center justify-center gap-1.5 whitespace-nowrap rounded-[10px] px-3 ' +
    'text-[13px] font-semibold border border-controle bg-card text-foreground transition-colors ' +
    'hover:border-primary focus-visible:ring-2 focus-visible:ring-primary/30 outline-none',
  cartao: 'rounded-[12px] border border-border bg-card',
  // A button that looks like a link, for small actions inside a text or card.
  link: 'cursor-pointer font-medium text-primary hover:underline disabled:cursor-not-allowed disabled:opacity-50',
};
