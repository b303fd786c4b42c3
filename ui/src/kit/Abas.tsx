/** A row of tabs (the chosen tab's panel comes right after, with `role="tabpanel"`). */
export function Abas<T extends string>({
  rotulo,
  abas,
  atual,
  aoEscolher,
  prefixoTestid,
  className = '',
}: {
  rotulo: string;
  abas: readonly { aba: T; nome: string }[];
  atual: T;
  aoEscolher: (aba: T) => void;
  prefixoTestid: string;
  className?: string;
}) {
  return (
    <div
      role="tablist"
      aria-label={rotulo}
      className={`flex gap-1 border-b border-border ${className}`}
    >
      {abas.map((item) => (
        <button
          key={item.aba}
          type="button"
          role="tab"
          aria-selected={atual === item.aba}
          data-testid={`${prefixoTestid}-${item.aba}`}
          className={`-mb-px border-b-2 px-3.5 py-2 text-[14px] font-medium transition-colors ${
            atual === item.aba
              ? 'border-primary text-primary'
              : 'border-transparent text-muted-foreground hover:text-foreground'
          }`}
          onClick={() => aoEscolher(item.aba)}
        >
          {item.nome}
        </button>
      ))}
    </div>
  );
}
