import { cloneElement, useId, type ReactElement } from 'react';

interface Props {
  rotulo: string;
  dica?: string | null;
  // The hint in the error colour (used when it gives way to the field's error message).
  dicaErro?: boolean;
  className?: string;
  // The control: it receives the id that links the label to it.
  children: ReactElement<{ id?: string; 'aria-describedby'?: string }>;
}

// A form field: the label linked to the control, the control and an optional hint below.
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
