import { useEffect, useState } from 'react';

import { comandosHonorarios, type Cobranca, type FormaPagamento } from '../api/honorarios';
import { mesEAno } from '../clientes/vocabulario';
import { textoDoErro } from '../erros';
import { formatarData, formatarDinheiro, lerDinheiro } from '../formatos';
import { Aviso } from '../kit/Aviso';
import { Campo } from '../kit/Campo';
import { estilos } from '../kit/estilos';
import { QrCodePix } from '../kit/QrCodePix';
import { useSequencia } from '../sequencia';
import { formasDePagamento, mensagemCobranca, valorParaCampo } from './honorarios';
import { Janela } from './Janela';

// O lado do QR Code do PIX, em pixels.
const LADO_QR = 168;

interface Props {
  cobranca: Cobranca;
  aoFechar: () => void;
  aoConcluir: (texto: string) => void;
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
}: Props & { nomeEscritorio: string }) {
  const [pix, setPix] = useState<{ copia_e_cola: string; valor: number } | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [copiado, setCopiado] = useState(false);
  const [ocupado, setOcupado] = useState(false);
  const sequencia = useSequencia();

  useEffect(() => {
    const vale = sequencia.nova();
    comandosHonorarios.pixDaCobranca(cobranca.id).then(
      (codigo) => {
        if (vale()) setPix(codigo);
      },
      (recusa) => {
        if (vale()) setErro(textoDoErro(recusa));
      },
    );
  }, [cobranca.id, sequencia]);

  const mensagem = mensagemCobranca(cobranca, nomeEscritorio, pix?.copia_e_cola ?? null);

  async function copiar() {
    try {
      await navigator.clipboard.writeText(mensagem);
      setErro(null);
      setCopiado(true);
    } catch {
      setCopiado(false);
      setErro('Não foi possível copiar sozinho. Selecione o texto e copie.');
    }
  }

  async function registrar() {
    setOcupado(true);
    try {
      await comandosHonorarios.contato(cobranca.id);
      aoConcluir('Cobrança registrada na régua.');
    } catch (recusa) {
      setCopiado(false);
      setErro(textoDoErro(recusa));
    } finally {
      setOcupado(false);
    }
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
      aoEnviar={() => void registrar()}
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
export function DialogoReceber({ cobranca, hoje, aoFechar, aoConcluir }: Props & { hoje: string }) {
  const [pagoEm, setPagoEm] = useState(hoje);
  const [valor, setValor] = useState(valorParaCampo(cobranca.total_hoje));
  const [forma, setForma] = useState<FormaPagamento>('pix');
  const [observacao, setObservacao] = useState('');
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);

  async function enviar() {
    const centavos = lerDinheiro(valor);
    if (!centavos) return setErro('Informe o valor recebido.');
    setOcupado(true);
    setErro(null);
    try {
      await comandosHonorarios.baixar(cobranca.id, {
        pago_em: pagoEm,
        valor_pago: centavos,
        forma,
        observacao,
      });
      aoConcluir('Recebimento registrado.');
    } catch (recusa) {
      setErro(textoDoErro(recusa));
    } finally {
      setOcupado(false);
    }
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
      aoEnviar={() => void enviar()}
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
        <Campo rotulo="Recebido em">
          <input
            data-testid="receber-data"
            className={estilos.input}
            type="date"
            max={hoje}
            value={pagoEm}
            onChange={(evento) => setPagoEm(evento.target.value)}
          />
        </Campo>
        <Campo rotulo="Valor recebido (R$)">
          <input
            data-testid="receber-valor"
            className={estilos.input}
            inputMode="decimal"
            value={valor}
            onChange={(evento) => setValor(evento.target.value)}
          />
        </Campo>
        <Campo rotulo="Forma">
          <select
            data-testid="receber-forma"
            className={estilos.select}
            value={forma}
            onChange={(evento) => setForma(evento.target.value as FormaPagamento)}
          >
            {formasDePagamento.map((item) => (
              <option key={item.valor} value={item.valor}>
                {item.nome}
              </option>
            ))}
          </select>
        </Campo>
        <Campo rotulo="Observação (opcional)">
          <input
            data-testid="receber-observacao"
            className={estilos.input}
            maxLength={300}
            value={observacao}
            onChange={(evento) => setObservacao(evento.target.value)}
          />
        </Campo>
      </div>
    </Janela>
  );
}

// Diálogo "Cancelar cobrança": a cobrança fica, cancelada, com o motivo.
export function DialogoCancelar({ cobranca, aoFechar, aoConcluir }: Props) {
  const [motivo, setMotivo] = useState('');
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);

  async function enviar() {
    setOcupado(true);
    setErro(null);
    try {
      await comandosHonorarios.cancelar(cobranca.id, motivo);
      aoConcluir('Cobrança cancelada.');
    } catch (recusa) {
      setErro(textoDoErro(recusa));
    } finally {
      setOcupado(false);
    }
  }

  return (
    <Janela
      titulo="Cancelar cobrança"
      subtitulo={subtitulo(cobranca)}
      testid="dialogo-cancelar"
      erro={erro}
      aoFechar={aoFechar}
      acao={{ texto: 'Cancelar cobrança', desligado: ocupado }}
      aoEnviar={() => void enviar()}
    >
      <Campo rotulo="Motivo" dica="A cobrança não é apagada: fica como cancelada, com este motivo.">
        <input
          data-testid="cancelar-motivo"
          className={estilos.input}
          autoFocus
          maxLength={300}
          value={motivo}
          onChange={(evento) => setMotivo(evento.target.value)}
        />
      </Campo>
    </Janela>
  );
}
