import { Database, KeyRound, RotateCcw, ShieldCheck, TriangleAlert } from 'lucide-react';
import { useEffect, useState, type FormEvent, type ReactNode } from 'react';

import { comandosBackup, type ItemBackup, type SituacaoBackup } from '../api/backup';
import { comandosGestao } from '../api/gestao';
import { useEnvio } from '../envio';
import { Aviso } from '../kit/Aviso';
import { CampoSelecao } from '../kit/CampoSelecao';
import { CampoTexto } from '../kit/CampoTexto';
import { estilos } from '../kit/estilos';
import { useSessaoPerdida } from '../recusa';
import { useSequencia } from '../sequencia';
import { TEXTOS_SISTEMA } from '../sistema';
import type { Perfil } from '../tipos';
import {
  INTERVALOS,
  formatarMomento,
  formatarTamanho,
  rotuloIntervalo,
  rotuloMotivo,
  saudeDosBackups,
  textoDaSaude,
  type Saude,
} from './backup';
import { BlocoNuvem } from './BlocoNuvem';
import { DialogoChave, DialogoRestaurar } from './DialogosBackup';

interface Props {
  aoSessaoPerdida: () => void;
}

// The guard's refusal on a network station, where the office's backups are the server's.
export const RECUSA_ESTACAO =
  'Este computador é uma estação da rede: faça isso no servidor do escritório (os dados ficam lá).';

type DialogoAberto = { tipo: 'chave' } | { tipo: 'restaurar'; backup: ItemBackup } | null;

const coresSaude: Record<Saude, string> = {
  ok: 'bg-primary-soft text-primary',
  atrasado: 'bg-warning-soft text-warning',
  critico: 'bg-destructive-soft text-destructive',
};

