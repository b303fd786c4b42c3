import { Plus } from 'lucide-react';
import { Fragment, useState } from 'react';

import { comandosAtendimento, type Canal, type Entrega } from '../api/atendimento';
import { useEnvio } from '../envio';
import { formatarData, formatarDinheiro, lerDinheiro } from '../formatos';
import { Aviso } from '../kit/Aviso';
import { AvisoDeLimite } from '../kit/AvisoDeLimite';
import { CampoData, CampoMes } from '../kit/CampoData';
import { CampoSelecao } from '../kit/CampoSelecao';
import { CampoTexto } from '../kit/CampoTexto';
import { Dialogo } from '../kit/Dialogo';
import { estilos } from '../kit/estilos';
import { Marcador } from '../kit/Marcador';
import { limitesDeLista } from '../vocabulario';
import { Compositor } from './Compositor';
import { EscolhaDeCliente, type ClienteEscolhido } from './EscolhaDeCliente';
import type { Mensagem } from './mensagemDaTela';
import { assuntoDaEntrega, canais, mensagemEntrega, nomeDoCanal } from './mensagens';

interface Props {
  nomeEscritorio: string;
  mes: string | null;
  entregas: Entrega[] | null;
  recarregar: () => void;
  mostrar: (mensagem: Mensagem) => void;
  recusar: (recusa: unknown) => void;
  // Os diálogos mostram a recusa na sua linha; a de sessão perdida leva também à entrada.
  aoSessaoPerdida: () => void;
}

