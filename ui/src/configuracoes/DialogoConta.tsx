import { Smartphone } from 'lucide-react';
import { useState, type FormEvent } from 'react';

import { comandosBackup } from '../api/backup';
import { textoDoErro } from '../erros';
import { Aviso } from '../kit/Aviso';
import { Dialogo } from '../kit/Dialogo';
import { estilos } from '../kit/estilos';
import { useSequencia } from '../sequencia';
import { mascararCelular, somenteCodigo } from './backup';

// The refusals of the platform client when this computer holds no account session (none yet, or
// one the platform no longer renews).
export const RECUSAS_SEM_CONTA = [
  'Entre na conta KX do sócio do escritório para ativar.',
  'Entre de novo na conta KX.',
];

export function semContaKx(recusa: unknown): boolean {
  return typeof recusa === 'string' && RECUSAS_SEM_CONTA.includes(recusa);
}

// While a code request waits on the human check, closing the dialog closes the check window too
// and ends the request (a check solved later asks for nothing).
export function fecharPedidoDeCodigo(pedindo: boolean, aoFechar: () => void) {
  if (pedindo) void comandosBackup.cancelarConfirmacao().catch(() => undefined);
  aoFechar();
}

interface Props {
  // The account session now exists on this computer.
  aoConfirmar: () => void;
  aoFechar: () => void;
}

// The partner's way into the office's KX account when an action was refused for lack of it:
// the two code steps of the cloud restore (mobile, then the code sent to its WhatsApp). A
// confirmed code leaves the account session here; the caller then retries what was asked.
export function DialogoConta({ aoConfirmar, aoFechar }: Props) {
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
      await comandosBackup.nuvemConfirmar(celular, codigo);
      aoConfirmar();
    });
  }

  return (
    <Dialogo rotulo="Entrar na conta KX" testid="dialogo-conta" aoFechar={fechar}>
      <div className="flex flex-col gap-4">
        <div className="flex items-center gap-3">
          <span className="inline-flex size-10 shrink-0 items-center justify-center rounded-[10px] bg-primary-soft text-primary">
            <Smartphone aria-hidden="true" size={20} strokeWidth={1.75} />
          </span>
          <h2 className="font-titulo text-[18px] font-bold text-foreground">Entrar na conta KX</h2>
        </div>
        {passo === 'celular' ? (
          <form onSubmit={pedirCodigo} className="flex flex-col gap-4">
            <p className="text-[13.5px] text-muted-foreground">
              Para proteger os dados do escritório, confirme que é o sócio: enviamos um código para
              o WhatsApp do celular da conta KX.
            </p>
            <label className="flex flex-col gap-1.5 text-[13px] font-medium text-foreground">
              Celular do sócio, com WhatsApp
              <input
                data-testid="conta-celular"
                className={estilos.input}
                autoFocus
                type="tel"
                inputMode="tel"
                maxLength={16}
                placeholder="(47) 98765-4321"
                value={celular}
                onChange={(evento) => setCelular(mascararCelular(evento.target.value))}
              />
            </label>
            <div className="flex justify-end gap-2">
              <button type="button" className={estilos.secundario} onClick={fechar}>
                Cancelar
              </button>
              <button
                type="submit"
                data-testid="conta-enviar-codigo"
                className={estilos.primario}
                disabled={ocupado}
              >
                {ocupado ? 'Aguarde…' : 'Enviar código pelo WhatsApp'}
              </button>
            </div>
          </form>
        ) : (
          <form onSubmit={confirmar} className="flex flex-col gap-4">
            <label className="flex flex-col gap-1.5 text-[13px] font-medium text-foreground">
              Código de 6 números enviado pelo WhatsApp para {celular}
              <input
                data-testid="conta-codigo"
                className={`${estilos.input} h-12 text-center font-mono text-[22px] tracking-[0.5em]`}
                autoFocus
                inputMode="numeric"
                autoComplete="one-time-code"
                maxLength={6}
                value={codigo}
                onChange={(evento) => setCodigo(somenteCodigo(evento.target.value))}
              />
            </label>
            <div className="flex justify-end gap-2">
              <button
                type="button"
                className={estilos.secundario}
                disabled={ocupado}
                onClick={() => {
                  setErro(null);
                  setPasso('celular');
                }}
              >
                Trocar celular
              </button>
              <button
                type="submit"
                data-testid="conta-confirmar"
                className={estilos.primario}
                disabled={ocupado || codigo.length !== 6}
              >
                {ocupado ? 'Conferindo…' : 'Confirmar'}
              </button>
            </div>
          </form>
        )}
        {erro ? (
          <Aviso tipo="erro" testid="conta-erro">
            {erro}
          </Aviso>
        ) : null}
      </div>
    </Dialogo>
  );
}
