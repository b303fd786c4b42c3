import { Campo } from './Campo';
import { estilos } from './estilos';

export interface OpcaoSelecao {
  valor: string | number;
  nome: string;
}

interface Props {
  rotulo: string;
  // The chosen option's value, as text ('' for the empty option).
  valor: string;
  opcoes: readonly OpcaoSelecao[];
  aoMudar: (valor: string) => void;
  // The text of an option with the value '' shown first ("Todos", "Escolha…"); none without it.
  vazia?: string;
  dica?: string | null;
  className?: string;
  desligado?: boolean;
  idTeste?: string;
}

// A labelled drop-down list: the select field of every form and filter bar.
export function CampoSelecao(props: Props) {
  const { rotulo, valor, opcoes, aoMudar, vazia, dica, className, desligado, idTeste } = props;
  return (
    <Campo rotulo={rotulo} dica={dica} className={className}>
      <select
        data-testid={idTeste}
        className={estilos.select}
        disabled={desligado}
        value={valor}
        onChange={(evento) => aoMudar(evento.target.value)}
      >
        {vazia !== undefined ? <option value="">{vazia}</option> : null}
        {opcoes.map((opcao) => (
          <option key={opcao.valor} value={opcao.valor}>
            {opcao.nome}
          </option>
        ))}
      </select>
    </Campo>
  );
}
