import type { ReactNode } from 'react';

import { Aviso } from '../kit/Aviso';
import { Dialogo } from '../kit/Dialogo';
import { estilos } from '../kit/estilos';

interface Props {
  titulo: string;
  subtitulo?: string | null;
  testid: string;
  largura?: number;
  erro: string | null;
  aoFechar: () => void;
  // O botão principal (o formulário o envia); nenhum quando o diálogo só mostra.
  acao?: { texto: string; desligado?: boolean } | null;
  aoEnviar?: () => void;
  // Outros botões, antes do principal.
  botoes?: ReactNode;
  children: ReactNode;
}

// O diálogo dos honorários: título, subtítulo, a linha de erro, os campos e, no rodapé, "Fechar"
// e o botão principal.
export function Janela(props: Props) {
  const { titulo, subtitulo, testid, largura = 560, erro, aoFechar, acao, aoEnviar } = props;
  return (
    <Dialogo rotulo={titulo} largura={largura} aoFechar={aoFechar} testid={testid}>
      <form
        noValidate
        onSubmit={(evento) => {
          evento.preventDefault();
          aoEnviar?.();
        }}
      >
        <h2 className="font-titulo text-[18px] font-bold">{titulo}</h2>
        {subtitulo ? (
          <p data-testid={`${testid}-subtitulo`} className="mt-1 text-[13.5px] text-muted-foreground">
            {subtitulo}
          </p>
        ) : null}
        <div className="mt-4 flex flex-col gap-3">
          {erro ? (
            <Aviso tipo="erro" testid={`${testid}-erro`}>
              {erro}
            </Aviso>
          ) : null}
          {props.children}
        </div>
        <div className="mt-5 flex flex-wrap justify-end gap-2">
          <button type="button" className={estilos.secundario} onClick={aoFechar}>
            Fechar
          </button>
          {props.botoes}
          {acao ? (
            <button
              type="submit"
              data-testid={`${testid}-enviar`}
              className={estilos.primario}
              disabled={acao.desligado}
            >
              {acao.texto}
            </button>
          ) : null}
        </div>
      </form>
    </Dialogo>
  );
}
