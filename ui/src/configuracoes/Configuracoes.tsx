import { recursosLiberados } from '../acessos';
import type { Loja } from '../tipos';
import { SecaoBackup } from './SecaoBackup';
import { SecaoEquipe } from './SecaoEquipe';
import { SecaoEscritorio } from './SecaoEscritorio';
import { SecaoRede } from './SecaoRede';
import { SecaoSobre } from './SecaoSobre';
import { SecaoSuporte } from './SecaoSuporte';

interface Props {
  escritorio: Loja | null;
  podeAlterarEscritorio: boolean;
  aoAlterarEscritorio: (loja: Loja) => void;
  aoSessaoPerdida: () => void;
}

// The settings screen: a column of sections; each one decides what it shows to who signed in.
export function Configuracoes(props: Props) {
  return (
    <div data-testid="tela-configuracoes" className="flex max-w-[960px] flex-col gap-5">
      <header>
        <h1 className="font-titulo text-[24px] font-bold text-foreground">Configurações</h1>
        <p className="mt-1 text-[14px] text-muted-foreground">
          Escritório, equipe, rede, backup, suporte remoto e sobre o programa.
        </p>
      </header>
      <SecaoEscritorio
        escritorio={props.escritorio}
        podeAlterarEscritorio={props.podeAlterarEscritorio}
        aoAlterarEscritorio={props.aoAlterarEscritorio}
        aoSessaoPerdida={props.aoSessaoPerdida}
      />
      <SecaoEquipe aoSessaoPerdida={props.aoSessaoPerdida} />
      {recursosLiberados.redeComEstacoes ? (
        <SecaoRede aoSessaoPerdida={props.aoSessaoPerdida} />
      ) : null}
      <SecaoBackup aoSessaoPerdida={props.aoSessaoPerdida} />
      <SecaoSuporte />
      <SecaoSobre />
    </div>
  );
}
