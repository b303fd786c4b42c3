import { useEffect, useState } from 'react';

import { comandosHonorarios, type Cobranca, type FormaPagamento } from '../api/honorarios';
import { useEnvio } from '../envio';
import { formatarData, formatarDinheiro, lerDinheiro } from '../formatos';
import { Aviso } from '../kit/Aviso';
import { Campo } from '../kit/Campo';
import { CampoData } from '../kit/CampoData';
import { CampoSelecao } from '../kit/CampoSelecao';
import { CampoTexto } from '../kit/CampoTexto';
import { estilos } from '../kit/estilos';
import { QrCodePix } from '../kit/QrCodePix';
import { useSequencia } from '../sequencia';
import { mesEAno } from '../vocabulario';
import { formasDePagamento, mensagemCobranca, valorParaCampo } from './honorarios';
import { Janela } from './Janela';

// O lado do QR Code do PIX, em pixels.
const LADO_QR = 168;

interface Props {
  cobranca: Cobranca;
  aoFechar: () => void;
  aoConcluir: (texto: string) => void;
  // Uma recusa de sessão perdida aparece no diálogo e leva a tela de volta à entrada.
  aoSessaoPerdida: () => void;
}

function subtitulo(cobranca: Cobranca): string {
  return `${cobranca.cliente} · honorários de ${mesEAno(cobranca.competencia)} · vence ${formatarData(
    cobranca.vencimento,
  )}`;
}

// Diálogo "Cobrar o cliente": o PIX da cobrança em QR Code e a mensagem pronta para o cliente.
export function DialogoCobrar({
  cobranca,
  nomeEscritorio,
  aoFechar,
  aoConcluir,
  aoSessaoPerdida,
}: Props & { nomeEscritorio: string }) {
  const [pix, setPix] = useState<{ copia_e_cola: string; valor: number } | null>(null);
  const [copiado, setCopiado] = useState(false);
  const { ocupado, erro, mostrarErro, recusar, enviar } = useEnvio(aoSessaoPerdida);
  const sequencia = useSequencia();

  useEffect(() => {
    const vale = sequencia.nova();
    comandosHonorarios.pixDaCobranca(cobranca.id).then(
      (codigo) => {
        if (vale()) setPix(codigo);
      },
      (recusa) => {
        if (vale()) recusar(recusa);
      },
    );
  }, [cobranca.id, sequencia, recusar]);

  const mensagem = mensagemCobranca(cobranca, nomeEscritorio, pix?.copia_e_cola ?? null);

  async function copiar() {
    try {
      await navigator.clipboard.writeText(mensagem);
      mostrarErro(null);
      setCopiado(true);
    } catch {
      setCopiado(false);
      mostrarErro('Não foi possível copiar sozinho. Selecione o texto e copie.');
    }
  }

  // The line keeps what it shows (the PIX that could not be made, say) while the contact is saved.
  function registrar() {
    void enviar(
      async () => {
        try {
          await comandosHonorarios.contato(cobranca.id);
        } catch (recusa) {
          setCopiado(false);
          throw recusa;
        }
        aoConcluir('Cobrança registrada na régua.');
      },
      { manterErro: true },
    );
  }

  let nota = 'O PIX é de valor fixo';
  if (pix) nota += ` (${formatarDinheiro(pix.valor)}, atualizado até hoje)`;
  nota +=
    ' e usa a chave do escritório. O sistema não fica sabendo do pagamento sozinho: quando o ' +
    'dinheiro cair, dê a baixa em "Receber".';
  if (cobranca.contatos > 0 && cobranca.ultimo_contato_em) {
    nota += ` Este cliente já foi cobrado ${cobranca.contatos} vez(es); a última em ${formatarData(
      cobranca.ultimo_contato_em,
    )}.`;
  }

  return (
    <Janela
      titulo="Cobrar o cliente"
      subtitulo={subtitulo(cobranca)}
      testid="dialogo-cobrar"
      largura={720}
      erro={erro}
      aoFechar={aoFechar}
      acao={{ texto: 'Registrar que cobrei', desligado: ocupado }}
      aoEnviar={registrar}
      botoes={
        <button
          type="button"
          data-testid="cobrar-copiar"
          className={estilos.secundario}
          onClick={() => void copiar()}
        >
          Copiar mensagem
        </button>
      }
    >
      {copiado ? (
        <Aviso tipo="ok" testid="cobrar-copiado">
          Mensagem copiada. Cole no WhatsApp ou no e-mail do cliente.
        </Aviso>
      ) : null}
      <div className="flex flex-col gap-4 md:flex-row">
        {pix ? (
          <div data-testid="cobrar-qr" className="shrink-0">
            <QrCodePix texto={pix.copia_e_cola} tamanho={LADO_QR} />
          </div>
        ) : null}
        <Campo rotulo="Mensagem para o cliente" className="min-w-0 flex-1">
          <textarea
            data-testid="cobrar-mensagem"
            readOnly
            rows={9}
            className={`${estilos.input} h-auto py-2`}
            value={mensagem}
          />
        </Campo>
      </div>
      <p data-testid="cobrar-nota" className="text-[12.5px] text-muted-foreground">
        {nota}
      </p>
    </Janela>
  );
}

