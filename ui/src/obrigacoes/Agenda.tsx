import { CircleCheck } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';

import { temAcesso } from '../acessos';
import {
  comandosObrigacoes,
  type Esfera,
  type LinhaAgenda,
  type ResumoObrigacoes,
} from '../api/obrigacoes';
import { useBuscaAdiada } from '../busca';
import { formatarData } from '../formatos';
import { Aviso } from '../kit/Aviso';
import { AvisoDeLimite } from '../kit/AvisoDeLimite';
import { CampoBusca } from '../kit/CampoBusca';
import { CampoMes } from '../kit/CampoData';
import { CampoSelecao } from '../kit/CampoSelecao';
import { CartaoContador } from '../kit/CartaoContador';
import { estilos } from '../kit/estilos';
import { useRecusa } from '../recusa';
import { useSequencia } from '../sequencia';
import type { Sessao } from '../tipos';
import { limitesDeLista, opcoesDeEsfera } from '../vocabulario';
import { filtroDaAgenda, PERIODO_PADRAO, periodos, textoDaGeracao, type Periodo } from './agenda';
import { DialogoDeBaixa } from './DialogoDeBaixa';
import { TabelaDeObrigacoes } from './TabelaDeObrigacoes';

const ERRO_PADRAO = 'Não foi possível carregar a agenda.';

interface Props {
  usuario: Sessao;
  aoSessaoPerdida: () => void;
}

