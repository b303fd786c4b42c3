import { Download, X } from 'lucide-react';
import { useEffect, useState } from 'react';

import {
  comandosAtualizacao,
  EVENTO_ATUALIZACAO,
  type SituacaoAtualizacao,
} from '../api/atualizacao';
import { Aviso } from '../kit/Aviso';
import { Dialogo } from '../kit/Dialogo';
import { estilos } from '../kit/estilos';
import { useSequencia } from '../sequencia';

// How often the frame reads the update status again.
export const INTERVALO_ATUALIZACAO_MS = 600_000;

interface Props {
  // Coordinators and the partner may install.
  podeInstalar: boolean;
}

// The band at the top of the frame when a newer version is known: its notes and, for those who
// may, installing it. "Lembrar mais tarde" hides it while this frame lasts, never for a
// mandatory version.
export function FaixaAtualizacao({ podeInstalar }: Props) {
  const [situacao, setSituacao] = useState<SituacaoAtualizacao | null>(null);
  const [dispensada, setDispensada] = useState(false);
  const [notasAbertas, setNotasAbertas] = useState(false);
  const [instalando, setInstalando] = useState(false);
  const [erro, setErro] = useState<string | null>(null);
  const sequencia = useSequencia();

  useEffect(() => {
    function ler() {
      const vale = sequencia.nova();
      // A failed read leaves the last status as it was.
      comandosAtualizacao.situacao().then(
        (nova) => {
          if (vale()) setSituacao(nova);
        },
        () => undefined,
      );
    }
    ler();
    const relogio = window.setInterval(ler, INTERVALO_ATUALIZACAO_MS);
    window.addEventListener(EVENTO_ATUALIZACAO, ler);
    return () => {
      window.clearInterval(relogio);
      window.removeEventListener(EVENTO_ATUALIZACAO, ler);
    };
  }, [sequencia]);

  const disponivel = situacao?.disponivel;
  if (!situacao || !disponivel || (dispensada && !disponivel.obrigatoria)) return null;
  const obrigatoria = disponivel.obrigatoria;

  async function instalar() {
    if (instalando) return;
    setInstalando(true);
    setErro(null);
    try {
      // On success the program backs up, installs and restarts: the button stays busy.
      await comandosAtualizacao.instalar();
    } catch (recusa) {
      setErro(typeof recusa === 'string' ? recusa : 'Não foi possível atualizar agora.');
      setInstalando(false);
    }
  }

  return (
    <>
      <div
        role="status"
        data-testid="faixa-atualizacao"
        data-obrigatoria={obrigatoria}
        className={`flex items-center gap-3 px-[28px] py-2.5 text-[13.5px] ${
          obrigatoria ? 'bg-destructive-soft text-destructive' : 'bg-info-soft text-info'
        }`}
      >
        <Download aria-hidden="true" size={17} className="shrink-0" />
        <p className="font-semibold">
          {obrigatoria
            ? `Atualização obrigatória: versão ${disponivel.versao} (você está na ${situacao.versaoAtual}).`
            : `Nova versão ${disponivel.versao} disponível.`}
        </p>
        <button
          type="button"
          className="cursor-pointer font-medium underline"
          onClick={() => setNotasAbertas(true)}
        >
          Ver novidades
        </button>
        {obrigatoria ? null : (
          <button
            type="button"
            aria-label="Lembrar mais tarde"
            title="Lembrar mais tarde"
            className="ml-auto cursor-pointer rounded-[6px] p-1 hover:bg-black/5"
            onClick={() => setDispensada(true)}
          >
            <X aria-hidden="true" size={16} />
          </button>
        )}
      </div>
      {notasAbertas ? (
        <Dialogo
          rotulo={`O que há de novo na versão ${disponivel.versao}`}
          testid="dialogo-novidades"
          cabecalho={
            <h2 className="font-titulo text-[18px] font-bold text-foreground">
              O que há de novo na versão {disponivel.versao}
            </h2>
          }
          acoes={
            <div className="flex flex-col gap-4">
              {erro ? (
                <Aviso tipo="erro" testid="novidades-erro">
                  {erro}
                </Aviso>
              ) : null}
              <div className="flex flex-wrap items-center justify-end gap-2">
                {podeInstalar ? (
                  <button
                    type="button"
                    data-testid="atualizar-agora"
                    className={estilos.primario}
                    disabled={instalando}
                    onClick={() => void instalar()}
                  >
                    {instalando ? 'Atualizando… não desligue o computador' : 'Atualizar agora'}
                  </button>
                ) : (
                  <p className="mr-auto text-[13px] text-muted-foreground">
                    Peça ao coordenador ou ao sócio para atualizar.
                  </p>
                )}
                <button
                  type="button"
                  className={estilos.secundario}
                  disabled={instalando}
                  onClick={() => setNotasAbertas(false)}
                >
                  {obrigatoria ? 'Fechar' : 'Lembrar mais tarde'}
                </button>
              </div>
            </div>
          }
        >
          <div className="flex flex-col gap-4">
            <p
              data-testid="novidades-notas"
              className="text-[13.5px] whitespace-pre-line text-foreground"
            >
              {disponivel.notas || 'Melhorias e correções.'}
            </p>
            <p className="text-[13px] text-muted-foreground">
              Antes de instalar é feito um backup. O programa reinicia sozinho em poucos minutos.
            </p>
          </div>
        </Dialogo>
      ) : null}
    </>
  );
}
