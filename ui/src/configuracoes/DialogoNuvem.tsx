import { CloudDownload } from 'lucide-react';
import { useState, type FormEvent, type ReactNode } from 'react';

import { comandosBackup, type BackupNuvem } from '../api/backup';
import { Aviso } from '../kit/Aviso';
import { Dialogo } from '../kit/Dialogo';
import { estilos } from '../kit/estilos';
import { PassosDoCodigo, useCodigoDaConta } from './CodigoDaConta';
import { formatarMomento, formatarTamanho, rotuloMotivo } from './backup';

// Past the code steps: the list of backups, then the chosen one being restored.
type Escolha = 'lista' | 'pronto';

interface Props {
  aoFechar: () => void;
}

// Restoring the office from a cloud backup: the partner proves who he is with a code sent to the
// account's WhatsApp, chooses a backup and the program restarts with it. It also serves the
// first run, with nobody signed in, so a refusal is shown as it is, never taken as a lost session.
// Its only ways out are its own buttons.
export function DialogoNuvem({ aoFechar }: Props) {
  const [escolha, setEscolha] = useState<Escolha | null>(null);
  const [backups, setBackups] = useState<BackupNuvem[]>([]);
  const [escolhido, setEscolhido] = useState<string | null>(null);
  const conta = useCodigoDaConta((resposta) => {
    setBackups(resposta.backups);
    setEscolhido(resposta.backups[0]?.id ?? null);
    setEscolha('lista');
  }, aoFechar);
  const { erro, ocupado } = conta;

  function restaurar(evento: FormEvent) {
    evento.preventDefault();
    if (!escolhido) return;
    setEscolha('pronto');
    // On success the program restarts by itself: nothing more happens here.
    void conta.rodar(async () => {
      await comandosBackup.nuvemRestaurar(escolhido);
    });
  }

  let corpo: ReactNode;
  let acoes: ReactNode = null;
  if (escolha === null) {
    corpo = <PassosDoCodigo conta={conta} testid="nuvem" />;
  } else if (escolha === 'lista' && backups.length === 0) {
    corpo = <p className="text-[13.5px] text-foreground">Não há backups deste escritório na nuvem.</p>;
    acoes = (
      <div className="flex justify-end">
        <button type="button" className={estilos.secundario} onClick={aoFechar}>
          Fechar
        </button>
      </div>
    );
  } else if (escolha === 'lista') {
    corpo = (
      <div className="flex flex-col gap-4">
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
      </div>
    );
    acoes = (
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
    );
  } else {
    corpo = erro ? null : (
      <p data-testid="nuvem-baixando" className="text-[13.5px] text-foreground">
        Baixando e conferindo o backup… o programa vai reiniciar com os dados do escritório.
      </p>
    );
    if (erro) {
      acoes = (
        <div className="flex justify-end">
          <button type="button" className={estilos.secundario} onClick={() => setEscolha('lista')}>
            Voltar
          </button>
        </div>
      );
    }
  }

  return (
    <Dialogo
      rotulo="Restaurar meus dados da nuvem"
      testid="dialogo-nuvem"
      aoFechar={conta.passo === 'celular' ? conta.fechar : undefined}
      aoEnviar={escolha === 'lista' && backups.length > 0 ? restaurar : undefined}
      cabecalho={
        <div className="flex items-center gap-3">
          <span className="inline-flex size-10 shrink-0 items-center justify-center rounded-[10px] bg-primary-soft text-primary">
            <CloudDownload aria-hidden="true" size={20} strokeWidth={1.75} />
          </span>
          <h2 className="font-titulo text-[18px] font-bold text-foreground">
            Restaurar meus dados da nuvem
          </h2>
        </div>
      }
      acoes={
        erro || acoes ? (
          <div className="flex flex-col gap-4">
            {erro ? (
              <Aviso tipo="erro" testid="nuvem-erro">
                {erro}
              </Aviso>
            ) : null}
            {acoes}
          </div>
        ) : null
      }
    >
      {corpo}
    </Dialogo>
  );
}
