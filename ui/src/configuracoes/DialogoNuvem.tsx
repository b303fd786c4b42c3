import { CloudDownload } from 'lucide-react';
import { useState, type FormEvent, type ReactNode } from 'react';

import { comandosBackup, type BackupNuvem } from '../api/backup';
import { textoDoErro } from '../erros';
import { Aviso } from '../kit/Aviso';
import { Dialogo } from '../kit/Dialogo';
import { estilos } from '../kit/estilos';
import { useSequencia } from '../sequencia';
import { fecharPedidoDeCodigo } from './DialogoConta';
import {
  formatarMomento,
  formatarTamanho,
  mascararCelular,
  rotuloMotivo,
  somenteCodigo,
} from './backup';

type Passo = 'celular' | 'codigo' | 'lista' | 'pronto';

interface Props {
  aoFechar: () => void;
}

// Restoring the office from a cloud backup: the partner proves who he is with a code sent to the
// account's WhatsApp, chooses a backup and the program restarts with it. It also serves the
// first run, with nobody signed in, so a refusal is shown as it is, never taken as a lost session.
// Its only ways out are its own buttons.
export function DialogoNuvem({ aoFechar }: Props) {
  const [passo, setPasso] = useState<Passo>('celular');
  const [celular, setCelular] = useState('');
  const [codigo, setCodigo] = useState('');
  const [backups, setBackups] = useState<BackupNuvem[]>([]);
  const [escolhido, setEscolhido] = useState<string | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);
  const sequencia = useSequencia();

  async function rodar(acao: () => Promise<void>, aoFalhar?: () => void) {
    if (ocupado) return;
    setOcupado(true);
    setErro(null);
    const vale = sequencia.nova();
    try {
      await acao();
    } catch (recusa) {
      if (!vale()) return;
      setErro(textoDoErro(recusa));
      aoFalhar?.();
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
      const resposta = await comandosBackup.nuvemConfirmar(celular, codigo);
      setBackups(resposta.backups);
      setEscolhido(resposta.backups[0]?.id ?? null);
      setPasso('lista');
    });
  }

  function restaurar(evento: FormEvent) {
    evento.preventDefault();
    if (!escolhido) return;
    setPasso('pronto');
    // On success the program restarts by itself: nothing more happens here.
    void rodar(async () => {
      await comandosBackup.nuvemRestaurar(escolhido);
    });
  }

  let corpo: ReactNode;
  if (passo === 'celular') {
    corpo = (
      <form onSubmit={pedirCodigo} className="flex flex-col gap-4">
        <p className="text-[13.5px] text-muted-foreground">
          Para proteger os dados do escritório, confirme que é o sócio: enviamos um código para o
          WhatsApp do celular da conta KX.
        </p>
        <label className="flex flex-col gap-1.5 text-[13px] font-medium text-foreground">
          Celular do sócio, com WhatsApp
          <input
            data-testid="nuvem-celular"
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
            data-testid="nuvem-enviar-codigo"
            className={estilos.primario}
            disabled={ocupado}
          >
            {ocupado ? 'Aguarde…' : 'Enviar código pelo WhatsApp'}
          </button>
        </div>
      </form>
    );
  } else if (passo === 'codigo') {
    corpo = (
      <form onSubmit={confirmar} className="flex flex-col gap-4">
        <label className="flex flex-col gap-1.5 text-[13px] font-medium text-foreground">
          Código de 6 números enviado pelo WhatsApp para {celular}
          <input
            data-testid="nuvem-codigo"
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
            data-testid="nuvem-confirmar"
            className={estilos.primario}
            disabled={ocupado || codigo.length !== 6}
          >
            {ocupado ? 'Conferindo…' : 'Confirmar'}
          </button>
        </div>
      </form>
    );
  } else if (passo === 'lista' && backups.length === 0) {
    corpo = (
      <div className="flex flex-col gap-4">
        <p className="text-[13.5px] text-foreground">Não há backups deste escritório na nuvem.</p>
        <div className="flex justify-end">
          <button type="button" className={estilos.secundario} onClick={aoFechar}>
            Fechar
          </button>
        </div>
      </div>
    );
  } else if (passo === 'lista') {
    corpo = (
      <form onSubmit={restaurar} className="flex flex-col gap-4">
        <fieldset className="flex flex-col gap-2">
          <legend className="mb-2 text-[13px] font-semibold text-foreground">
            Escolha o ponto de restauração
          </legend>
          {backups.map((backup) => (
            <label
              key={backup.id}
              data-testid="nuvem-opcao"
              className={`flex cursor-pointer items-start gap-3 rounded-[10px] border px-3.5 py-2.5 ${
                backup.id === escolhido ? 'border-primary bg-primary-soft' : 'border-border'
              }`}
            >
              <input
                type="radio"
                name="backup-nuvem"
                className="mt-1 accent-primary"
                checked={backup.id === escolhido}
                onChange={() => setEscolhido(backup.id)}
              />
              <span>
                <span className="block text-[13.5px] font-bold text-foreground">
                  {formatarMomento(backup.criadoEm)}
                </span>
                <span className="block text-[12.5px] text-muted-foreground">
                  {rotuloMotivo(backup.motivo)} · {backup.computador} ·{' '}
                  {formatarTamanho(backup.tamanho)}
                </span>
              </span>
            </label>
          ))}
        </fieldset>
        <p className="rounded-[10px] bg-warning-soft px-3.5 py-2.5 text-[13.5px] leading-snug text-warning">
          Os dados deste computador serão trocados pelos do backup escolhido (antes, é feito um
          backup do que está aqui). O programa reinicia sozinho.
        </p>
        <div className="flex justify-end gap-2">
          <button type="button" className={estilos.secundario} onClick={aoFechar}>
            Cancelar
          </button>
          <button
            type="submit"
            data-testid="nuvem-restaurar"
            className={estilos.perigo}
            disabled={ocupado || !escolhido}
          >
            Restaurar este backup
          </button>
        </div>
      </form>
    );
  } else {
    corpo = erro ? (
      <div className="flex justify-end">
        <button type="button" className={estilos.secundario} onClick={() => setPasso('lista')}>
          Voltar
        </button>
      </div>
    ) : (
      <p data-testid="nuvem-baixando" className="text-[13.5px] text-foreground">
        Baixando e conferindo o backup… o programa vai reiniciar com os dados do escritório.
      </p>
    );
  }

  return (
    <Dialogo
      rotulo="Restaurar meus dados da nuvem"
      testid="dialogo-nuvem"
      aoFechar={passo === 'celular' ? fechar : undefined}
    >
      <div className="flex flex-col gap-4">
        <div className="flex items-center gap-3">
          <span className="inline-flex size-10 shrink-0 items-center justify-center rounded-[10px] bg-primary-soft text-primary">
            <CloudDownload aria-hidden="true" size={20} strokeWidth={1.75} />
          </span>
          <h2 className="font-titulo text-[18px] font-bold text-foreground">
            Restaurar meus dados da nuvem
          </h2>
        </div>
        {corpo}
        {erro ? (
          <Aviso tipo="erro" testid="nuvem-erro">
            {erro}
          </Aviso>
        ) : null}
      </div>
    </Dialogo>
  );
}
