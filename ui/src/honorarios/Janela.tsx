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
    <Dialogo
      rotulo={titulo}
      largura={largura}
      aoFechar={aoFechar}
      testid={testid}
      semValidacao
      aoEnviar={(evento) => {
        evento.preventDefault();
        aoEnviar?.();
      }}
      cabecalho={
        <>
          <h2 className="font-titulo text-[18px] font-bold">{titulo}</h2>
          {subtitulo ? (
            <p
              data-testid={`${testid}-subtitulo`}
              className="mt-1 text-[13.5px] text-muted-foreground"
            >
              {subtitulo}
            </p>
          ) : null}
          {erro ? (
            <Aviso tipo="erro" testid={`${testid}-erro`} className="mt-4">
              {erro}
            </Aviso>
          ) : null}
        </>
      }
      acoes={
        <div className="flex flex-wrap justify-end gap-2">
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
      }
    >
      <div className="flex flex-col gap-3">{props.children}</div>
    </Dialogo>
  );
}
