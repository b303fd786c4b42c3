import { CalendarDays, ListChecks, Plus, Repeat, User } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';

import { comandosClientes, type Responsavel } from '../api/clientes';
import { comandosTarefas, type CargaResponsavel, type Tarefa } from '../api/tarefas';
import { formatarData } from '../formatos';
import { Aviso } from '../kit/Aviso';
import { AvisoDeLimite } from '../kit/AvisoDeLimite';
import { CampoBusca } from '../kit/CampoBusca';
import { CampoSelecao } from '../kit/CampoSelecao';
import { estilos } from '../kit/estilos';
import { Marcador } from '../kit/Marcador';
import { useRecusa } from '../recusa';
import { useSequencia } from '../sequencia';
import type { Sessao } from '../tipos';
import { limitesDeLista } from '../vocabulario';
import { DialogoTarefa, type ClienteDaTarefa } from './DialogoTarefa';
import { colunasDoQuadro, escolhaPelaCarga, filtroDoQuadro, linhasDaCarga } from './tarefas';

const ERRO_PADRAO = 'Não foi possível carregar as tarefas.';

interface Props {
  usuario: Sessao;
  aoSessaoPerdida: () => void;
}

// O diálogo aberto: nenhum, uma tarefa nova (id null) ou uma tarefa do quadro.
type Aberto = { id: number | null } | null;

function CartaoDaCarga({
  carga,
  escolhido,
  aoEscolher,
}: {
  carga: CargaResponsavel;
  escolhido: boolean;
  aoEscolher: () => void;
}) {
  const linhas = linhasDaCarga(carga);
  const semResponsavel = carga.responsavel_id === null;
  return (
    <button
      type="button"
      data-testid={`carga-${carga.responsavel_id ?? 'sem'}`}
      aria-pressed={escolhido}
      disabled={semResponsavel}
      className={`${estilos.cartao} flex min-w-[180px] flex-col items-start px-4 py-3 text-left transition-colors enabled:hover:border-primary disabled:cursor-default ${
        escolhido ? 'border-primary ring-2 ring-primary/15' : ''
      }`}
      onClick={aoEscolher}
    >
      <span className="text-[14px] font-bold text-foreground">{carga.nome}</span>
      <span className="text-[12.5px] text-muted-foreground">{linhas.abertas}</span>
      <span className="text-[12.5px] text-muted-foreground">
        <span
          className={carga.atrasadas > 0 ? 'font-bold text-destructive' : 'text-muted-foreground'}
        >
          {linhas.atrasadas}
        </span>
        {` · ${carga.nesta_semana} para esta semana`}
      </span>
    </button>
  );
}

function CartaoDaTarefa({ tarefa, aoAbrir }: { tarefa: Tarefa; aoAbrir: () => void }) {
  return (
    <button
      type="button"
      data-testid={`tarefa-cartao-${tarefa.id}`}
      data-atrasada={tarefa.atrasada ? 'sim' : 'nao'}
      className={`${estilos.cartao} flex w-full flex-col gap-1.5 px-3.5 py-3 text-left transition-colors hover:border-primary ${
        tarefa.atrasada ? 'border-destructive bg-destructive-soft/30' : ''
      }`}
      onClick={aoAbrir}
    >
      <span className="text-[14px] font-bold text-foreground">{tarefa.titulo}</span>
      {tarefa.cliente ? (
        <span className="w-full truncate text-[12.5px] text-muted-foreground">
          {tarefa.cliente}
        </span>
      ) : null}
      <span className="flex flex-wrap items-center gap-x-3 gap-y-1 text-[12px] text-muted-foreground">
        {tarefa.prazo ? (
          <span
            data-testid="cartao-prazo"
            className={`inline-flex items-center gap-1 ${tarefa.atrasada ? 'font-bold text-destructive' : ''}`}
          >
            <CalendarDays aria-hidden="true" size={13} strokeWidth={2} />
            {tarefa.atrasada ? 'Atrasada · ' : ''}
            {formatarData(tarefa.prazo)}
          </span>
        ) : null}
        <span className="inline-flex items-center gap-1">
          <User aria-hidden="true" size={13} strokeWidth={2} />
          {tarefa.responsavel ?? 'Sem responsável'}
        </span>
        {tarefa.itens_total > 0 ? (
          <span data-testid="cartao-passos" className="inline-flex items-center gap-1">
            <ListChecks aria-hidden="true" size={13} strokeWidth={2} />
            {tarefa.itens_feitos}/{tarefa.itens_total}
          </span>
        ) : null}
        {tarefa.recorrencia !== 'nenhuma' ? (
          <span
            data-testid="cartao-repete"
            title="Tarefa que se repete"
            className="inline-flex items-center gap-1"
          >
            <Repeat aria-hidden="true" size={13} strokeWidth={2} />
            repete
          </span>
        ) : null}
      </span>
      {tarefa.prioridade === 'alta' && tarefa.situacao !== 'concluida' ? (
        <span data-testid="cartao-prioridade">
          <Marcador tom="aviso">Prioridade alta</Marcador>
        </span>
      ) : null}
    </button>
  );
}

