import { Cloud, CloudOff } from 'lucide-react';
import { useEffect, useState } from 'react';

import { comandosBackup, type NuvemBackup, type SituacaoBackup } from '../api/backup';
import { Aviso } from '../kit/Aviso';
import { estilos } from '../kit/estilos';
import { useSequencia } from '../sequencia';
import { formatarMomento } from './backup';
import { DialogoConta, semContaKx } from './DialogoConta';
import { DialogoNuvem } from './DialogoNuvem';

interface Props {
  nuvem: NuvemBackup;
  // The status an action returned: the section takes it (and resets its form).
  aoSituacao: (situacao: SituacaoBackup) => void;
  // A refusal: the section shows it in its message line.
  aoRecusa: (recusa: unknown) => void;
}

// "Backup na nuvem", inside the partner's backup section: switching cloud backup on (after the
// consent box) and off (optionally deleting the cloud copies), and restoring from the cloud.
export function BlocoNuvem({ nuvem, aoSituacao, aoRecusa }: Props) {
  const [consentiu, setConsentiu] = useState(false);
  const [perguntaApagar, setPerguntaApagar] = useState(false);
  const [ocupado, setOcupado] = useState(false);
  const [dialogo, setDialogo] = useState(false);
  // The action refused for lack of the account session, retried once the code is confirmed.
  const [semConta, setSemConta] = useState<(() => Promise<SituacaoBackup>) | null>(null);
  const sequencia = useSequencia();

  // The consent is given anew each time the block offers to switch on.
  useEffect(() => {
    setConsentiu(false);
  }, [nuvem.ativa]);

  async function agir(acao: () => Promise<SituacaoBackup>) {
    if (ocupado) return;
    setOcupado(true);
    const vale = sequencia.nova();
    try {
      const nova = await acao();
      if (!vale()) return;
      setPerguntaApagar(false);
      aoSituacao(nova);
    } catch (recusa) {
      if (!vale()) return;
      // No account session here: the partner enters the account, then the action runs again.
      if (semContaKx(recusa)) setSemConta(() => acao);
      else aoRecusa(recusa);
    } finally {
      if (vale()) setOcupado(false);
    }
  }

  const restaurar = (
    <button type="button" className={estilos.secundario} onClick={() => setDialogo(true)}>
      Restaurar da nuvem
    </button>
  );

  return (
    <div
      data-testid="bloco-nuvem"
      data-ativa={nuvem.ativa}
      className="flex flex-col gap-3 rounded-[12px] border border-border px-4 py-4"
    >
      <div className="flex items-center gap-2">
        {nuvem.ativa ? (
          <Cloud aria-hidden="true" size={18} className="text-primary" />
        ) : (
          <CloudOff aria-hidden="true" size={18} className="text-muted-foreground" />
        )}
        <h3 className="text-[15px] font-semibold text-foreground">Backup na nuvem</h3>
        <span
          className={`rounded-full px-2.5 py-0.5 text-[12px] font-semibold ${
            nuvem.ativa ? 'bg-primary-soft text-primary' : 'bg-muted text-muted-foreground'
          }`}
        >
          {nuvem.ativa ? 'Ligado' : 'Desligado'}
        </span>
      </div>

      {nuvem.ativa ? (
        <>
          <p data-testid="nuvem-envio" className="text-[13.5px] text-foreground">
            {nuvem.ultimoEnvioEm
              ? `Último envio: ${formatarMomento(nuvem.ultimoEnvioEm)}.`
              : 'Ainda nenhum envio: vai no próximo backup.'}
            {nuvem.por && nuvem.em
              ? ` Ligado por ${nuvem.por} em ${formatarMomento(nuvem.em)}.`
              : null}
          </p>
          {nuvem.ultimoErro ? (
            <Aviso tipo="erro" testid="nuvem-ultimo-erro">
              O último envio para a nuvem falhou: {nuvem.ultimoErro}
            </Aviso>
          ) : null}
          {perguntaApagar ? (
            <div role="alert" className="flex flex-col gap-3 rounded-[10px] bg-destructive-soft px-3.5 py-3">
              <p className="text-[13.5px] font-medium text-destructive">
                Apagar da nuvem todos os backups do escritório? Isso não tem volta.
              </p>
              <div className="flex gap-2">
                <button
                  type="button"
                  className={estilos.perigo}
                  disabled={ocupado}
                  onClick={() => void agir(() => comandosBackup.nuvemDesativar(true))}
                >
                  Apagar tudo
                </button>
                <button
                  type="button"
                  className={estilos.secundario}
                  disabled={ocupado}
                  onClick={() => setPerguntaApagar(false)}
                >
                  Cancelar
                </button>
              </div>
            </div>
          ) : null}
          <div className="flex flex-wrap gap-2">
            {restaurar}
            {perguntaApagar ? null : (
              <>
                <button
                  type="button"
                  className={estilos.secundario}
                  disabled={ocupado}
                  onClick={() => void agir(() => comandosBackup.nuvemDesativar(false))}
                >
                  Desligar
                </button>
                <button
                  type="button"
                  className={estilos.perigo}
                  disabled={ocupado}
                  onClick={() => setPerguntaApagar(true)}
                >
                  Desligar e apagar da nuvem
                </button>
              </>
            )}
          </div>
        </>
      ) : (
        <>
          <p className="text-[13.5px] text-foreground">
            Com o backup na nuvem, se este computador quebrar, for roubado ou formatado, você
            recupera os dados do escritório em outro computador.
          </p>
          <ul className="list-disc space-y-1 pl-5 text-[13px] text-muted-foreground">
            <li>
              A cada backup, uma cópia <strong>criptografada</strong> de todos os dados do
              escritório (cadastros, movimentos e configurações) é enviada aos servidores da
              Telmaris, num provedor de nuvem (Amazon Web Services), nos Estados Unidos.
            </li>
            <li>
              A chave da criptografia também fica guardada com a KX, protegida, só para você
              recuperar os dados num computador novo depois de confirmar o código enviado ao
              WhatsApp do sócio.
            </li>
            <li>
              Os backups ficam guardados por 30 dias. O backup no próprio computador continua sendo
              feito.
            </li>
            <li>
              Você pode desligar quando quiser e pedir para apagar da nuvem todos os backups do
              escritório.
            </li>
          </ul>
          <label className="flex items-start gap-2 text-[13.5px] text-foreground">
            <input
              type="checkbox"
              data-testid="nuvem-consentimento"
              className="mt-0.5 size-4 accent-primary"
              checked={consentiu}
              onChange={(evento) => setConsentiu(evento.target.checked)}
            />
            Li e autorizo o envio dos backups criptografados para a nuvem da Telmaris.
          </label>
          <div className="flex flex-wrap gap-2">
            <button
              type="button"
              data-testid="nuvem-ligar"
              className={estilos.primario}
              disabled={!consentiu || ocupado}
              onClick={() => void agir(comandosBackup.nuvemAtivar)}
            >
              {ocupado ? 'Ligando…' : 'Ligar backup na nuvem'}
            </button>
            {restaurar}
          </div>
        </>
      )}
      {dialogo ? <DialogoNuvem aoFechar={() => setDialogo(false)} /> : null}
      {semConta ? (
        <DialogoConta
          aoFechar={() => setSemConta(null)}
          aoConfirmar={() => {
            const repetir = semConta;
            setSemConta(null);
            void agir(repetir);
          }}
        />
      ) : null}
    </div>
  );
}
