import { useState } from 'react';

import { telaMostrada, telas, temAcesso, type Tela } from '../acessos';
import { TelaAtendimento } from '../atendimento/TelaAtendimento';
import { TelaClientes } from '../clientes/TelaClientes';
import { AlertaIntegridade } from '../configuracoes/AlertaIntegridade';
import { Configuracoes } from '../configuracoes/Configuracoes';
import { TelaObrigacoes } from '../obrigacoes/TelaObrigacoes';
import { PainelDoDia } from '../painel/PainelDoDia';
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

// A moldura de quem entrou: barra lateral à esquerda; à direita os avisos e a área da tela.
export function Moldura(props: Props) {
  const { loja, info, gestao, aoSessaoPerdida } = props;
  const mostrada = telaMostrada(props.tela, gestao.acessos);
  const gestor = gestao.perfil === 'dono' || gestao.perfil === 'gerente';
  // Cada clique na barra abre a tela do começo, mesmo quando ela já é a atual.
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
  } else if (mostrada === 'portal') {
    conteudo = (
      <TelaAtendimento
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
