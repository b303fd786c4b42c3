import { estilos } from './estilos';

interface Props {
  // The confirming button's label, and its gerund while the form is being sent.
  rotulo: string;
  rotuloOcupado?: string;
  ocupado?: boolean;
  // The confirming button is off for another reason than sending.
  desligado?: boolean;
  aoCancelar: () => void;
  // Without it the confirming button submits the form it stands in.
  aoConfirmar?: () => void;
  idCancelar: string;
  idConfirmar: string;
}

// The foot of a form: "Cancelar" and the confirming button, at the right.
export function RodapeFormulario(props: Props) {
  const { rotulo, rotuloOcupado, ocupado = false, desligado = false, aoConfirmar } = props;
  return (
    <div className="flex justify-end gap-2">
      <button
        type="button"
        data-testid={props.idCancelar}
        className={estilos.secundario}
        onClick={props.aoCancelar}
      >
        Cancelar
      </button>
      <button
        type={aoConfirmar ? 'button' : 'submit'}
        data-testid={props.idConfirmar}
        className={estilos.primario}
        disabled={ocupado || desligado}
        onClick={aoConfirmar}
      >
        {ocupado && rotuloOcupado ? rotuloOcupado : rotulo}
      </button>
    </div>
  );
}
