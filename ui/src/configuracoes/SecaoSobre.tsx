import { Info, Mail, MessageCircle, RefreshCw } from 'lucide-react';
import { useEffect, useState } from 'react';

import { comandosApp } from '../api/app';
import { comandosAtualizacao, EVENTO_ATUALIZACAO } from '../api/atualizacao';
import { abrirExterno } from '../externo';
import { estilos } from '../kit/estilos';
import { useSequencia } from '../sequencia';
import { EMAIL_CONTATO, linkSuporteWhatsApp, NUMERO_SUPORTE } from '../suporte';

type Mensagem = { tipo: 'novo' | 'ok' | 'erro'; texto: string };

const coresMensagem: Record<Mensagem['tipo'], string> = {
  novo: 'bg-primary-soft text-primary',
  ok: 'bg-primary-soft text-success',
  erro: 'bg-destructive-soft text-destructive',
};

// The mailto link of the contact address, its subject the program and its version.
export function linkContato(versao: string): string {
  return `mailto:${EMAIL_CONTATO}?subject=${encodeURIComponent(`Quorvel ${versao}`)}`;
}

// "Sobre o Quorvel", the last section of the settings: the version, the support contacts and a
// check for updates now.
export function SecaoSobre() {
  const [versao, setVersao] = useState('…');
  const [procurando, setProcurando] = useState(false);
  const [mensagem, setMensagem] = useState<Mensagem | null>(null);
  const sequencia = useSequencia();

  useEffect(() => {
    comandosApp.infoApp().then(
      (info) => {
        if (typeof info?.versao === 'string') setVersao(info.versao);
      },
      () => undefined,
    );
  }, []);

  async function procurar() {
    if (procurando) return;
    setProcurando(true);
    setMensagem(null);
    const vale = sequencia.nova();
    try {
      const situacao = await comandosAtualizacao.procurar();
      if (!vale()) return;
      window.dispatchEvent(new Event(EVENTO_ATUALIZACAO));
      setMensagem(
        situacao.disponivel
          ? {
              tipo: 'novo',
              texto: `Versão ${situacao.disponivel.versao} disponível. Use "Atualizar agora" na faixa do alto da tela (coordenador ou sócio).`,
            }
          : { tipo: 'ok', texto: `Você já está na versão mais nova (${situacao.versaoAtual}).` },
      );
    } catch (recusa) {
      if (!vale()) return;
      setMensagem({
        tipo: 'erro',
        texto:
          typeof recusa === 'string'
            ? recusa
            : 'Não foi possível procurar agora. Confira a internet e tente de novo.',
      });
    } finally {
      if (vale()) setProcurando(false);
    }
  }

  // A refusal of the opener is not shown.
  const abrir = (url: string) => void abrirExterno(url).catch(() => undefined);

  return (
    <section
      aria-labelledby="secao-sobre"
      data-testid="secao-sobre"
      className="rounded-[16px] border border-border bg-card p-6 shadow-[0_1px_3px_rgba(15,23,43,0.06)]"
    >
      <div className="flex items-start gap-3">
        <span className="inline-flex size-10 shrink-0 items-center justify-center rounded-[10px] bg-primary-soft text-primary">
          <Info aria-hidden="true" size={20} strokeWidth={1.75} />
        </span>
        <div>
          <h2 id="secao-sobre" className="font-titulo text-[18px] font-bold text-foreground">
            Sobre o Quorvel
          </h2>
          <p data-testid="sobre-versao" className="mt-0.5 text-[13.5px] text-muted-foreground">
            Versão {versao}
          </p>
        </div>
      </div>
      <div className="mt-5 flex flex-wrap gap-2">
        <button
          type="button"
          className={estilos.primario}
          onClick={() => abrir(linkSuporteWhatsApp(versao))}
        >
          <MessageCircle aria-hidden="true" size={16} />
          Suporte no WhatsApp {NUMERO_SUPORTE}
        </button>
        <button type="button" className={estilos.secundario} onClick={() => abrir(linkContato(versao))}>
          <Mail aria-hidden="true" size={16} />
          {EMAIL_CONTATO}
        </button>
        <button
          type="button"
          data-testid="sobre-procurar"
          className={estilos.secundario}
          disabled={procurando}
          onClick={() => void procurar()}
        >
          <RefreshCw aria-hidden="true" size={16} className={procurando ? 'animate-spin' : ''} />
          {procurando ? 'Procurando…' : 'Procurar atualização agora'}
        </button>
      </div>
      {mensagem ? (
        <p
          role={mensagem.tipo === 'erro' ? 'alert' : 'status'}
          data-testid="sobre-mensagem"
          data-tipo={mensagem.tipo}
          className={`mt-4 rounded-[10px] px-3.5 py-2.5 text-[13.5px] ${coresMensagem[mensagem.tipo]}`}
        >
          {mensagem.texto}
        </p>
      ) : null}
    </section>
  );
}
