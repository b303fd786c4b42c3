import { useCallback, useEffect, useState } from 'react';

import {
  comandosAtendimento,
  type Canal,
  type ItemPedido,
  type Pedido,
  type SituacaoItem,
} from '../api/atendimento';
import { useEnvio } from '../envio';
import { formatarData } from '../formatos';
import { Aviso } from '../kit/Aviso';
import { Dialogo } from '../kit/Dialogo';
import { estilos } from '../kit/estilos';
import { Marcador } from '../kit/Marcador';
import { useSequencia } from '../sequencia';
import { AcrescentarNome } from './AcrescentarNome';
import { Compositor } from './Compositor';
import { mensagemPedido, mesAno, nomeDoCanal } from './mensagens';

interface Props {
  id: number;
  nomeEscritorio: string;
  // Pede à tela que recarregue depois de cada mudança.
  aoMudar: () => void;
  aoFechar: () => void;
  // Uma recusa de sessão perdida aparece no diálogo e leva a tela de volta à entrada.
  aoSessaoPerdida: () => void;
}

// Diálogo "Documentos do cliente": marca o que chegou, pede outro documento e cobra o cliente.
// Relê o pedido depois de cada ação, então as contas vêm sempre do programa.
export function DialogoPedido({ id, nomeEscritorio, aoMudar, aoFechar, aoSessaoPerdida }: Props) {
  const [pedido, setPedido] = useState<Pedido | null>(null);
  const [itens, setItens] = useState<ItemPedido[]>([]);
  const { ocupado, erro, recusar, enviar } = useEnvio(aoSessaoPerdida);
  const [sucesso, setSucesso] = useState<string | null>(null);
  const sequencia = useSequencia();

  const ler = useCallback(async () => {
    const vale = sequencia.nova();
    const detalhe = await comandosAtendimento.pedido(id);
    if (!vale()) return;
    setPedido(detalhe.solicitacao);
    setItens(detalhe.itens);
  }, [id, sequencia]);

  useEffect(() => {
    ler().catch(recusar);
  }, [ler, recusar]);

  // Verdadeiro quando a ação passou.
  function agir(acao: () => Promise<unknown>, sucessoDepois?: string): Promise<boolean> {
    setSucesso(null);
    return enviar(async () => {
      await acao();
      await ler();
      aoMudar();
      setSucesso(sucessoDepois ?? null);
    });
  }

  const marcar = (item: ItemPedido, situacao: SituacaoItem) =>
    agir(() => comandosAtendimento.marcarItem(item.id, situacao));

  const pendentes = itens.filter((item) => item.situacao === 'pendente').map((item) => item.nome);
  const avisar = (canal: Canal, texto: string) => {
    if (!pedido) return;
    void agir(
      () =>
        comandosAtendimento.registrarContato({
          cliente_id: pedido.cliente_id,
          canal,
          assunto: `Pedido de documentos de ${mesAno(pedido.competencia)}`,
          texto,
          solicitacao_id: pedido.id,
          entrega_id: null,
        }),
      `Contato registrado no histórico (${nomeDoCanal(canal)}).`,
    );
  };

  return (
    <Dialogo
      rotulo="Documentos do cliente"
      largura={640}
      aoFechar={aoFechar}
      testid="dialogo-pedido"
      cabecalho={
        <>
          <h2 className="font-titulo text-[18px] font-bold">Documentos do cliente</h2>
          {pedido ? (
            <p
              data-testid="dialogo-pedido-subtitulo"
              className="mt-1 text-[13.5px] text-muted-foreground"
            >
              {pedido.cliente} · mês de {mesAno(pedido.competencia)} · {pedido.itens_recebidos}{' '}
              de {pedido.itens_total} recebidos
            </p>
          ) : null}
          {erro ? (
            <Aviso tipo="erro" testid="dialogo-pedido-erro" className="mt-4">
              {erro}
            </Aviso>
          ) : null}
          {sucesso ? (
            <Aviso tipo="ok" testid="dialogo-pedido-sucesso" className="mt-4">
              {sucesso}
            </Aviso>
          ) : null}
        </>
      }
      acoes={
        <div className="flex justify-end">
          <button type="button" className={estilos.secundario} onClick={aoFechar}>
            Fechar
          </button>
        </div>
      }
    >
      <div className="flex flex-col gap-3">
        <ul className="flex flex-col gap-1.5">
          {itens.map((item) => {
            const dispensado = item.situacao === 'dispensado';
            return (
              <li
                key={item.id}
                data-testid={`item-${item.id}`}
                data-situacao={item.situacao}
                className="flex items-center gap-2.5 text-[14px]"
              >
                <input
                  type="checkbox"
                  aria-label={item.nome}
                  checked={item.situacao === 'recebido'}
                  disabled={ocupado || dispensado}
                  onChange={(evento) => marcar(item, evento.target.checked ? 'recebido' : 'pendente')}
                />
                <span className={`flex-1 ${dispensado ? 'text-muted-foreground line-through' : ''}`}>
                  {item.nome}
                </span>
                {item.situacao === 'recebido' && item.recebido_em ? (
                  <Marcador tom="ok">Recebido em {formatarData(item.recebido_em)}</Marcador>
                ) : null}
                {dispensado ? <Marcador tom="neutro">Não se aplica</Marcador> : null}
                {item.situacao !== 'recebido' ? (
                  <button
                    type="button"
                    className={estilos.secundarioPequeno}
                    disabled={ocupado}
                    aria-label={
                      dispensado ? `Voltar a pedir ${item.nome}` : `${item.nome} não se aplica`
                    }
                    onClick={() => marcar(item, dispensado ? 'pendente' : 'dispensado')}
                  >
                    {dispensado ? 'Voltar a pedir' : 'Não se aplica'}
                  </button>
                ) : null}
              </li>
            );
          })}
        </ul>
        {pedido ? (
          <AcrescentarNome
            rotulo="Pedir outro documento a este cliente"
            testid="dialogo-pedido"
            ocupado={ocupado}
            aoAcrescentar={(nome) => agir(() => comandosAtendimento.adicionarItem(pedido.id, nome))}
          />
        ) : null}
        {pedido && pendentes.length === 0 ? (
          <Aviso tipo="ok" testid="dialogo-pedido-tudo">
            Este cliente já mandou tudo deste mês.
          </Aviso>
        ) : null}
        {pedido && pendentes.length > 0 ? (
          <Compositor
            key={pendentes.join('\n')}
            textoInicial={mensagemPedido(pedido, pendentes, nomeEscritorio)}
            assunto={`Documentos de ${mesAno(pedido.competencia)}`}
            telefone={pedido.telefone}
            email={pedido.email}
            ocupado={ocupado}
            aoEnviar={avisar}
          />
        ) : null}
        {pedido && pedido.contatos > 0 ? (
          <p data-testid="dialogo-pedido-cobrado" className="text-[12.5px] text-muted-foreground">
            Este cliente já foi cobrado {pedido.contatos} vez(es) por este pedido; a última em{' '}
            {pedido.ultimo_contato_em ? formatarData(pedido.ultimo_contato_em) : ''}.
          </p>
        ) : null}
      </div>
    </Dialogo>
  );
}
