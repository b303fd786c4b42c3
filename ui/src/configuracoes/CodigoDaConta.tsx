import { useState, type FormEvent } from 'react';

import { comandosBackup } from '../api/backup';
import { textoDoErro } from '../erros';
import { estilos } from '../kit/estilos';
import { useSequencia } from '../sequencia';
import { mascararCelular, somenteCodigo } from './backup';

// While a code request waits on the human check, closing the dialog closes the check window too
// and ends the request (a check solved later asks for nothing).
export function fecharPedidoDeCodigo(pedindo: boolean, aoFechar: () => void) {
  if (pedindo) void comandosBackup.cancelarConfirmacao().catch(() => undefined);
  aoFechar();
}

// What the platform answers to a confirmed code.
export type ContaConfirmada = Awaited<ReturnType<typeof comandosBackup.nuvemConfirmar>>;

export type CodigoDaConta = ReturnType<typeof useCodigoDaConta>;

// The state of a dialog that opens with the two code steps of the office's KX account: the
// partner's mobile, then the code sent to its WhatsApp (after the human check). One action runs
// at a time, and its refusal is the dialog's error; `aoConfirmar` gets the answer to a confirmed
// code. `rodar` also serves the dialog's own later actions.
export function useCodigoDaConta(
  aoConfirmar: (confirmada: ContaConfirmada) => void,
  aoFechar: () => void,
) {
  const [passo, setPasso] = useState<'celular' | 'codigo'>('celular');
  const [celular, setCelular] = useState('');
  const [codigo, setCodigo] = useState('');
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);
  const sequencia = useSequencia();

  async function rodar(acao: () => Promise<void>) {
    if (ocupado) return;
    setOcupado(true);
    setErro(null);
    const vale = sequencia.nova();
    try {
      await acao();
    } catch (recusa) {
      if (vale()) setErro(textoDoErro(recusa));
    } finally {
      if (vale()) setOcupado(false);
    }
  }

  // Closing while the code request waits on the human check closes that window too.
  function fechar() {
    sequencia.nova();
    fecharPedidoDeCodigo(ocupado && passo === 'celular', aoFechar);
  }

  function pedirCodigo(evento: FormEvent) {
    evento.preventDefault();
    const digitado = celular.trim();
    void rodar(async () => {
      const destino = await comandosBackup.nuvemPedirCodigo(digitado === '' ? null : digitado);
      setCelular(destino);
      setCodigo('');
      setPasso('codigo');
    });
  }

  function confirmar(evento: FormEvent) {
    evento.preventDefault();
    if (codigo.length !== 6) return;
    void rodar(async () => {
      aoConfirmar(await comandosBackup.nuvemConfirmar(celular, codigo));
    });
  }

  function trocarCelular() {
    setErro(null);
    setPasso('celular');
  }

  return {
    passo,
    celular,
    digitarCelular: (texto: string) => setCelular(mascararCelular(texto)),
    codigo,
    digitarCodigo: (texto: string) => setCodigo(somenteCodigo(texto)),
    erro,
    ocupado,
    rodar,
    fechar,
    pedirCodigo,
    confirmar,
    trocarCelular,
  };
}

interface Props {
  conta: CodigoDaConta;
  // What the steps' test ids start with.
  testid: string;
}

// The form of the code step the dialog is at.
export function PassosDoCodigo({ conta, testid }: Props) {
  const { celular, codigo, ocupado } = conta;
  if (conta.passo === 'celular') {
    return (
      <form onSubmit={conta.pedirCodigo} className="flex flex-col gap-4">
        <p className="text-[13.5px] text-muted-foreground">
          Para proteger os dados do escritório, confirme que é o sócio: enviamos um código para o
          WhatsApp do celular da conta KX.
        </p>
        <label className="flex flex-col gap-1.5 text-[13px] font-medium text-foreground">
          Celular do sócio, com WhatsApp
          <input
            data-testid={`${testid}-celular`}
            className={estilos.input}
            autoFocus
            type="tel"
            inputMode="tel"
            maxLength={16}
            placeholder="(47) 98765-4321"
            value={celular}
            onChange={(evento) => conta.digitarCelular(evento.target.value)}
          />
        </label>
        <div className="flex justify-end gap-2">
          <button type="button" className={estilos.secundario} onClick={conta.fechar}>
            Cancelar
          </button>
          <button
            type="submit"
            data-testid={`${testid}-enviar-codigo`}
            className={estilos.primario}
            disabled={ocupado}
          >
            {ocupado ? 'Aguarde…' : 'Enviar código pelo WhatsApp'}
          </button>
        </div>
      </form>
    );
  }
  return (
    <form onSubmit={conta.confirmar} className="flex flex-col gap-4">
      <label className="flex flex-col gap-1.5 text-[13px] font-medium text-foreground">
        Código de 6 números enviado pelo WhatsApp para {celular}
        <input
          data-testid={`${testid}-codigo`}
          className={`${estilos.input} h-12 text-center font-mono text-[22px] tracking-[0.5em]`}
          autoFocus
          inputMode="numeric"
          autoComplete="one-time-code"
          maxLength={6}
          value={codigo}
          onChange={(evento) => conta.digitarCodigo(evento.target.value)}
        />
      </label>
      <div className="flex justify-end gap-2">
        <button
          type="button"
          className={estilos.secundario}
          disabled={ocupado}
          onClick={conta.trocarCelular}
        >
          Trocar celular
        </button>
        <button
          type="submit"
          data-testid={`${testid}-confirmar`}
          className={estilos.primario}
          disabled={ocupado || codigo.length !== 6}
        >
          {ocupado ? 'Conferindo…' : 'Confirmar'}
        </button>
      </div>
    </form>
  );
}
