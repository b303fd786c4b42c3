import { useCallback, useEffect, useState } from 'react';

import { lerTela, type Tela } from '../acessos';
import { comandosGestao } from '../api/gestao';
import { Entrada } from '../entrada/Entrada';
import { Instalacao } from '../entrada/Instalacao';
import { useSequencia } from '../sequencia';
import type { InfoApp, Loja, Sessao } from '../tipos';
import { carregarInicio, decidirVista } from './inicio';
import { Moldura } from './Moldura';
import { TelaDeErro } from './TelaDeErro';
import { aplicarTitulo } from './titulo';

type Fase = { fase: 'carregando' } | { fase: 'erro'; mensagem: string } | { fase: 'pronto' };

// The screen asked for in the address (`tela` parameter), or the dashboard.
function telaDoEndereco(): Tela {
  return lerTela(new URLSearchParams(window.location.search).get('tela')) ?? 'painel';
}

// The main window: opens, chooses between installation, sign-in and frame, and keeps the
// office, the program's information, who is signed in and the current screen.
export function Principal() {
  const [fase, setFase] = useState<Fase>({ fase: 'carregando' });
  const [loja, setLoja] = useState<Loja | null>(null);
  const [info, setInfo] = useState<InfoApp>({ versao: '', demonstracao: false });
  const [gestao, setGestao] = useState<Sessao | null>(null);
  const [precisaDono, setPrecisaDono] = useState(false);
  const [tela, setTela] = useState<Tela>(telaDoEndereco);
  // Who held the frame when he signed out or the session was lost: the same person signing in
  // again finds the screen where he was; anybody else starts at the day's dashboard.
  const [quemPerdeu, setQuemPerdeu] = useState<string | null>(null);
  const sequencia = useSequencia();

  useEffect(() => {
    const vale = sequencia.nova();
    carregarInicio().then((resultado) => {
      if (!vale()) return;
      if (!resultado.ok) {
        setFase({ fase: 'erro', mensagem: resultado.mensagem });
        return;
      }
      const { dados } = resultado;
      setLoja(dados.loja);
      setInfo(dados.info);
      setGestao(dados.gestao);
      setPrecisaDono(dados.precisaDono);
      setFase({ fase: 'pronto' });
    });
  }, [sequencia]);

  const nomeEscritorio = loja?.nome ?? null;
  useEffect(() => {
    aplicarTitulo(nomeEscritorio);
  }, [nomeEscritorio]);

  const quemEsta = gestao?.nome ?? null;
  const perderSessao = useCallback(() => {
    setQuemPerdeu(quemEsta);
    setGestao(null);
  }, [quemEsta]);
  const sair = useCallback(() => {
    comandosGestao.sair().catch(() => undefined);
    setQuemPerdeu(quemEsta);
    setGestao(null);
  }, [quemEsta]);
  const entrar = useCallback(
    (sessao: Sessao) => {
      if (quemPerdeu !== null && quemPerdeu !== sessao.nome) setTela('painel');
      setQuemPerdeu(null);
      setGestao(sessao);
    },
    [quemPerdeu],
  );

  if (fase.fase === 'carregando') {
    return (
      <div className="flex h-full items-center justify-center text-[14px] text-muted-foreground">
        Abrindo o Quorvel…
      </div>
    );
  }
  if (fase.fase === 'erro') return <TelaDeErro mensagem={fase.mensagem} />;

  const vista = decidirVista(loja, precisaDono, gestao);
  if (vista === 'instalacao-1' || vista === 'instalacao-2') {
    return (
      <Instalacao
        passo={vista === 'instalacao-1' ? 1 : 2}
        aoSalvarEscritorio={setLoja}
        aoCriarSocio={(sessao) => {
          setGestao(sessao);
          setPrecisaDono(false);
        }}
      />
    );
  }
  if (vista === 'entrada' || !gestao) {
    return (
      <Entrada
        nomeEscritorio={loja?.nome ?? ''}
        demonstracao={info.demonstracao}
        aoEntrar={entrar}
      />
    );
  }
  return (
    <Moldura
      loja={loja}
      info={info}
      gestao={gestao}
      tela={tela}
      aoMudarTela={setTela}
      aoSair={sair}
      aoSessaoPerdida={perderSessao}
      aoAlterarEscritorio={setLoja}
    />
  );
}
