import { Building2 } from 'lucide-react';
import { useState, type FormEvent } from 'react';

import { comandosApp } from '../api/app';
import { conferirNomeEscritorio, juntarEspacos } from '../formatos';
import { Campo } from '../kit/Campo';
import { estilos } from '../kit/estilos';
import { useRecusa } from '../recusa';
import { useSequencia } from '../sequencia';
import type { Loja } from '../tipos';

interface Props {
  escritorio: Loja | null;
  podeAlterarEscritorio: boolean;
  aoAlterarEscritorio: (loja: Loja) => void;
  aoSessaoPerdida: () => void;
}

type Mensagem = { tipo: 'erro' | 'ok'; texto: string } | null;

// The office name's section of the settings.
export function SecaoEscritorio(props: Props) {
  const { escritorio, podeAlterarEscritorio, aoAlterarEscritorio, aoSessaoPerdida } = props;
  const atual = escritorio?.nome ?? '';
  const [nome, setNome] = useState(atual);
  const [salvando, setSalvando] = useState(false);
  const [mensagem, setMensagem] = useState<Mensagem>(null);
  const sequencia = useSequencia();
  const recusar = useRecusa(
    aoSessaoPerdida,
    (texto) => setMensagem({ tipo: 'erro', texto }),
    'Não foi possível alterar o nome. Tente de novo.',
    true,
  );

  const mudou = juntarEspacos(nome) !== atual;

  async function salvar(evento: FormEvent) {
    evento.preventDefault();
    if (!podeAlterarEscritorio || salvando || !mudou) return;
    const problema = conferirNomeEscritorio(nome);
    if (problema) {
      setMensagem({ tipo: 'erro', texto: problema });
      return;
    }
    const vale = sequencia.nova();
    setSalvando(true);
    setMensagem(null);
    try {
      const loja = await comandosApp.alterarNomeEscritorio(nome);
      if (!vale()) return;
      aoAlterarEscritorio(loja);
      setNome(loja.nome);
      setMensagem({ tipo: 'ok', texto: 'Nome alterado. Ele já aparece em todas as telas.' });
    } catch (recusa) {
      if (vale()) recusar(recusa);
    } finally {
      if (vale()) setSalvando(false);
    }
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
          <Campo rotulo="Nome fantasia do escritório" className="flex-1">
            <input
              data-testid="escritorio-nome"
              className={estilos.input}
              value={nome}
              maxLength={60}
              disabled={!podeAlterarEscritorio}
              onChange={(evento) => {
                setNome(evento.target.value);
                setMensagem(null);
              }}
            />
          </Campo>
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
        {mensagem ? (
          <p
            role={mensagem.tipo === 'erro' ? 'alert' : 'status'}
            data-testid="escritorio-mensagem"
            className={`text-[13.5px] ${mensagem.tipo === 'erro' ? 'text-destructive' : 'text-success'}`}
          >
            {mensagem.texto}
          </p>
        ) : null}
      </form>
    </section>
  );
}