// The agenda: the summary, the filters, the period's obligations, manual generation and completion.
export function Agenda({ usuario, aoSessaoPerdida }: Props) {
  const [podeDispensar] = useState(() => temAcesso(usuario, 'gerar_obrigacoes'));
  const [resumo, setResumo] = useState<ResumoObrigacoes | null>(null);
  const [periodo, setPeriodo] = useState<Periodo>(PERIODO_PADRAO);
  const [minhas, setMinhas] = useState(false);
  const [esfera, setEsfera] = useState<Esfera | null>(null);
  const [textoBusca, setTextoBusca] = useState('');
  const [busca, setBusca] = useState('');
  const [linhas, setLinhas] = useState<LinhaAgenda[] | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [sucesso, setSucesso] = useState<string | null>(null);
  const [aberta, setAberta] = useState<LinhaAgenda | null>(null);
  const [competencia, setCompetencia] = useState('');
  const [gerando, setGerando] = useState(false);
  const [vez, setVez] = useState(0);
  const sequenciaResumo = useSequencia();
  const sequenciaLista = useSequencia();
  const sequenciaGeracao = useSequencia();

  const recusar = useRecusa(aoSessaoPerdida, setErro, ERRO_PADRAO);
  const recusarGeracao = useRecusa(aoSessaoPerdida, setErro);

  useEffect(() => {
    const vale = sequenciaResumo.nova();
    comandosObrigacoes
      .atualizar()
      .then(() => (vale() ? comandosObrigacoes.resumo() : null))
      .then(
        (valor) => {
          if (!vale() || !valor) return;
          setResumo(valor);
          setCompetencia(valor.hoje.slice(0, 7));
        },
        (recusa) => {
          if (vale()) recusar(recusa);
        },
      );
  }, [vez, sequenciaResumo, recusar]);

  useEffect(() => {
    if (!resumo) return;
    const vale = sequenciaLista.nova();
    comandosObrigacoes.listar(filtroDaAgenda(periodo, resumo.hoje, esfera, busca), minhas).then(
      (valor) => {
        if (!vale()) return;
        setLinhas(Array.isArray(valor) ? valor : []);
        setErro(null);
      },
      (recusa) => {
        if (vale()) recusar(recusa);
      },
    );
  }, [resumo, periodo, minhas, esfera, busca, sequenciaLista, recusar]);

  const aplicarBusca = useCallback((texto: string) => setBusca(texto), []);
  useBuscaAdiada(textoBusca, aplicarBusca);

  async function gerar() {
    if (!competencia || gerando) return;
    const vale = sequenciaGeracao.nova();
    setSucesso(null);
    setGerando(true);
    try {
      const resposta = await comandosObrigacoes.gerar(competencia);
      if (!vale()) return;
      setSucesso(textoDaGeracao(resposta?.criadas ?? 0, competencia));
      setVez((atual) => atual + 1);
    } catch (recusa) {
      if (vale()) recusarGeracao(recusa);
    } finally {
      if (vale()) setGerando(false);
    }
  }

  return (
    <div data-testid="agenda" className="flex flex-col gap-5">
      {resumo ? (
        <div data-testid="agenda-resumo" className="grid grid-cols-2 gap-3 xl:grid-cols-4">
          <CartaoContador
            rotulo="Atrasadas"
            valor={resumo.atrasadas}
            cor={resumo.atrasadas !== 0 ? 'text-destructive' : 'text-foreground'}
            linha={`${resumo.minhas_atrasadas} sob sua responsabilidade`}
            escolhido={periodo === 'atrasadas'}
            idTeste="agenda-card-atrasadas"
            aoEscolher={() => setPeriodo('atrasadas')}
          />
          <CartaoContador
            rotulo="Vencem hoje"
            valor={resumo.vencem_hoje}
            cor={resumo.vencem_hoje !== 0 ? 'text-warning' : 'text-foreground'}
            linha={formatarData(resumo.hoje)}
            escolhido={false}
            idTeste="agenda-card-hoje"
            aoEscolher={() => setPeriodo('semana')}
          />
          <CartaoContador
            rotulo="Próximos 7 dias"
            valor={resumo.proximos_7_dias}
            cor="text-foreground"
            linha="em aberto"
            escolhido={periodo === 'semana'}
            idTeste="agenda-card-semana"
            aoEscolher={() => setPeriodo('semana')}
          />
          <CartaoContador
            rotulo="Entregues no mês"
            valor={resumo.entregues_no_mes}
            cor="text-success"
            linha="com recibo ou protocolo"
            escolhido={periodo === 'mes'}
            idTeste="agenda-card-entregues"
            aoEscolher={() => setPeriodo('mes')}
          />
        </div>
      ) : null}

      <div
        className={`${estilos.cartao} grid grid-cols-1 items-end gap-3 p-4 md:grid-cols-[1fr_1fr_2fr_auto]`}
      >
        <CampoSelecao
          rotulo="Período"
          idTeste="agenda-periodo"
          valor={periodo}
          opcoes={periodos}
          aoMudar={(valor) => setPeriodo(valor as Periodo)}
        />
        <CampoSelecao
          rotulo="Esfera"
          idTeste="agenda-esfera"
          valor={esfera ?? ''}
          vazia="Todas"
          opcoes={opcoesDeEsfera}
          aoMudar={(valor) => setEsfera((valor || null) as Esfera | null)}
        />
        <CampoBusca
          rotulo="Cliente ou obrigação"
          testid="agenda-busca"
          valor={textoBusca}
          aoMudar={setTextoBusca}
        />
        <label className="flex h-10 items-center gap-2 text-[14px] whitespace-nowrap text-foreground">
          <input
            type="checkbox"
            data-testid="agenda-minhas"
            className="size-4 accent-primary"
            checked={minhas}
            onChange={(evento) => setMinhas(evento.target.checked)}
          />
          Só as minhas
        </label>
      </div>

      {erro ? (
        <Aviso tipo="erro" testid="agenda-erro">
          {erro}
        </Aviso>
      ) : null}
      {sucesso ? (
        <Aviso tipo="ok" testid="agenda-sucesso">
          {sucesso}
        </Aviso>
      ) : null}

      {linhas === null ? (
        <p data-testid="agenda-carregando" className="text-[14px] text-muted-foreground">
          Carregando agenda…
        </p>
      ) : linhas.length === 0 ? (
        <div
          data-testid="agenda-vazio"
          className={`${estilos.cartao} flex flex-col items-center gap-2 px-6 py-12 text-center`}
        >
          <CircleCheck aria-hidden="true" size={30} strokeWidth={1.5} className="text-success" />
          <h2 className="font-titulo text-[18px] font-bold text-foreground">
            {periodo === 'atrasadas' ? 'Nenhuma obrigação atrasada' : 'Nada neste período'}
          </h2>
          <p className="text-[14px] text-muted-foreground">
            Mude o período ou os filtros para ver outras obrigações.
          </p>
        </div>
      ) : (
        <div>
          <AvisoDeLimite
            quantidade={linhas.length}
            limite={limitesDeLista.agenda}
            dica="Escolha um período menor, uma esfera ou use a busca para ver as demais obrigações."
          />
          <TabelaDeObrigacoes linhas={linhas} comCliente aoAbrir={setAberta} />
        </div>
      )}

      {podeDispensar && resumo ? (
        <section
          aria-label="Geração manual"
          data-testid="agenda-geracao"
          className={`${estilos.cartao} flex flex-wrap items-end gap-4 p-4`}
        >
          <CampoMes
            rotulo="Gerar competência"
            className="w-[200px]"
            idTeste="agenda-competencia"
            valor={competencia}
            aoMudar={setCompetencia}
          />
          <button
            type="button"
            data-testid="agenda-gerar"
            className={estilos.secundario}
            disabled={!competencia || gerando}
            onClick={gerar}
          >
            {gerando ? 'Gerando…' : 'Gerar obrigações'}
          </button>
          <p className="min-w-[260px] flex-1 text-[12.5px] text-muted-foreground">
            O mês atual e o anterior são gerados sozinhos. Use para adiantar um mês ou incluir
            clientes novos numa competência passada. O que já existe não é duplicado.
          </p>
        </section>
      ) : null}

      {aberta ? (
        <DialogoDeBaixa
          linha={aberta}
          podeDispensar={podeDispensar}
          aoFechar={() => setAberta(null)}
          aoSessaoPerdida={aoSessaoPerdida}
          aoConcluir={() => {
            setAberta(null);
            setVez((atual) => atual + 1);
          }}
        />
      ) : null}
    </div>
  );
}