// The backup section of the settings: health, settings, a backup at once, the list of backup
// files and, for the partner, the recovery key and restoring. Shown to coordinators and the
// partner only; nothing shows until the status is read.
export function SecaoBackup({ aoSessaoPerdida }: Props) {
  const [perfil, setPerfil] = useState<Perfil | null>(null);
  const [situacao, setSituacao] = useState<SituacaoBackup | null>(null);
  // This computer is a station of the office network: the status is the server's to give.
  const [estacao, setEstacao] = useState(false);
  const [ativo, setAtivo] = useState(false);
  const [intervalo, setIntervalo] = useState(24);
  const [pastaExtra, setPastaExtra] = useState('');
  const [sucesso, setSucesso] = useState<string | null>(null);
  const [dialogo, setDialogo] = useState<DialogoAberto>(null);
  const { ocupado, erro, mostrarErro, recusar, enviar } = useEnvio(aoSessaoPerdida);
  const perderSessao = useSessaoPerdida(aoSessaoPerdida);
  const sequencia = useSequencia();

  // Every status that arrives resets the form copy.
  function receber(nova: SituacaoBackup) {
    setSituacao(nova);
    setAtivo(nova.ativo);
    setIntervalo(nova.intervaloHoras);
    setPastaExtra(nova.pastaExtra ?? '');
  }

  useEffect(() => {
    const vale = sequencia.nova();
    void (async () => {
      try {
        const sessao = await comandosGestao.situacao();
        if (!vale() || !sessao || (sessao.perfil !== 'gerente' && sessao.perfil !== 'dono')) return;
        const perfilLido = sessao.perfil;
        try {
          const lida = await comandosBackup.situacao();
          if (!vale()) return;
          setPerfil(perfilLido);
          receber(lida);
        } catch (recusa) {
          if (!vale()) return;
          if (recusa === RECUSA_ESTACAO) {
            setPerfil(perfilLido);
            setEstacao(true);
          } else perderSessao(recusa);
        }
      } catch (recusa) {
        if (vale()) perderSessao(recusa);
      }
    })();
    // Read once, when the settings screen opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  if (estacao && perfil) return <SecaoBackupDaEstacao />;
  if (!situacao || !perfil) return null;
  const dono = perfil === 'dono';

  function agir(acao: () => Promise<SituacaoBackup>, texto: string) {
    if (ocupado) return;
    setSucesso(null);
    const vale = sequencia.nova();
    void enviar(async () => {
      const nova = await acao();
      if (!vale()) return;
      receber(nova);
      setSucesso(texto);
    });
  }

  function salvar(evento: FormEvent) {
    evento.preventDefault();
    const pasta = pastaExtra.trim();
    agir(
      () => comandosBackup.configurar(ativo, intervalo, pasta === '' ? null : pasta),
      'Configuração do backup salva.',
    );
  }

  const saude = saudeDosBackups(situacao.backups, situacao.intervaloHoras, Date.now());
  const IconeSaude = saude === 'ok' ? ShieldCheck : TriangleAlert;

  return (
    <QuadroDoBackup
      botao={
        <button
          type="button"
          data-testid="backup-agora"
          className={estilos.primario}
          disabled={ocupado || !situacao.disponivel}
          onClick={() => agir(comandosBackup.fazerAgora, 'Backup feito e conferido.')}
        >
          {ocupado ? 'Fazendo backup…' : 'Fazer backup agora'}
        </button>
      }
    >
      {erro || sucesso ? (
        <Aviso tipo={erro ? 'erro' : 'ok'} testid="backup-mensagem" className="mt-4">
          {erro ?? sucesso}
        </Aviso>
      ) : null}

      {!situacao.disponivel ? (
        <p className="mt-4 text-[13.5px] text-muted-foreground">
          No modo demonstração do programa não há backup.
        </p>
      ) : (
        <div className="mt-5 flex flex-col gap-4">
          <p
            data-testid="backup-saude"
            data-saude={saude}
            className={`flex items-center gap-2 rounded-[10px] px-3.5 py-2.5 text-[13.5px] font-medium ${coresSaude[saude]}`}
          >
            <IconeSaude aria-hidden="true" size={16} strokeWidth={2} className="shrink-0" />
            {textoDaSaude(situacao.backups, saude)}
          </p>
          {situacao.caixaDaRede ? (
            <p className="text-[13.5px] text-muted-foreground">
              Este computador é uma estação da rede: o backup do escritório é feito no servidor.
            </p>
          ) : null}
          {situacao.ultimoErro ? (
            <Aviso tipo="erro" testid="backup-ultimo-erro">
              O último backup automático falhou: {situacao.ultimoErro}
            </Aviso>
          ) : null}
          {situacao.ultimoAviso ? (
            <p data-testid="backup-ultimo-aviso" className="text-[13.5px] text-warning">
              {situacao.ultimoAviso}
            </p>
          ) : null}

          <form onSubmit={salvar} className="flex flex-wrap items-end gap-3">
            <label className="flex h-10 items-center gap-2 text-[14px] text-foreground">
              <input
                type="checkbox"
                data-testid="backup-ativo"
                className="size-4 accent-primary"
                checked={ativo}
                onChange={(evento) => setAtivo(evento.target.checked)}
              />
              Backup automático
            </label>
            <CampoSelecao
              rotulo="A cada"
              className="w-[130px]"
              idTeste="backup-intervalo"
              valor={String(intervalo)}
              opcoes={INTERVALOS.map((horas) => ({ valor: horas, nome: rotuloIntervalo(horas) }))}
              aoMudar={(valor) => setIntervalo(Number(valor))}
            />
            <CampoTexto
              rotulo="Pasta extra (pen drive, outro disco)"
              className="min-w-[240px] flex-1"
              placeholder={TEXTOS_SISTEMA.exemploPastaExtra}
              idTeste="backup-pasta-extra"
              valor={pastaExtra}
              aoMudar={setPastaExtra}
            />
            <button
              type="submit"
              data-testid="backup-salvar"
              className={estilos.secundario}
              disabled={ocupado}
            >
              Salvar
            </button>
          </form>
          <p className="text-[12.5px] text-muted-foreground">
            Também faz backup ao fechar o programa no servidor. Ficam 30 dias de backups (os 5 mais
            novos sempre ficam). Pasta: {situacao.pastaPadrao}
          </p>

          {dono && !situacao.caixaDaRede ? (
            <BlocoNuvem
              nuvem={situacao.nuvem}
              aoSituacao={(nova) => {
                setSucesso(null);
                mostrarErro(null);
                receber(nova);
              }}
              aoRecusa={(recusa) => {
                setSucesso(null);
                recusar(recusa);
              }}
            />
          ) : null}
          {dono ? (
            <div
              data-testid="backup-caixa-chave"
              className={`flex flex-wrap items-center gap-3 rounded-[12px] border px-4 py-3 ${
                situacao.recuperacaoVistaEm
                  ? 'border-border'
                  : 'border-warning/40 bg-warning-soft/60'
              }`}
            >
              <KeyRound aria-hidden="true" size={18} className="shrink-0 text-muted-foreground" />
              <p className="min-w-[240px] flex-1 text-[13.5px] text-foreground">
                {situacao.recuperacaoVistaEm
                  ? 'A chave de recuperação já foi anotada. Ela é necessária para restaurar os backups em outro computador.'
                  : 'Anote a chave de recuperação e guarde longe do computador: sem ela, os backups só abrem neste computador.'}
              </p>
              <button
                type="button"
                data-testid="backup-ver-chave"
                className={estilos.secundarioPequeno}
                onClick={() => setDialogo({ tipo: 'chave' })}
              >
                Ver chave de recuperação
              </button>
            </div>
          ) : null}

          <div>
            <h3 className="text-[14px] font-semibold text-foreground">
              Backups ({situacao.backups.length})
            </h3>
            {situacao.backups.length === 0 ? (
              <p className="mt-2 text-[13.5px] text-muted-foreground">Nenhum backup ainda.</p>
            ) : (
              <ul
                data-testid="backup-lista"
                className="mt-2 max-h-[320px] divide-y divide-border overflow-y-auto rounded-[12px] border border-border"
              >
                {situacao.backups.map((backup) => {
                  const momento = formatarMomento(backup.criadoEm);
                  return (
                    <li key={backup.arquivo} className="flex items-center gap-3 px-4 py-2.5">
                      <div className="min-w-0 flex-1">
                        <p className="text-[13.5px] font-bold text-foreground">{momento}</p>
                        <p className="text-[12.5px] text-muted-foreground">
                          {rotuloMotivo(backup.motivo)} · {formatarTamanho(backup.tamanho)} ·{' '}
                          {backup.local === 'extra' ? 'pasta extra' : 'este computador'} ·{' '}
                          {backup.computador}
                        </p>
                      </div>
                      {dono ? (
                        <button
                          type="button"
                          aria-label={`Restaurar backup de ${momento}`}
                          className={estilos.secundarioPequeno}
                          onClick={() => setDialogo({ tipo: 'restaurar', backup })}
                        >
                          <RotateCcw aria-hidden="true" size={14} />
                          Restaurar
                        </button>
                      ) : null}
                    </li>
                  );
                })}
              </ul>
            )}
          </div>
        </div>
      )}

      {dialogo?.tipo === 'chave' ? (
        <DialogoChave
          aoFechar={() => setDialogo(null)}
          aoVer={() =>
            setSituacao((atual) =>
              atual ? { ...atual, recuperacaoVistaEm: new Date().toISOString() } : atual,
            )
          }
          aoSessaoPerdida={aoSessaoPerdida}
        />
      ) : null}
      {dialogo?.tipo === 'restaurar' ? (
        <DialogoRestaurar
          backup={dialogo.backup}
          chaveAtual={situacao.chaveId}
          aoFechar={() => setDialogo(null)}
          aoPreparar={() => {
            setDialogo(null);
            mostrarErro(null);
            setSucesso('Restauração preparada. O programa vai reiniciar com os dados do backup.');
          }}
          aoSessaoPerdida={aoSessaoPerdida}
        />
      ) : null}
    </QuadroDoBackup>
  );
}

// On a network station: the section's header and the station line, nothing to act on here (no
// backup, settings or cloud block: the office's backups are made by the server).
function SecaoBackupDaEstacao() {
  return (
    <QuadroDoBackup
      botao={
        <button type="button" data-testid="backup-agora" className={estilos.primario} disabled>
          Fazer backup agora
        </button>
      }
    >
      <p data-testid="backup-estacao" className="mt-4 text-[13.5px] text-muted-foreground">
        Este computador é uma estação da rede: o backup do escritório é feito no servidor.
      </p>
    </QuadroDoBackup>
  );
}

// The section's frame and header, beside its button for a backup at once (`botao`).
function QuadroDoBackup({ botao, children }: { botao: ReactNode; children: ReactNode }) {
  return (
    <section
      aria-labelledby="secao-backup"
      data-testid="secao-backup"
      className="rounded-[16px] border border-border bg-card p-6 shadow-[0_1px_3px_rgba(15,23,43,0.06)]"
    >
      <div className="flex flex-wrap items-start gap-3">
        <span className="inline-flex size-10 shrink-0 items-center justify-center rounded-[10px] bg-primary-soft text-primary">
          <Database aria-hidden="true" size={20} strokeWidth={1.75} />
        </span>
        <div className="min-w-[240px] flex-1">
          <h2 id="secao-backup" className="font-titulo text-[18px] font-bold text-foreground">
            Backup
          </h2>
          <p className="mt-0.5 text-[13.5px] text-muted-foreground">
            Cópia criptografada de todos os dados do escritório, conferida a cada backup. Guarde
            também uma cópia fora deste computador (pen drive ou outro disco).
          </p>
        </div>
        {botao}
      </div>
      {children}
    </section>
  );
}
