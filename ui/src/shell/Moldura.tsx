import { useState, type ReactNode } from 'react';

import { telaMostrada, temAcesso, type Tela } from '../acessos';
import { TelaAtendimento } from '../atendimento/TelaAtendimento';
import { TelaClientes } from '../clientes/TelaClientes';
import { TelaHonorarios } from '../honorarios/TelaHonorarios';
import { AlertaIntegridade } from '../configuracoes/AlertaIntegridade';
import { Configuracoes } from '../configuracoes/Configuracoes';
import { TelaNotas } from '../notas/TelaNotas';
import { TelaObrigacoes } from '../obrigacoes/TelaObrigacoes';
import { PainelDoDia } from '../painel/PainelDoDia';
import { TelaSimulador } from '../simulador/TelaSimulador';
import { TelaTarefas } from '../tarefas/TelaTarefas';
import type { InfoApp, Loja, Sessao } from '../tipos';
import { BarraLateral } from './BarraLateral';
import { FaixaAtualizacao } from './FaixaAtualizacao';

interface Props {
  loja: Loja | null;
  info: InfoApp;
  gestao: Sessao;
  tela: Tela;
  aoMudarTela: (tela: Tela) => void;
  aoSair: () => void;
  aoSessaoPerdida: () => void;
  aoAlterarEscritorio: (loja: Loja) => void;
}

// The frame of whoever signed in: side bar on the left; on the right the notices and the screen.
export function Moldura(props: Props) {
  const { loja, info, gestao, aoSessaoPerdida } = props;
  const mostrada = telaMostrada(props.tela, gestao.acessos);
  const gestor = gestao.perfil === 'dono' || gestao.perfil === 'gerente';
  // Each click on the bar opens the screen from the start, even when it is already the current one.
  const [aberturas, setAberturas] = useState(0);
  const abrirTela = (tela: Tela) => {
    setAberturas((atual) => atual + 1);
    props.aoMudarTela(tela);
  };
  const chave = `${mostrada}-${aberturas}`;

  // One screen for every side bar entry: a Record, so an entry without its screen doesn't compile.
  const telasDaMoldura: Record<Tela, () => ReactNode> = {
    painel: () => (
      <PainelDoDia
        key={chave}
        usuario={gestao}
        aoIr={props.aoMudarTela}
        aoSessaoPerdida={aoSessaoPerdida}
      />
    ),
    clientes: () => (
      <TelaClientes key={chave} usuario={gestao} aoSessaoPerdida={aoSessaoPerdida} />
    ),
    obrigacoes: () => (
      <TelaObrigacoes key={chave} usuario={gestao} aoSessaoPerdida={aoSessaoPerdida} />
    ),
    tarefas: () => <TelaTarefas key={chave} usuario={gestao} aoSessaoPerdida={aoSessaoPerdida} />,
    simulador: () => (
      <TelaSimulador key={chave} usuario={gestao} aoSessaoPerdida={aoSessaoPerdida} />
    ),
    notas: () => (
      <TelaNotas key={chave} usuario={gestao} conferencia={false} aoSessaoPerdida={aoSessaoPerdida} />
    ),
    conferencia: () => (
      <TelaNotas key={chave} usuario={gestao} conferencia aoSessaoPerdida={aoSessaoPerdida} />
    ),
    portal: () => (
      <TelaAtendimento
        key={chave}
        usuario={gestao}
        nomeEscritorio={loja?.nome ?? ''}
        aoSessaoPerdida={aoSessaoPerdida}
      />
    ),
    honorarios: () => (
      <TelaHonorarios
        key={chave}
        usuario={gestao}
        nomeEscritorio={loja?.nome ?? ''}
        aoSessaoPerdida={aoSessaoPerdida}
      />
    ),
    configuracoes: () => (
      <Configuracoes
        key={chave}
        escritorio={loja}
        podeAlterarEscritorio={temAcesso(gestao, 'configurar_loja')}
        aoAlterarEscritorio={props.aoAlterarEscritorio}
        aoSessaoPerdida={aoSessaoPerdida}
      />
    ),
  };
  const conteudo = telasDaMoldura[mostrada]();

  return (
    <div data-testid="moldura" className="flex h-full">
      <BarraLateral
        nomeEscritorio={loja?.nome ?? ''}
        tela={mostrada}
        aoMudarTela={abrirTela}
        nomeUsuario={gestao.nome}
        acessos={gestao.acessos}
        demonstracao={info.demonstracao}
        aoSair={props.aoSair}
      />
      <div className="flex min-w-0 flex-1 flex-col">
        <FaixaAtualizacao podeInstalar={gestor} />
        <AlertaIntegridade mostrar={gestor} />
        {/* A new area for each screen opened: it starts at its top, whatever the scroll of the
            screen before. */}
        <main
          key={chave}
          data-testid="area-da-tela"
          data-tela={mostrada}
          className="min-h-0 flex-1 overflow-y-auto px-[28px] py-[22px]"
        >
          {conteudo}
        </main>
      </div>
    </div>
  );
}
