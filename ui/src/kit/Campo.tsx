import { cloneElement, useId, type ReactElement } from 'react';

interface Props {
  rotulo: string;
  dica?: string | null;
  // A dica em cor de erro (usada quando ela dá lugar à mensagem de erro do campo).
  dicaErro?: boolean;
  className?: string;
  // O controle: recebe o id que liga o rótulo a ele.
  children: ReactElement<{ id?: string; 'aria-describedby'?: string }>;
}

// Campo de formulário: rótulo ligado ao controle, o controle e uma dica opcional embaixo.
export function Campo({ rotulo, dica, dicaErro = false, className, children }: Props) {
  const base = useId();
  const id = children.props.id ?? `${base}-campo`;
  const idDica = `${base}-dica`;
  return (
    <div className={className}>
      <label htmlFor={id} className="mb-1.5 block text-[13px] font-medium text-muted-foreground">
        {rotulo}
      </label>
      {cloneElement(children, { id, 'aria-describedby': dica ? idDica : undefined })}
      {dica ? (
        <p
          id={idDica}
          className={`mt-1.5 text-[12px] ${dicaErro ? 'text-destructive' : 'text-muted-foreground'}`}
        >
          {dica}
        </p>
      ) : null}
    </div>
  );
}
