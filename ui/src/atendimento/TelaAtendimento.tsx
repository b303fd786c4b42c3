import { useCallback, useEffect, useState } from 'react';

import {
  comandosAtendimento,
  type Contato,
  type Entrega,
  type PainelAtendimento,
  type Pedido,
} from '../api/atendimento';
import { Abas } from '../kit/Abas';
import { Aviso } from '../kit/Aviso';
import { CartaoContador } from '../kit/CartaoContador';
import { useRecusa } from '../recusa';
import { useSequencia } from '../sequencia';
import type { Sessao } from '../tipos';
import { DocumentosDoMes } from './DocumentosDoMes';
import type { ClienteEscolhido } from './EscolhaDeCliente';
import { Entregas } from './Entregas';
import { Historico } from './Historico';
import type { Mensagem } from './mensagemDaTela';
import { mesAno } from './mensagens';

type Aba = 'documentos' | 'entregas' | 'historico';

const abas: readonly { aba: Aba; nome: string }[] = [
  { aba: 'documentos', nome: 'Documentos do mês' },
  { aba: 'entregas', nome: 'Guias e entregas' },
  { aba: 'historico', nome: 'Histórico de contatos' },
];

const ERRO_PADRAO = 'Não foi possível carregar o atendimento.';

interface Props {
  usuario: Sessao;
  nomeEscritorio: string;
  aoSessaoPerdida: () => void;
}

// Tela "Documentos e mensagens": o que cada cliente ainda precisa mandar no mês, as guias que o
// escritório entregou e o histórico das conversas. Toda mudança passa pelo programa; a tela só
// guarda o que leu por último.
export function TelaAtendimento({ usuario, nomeEscritorio, aoSessaoPerdida }: Props) {
  const [aba, setAba] = useState<Aba>('documentos');
  const [painel, setPainel] = useState<PainelAtendimento | null>(null);
  const [mesEscolhido, setMesEscolhido] = useState<string | null>(null);
  const [soPendentes, setSoPendentes] = useState(false);
  const [busca, setBusca] = useState('');
  const [pedidos, setPedidos] = useState<Pedido[] | null>(null);
  const [entregas, setEntregas] = useState<Entrega[] | null>(null);
  const [contatos, setContatos] = useState<Contato[] | null>(null);
  const [clienteHistorico, setClienteHistorico] = useState<ClienteEscolhido | null>(null);
  const [mensagem, setMensagem] = useState<Mensagem | null>(null);
  const [vez, setVez] = useState(0);
  const sequencia = useSequencia();

  const mostrarErro = useCallback((texto: string) => setMensagem({ tipo: 'erro', texto }), []);
  const recusar = useRecusa(aoSessaoPerdida, mostrarErro, ERRO_PADRAO);
  const recarregar = useCallback(() => setVez((atual) => atual + 1), []);

  useEffect(() => {
    const vale = sequencia.nova();
    const idHistorico = clienteHistorico?.id ?? null;
    comandosAtendimento
      .painel(mesEscolhido)
      .then((resposta) => {
        if (!vale()) return null;
        setPainel(resposta);
        const mes = mesEscolhido ?? resposta.competencia_padrao;
        return Promise.all([
          comandosAtendimento.pedidos(mes, soPendentes, busca),
          comandosAtendimento.entregas(),
          comandosAtendimento.contatos(idHistorico),
        ]);
      })
      .then(
        (listas) => {
          if (!vale() || !listas) return;
          setPedidos(listas[0]);
          setEntregas(listas[1]);
          setContatos(listas[2]);
        },
        (recusa) => {
          if (vale()) recusar(recusa);
        },
      );
  }, [mesEscolhido, soPendentes, busca, clienteHistorico, vez, sequencia, recusar]);

  const mesMostrado = mesEscolhido ?? painel?.competencia_padrao ?? null;

  return (
    <div data-testid="tela-atendimento" data-aba={aba} className="flex flex-col gap-5">
      <header>
        <h1 className="font-titulo text-[24px] font-bold text-foreground">
          Documentos e mensagens
        </h1>
        <p className="mt-1 text-[14px] text-muted-foreground">
          O que cada cliente precisa mandar no mês, o que o escritório já entregou e o histórico
          das conversas. O programa monta a mensagem e abre o WhatsApp ou o e-mail; o portal online
          do cliente entra numa próxima versão.
        </p>
      </header>
      {mensagem ? (
        <Aviso tipo={mensagem.tipo} testid="atendimento-mensagem">
          {mensagem.texto}
        </Aviso>
      ) : null}
      {painel ? (
        <div data-testid="atendimento-resumo" className="grid grid-cols-2 gap-3 xl:grid-cols-4">
          <CartaoContador
            idTeste="atendimento-card-pendencia"
            rotulo="Clientes com documento pendente"
            valor={painel.resumo.clientes_com_pendencia}
            cor={painel.resumo.clientes_com_pendencia > 0 ? 'text-destructive' : undefined}
            linha={mesMostrado ? `mês de ${mesAno(mesMostrado)}` : undefined}
          />
          <CartaoContador
            idTeste="atendimento-card-faltam"
            rotulo="Documentos que faltam"
            valor={painel.resumo.documentos_pendentes}
          />
          <CartaoContador
            idTeste="atendimento-card-em-dia"
            rotulo="Clientes que já mandaram tudo"
            valor={painel.resumo.clientes_em_dia}
          />
          <CartaoContador
            idTeste="atendimento-card-entregas"
            rotulo="Entregas sem confirmação do cliente"
            valor={painel.resumo.entregas_sem_confirmacao}
            cor={painel.resumo.entregas_sem_confirmacao > 0 ? 'text-destructive' : undefined}
          />
        </div>
      ) : null}
      <Abas
        rotulo="Partes do atendimento"
        abas={abas}
        atual={aba}
        aoEscolher={setAba}
        prefixoTestid="atendimento-aba"
      />
      <div role="tabpanel" aria-label={abas.find((item) => item.aba === aba)?.nome}>
        {aba === 'documentos' ? (
          <DocumentosDoMes
            usuario={usuario}
            nomeEscritorio={nomeEscritorio}
            mes={mesMostrado}
            aoEscolherMes={setMesEscolhido}
            busca={busca}
            aoBuscar={setBusca}
            soPendentes={soPendentes}
            aoSoPendentes={setSoPendentes}
            pedidos={pedidos}
            recarregar={recarregar}
            mostrar={setMensagem}
            recusar={recusar}
            aoSessaoPerdida={aoSessaoPerdida}
          />
        ) : aba === 'entregas' ? (
          <Entregas
            nomeEscritorio={nomeEscritorio}
            mes={mesMostrado}
            entregas={entregas}
            recarregar={recarregar}
            mostrar={setMensagem}
            recusar={recusar}
            aoSessaoPerdida={aoSessaoPerdida}
          />
        ) : (
          <Historico
            contatos={contatos}
            cliente={clienteHistorico}
            aoEscolherCliente={setClienteHistorico}
          />
        )}
      </div>
    </div>
  );
}
