import { useState } from 'react';

import { telaMostrada, telas, temAcesso, type Tela } from '../acessos';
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
import { EmBreve } from './EmBreve';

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

  let conteudo;
  if (mostrada === 'painel') {
    conteudo = (
      <PainelDoDia
        key={chave}
        usuario={gestao}
        aoIr={props.aoMudarTela}
        aoSessaoPerdida={aoSessaoPerdida}
      />
    );
  } else if (mostrada === 'clientes') {
    conteudo = <TelaClientes key={chave} usuario={gestao} aoSessaoPerdida={aoSessaoPerdida} />;
  } else if (mostrada === 'obrigacoes') {
    conteudo = <TelaObrigacoes key={chave} usuario={gestao} aoSessaoPerdida={aoSessaoPerdida} />;
  } else if (mostrada === 'tarefas') {
    conteudo = <TelaTarefas key={chave} usuario={gestao} aoSessaoPerdida={aoSessaoPerdida} />;
  } else if (mostrada === 'simulador') {
    conteudo = <TelaSimulador key={chave} usuario={gestao} aoSessaoPerdida={aoSessaoPerdida} />;
  } else if (mostrada === 'notas' || mostrada === 'conferencia') {
    conteudo = (
      <TelaNotas
        key={chave}
        usuario={gestao}
        conferencia={mostrada === 'conferencia'}
        aoSessaoPerdida={aoSessaoPerdida}
      />
    );
  } else if (mostrada === 'portal') {
    conteudo = (
      <TelaAtendimento
        key={chave}
        usuario={gestao}
        nomeEscritorio={loja?.nome ?? ''}
        aoSessaoPerdida={aoSessaoPerdida}
      />
    );
  } else if (mostrada === 'honorarios') {
    conteudo = (
      <TelaHonorarios
        key={chave}
        usuario={gestao}
        nomeEscritorio={loja?.nome ?? ''}
        aoSessaoPerdida={aoSessaoPerdida}
      />
    );
  } else if (mostrada === 'configuracoes') {
    conteudo = (
      <Configuracoes
        escritorio={loja}
        podeAlterarEscritorio={temAcesso(gestao, 'configurar_loja')}
        aoAlterarEscritorio={props.aoAlterarEscritorio}
        aoSessaoPerdida={aoSessaoPerdida}
      />
    );
  } else {
    const rotulo = telas.find((entrada) => entrada.tela === mostrada)?.rotulo ?? '';
    conteudo = <EmBreve key={mostrada} titulo={rotulo} />;
  }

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
        {/* A faixa de atualização entra aqui, acima do alerta. */}
        <AlertaIntegridade mostrar={gestor} />
        <main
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