// Diálogo "Receber honorários": dá a baixa com a data, o valor e a forma.
export function DialogoReceber({
  cobranca,
  hoje,
  aoFechar,
  aoConcluir,
  aoSessaoPerdida,
}: Props & { hoje: string }) {
  const [pagoEm, setPagoEm] = useState(hoje);
  const [valor, setValor] = useState(valorParaCampo(cobranca.total_hoje));
  const [forma, setForma] = useState<FormaPagamento>('pix');
  const [observacao, setObservacao] = useState('');
  const { ocupado, erro, mostrarErro, enviar } = useEnvio(aoSessaoPerdida);

  function receber() {
    const centavos = lerDinheiro(valor);
    if (!centavos) return mostrarErro('Informe o valor recebido.');
    void enviar(async () => {
      await comandosHonorarios.baixar(cobranca.id, {
        pago_em: pagoEm,
        valor_pago: centavos,
        forma,
        observacao,
      });
      aoConcluir('Recebimento registrado.');
    });
  }

  const { dias_atraso, multa, juros } = cobranca.encargos;
  return (
    <Janela
      titulo="Receber honorários"
      subtitulo={subtitulo(cobranca)}
      testid="dialogo-receber"
      erro={erro}
      aoFechar={aoFechar}
      acao={{ texto: 'Dar baixa', desligado: ocupado }}
      aoEnviar={receber}
    >
      {cobranca.total_hoje > cobranca.valor ? (
        <Aviso tipo="info" testid="receber-atraso">
          {`Com ${dias_atraso} dias de atraso, o valor de hoje é ${formatarDinheiro(
            cobranca.total_hoje,
          )} (multa de ${formatarDinheiro(multa)} e juros de ${formatarDinheiro(
            juros,
          )}, conforme o contrato). Ajuste se recebeu outro valor.`}
        </Aviso>
      ) : null}
      <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
        <CampoData
          rotulo="Recebido em"
          idTeste="receber-data"
          max={hoje}
          valor={pagoEm}
          aoMudar={setPagoEm}
        />
        <CampoTexto
          rotulo="Valor recebido (R$)"
          idTeste="receber-valor"
          inputMode="decimal"
          valor={valor}
          aoMudar={setValor}
        />
        <CampoSelecao
          rotulo="Forma"
          idTeste="receber-forma"
          valor={forma}
          opcoes={formasDePagamento}
          aoMudar={(escolha) => setForma(escolha as FormaPagamento)}
        />
        <CampoTexto
          rotulo="Observação (opcional)"
          idTeste="receber-observacao"
          maxLength={300}
          valor={observacao}
          aoMudar={setObservacao}
        />
      </div>
    </Janela>
  );
}

// Diálogo "Cancelar cobrança": a cobrança fica, cancelada, com o motivo.
export function DialogoCancelar({ cobranca, aoFechar, aoConcluir, aoSessaoPerdida }: Props) {
  const [motivo, setMotivo] = useState('');
  const { ocupado, erro, enviar } = useEnvio(aoSessaoPerdida);

  function cancelar() {
    void enviar(async () => {
      await comandosHonorarios.cancelar(cobranca.id, motivo);
      aoConcluir('Cobrança cancelada.');
    });
  }

  return (
    <Janela
      titulo="Cancelar cobrança"
      subtitulo={subtitulo(cobranca)}
      testid="dialogo-cancelar"
      erro={erro}
      aoFechar={aoFechar}
      acao={{ texto: 'Cancelar cobrança', desligado: ocupado }}
      aoEnviar={cancelar}
    >
      <CampoTexto
        rotulo="Motivo"
        dica="A cobrança não é apagada: fica como cancelada, com este motivo."
        idTeste="cancelar-motivo"
        autoFocus
        maxLength={300}
        valor={motivo}
        aoMudar={setMotivo}
      />
    </Janela>
  );
}
