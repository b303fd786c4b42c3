import { useState } from 'react';

import { comandosAtendimento, type Pedido } from '../api/atendimento';
import { AvisoDeLimite } from '../kit/AvisoDeLimite';
import { CampoBusca } from '../kit/CampoBusca';
import { CampoMes } from '../kit/CampoData';
import { estilos } from '../kit/estilos';
import { Marcador } from '../kit/Marcador';
import { useSequencia } from '../sequencia';
import type { Sessao } from '../tipos';
import { limitesDeLista } from '../vocabulario';
import { DialogoPedido } from './DialogoPedido';
import { DocumentosPadrao } from './DocumentosPadrao';
import type { Mensagem } from './mensagemDaTela';
import { textoDaCobranca, textoDaGeracao } from './mensagens';

interface Props {
  usuario: Sessao;
  nomeEscritorio: string;
  mes: string | null;
  aoEscolherMes: (mes: string | null) => void;
  busca: string;
  aoBuscar: (texto: string) => void;
  soPendentes: boolean;
  aoSoPendentes: (valor: boolean) => void;
  pedidos: Pedido[] | null;
  recarregar: () => void;
  mostrar: (mensagem: Mensagem) => void;
  recusar: (recusa: unknown) => void;
  // O diálogo do pedido mostra a recusa na sua linha; a de sessão perdida leva também à
  // entrada.
  aoSessaoPerdida: () => void;
}

function SituacaoDoPedido({ pedido }: { pedido: Pedido }) {
  if (pedido.itens_pendentes === 0) return <Marcador tom="ok">Tudo recebido</Marcador>;
  return (
    <Marcador tom={pedido.itens_recebidos === 0 ? 'erro' : 'aviso'}>
      Faltam {pedido.itens_pendentes} de {pedido.itens_total}
    </Marcador>
  );
}

// Aba "Documentos do mês": filtros, geração dos pedidos, a lista de pedidos do mês e a lista de
// documentos pedidos todo mês.
export function DocumentosDoMes(props: Props) {
  const { mes, pedidos, mostrar, recusar, recarregar } = props;
  const [gerando, setGerando] = useState(false);
  const [aberto, setAberto] = useState<number | null>(null);
  const sequencia = useSequencia();

  async function gerar() {
    if (!mes || gerando) return;
    const vale = sequencia.nova();
    setGerando(true);
    try {
      const criados = await comandosAtendimento.gerar(mes);
      if (!vale()) return;
      mostrar({ tipo: 'ok', texto: textoDaGeracao(criados, mes) });
      recarregar();
    } catch (recusa) {
      if (vale()) recusar(recusa);
    } finally {
      if (vale()) setGerando(false);
    }
  }

  return (
    <div data-testid="atendimento-documentos" className="flex flex-col gap-4">
      <div
        className={`${estilos.cartao} grid grid-cols-1 items-end gap-3 p-4 md:grid-cols-[1fr_2fr_auto_auto]`}
      >
        <CampoMes
          rotulo="Mês dos documentos"
          idTeste="atendimento-mes"
          valor={mes ?? ''}
          aoMudar={(escolhido) => props.aoEscolherMes(escolhido || null)}
        />
        <CampoBusca
          rotulo="Buscar cliente"
          testid="atendimento-busca"
          valor={props.busca}
          aoMudar={props.aoBuscar}
        />
        <label className="flex h-10 items-center gap-2 text-[14px]">
          <input
            type="checkbox"
            data-testid="atendimento-so-pendentes"
            checked={props.soPendentes}
            onChange={(evento) => props.aoSoPendentes(evento.target.checked)}
          />
          Só quem está devendo
        </label>
        <button
          type="button"
          data-testid="atendimento-gerar"
          className={estilos.primario}
          disabled={!mes || gerando}
          onClick={gerar}
        >
          Gerar pedidos do mês
        </button>
      </div>

      {pedidos === null ? (
        <p data-testid="atendimento-carregando" className="text-[14px] text-muted-foreground">
          Carregando pedidos…
        </p>
      ) : pedidos.length === 0 ? (
        <p data-testid="atendimento-vazio" className="text-[14px] text-muted-foreground">
          Nenhum pedido neste filtro. Use "Gerar pedidos do mês" para criar o pedido de cada
          cliente.
        </p>
      ) : (
        <div>
          <AvisoDeLimite
            quantidade={pedidos.length}
            limite={limitesDeLista.atendimento}
            dica="Use a busca ou marque só os pendentes para ver os demais."
          />
          <table data-testid="tabela-pedidos" className={`${estilos.cartao} w-full text-[14px]`}>
            <thead className="text-left text-[12.5px] text-muted-foreground">
              <tr>
                <th className="px-4 py-2.5 font-medium">Cliente</th>
                <th className="px-4 py-2.5 font-medium">Documentos</th>
                <th className="px-4 py-2.5 font-medium">Cobrança</th>
                <th className="px-4 py-2.5 font-medium">Ações</th>
              </tr>
            </thead>
            <tbody>
              {pedidos.map((pedido) => (
                <tr
                  key={pedido.id}
                  data-testid={`pedido-${pedido.id}`}
                  className="border-t border-border"
                >
                  <td className="max-w-[320px] truncate px-4 py-2.5 font-semibold">
                    {pedido.cliente}
                  </td>
                  <td className="px-4 py-2.5">
                    <SituacaoDoPedido pedido={pedido} />
                  </td>
                  <td className="px-4 py-2.5 text-muted-foreground">{textoDaCobranca(pedido)}</td>
                  <td className="px-4 py-2.5">
                    <button
                      type="button"
                      aria-label={`Abrir documentos de ${pedido.cliente}`}
                      className={
                        pedido.itens_pendentes > 0
                          ? `${estilos.primario} h-8 px-3 text-[13px]`
                          : estilos.secundarioPequeno
                      }
                      onClick={() => setAberto(pedido.id)}
                    >
                      {pedido.itens_pendentes > 0 ? 'Marcar e cobrar' : 'Ver'}
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}

      {/* Lida depois que o painel respondeu: uma lista vazia já foi preenchida. */}
      {mes ? <DocumentosPadrao usuario={props.usuario} recusar={recusar} /> : null}

      {aberto !== null ? (
        <DialogoPedido
          id={aberto}
          nomeEscritorio={props.nomeEscritorio}
          aoMudar={recarregar}
          aoFechar={() => setAberto(null)}
          aoSessaoPerdida={props.aoSessaoPerdida}
        />
      ) : null}
    </div>
  );
}