// Tela "Tarefas": a carga de cada pessoa, os filtros e as três colunas do quadro. Toda mudança
// é feita no diálogo da tarefa; o quadro só lê.
export function TelaTarefas({ aoSessaoPerdida }: Props) {
  const [tarefas, setTarefas] = useState<Tarefa[] | null>(null);
  const [carga, setCarga] = useState<CargaResponsavel[] | null>(null);
  const [responsaveis, setResponsaveis] = useState<Responsavel[]>([]);
  const [clientes, setClientes] = useState<ClienteDaTarefa[]>([]);
  const [minhas, setMinhas] = useState(false);
  const [responsavel, setResponsavel] = useState<number | null>(null);
  const [busca, setBusca] = useState('');
  const [aberto, setAberto] = useState<Aberto>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [sucesso, setSucesso] = useState<string | null>(null);
  const [vez, setVez] = useState(0);
  const sequenciaLista = useSequencia();
  const sequenciaCarga = useSequencia();
  const sequenciaListas = useSequencia();

  const mostrarErro = useCallback((texto: string) => {
    setSucesso(null);
    setErro(texto);
  }, []);
  const recusar = useRecusa(aoSessaoPerdida, mostrarErro, ERRO_PADRAO);

  useEffect(() => {
    const vale = sequenciaListas.nova();
    comandosClientes.responsaveis().then(
      (valor) => {
        if (vale()) setResponsaveis(Array.isArray(valor) ? valor : []);
      },
      (recusa) => {
        if (vale()) recusar(recusa);
      },
    );
    comandosClientes
      .listar({ busca: '', regime: null, ativo: true, responsavelId: null, pagina: 0 })
      .then(
        (pagina) => {
          if (vale()) setClientes(pagina?.linhas ?? []);
        },
        (recusa) => {
          if (vale()) recusar(recusa);
        },
      );
  }, [sequenciaListas, recusar]);

  useEffect(() => {
    const valeLista = sequenciaLista.nova();
    const valeCarga = sequenciaCarga.nova();
    comandosTarefas.listar(filtroDoQuadro(minhas, responsavel, busca), minhas).then(
      (valor) => {
        if (valeLista()) setTarefas(Array.isArray(valor) ? valor : []);
      },
      (recusa) => {
        if (valeLista()) recusar(recusa);
      },
    );
    comandosTarefas.carga().then(
      (valor) => {
        if (valeCarga()) setCarga(Array.isArray(valor) ? valor : []);
      },
      (recusa) => {
        if (valeCarga()) recusar(recusa);
      },
    );
  }, [minhas, responsavel, busca, vez, sequenciaLista, sequenciaCarga, recusar]);

  function aoMudar(texto: string | null, fechar: boolean) {
    if (texto) {
      setErro(null);
      setSucesso(texto);
    }
    if (fechar) setAberto(null);
    setVez((atual) => atual + 1);
  }

  return (
    <div data-testid="tela-tarefas" className="flex flex-col gap-5">
      <header className="flex flex-wrap items-start gap-4">
        <div className="min-w-0 flex-1">
          <h1 className="font-titulo text-[24px] font-bold text-foreground">Tarefas da equipe</h1>
          <p className="mt-1 text-[14px] text-muted-foreground">
            O que cada pessoa tem para fazer além das obrigações com prazo legal. Clique numa
            tarefa para marcar os passos, mudar de coluna ou alterar.
          </p>
        </div>
        <button
          type="button"
          data-testid="tarefas-nova"
          className={estilos.primario}
          onClick={() => setAberto({ id: null })}
        >
          <Plus aria-hidden="true" size={16} strokeWidth={2.25} />
          Nova tarefa
        </button>
      </header>
      {erro ? (
        <Aviso tipo="erro" testid="tarefas-erro">
          {erro}
        </Aviso>
      ) : sucesso ? (
        <Aviso tipo="ok" testid="tarefas-sucesso">
          {sucesso}
        </Aviso>
      ) : null}

      <section aria-label="Carga da equipe" data-testid="tarefas-carga">
        <h2 className="mb-2 text-[13px] font-semibold text-muted-foreground">Carga da equipe</h2>
        {carga && carga.length === 0 ? (
          <p data-testid="carga-vazia" className="text-[13.5px] text-muted-foreground">
            Ninguém tem tarefa aberta.
          </p>
        ) : (
          <div className="flex flex-wrap gap-3">
            {(carga ?? []).map((linha) => (
              <CartaoDaCarga
                key={linha.responsavel_id ?? 'sem'}
                carga={linha}
                escolhido={
                  !minhas && linha.responsavel_id !== null && linha.responsavel_id === responsavel
                }
                aoEscolher={() => {
                  if (linha.responsavel_id === null) return;
                  // Com "Só as minhas" marcado nenhum cartão aparece escolhido: o clique escolhe.
                  const atual = minhas ? null : responsavel;
                  setMinhas(false);
                  setResponsavel(escolhaPelaCarga(atual, linha.responsavel_id));
                }}
              />
            ))}
          </div>
        )}
      </section>

      <div
        className={`${estilos.cartao} grid grid-cols-1 items-end gap-3 p-4 md:grid-cols-[2fr_1fr_auto]`}
      >
        <CampoBusca
          rotulo="Buscar"
          testid="tarefas-busca"
          placeholder="Título ou cliente"
          valor={busca}
          aoMudar={setBusca}
        />
        <CampoSelecao
          rotulo="Responsável"
          idTeste="tarefas-responsavel"
          desligado={minhas}
          valor={minhas || responsavel === null ? '' : String(responsavel)}
          vazia="Toda a equipe"
          opcoes={responsaveis.map((pessoa) => ({ valor: pessoa.id, nome: pessoa.nome }))}
          aoMudar={(escolhido) => setResponsavel(escolhido ? Number(escolhido) : null)}
        />
        <label className="inline-flex h-10 cursor-pointer items-center gap-2 text-[14px] text-foreground">
          <input
            type="checkbox"
            data-testid="tarefas-minhas"
            className="size-4 accent-primary"
            checked={minhas}
            onChange={(evento) => setMinhas(evento.target.checked)}
          />
          Só as minhas
        </label>
      </div>

      {tarefas === null ? (
        <p data-testid="tarefas-carregando" className="text-[14px] text-muted-foreground">
          Carregando tarefas…
        </p>
      ) : (
        <div>
          <AvisoDeLimite
            quantidade={tarefas.length}
            limite={limitesDeLista.tarefas}
            dica="Filtre por responsável ou use a busca para ver as demais tarefas."
          />
          <div data-testid="tarefas-quadro" className="grid grid-cols-1 gap-4 md:grid-cols-3">
            {colunasDoQuadro.map((coluna) => {
              const daColuna = tarefas.filter((tarefa) => tarefa.situacao === coluna.situacao);
              return (
                <section
                  key={coluna.situacao}
                  aria-label={coluna.nome}
                  data-testid={`tarefas-coluna-${coluna.situacao}`}
                  className="flex flex-col gap-2 rounded-[12px] bg-muted/60 p-3"
                >
                  <h3 className="flex items-center justify-between text-[12.5px] font-bold tracking-wide text-muted-foreground uppercase">
                    {coluna.nome}
                    <span data-testid={`tarefas-coluna-${coluna.situacao}-total`}>
                      {daColuna.length}
                    </span>
                  </h3>
                  {daColuna.length === 0 ? (
                    <p className="py-3 text-center text-[13px] text-muted-foreground">
                      {coluna.vazia}
                    </p>
                  ) : (
                    daColuna.map((tarefa) => (
                      <CartaoDaTarefa
                        key={tarefa.id}
                        tarefa={tarefa}
                        aoAbrir={() => setAberto({ id: tarefa.id })}
                      />
                    ))
                  )}
                </section>
              );
            })}
          </div>
        </div>
      )}

      {aberto ? (
        <DialogoTarefa
          id={aberto.id}
          responsaveis={responsaveis}
          clientes={clientes}
          aoFechar={() => setAberto(null)}
          aoMudar={aoMudar}
          aoSessaoPerdida={aoSessaoPerdida}
        />
      ) : null}
    </div>
  );
}