// Aba "Guias e entregas": o que o escritório mandou a cada cliente e a confirmação de que chegou.
export function Entregas(props: Props) {
  const { nomeEscritorio, mes, entregas, recarregar, mostrar, recusar, aoSessaoPerdida } = props;
  const [registrando, setRegistrando] = useState(false);
  const [avisando, setAvisando] = useState<Entrega | null>(null);
  const [ocupado, setOcupado] = useState(false);

  async function confirmar(entrega: Entrega, confirmada: boolean) {
    setOcupado(true);
    try {
      await comandosAtendimento.confirmarEntrega(entrega.id, confirmada);
      mostrar({
        tipo: 'ok',
        texto: confirmada ? 'Confirmação do cliente registrada.' : 'Confirmação desfeita.',
      });
      recarregar();
    } catch (recusa) {
      recusar(recusa);
    } finally {
      setOcupado(false);
    }
  }

  return (
    <div data-testid="atendimento-entregas" className="flex flex-col gap-4">
      <div className="flex items-center justify-between gap-4">
        <p className="text-[14px] text-muted-foreground">
          Registre cada guia ou documento enviado. Quando o cliente responder que recebeu, marque a
          confirmação: assim ninguém diz depois que a guia não chegou.
        </p>
        <button
          type="button"
          data-testid="entrega-registrar"
          className={estilos.primario}
          onClick={() => setRegistrando(true)}
        >
          <Plus aria-hidden="true" size={16} />
          Registrar entrega
        </button>
      </div>
      {entregas === null ? null : entregas.length === 0 ? (
        <p data-testid="entregas-vazio" className="text-[14px] text-muted-foreground">
          Nenhuma entrega registrada.
        </p>
      ) : (
        <div>
          <AvisoDeLimite
            quantidade={entregas.length}
            limite={limitesDeLista.atendimento}
            dica="As mais antigas e já confirmadas ficam de fora."
          />
          <table data-testid="tabela-entregas" className={`${estilos.cartao} w-full text-[14px]`}>
            <thead className="text-left text-[12.5px] text-muted-foreground">
              <tr>
                <th className="px-4 py-2.5 font-medium">Cliente</th>
                <th className="px-4 py-2.5 font-medium">Entrega</th>
                <th className="px-4 py-2.5 font-medium">Enviado</th>
                <th className="px-4 py-2.5 font-medium">Confirmação</th>
                <th className="px-4 py-2.5 font-medium">Ações</th>
              </tr>
            </thead>
            <tbody>
              {entregas.map((e) => {
                const detalhes = [
                  e.vencimento ? `vence ${formatarData(e.vencimento)}` : null,
                  e.valor !== null ? formatarDinheiro(e.valor) : null,
                ].filter(Boolean);
                return (
                  <tr key={e.id} data-testid={`entrega-${e.id}`} className="border-t border-border">
                    <td className="max-w-[240px] truncate px-4 py-2.5 font-semibold">
                      {e.cliente}
                    </td>
                    <td className="px-4 py-2.5">
                      {e.titulo}
                      {detalhes.length ? (
                        <div className="text-[12.5px] text-muted-foreground">
                          {detalhes.map((detalhe, i) => (
                            <Fragment key={i}>
                              {i > 0 ? ' · ' : null}
                              <span className="whitespace-nowrap">{detalhe}</span>
                            </Fragment>
                          ))}
                        </div>
                      ) : null}
                    </td>
                    <td className="px-4 py-2.5">
                      {formatarData(e.enviado_em)} · {nomeDoCanal(e.canal)}
                      <div className="text-[12.5px] text-muted-foreground">por {e.enviado_por}</div>
                    </td>
                    <td className="px-4 py-2.5">
                      {e.confirmado_em ? (
                        <Marcador tom="ok">Confirmou em {formatarData(e.confirmado_em)}</Marcador>
                      ) : (
                        <Marcador tom="aviso">Aguardando o cliente</Marcador>
                      )}
                    </td>
                    <td className="px-4 py-2.5">
                      {e.confirmado_em ? (
                        <button
                          type="button"
                          className={estilos.secundarioPequeno}
                          aria-label={`Desfazer confirmação de ${e.titulo}`}
                          disabled={ocupado}
                          onClick={() => confirmar(e, false)}
                        >
                          Desfazer
                        </button>
                      ) : (
                        <div className="flex gap-2">
                          <button
                            type="button"
                            className={estilos.secundarioPequeno}
                            data-testid={`entrega-avisar-${e.id}`}
                            onClick={() => setAvisando(e)}
                          >
                            Avisar
                          </button>
                          <button
                            type="button"
                            className={`${estilos.primario} h-8 px-3 text-[13px]`}
                            aria-label={`Cliente confirmou ${e.titulo}`}
                            disabled={ocupado}
                            onClick={() => confirmar(e, true)}
                          >
                            Cliente confirmou
                          </button>
                        </div>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
      {registrando ? (
        <DialogoEntrega
          mes={mes}
          aoSessaoPerdida={aoSessaoPerdida}
          aoFechar={() => setRegistrando(false)}
          aoRegistrar={() => {
            setRegistrando(false);
            mostrar({
              tipo: 'ok',
              texto: 'Entrega registrada. Use "Avisar" para mandar a mensagem ao cliente.',
            });
            recarregar();
          }}
        />
      ) : null}
      {avisando ? (
        <DialogoAviso
          entrega={avisando}
          nomeEscritorio={nomeEscritorio}
          aoMudar={recarregar}
          aoFechar={() => setAvisando(null)}
          aoSessaoPerdida={aoSessaoPerdida}
        />
      ) : null}
    </div>
  );
}

const opcoesDeCanal = canais.map((item) => ({ valor: item.canal, nome: item.nome }));

function DialogoEntrega(props: {
  mes: string | null;
  aoFechar: () => void;
  aoRegistrar: () => void;
  aoSessaoPerdida: () => void;
}) {
  const [cliente, setCliente] = useState<ClienteEscolhido | null>(null);
  const [titulo, setTitulo] = useState('');
  const [competencia, setCompetencia] = useState(props.mes ?? '');
  const [canal, setCanal] = useState<Canal>('whatsapp');
  const [vencimento, setVencimento] = useState('');
  const [valor, setValor] = useState('');
  const [observacao, setObservacao] = useState('');
  const { ocupado, erro, mostrarErro, enviar } = useEnvio(props.aoSessaoPerdida);

  function registrar() {
    if (!cliente) return mostrarErro('Escolha o cliente.');
    let centavos: number | null = null;
    if (valor.trim() !== '') {
      centavos = lerDinheiro(valor);
      if (centavos === null || centavos === 0) return mostrarErro('Valor inválido.');
    }
    void enviar(async () => {
      await comandosAtendimento.registrarEntrega({
        cliente_id: cliente.id,
        titulo,
        competencia: competencia || null,
        vencimento: vencimento || null,
        valor: centavos,
        canal,
        observacao,
      });
      props.aoRegistrar();
    });
  }

  return (
    <Dialogo
      rotulo="Registrar entrega ao cliente"
      largura={640}
      aoFechar={props.aoFechar}
      testid="dialogo-entrega"
      aoEnviar={(evento) => {
        evento.preventDefault();
        registrar();
      }}
      cabecalho={
        <>
          <h2 className="font-titulo text-[18px] font-bold">Registrar entrega ao cliente</h2>
          <p className="mt-1 text-[13.5px] text-muted-foreground">
            Guia, folha, balancete ou outro documento que o escritório enviou.
          </p>
          {erro ? (
            <Aviso tipo="erro" testid="dialogo-entrega-erro" className="mt-4">
              {erro}
            </Aviso>
          ) : null}
        </>
      }
      acoes={
        <div className="flex justify-end gap-2">
          <button type="button" className={estilos.secundario} onClick={props.aoFechar}>
            Fechar
          </button>
          <button
            type="submit"
            data-testid="entrega-confirmar-registro"
            className={estilos.primario}
            disabled={ocupado}
          >
            Registrar entrega
          </button>
        </div>
      }
    >
      <div className="grid grid-cols-2 gap-3">
        <div className="col-span-2">
          <EscolhaDeCliente
            rotulo="Cliente"
            testid="entrega-cliente"
            nenhum="Escolha…"
            escolhido={cliente}
            aoEscolher={setCliente}
          />
        </div>
        <CampoTexto
          rotulo="O que foi enviado"
          className="col-span-2"
          idTeste="entrega-titulo"
          maxLength={130}
          placeholder="Ex.: DAS de 10/2026"
          valor={titulo}
          aoMudar={setTitulo}
        />
        <CampoMes
          rotulo="Mês de referência (opcional)"
          idTeste="entrega-competencia"
          valor={competencia}
          aoMudar={setCompetencia}
        />
        <CampoSelecao
          rotulo="Enviado por"
          idTeste="entrega-canal"
          valor={canal}
          opcoes={opcoesDeCanal}
          aoMudar={(escolha) => setCanal(escolha as Canal)}
        />
        <CampoData
          rotulo="Vencimento da guia (opcional)"
          idTeste="entrega-vencimento"
          valor={vencimento}
          aoMudar={setVencimento}
        />
        <CampoTexto
          rotulo="Valor da guia em R$ (opcional)"
          inputMode="decimal"
          idTeste="entrega-valor"
          valor={valor}
          aoMudar={setValor}
        />
        <CampoTexto
          rotulo="Observação (opcional)"
          className="col-span-2"
          idTeste="entrega-observacao"
          maxLength={300}
          valor={observacao}
          aoMudar={setObservacao}
        />
      </div>
    </Dialogo>
  );
}

function DialogoAviso(props: {
  entrega: Entrega;
  nomeEscritorio: string;
  aoMudar: () => void;
  aoFechar: () => void;
  aoSessaoPerdida: () => void;
}) {
  const { entrega } = props;
  const [sucesso, setSucesso] = useState<string | null>(null);
  const { ocupado, erro, enviar } = useEnvio(props.aoSessaoPerdida);

  function avisar(canal: Canal, texto: string) {
    setSucesso(null);
    void enviar(async () => {
      await comandosAtendimento.registrarContato({
        cliente_id: entrega.cliente_id,
        canal,
        assunto: assuntoDaEntrega(entrega.titulo),
        texto,
        solicitacao_id: null,
        entrega_id: entrega.id,
      });
      setSucesso(`Contato registrado no histórico (${nomeDoCanal(canal)}).`);
      props.aoMudar();
    });
  }

  return (
    <Dialogo
      rotulo="Avisar o cliente"
      largura={640}
      aoFechar={props.aoFechar}
      testid="dialogo-aviso"
      cabecalho={
        <>
          <h2 className="font-titulo text-[18px] font-bold">Avisar o cliente</h2>
          <p className="mt-1 text-[13.5px] text-muted-foreground">
            {entrega.cliente} · {entrega.titulo}
          </p>
          {erro ? (
            <Aviso tipo="erro" testid="dialogo-aviso-erro" className="mt-4">
              {erro}
            </Aviso>
          ) : null}
          {sucesso ? (
            <Aviso tipo="ok" testid="dialogo-aviso-sucesso" className="mt-4">
              {sucesso}
            </Aviso>
          ) : null}
        </>
      }
      acoes={
        <div className="flex justify-end">
          <button type="button" className={estilos.secundario} onClick={props.aoFechar}>
            Fechar
          </button>
        </div>
      }
    >
      <div className="flex flex-col gap-3">
        <Compositor
          textoInicial={mensagemEntrega(entrega, entrega.contato, props.nomeEscritorio)}
          assunto={entrega.titulo}
          telefone={entrega.telefone}
          email={entrega.email}
          ocupado={ocupado}
          aoEnviar={avisar}
        />
      </div>
    </Dialogo>
  );
}
