import { useCallback, useEffect, useState } from 'react';

import { temAcesso } from '../acessos';
import { comandosAtendimento, type DocumentoPadrao } from '../api/atendimento';
import { estilos } from '../kit/estilos';
import { useSequencia } from '../sequencia';
import type { Sessao } from '../tipos';
import { AcrescentarNome } from './AcrescentarNome';

interface Props {
  usuario: Sessao;
  // As recusas vão à linha de mensagem da tela.
  recusar: (recusa: unknown) => void;
}

// A lista de documentos que o escritório pede todo mês: lida quando a aba aparece e depois de cada
// mudança sua; quem pode configurar o atendimento liga, desliga e acrescenta nomes.
export function DocumentosPadrao({ usuario, recusar }: Props) {
  const [pode] = useState(() => temAcesso(usuario, 'configurar_atendimento'));
  const [documentos, setDocumentos] = useState<DocumentoPadrao[]>([]);
  const [ocupado, setOcupado] = useState(false);
  const [vez, setVez] = useState(0);
  const sequencia = useSequencia();

  useEffect(() => {
    const vale = sequencia.nova();
    comandosAtendimento.documentosPadrao().then(
      (lista) => {
        if (vale()) setDocumentos(lista);
      },
      (recusa) => {
        if (vale()) recusar(recusa);
      },
    );
  }, [vez, sequencia, recusar]);

  // Verdadeiro quando a ação passou.
  const agir = useCallback(
    async (acao: () => Promise<unknown>): Promise<boolean> => {
      setOcupado(true);
      try {
        await acao();
        setVez((atual) => atual + 1);
        return true;
      } catch (recusa) {
        recusar(recusa);
        return false;
      } finally {
        setOcupado(false);
      }
    },
    [recusar],
  );

  const ativos = documentos.filter((d) => d.ativo).length;
  return (
    <details data-testid="documentos-padrao" className={`${estilos.cartao} px-4 py-3`}>
      <summary className="cursor-pointer text-[14px] font-semibold">
        Lista de documentos pedidos todo mês ({ativos})
      </summary>
      <p className="mt-2 text-[13px] text-muted-foreground">
        Vale para o primeiro pedido de cada cliente. Depois, cada cliente repete a própria lista do
        mês anterior (com o que você acrescentou ou marcou como "não se aplica").
      </p>
      <ul className="mt-3 flex flex-col gap-1.5">
        {documentos.map((d) => (
          <li
            key={d.id}
            data-testid={`documento-padrao-${d.id}`}
            className="flex items-center justify-between gap-3 text-[14px]"
          >
            <span className={d.ativo ? '' : 'text-muted-foreground line-through'}>{d.nome}</span>
            {pode ? (
              <button
                type="button"
                className={estilos.secundarioPequeno}
                aria-label={d.ativo ? `Parar de pedir ${d.nome}` : `Voltar a pedir ${d.nome}`}
                disabled={ocupado}
                onClick={() => agir(() => comandosAtendimento.documentoPadraoAtivo(d.id, !d.ativo))}
              >
                {d.ativo ? 'Parar de pedir' : 'Voltar a pedir'}
              </button>
            ) : null}
          </li>
        ))}
      </ul>
      {pode ? (
        <AcrescentarNome
          rotulo="Acrescentar à lista do escritório"
          testid="documento-padrao"
          ocupado={ocupado}
          className="mt-3"
          aoAcrescentar={(nome) => agir(() => comandosAtendimento.adicionarDocumentoPadrao(nome))}
        />
      ) : (
        <p className="mt-3 text-[13px] text-muted-foreground">
          Só o coordenador e o sócio alteram esta lista.
        </p>
      )}
    </details>
  );
}
