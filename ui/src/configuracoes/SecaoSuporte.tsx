import { Headset, RefreshCw, TriangleAlert } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';

import { comandosSuporte, type AtendimentoPassado } from '../api/suporte';
import { textoDoErro } from '../erros';
import { Aviso, type TipoAviso } from '../kit/Aviso';
import { estilos } from '../kit/estilos';
import { Marcador } from '../kit/Marcador';
import { useSequencia } from '../sequencia';
import {
  LINHA_DE_CUIDADO,
  usePedidoMostrado,
  useVerificarSuporte,
} from '../suporte/ClienteSuporte';
import { NOME_TECLA_EMERGENCIA } from '../suporte/FaixaSuporte';
import { DialogoConta, semContaKx } from './DialogoConta';
import { dataAtendimento, descreverStatus, duracaoAtendimento } from './suporteRemoto';

// "Suporte remoto" of the settings, for everyone signed in: how it works here, a check for a
// request now (the client then asks it too) and the account's past sessions. Refusals are shown
// as they come, a lost session's included.
export function SecaoSuporte() {
  const verificar = useVerificarSuporte();
  const [verificando, setVerificando] = useState(false);
  // A result that names a request (`pedido`, its id) holds only while the client asks it.
  const [resultado, setResultado] = useState<{
    tipo: TipoAviso;
    texto: string;
    pedido?: string;
  } | null>(null);
  const pedidoMostrado = usePedidoMostrado();
  const [historico, setHistorico] = useState<AtendimentoPassado[] | null>(null);
  const [erroHistorico, setErroHistorico] = useState<string | null>(null);
  // The history was refused for lack of the account session: the way into the account is offered.
  const [historicoSemConta, setHistoricoSemConta] = useState(false);
  // What runs again once the account's code is confirmed (the dialog is open while set).
  const [repetir, setRepetir] = useState<(() => void) | null>(null);
  const sequencia = useSequencia();
  const sequenciaHistorico = useSequencia();

  const carregarHistorico = useCallback(() => {
    const vale = sequenciaHistorico.nova();
    setHistorico(null);
    setErroHistorico(null);
    setHistoricoSemConta(false);
    comandosSuporte.historico().then(
      (lista) => {
        if (vale()) setHistorico(lista);
      },
      (recusa) => {
        if (!vale()) return;
        setErroHistorico(textoDoErro(recusa, 'Não foi possível ler os atendimentos agora.'));
        setHistoricoSemConta(semContaKx(recusa));
      },
    );
  }, [sequenciaHistorico]);

  useEffect(() => {
    carregarHistorico();
    return () => {
      sequenciaHistorico.nova();
    };
  }, [carregarHistorico, sequenciaHistorico]);

  async function conferir() {
    if (verificando) return;
    setVerificando(true);
    setResultado(null);
    const vale = sequencia.nova();
    try {
      const resposta = await verificar();
      if (!vale()) return;
      if (!resposta.disponivel) {
        setResultado({
          tipo: 'info',
          texto: resposta.motivo ?? 'O suporte remoto não está disponível neste computador.',
        });
      } else if (resposta.pedido) {
        setResultado({
          tipo: 'ok',
          texto: `${resposta.pedido.atendente} pediu para ver a sua tela. Responda na pergunta que apareceu.`,
          pedido: resposta.pedido.id,
        });
      } else {
        setResultado({
          tipo: 'ok',
          texto:
            'Nenhum pedido de suporte no momento. Combine com o atendente e clique de novo quando ele pedir.',
        });
      }
    } catch (recusa) {
      // No account session here: the partner enters the account, then the check runs again.
      if (vale() && semContaKx(recusa)) setRepetir(() => () => void conferir());
      if (vale())
        setResultado({
          tipo: 'erro',
          texto: textoDoErro(
            recusa,
            'Não foi possível verificar agora. Confira a internet e tente de novo.',
          ),
        });
    } finally {
      if (vale()) setVerificando(false);
    }
  }

  // Once the request is answered, gone or ended, its line goes too.
  const resultadoAtual =
    resultado?.pedido !== undefined &&
    pedidoMostrado !== undefined &&
    pedidoMostrado !== resultado.pedido
      ? null
      : resultado;

  let lista;
  if (erroHistorico) {
    lista = (
      <div className="flex flex-col items-start gap-2">
        <p data-testid="suporte-historico-erro" className="text-[13.5px] text-muted-foreground">
          {erroHistorico}
        </p>
        {historicoSemConta ? (
          <button
            type="button"
            data-testid="suporte-entrar-conta"
            className={estilos.secundario}
            onClick={() => setRepetir(() => carregarHistorico)}
          >
            Entrar na conta KX
          </button>
        ) : null}
      </div>
    );
  } else if (!historico) {
    lista = <p className="text-[13.5px] text-muted-foreground">Carregando…</p>;
  } else if (historico.length === 0) {
    lista = (
      <p className="text-[13.5px] text-muted-foreground">Nenhum atendimento remoto até agora.</p>
    );
  } else {
    lista = (
      <ul aria-label="Atendimentos de suporte remoto" className="flex flex-col gap-2">
        {historico.map((atendimento) => {
          const status = descreverStatus(atendimento);
          const duracao = duracaoAtendimento(atendimento);
          return (
            <li
              key={atendimento.id}
              data-testid="suporte-atendimento"
              className="flex flex-wrap items-center gap-x-3 gap-y-1.5 rounded-[10px] border border-border px-3.5 py-2.5"
            >
              <span className="text-[13.5px] font-bold text-foreground">
                {dataAtendimento(atendimento)}
              </span>
              <span className="text-[13px] text-muted-foreground">
                {atendimento.atendente}
                {atendimento.computador ? ` · computador ${atendimento.computador}` : ''}
                {duracao ? ` · ${duracao}` : ''}
              </span>
              <span className="ml-auto flex gap-1.5">
                {atendimento.controle ? <Marcador tom="aviso">Usou mouse e teclado</Marcador> : null}
                <Marcador tom={status.tom}>{status.rotulo}</Marcador>
              </span>
            </li>
          );
        })}
      </ul>
    );
  }

  return (
    <section
      aria-labelledby="secao-suporte"
      data-testid="secao-suporte"
      className="rounded-[16px] border border-border bg-card p-6 shadow-[0_1px_3px_rgba(15,23,43,0.06)]"
    >
      <div className="flex items-start gap-3">
        <span className="inline-flex size-10 shrink-0 items-center justify-center rounded-[10px] bg-primary-soft text-primary">
          <Headset aria-hidden="true" size={20} strokeWidth={1.75} />
        </span>
        <div>
          <h2 id="secao-suporte" className="font-titulo text-[18px] font-bold text-foreground">
            Suporte remoto
          </h2>
          <p className="mt-0.5 text-[13.5px] text-muted-foreground">
            Quando você chama o suporte, o atendente pode pedir para ver a sua tela e ajudar daqui
            mesmo, sem instalar nada.
          </p>
        </div>
      </div>
      <ul className="mt-4 list-disc space-y-1 pl-5 text-[13.5px] text-foreground">
        <li>
          Você sempre precisa aceitar: aparece uma pergunta com o nome do atendente e você escolhe
          qual tela mostrar.
        </li>
        <li>O atendente só vê. Para usar o mouse e o teclado ele pede de novo, e você decide.</li>
        <li>
          Enquanto durar, uma faixa vermelha fica no alto da tela com o botão <em>Encerrar</em>. A
          tecla <kbd className="font-mono">{NOME_TECLA_EMERGENCIA}</kbd> também encerra na hora.
        </li>
        <li>
          Ninguém acessa este computador sem alguém aqui aceitar. Não há envio de arquivos nem
          gravação.
        </li>
      </ul>
      <p
        data-testid="suporte-cuidado"
        className="mt-4 flex items-start gap-2 rounded-[10px] bg-warning-soft px-3.5 py-2.5 text-[13px] leading-snug text-warning"
      >
        <TriangleAlert aria-hidden="true" size={16} strokeWidth={2} className="mt-0.5 shrink-0" />
        <span>{LINHA_DE_CUIDADO}</span>
      </p>
      <div className="mt-4 flex flex-col items-start gap-3">
        <button
          type="button"
          data-testid="suporte-verificar"
          className={estilos.primario}
          disabled={verificando}
          onClick={() => void conferir()}
        >
          <RefreshCw aria-hidden="true" size={16} className={verificando ? 'animate-spin' : ''} />
          {verificando ? 'Verificando…' : 'Verificar pedido de suporte'}
        </button>
        {resultadoAtual ? (
          <Aviso tipo={resultadoAtual.tipo} testid="suporte-resultado">
            {resultadoAtual.texto}
          </Aviso>
        ) : null}
      </div>
      <h3 className="mt-6 mb-2 text-[14px] font-semibold text-foreground">
        Atendimentos da sua conta
      </h3>
      {lista}
      {repetir ? (
        <DialogoConta
          aoFechar={() => setRepetir(null)}
          aoConfirmar={() => {
            setRepetir(null);
            repetir();
            // The account's history may now be read as well.
            if (historicoSemConta && repetir !== carregarHistorico) carregarHistorico();
          }}
        />
      ) : null}
    </section>
  );
}
