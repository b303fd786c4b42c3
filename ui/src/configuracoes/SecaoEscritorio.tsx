import { Building2 } from 'lucide-react';
import { useState, type FormEvent } from 'react';

import { comandosApp } from '../api/app';
import { useEnvio } from '../envio';
import { conferirNomeEscritorio, juntarEspacos } from '../formatos';
import { CampoTexto } from '../kit/CampoTexto';
import { estilos } from '../kit/estilos';
import { useSequencia } from '../sequencia';
import type { Loja } from '../tipos';

interface Props {
  escritorio: Loja | null;
  podeAlterarEscritorio: boolean;
  aoAlterarEscritorio: (loja: Loja) => void;
  aoSessaoPerdida: () => void;
}

// The office name's section of the settings.
export function SecaoEscritorio(props: Props) {
  const { escritorio, podeAlterarEscritorio, aoAlterarEscritorio, aoSessaoPerdida } = props;
  const atual = escritorio?.nome ?? '';
  const [nome, setNome] = useState(atual);
  // One message line: the refusal or, after a save, the confirmation.
  const [sucesso, setSucesso] = useState<string | null>(null);
  const {
    ocupado: salvando,
    erro,
    mostrarErro,
    enviar,
  } = useEnvio(aoSessaoPerdida, 'Não foi possível alterar o nome. Tente de novo.');
  const sequencia = useSequencia();

  const mudou = juntarEspacos(nome) !== atual;

  function salvar(evento: FormEvent) {
    evento.preventDefault();
    if (!podeAlterarEscritorio || salvando || !mudou) return;
    setSucesso(null);
    const problema = conferirNomeEscritorio(nome);
    if (problema) {
      mostrarErro(problema);
      return;
    }
    // A reply that arrives after the screen was left changes nothing.
    const vale = sequencia.nova();
    void enviar(async () => {
      const loja = await comandosApp.alterarNomeEscritorio(nome);
      if (!vale()) return;
      aoAlterarEscritorio(loja);
      setNome(loja.nome);
      setSucesso('Nome alterado. Ele já aparece em todas as telas.');
    });
  }

  return (
    <section
      aria-labelledby="secao-escritorio"
      data-testid="secao-escritorio"
      className="rounded-[16px] border border-border bg-card p-6 shadow-[0_1px_3px_rgba(15,23,43,0.06)]"
    >
      <div className="flex items-start gap-3">
        <span className="inline-flex size-10 shrink-0 items-center justify-center rounded-[10px] bg-primary-soft text-primary">
          <Building2 aria-hidden="true" size={20} strokeWidth={1.75} />
        </span>
        <div>
          <h2 id="secao-escritorio" className="font-titulo text-[18px] font-bold text-foreground">
            Escritório
          </h2>
          <p className="mt-0.5 text-[13.5px] text-muted-foreground">
            O nome fantasia aparece em destaque no topo de todas as telas, no título da janela e na
            tela de entrada.
          </p>
        </div>
      </div>

      <form onSubmit={salvar} className="mt-5 flex max-w-[640px] flex-col gap-3">
        <div className="flex items-end gap-3">
          <CampoTexto
            rotulo="Nome fantasia do escritório"
            className="flex-1"
            idTeste="escritorio-nome"
            maxLength={60}
            disabled={!podeAlterarEscritorio}
            valor={nome}
            aoMudar={(digitado) => {
              setNome(digitado);
              mostrarErro(null);
              setSucesso(null);
            }}
          />
          {podeAlterarEscritorio ? (
            <button
              type="submit"
              data-testid="escritorio-salvar"
              className={estilos.primario}
              disabled={salvando || !mudou}
            >
              {salvando ? 'Salvando…' : 'Salvar nome'}
            </button>
          ) : null}
        </div>
        {!podeAlterarEscritorio ? (
          <p className="text-[13px] text-muted-foreground">
            Só o sócio ou o coordenador pode trocar o nome.
          </p>
        ) : null}
        {erro || sucesso ? (
          <p
            role={erro ? 'alert' : 'status'}
            data-testid="escritorio-mensagem"
            className={`text-[13.5px] ${erro ? 'text-destructive' : 'text-success'}`}
          >
            {erro ?? sucesso}
          </p>
        ) : null}
      </form>
    </section>
  );
}
