import { AlarmClock, Building2, TriangleAlert, UserX, type LucideIcon } from 'lucide-react';
import { useEffect, useState } from 'react';

import type { Tela } from '../acessos';
import type { ResumoClientes } from '../api/clientes';
import type { LinhaAgenda, ResumoObrigacoes } from '../api/obrigacoes';
import { comandosPainel } from '../api/painel';
import { Aviso } from '../kit/Aviso';
import { estilos } from '../kit/estilos';
import { Marcador } from '../kit/Marcador';
import { useRecusa } from '../recusa';
import { useSequencia } from '../sequencia';
import type { Sessao } from '../tipos';
import { diaEMes, nomeDoRegime } from '../vocabulario';
import {
  dataPorExtenso,
  filtroAtrasadas,
  filtroProximas,
  larguraDaBarra,
  listaDeAtencao,
  primeiroNome,
  saudacao,
} from './painel';

interface Props {
  usuario: Sessao;
  aoIr: (tela: Tela) => void;
  aoSessaoPerdida: () => void;
}

interface Contador {
  testid: string;
  icone: LucideIcon;
  rotulo: string;
  valor: number | null;
  cor: string;
  linha: string;
  tela: Tela;
}

// The day's dashboard: greeting, the four counters, the deadlines that need attention and the
// portfolio by regime. Read only; on opening it asks the program to generate the month's
// obligations.
export function PainelDoDia({ usuario, aoIr, aoSessaoPerdida }: Props) {
  const [agora] = useState(() => new Date());
  const [clientes, setClientes] = useState<ResumoClientes | null>(null);
  const [obrigacoes, setObrigacoes] = useState<ResumoObrigacoes | null>(null);
  const [atencao, setAtencao] = useState<LinhaAgenda[] | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const sequencia = useSequencia();
  const recusarNaTela = useRecusa(aoSessaoPerdida, setErro);

  useEffect(() => {
    const vale = sequencia.nova();
    // A refusal stops the chain it happened in; the other one goes on.
    const recusar = (recusa: unknown) => {
      if (vale()) recusarNaTela(recusa);
    };

    comandosPainel.resumoClientes().then((resumo) => {
      if (vale()) setClientes(resumo);
    }, recusar);

    (async () => {
      await comandosPainel.atualizarObrigacoes();
      if (!vale()) return;
      const resumo = await comandosPainel.resumoObrigacoes();
      if (!vale()) return;
      setObrigacoes(resumo);
      const [atrasadas, proximas] = await Promise.all([
        comandosPainel.prazos({ ...filtroAtrasadas }),
        comandosPainel.prazos(filtroProximas(resumo.hoje)),
      ]);
      if (vale()) setAtencao(listaDeAtencao(atrasadas ?? [], proximas ?? []));
    })().catch(recusar);
    // The dashboard reads once each time it is opened (both are the same on every render).
  }, [sequencia, recusarNaTela]);

  const contadores: Contador[] = [
    {
      testid: 'painel-card-atrasadas',
      icone: TriangleAlert,
      rotulo: 'Obrigações atrasadas',
      valor: obrigacoes?.atrasadas ?? null,
      cor: obrigacoes && obrigacoes.atrasadas > 0 ? 'text-destructive' : 'text-foreground',
      linha: obrigacoes ? `${obrigacoes.minhas_atrasadas} sob sua responsabilidade` : '',
      tela: 'obrigacoes',
    },
    {
      testid: 'painel-card-proximos',
      icone: AlarmClock,
      rotulo: 'Vencem nos próximos 7 dias',
      valor: obrigacoes ? obrigacoes.vencem_hoje + obrigacoes.proximos_7_dias : null,
      cor: obrigacoes && obrigacoes.vencem_hoje > 0 ? 'text-warning' : 'text-foreground',
      linha: obrigacoes ? `${obrigacoes.vencem_hoje} vencem hoje` : '',
      tela: 'obrigacoes',
    },
    {
      testid: 'painel-card-ativos',
      icone: Building2,
      rotulo: 'Clientes ativos',
      valor: clientes?.ativos ?? null,
      cor: 'text-foreground',
      linha: clientes ? `${clientes.inativos} inativos` : '',
      tela: 'clientes',
    },
    {
      testid: 'painel-card-sem-responsavel',
      icone: UserX,
      rotulo: 'Clientes sem responsável',
      valor: clientes?.sem_responsavel ?? null,
      cor: clientes && clientes.sem_responsavel > 0 ? 'text-warning' : 'text-foreground',
      linha: 'defina quem cuida de cada cliente',
      tela: 'clientes',
    },
  ];

  const porRegime = clientes?.por_regime ?? [];
  const quantidades = porRegime.map((item) => item.quantidade);

  return (
    <div data-testid="painel-do-dia" className="flex flex-col gap-5">
      <header>
        <h1
          data-testid="painel-saudacao"
          className="font-titulo text-[24px] font-bold text-foreground"
        >
          {saudacao(agora.getHours())}, {primeiroNome(usuario.nome)}
        </h1>
        <p data-testid="painel-data" className="mt-1 text-[14px] text-muted-foreground">
          {dataPorExtenso(agora)}
        </p>
      </header>

      {erro ? (
        <Aviso tipo="erro" testid="painel-erro">
          {erro}
        </Aviso>
      ) : null}

      <div className="grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-4">
        {contadores.map((contador) => {
          const Icone = contador.icone;
          return (
            <button
              key={contador.testid}
              type="button"
              data-testid={contador.testid}
              className={`${estilos.cartao} flex flex-col items-start gap-1 p-4 text-left transition-colors hover:border-primary focus-visible:ring-2 focus-visible:ring-primary/30 outline-none`}
              onClick={() => aoIr(contador.tela)}
            >
              <span className="flex items-center gap-2 text-[13px] font-medium text-muted-foreground">
                <span className="inline-flex size-7 items-center justify-center rounded-[8px] bg-primary-soft text-primary">
                  <Icone aria-hidden="true" size={15} strokeWidth={2} />
                </span>
                {contador.rotulo}
              </span>
              <span
                data-testid={`${contador.testid}-valor`}
                className={`mt-1 font-titulo text-[30px] leading-tight font-bold ${contador.cor}`}
              >
                {contador.valor === null ? '—' : contador.valor}
              </span>
              <span
                data-testid={`${contador.testid}-linha`}
                className="min-h-[18px] text-[12.5px] text-muted-foreground"
              >
                {contador.linha}
              </span>
            </button>
          );
        })}
      </div>

      <div className="grid grid-cols-1 gap-4 xl:grid-cols-[3fr_2fr]">
        <section
          aria-labelledby="painel-atencao-titulo"
          data-testid="painel-atencao"
          className={`${estilos.cartao} p-5`}
        >
          <div className="mb-3 flex items-center justify-between gap-3">
            <h2
              id="painel-atencao-titulo"
              className="font-titulo text-[16px] font-bold text-foreground"
            >
              Prazos que precisam de atenção
            </h2>
            <button
              type="button"
              data-testid="painel-ver-agenda"
              className={`${estilos.link} text-[13.5px]`}
              onClick={() => aoIr('obrigacoes')}
            >
              Ver agenda
            </button>
          </div>
          {atencao === null ? (
            <p
              data-testid="painel-atencao-carregando"
              className="text-[14px] text-muted-foreground"
            >
              Carregando…
            </p>
          ) : atencao.length === 0 ? (
            <p data-testid="painel-atencao-vazio" className="text-[14px] text-muted-foreground">
              Nada atrasado e nada vencendo nos próximos 7 dias.
            </p>
          ) : (
            <ul className="divide-y divide-border">
              {atencao.map((linha) => (
                <li
                  key={linha.id}
                  data-testid="painel-atencao-linha"
                  data-id={linha.id}
                  data-atrasada={linha.atrasada ? 'sim' : 'nao'}
                  className="flex items-center gap-3 py-2.5"
                >
                  <span
                    className={`inline-flex h-9 w-12 shrink-0 items-center justify-center rounded-[8px] text-[12.5px] font-semibold ${
                      linha.atrasada
                        ? 'bg-destructive-soft text-destructive'
                        : 'bg-muted text-muted-foreground'
                    }`}
                  >
                    {diaEMes(linha.vencimento)}
                  </span>
                  <div className="min-w-0 flex-1">
                    <p
                      className="truncate text-[14px] text-foreground"
                      title={`${linha.obrigacao} · ${linha.cliente}`}
                    >
                      {linha.obrigacao} · <strong className="font-semibold">{linha.cliente}</strong>
                    </p>
                    <p className="truncate text-[12.5px] text-muted-foreground">
                      {linha.responsavel ?? 'Sem responsável'}
                    </p>
                  </div>
                  {linha.atrasada ? (
                    <Marcador tom="erro">Atrasada</Marcador>
                  ) : linha.situacao === 'em_andamento' ? (
                    <Marcador tom="aviso">Em andamento</Marcador>
                  ) : (
                    <Marcador tom="info">A fazer</Marcador>
                  )}
                </li>
              ))}
            </ul>
          )}
        </section>

        <section
          aria-labelledby="painel-regimes-titulo"
          data-testid="painel-regimes"
          className={`${estilos.cartao} p-5 xl:self-start`}
        >
          <h2
            id="painel-regimes-titulo"
            className="mb-3 font-titulo text-[16px] font-bold text-foreground"
          >
            Carteira por regime
          </h2>
          {clientes === null ? (
            <p
              data-testid="painel-regimes-carregando"
              className="text-[14px] text-muted-foreground"
            >
              Carregando…
            </p>
          ) : porRegime.length === 0 ? (
            <p data-testid="painel-regimes-vazio" className="text-[14px] text-muted-foreground">
              Nenhum cliente ativo ainda. Comece em Clientes › Novo cliente ou importe uma planilha.
            </p>
          ) : (
            <ul className="flex flex-col gap-2.5">
              {porRegime.map((item) => (
                <li
                  key={item.regime}
                  data-testid={`painel-regime-${item.regime}`}
                  className="grid grid-cols-[130px_1fr_auto] items-center gap-3 text-[13.5px]"
                >
                  <span className="truncate text-foreground">{nomeDoRegime(item.regime)}</span>
                  <span className="h-2 overflow-hidden rounded-full bg-muted">
                    <span
                      data-testid={`painel-regime-barra-${item.regime}`}
                      className="block h-full rounded-full bg-primary"
                      style={{ width: `${larguraDaBarra(item.quantidade, quantidades)}%` }}
                    />
                  </span>
                  <span className="text-right font-semibold text-foreground">
                    {item.quantidade}
                  </span>
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>
    </div>
  );
}
