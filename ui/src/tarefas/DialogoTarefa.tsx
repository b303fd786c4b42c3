import { X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';

import type { LinhaCliente, Responsavel } from '../api/clientes';
import { comandosClientes } from '../api/clientes';
import { comandosTarefas, type DetalheTarefa, type SituacaoTarefa } from '../api/tarefas';
import { useBuscaAdiada } from '../busca';
import { useEnvio } from '../envio';
import { Aviso } from '../kit/Aviso';
import { Campo } from '../kit/Campo';
import { CampoData } from '../kit/CampoData';
import { CampoSelecao } from '../kit/CampoSelecao';
import { CampoTexto } from '../kit/CampoTexto';
import { Dialogo } from '../kit/Dialogo';
import { estilos } from '../kit/estilos';
import { Marcador } from '../kit/Marcador';
import { useSequencia } from '../sequencia';
import {
  acoesDoDialogo,
  entradaDoFormulario,
  flagsDoDialogo,
  formularioDoDetalhe,
  formularioEmBranco,
  linhaDeCriacao,
  marcadorDaTarefa,
  opcoesDePrioridade,
  opcoesDeRecorrencia,
  textoDoMovimento,
  type FormularioTarefa,
} from './tarefas';

export type ClienteDaTarefa = Pick<LinhaCliente, 'id' | 'razao_social'>;

interface Props {
  // null: tarefa nova.
  id: number | null;
  responsaveis: Responsavel[];
  // A primeira página dos clientes ativos; a busca do campo pede outras.
  clientes: ClienteDaTarefa[];
  aoFechar: () => void;
  // Houve mudança: o quadro mostra `texto` (quando há), fecha o diálogo se `fechar` e relê tudo.
  aoMudar: (texto: string | null, fechar: boolean) => void;
  // Uma recusa de sessão perdida aparece no diálogo e leva a tela de volta à entrada.
  aoSessaoPerdida: () => void;
}

const rotuloDoBotao: Record<'reabrir' | 'voltar' | 'comecar' | 'concluir', string> = {
  reabrir: 'Reabrir',
  voltar: 'Voltar para "A fazer"',
  comecar: 'Começar',
  concluir: 'Concluir',
};

// O rótulo de cada ação enquanto a sua chamada corre.
const gerundio: Record<'salvar' | 'cancelar' | 'reabrir' | 'voltar' | 'comecar' | 'concluir', string> =
  {
    salvar: 'Salvando…',
    cancelar: 'Cancelando…',
    reabrir: 'Reabrindo…',
    voltar: 'Voltando…',
    comecar: 'Começando…',
    concluir: 'Concluindo…',
  };

const destinoDoBotao: Record<'reabrir' | 'voltar' | 'comecar' | 'concluir', SituacaoTarefa> = {
  reabrir: 'a_fazer',
  voltar: 'a_fazer',
  comecar: 'fazendo',
  concluir: 'concluida',
};

// O cliente da tarefa: uma busca pelos clientes ativos e a lista do que ela achou.
function EscolhaDeCliente({
  valor,
  nomeAtual,
  iniciais,
  desabilitado,
  aoEscolher,
  aoRecusar,
}: {
  valor: number | null;
  nomeAtual: string | null;
  iniciais: ClienteDaTarefa[];
  desabilitado: boolean;
  aoEscolher: (id: number | null) => void;
  aoRecusar: (recusa: unknown) => void;
}) {
  const [texto, setTexto] = useState('');
  const [busca, setBusca] = useState('');
  const [achados, setAchados] = useState<ClienteDaTarefa[]>(iniciais);
  const sequencia = useSequencia();

  useEffect(() => setAchados(iniciais), [iniciais]);
  const aplicar = useCallback((digitado: string) => setBusca(digitado), []);
  useBuscaAdiada(texto, aplicar);
  useEffect(() => {
    if (busca === '') return;
    const vale = sequencia.nova();
    comandosClientes
      .listar({ busca, regime: null, ativo: true, responsavelId: null, pagina: 0 })
      .then(
        (pagina) => {
          if (vale()) setAchados(pagina?.linhas ?? []);
        },
        (recusa) => {
          if (vale()) aoRecusar(recusa);
        },
      );
  }, [busca, sequencia, aoRecusar]);

  const opcoes = [...achados];
  if (valor !== null && !opcoes.some((cliente) => cliente.id === valor)) {
    opcoes.unshift({ id: valor, razao_social: nomeAtual ?? `Cliente ${valor}` });
  }
  return (
    <div className="flex flex-col gap-2">
      <CampoSelecao
        rotulo="Cliente (opcional)"
        idTeste="tarefa-cliente"
        desligado={desabilitado}
        valor={valor === null ? '' : String(valor)}
        vazia="Sem cliente (tarefa interna)"
        opcoes={opcoes.map((cliente) => ({ valor: cliente.id, nome: cliente.razao_social }))}
        aoMudar={(escolha) => aoEscolher(escolha ? Number(escolha) : null)}
      />
      {desabilitado ? null : (
        <input
          type="search"
          aria-label="Buscar cliente"
          placeholder="Buscar cliente"
          data-testid="tarefa-cliente-busca"
          className={estilos.input}
          value={texto}
          onChange={(evento) => setTexto(evento.target.value)}
        />
      )}
    </div>
  );
}

// O diálogo de uma tarefa: cria, mostra, altera, marca passos, move, conclui, reabre e cancela.
export function DialogoTarefa(props: Props) {
  const { id, responsaveis, clientes, aoFechar, aoMudar, aoSessaoPerdida } = props;
  const novo = id === null;
  const [detalhe, setDetalhe] = useState<DetalheTarefa | null>(null);
  const [formulario, setFormulario] = useState<FormularioTarefa>({ ...formularioEmBranco });
  const { ocupado, erro, recusar, enviar } = useEnvio(aoSessaoPerdida);
  const [emCurso, setEmCurso] = useState<keyof typeof gerundio | null>(null);
  const [cancelando, setCancelando] = useState(false);
  const [motivo, setMotivo] = useState('');
  const [vez, setVez] = useState(0);
  const sequenciaDetalhe = useSequencia();
  const preenchido = useRef(false);

  useEffect(() => {
    if (id === null) return;
    const vale = sequenciaDetalhe.nova();
    comandosTarefas.detalhe(id).then(
      (valor) => {
        if (!vale()) return;
        // Só a primeira leitura preenche o formulário: reler depois de marcar um passo não
        // apaga o que já foi digitado.
        setDetalhe(valor);
        if (!preenchido.current) {
          preenchido.current = true;
          setFormulario(formularioDoDetalhe(valor));
        }
      },
      (recusa) => {
        if (vale()) recusar(recusa);
      },
    );
  }, [id, vez, sequenciaDetalhe, recusar]);

  const flags = flagsDoDialogo(novo, detalhe);
  const tarefa = detalhe?.tarefa ?? null;
  const acoes = acoesDoDialogo(flags, tarefa?.situacao ?? null);
  const desabilitado = !flags.editavel;

  // Roda uma chamada com o diálogo ocupado; a recusa fica na linha de erro.
  function executar(acao: keyof typeof gerundio | null, chamada: () => Promise<void>) {
    if (ocupado) return;
    setEmCurso(acao);
    void enviar(chamada, { aoTerminar: () => setEmCurso(null) });
  }

  function mudar<K extends keyof FormularioTarefa>(campo: K, valor: FormularioTarefa[K]) {
    setFormulario((atual) => ({ ...atual, [campo]: valor }));
  }

  function salvar(evento: FormEvent<HTMLFormElement>) {
    evento.preventDefault();
    if (!flags.editavel) return;
    executar('salvar', async () => {
      await comandosTarefas.salvar(id, entradaDoFormulario(formulario));
      aoMudar(novo ? 'Tarefa criada.' : 'Tarefa alterada.', true);
    });
  }

  function mover(acao: keyof typeof destinoDoBotao) {
    if (id === null) return;
    const para = destinoDoBotao[acao];
    executar(acao, async () => {
      const resposta = await comandosTarefas.mover(id, para);
      aoMudar(textoDoMovimento(para, resposta?.proxima_id ?? null), true);
    });
  }

  function marcar(ordem: number, feito: boolean) {
    if (id === null) return;
    executar(null, async () => {
      await comandosTarefas.marcarPasso(id, ordem, feito);
      setVez((atual) => atual + 1);
      aoMudar(null, false);
    });
  }

  function cancelar() {
    if (id === null) return;
    executar('cancelar', async () => {
      await comandosTarefas.cancelar(id, motivo);
      aoMudar('Tarefa cancelada.', true);
    });
  }

  const itens = detalhe?.itens ?? [];
  const feitos = itens.filter((item) => item.feito).length;
  const marcador = tarefa ? marcadorDaTarefa(tarefa) : null;
  const titulo = novo ? 'Nova tarefa' : (tarefa?.titulo ?? 'Carregando…');

  return (
    <Dialogo
      rotulo={titulo}
      largura={640}
      aoFechar={aoFechar}
      testid="dialogo-tarefa"
      aoEnviar={salvar}
      cabecalho={
        <>
          <div className="flex items-start gap-3">
            <div className="min-w-0 flex-1">
              <h2
                data-testid="tarefa-titulo"
                className="flex flex-wrap items-center gap-2 font-titulo text-[18px] font-bold text-foreground"
              >
                <span>{titulo}</span>
                {marcador ? (
                  <span data-testid="tarefa-marcador">
                    <Marcador tom={marcador.tom}>{marcador.texto}</Marcador>
                  </span>
                ) : null}
              </h2>
              {tarefa ? (
                <p data-testid="tarefa-criacao" className="mt-0.5 text-[12.5px] text-muted-foreground">
                  {linhaDeCriacao(tarefa)}
                </p>
              ) : null}
            </div>
            <button
              type="button"
              aria-label="Fechar"
              title="Fechar"
              data-testid="tarefa-fechar"
              className="inline-flex size-8 shrink-0 items-center justify-center rounded-[10px] text-muted-foreground hover:bg-muted hover:text-foreground"
              onClick={aoFechar}
            >
              <X aria-hidden="true" size={18} strokeWidth={2} />
            </button>
          </div>
          {erro ? (
            <Aviso tipo="erro" testid="tarefa-erro" className="mt-4">
              {erro}
            </Aviso>
          ) : null}
        </>
      }
      acoes={
        novo || detalhe ? (
          cancelando ? (
            <div data-testid="tarefa-painel-cancelar" className="rounded-[12px] bg-muted p-4">
              <CampoTexto
                rotulo="Motivo do cancelamento"
                type="text"
                idTeste="tarefa-motivo"
                maxLength={320}
                autoFocus
                valor={motivo}
                aoMudar={setMotivo}
              />
              <div className="mt-3 flex justify-end gap-2">
                <button
                  type="button"
                  data-testid="tarefa-cancelar-voltar"
                  className={estilos.secundario}
                  onClick={() => setCancelando(false)}
                >
                  Voltar
                </button>
                <button
                  type="button"
                  data-testid="tarefa-cancelar-confirmar"
                  className={estilos.primario}
                  disabled={ocupado}
                  onClick={cancelar}
                >
                  {emCurso === 'cancelar' ? gerundio.cancelar : 'Confirmar cancelamento'}
                </button>
              </div>
            </div>
          ) : acoes.length > 0 ? (
            <div data-testid="tarefa-acoes" className="flex flex-wrap items-center gap-2">
              {acoes.map((acao) => {
                if (acao === 'cancelar') {
                  return (
                    <button
                      key={acao}
                      type="button"
                      data-testid="tarefa-acao-cancelar"
                      className={`${estilos.secundario} mr-auto`}
                      disabled={ocupado}
                      onClick={() => setCancelando(true)}
                    >
                      Cancelar tarefa
                    </button>
                  );
                }
                if (acao === 'salvar') {
                  return (
                    <button
                      key={acao}
                      type="submit"
                      data-testid="tarefa-acao-salvar"
                      className={`${estilos.primario} ${acoes.length === 1 ? 'ml-auto' : ''}`}
                      disabled={ocupado}
                    >
                      {emCurso === 'salvar'
                        ? gerundio.salvar
                        : novo
                          ? 'Criar tarefa'
                          : 'Salvar alterações'}
                    </button>
                  );
                }
                return (
                  <button
                    key={acao}
                    type="button"
                    data-testid={`tarefa-acao-${acao}`}
                    className={`${estilos.secundario} ${acao === 'reabrir' && acoes.length === 1 ? 'ml-auto' : ''}`}
                    disabled={ocupado}
                    onClick={() => mover(acao)}
                  >
                    {emCurso === acao ? gerundio[acao] : rotuloDoBotao[acao]}
                  </button>
                );
              })}
            </div>
          ) : null
        ) : null
      }
    >
      {tarefa && !flags.podeAlterar ? (
        <Aviso tipo="info" testid="tarefa-so-leitura" className="mb-4">
          Você pode ver esta tarefa, mas só altera as que criou ou que estão com você.
        </Aviso>
      ) : null}

      {itens.length > 0 ? (
        <fieldset
          data-testid="tarefa-passos"
          className="mb-4 rounded-[12px] border border-border px-4 pt-2 pb-3"
        >
          <legend className="px-1 text-[13px] font-medium text-muted-foreground">
            Passos ({feitos} de {itens.length})
          </legend>
          <ul className="flex flex-col gap-1.5">
            {itens.map((item) => (
              <li key={item.ordem}>
                <label className="inline-flex cursor-pointer items-center gap-2 text-[14px]">
                  <input
                    type="checkbox"
                    data-testid={`tarefa-passo-${item.ordem}`}
                    className="size-4 accent-primary"
                    checked={item.feito}
                    disabled={!flags.editavel || ocupado}
                    onChange={(evento) => marcar(item.ordem, evento.target.checked)}
                  />
                  <span className={item.feito ? 'text-muted-foreground line-through' : ''}>
                    {item.texto}
                  </span>
                </label>
              </li>
            ))}
          </ul>
        </fieldset>
      ) : null}

      {novo || detalhe ? (
        <div className="flex flex-col gap-4">
          <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
            <CampoTexto
              rotulo="O que precisa ser feito"
              className="md:col-span-2"
              type="text"
              idTeste="tarefa-campo-titulo"
              maxLength={140}
              autoFocus={novo}
              disabled={desabilitado}
              valor={formulario.titulo}
              aoMudar={(texto) => mudar('titulo', texto)}
            />
            <EscolhaDeCliente
              valor={formulario.cliente_id}
              nomeAtual={tarefa?.cliente ?? null}
              iniciais={clientes}
              desabilitado={desabilitado}
              aoEscolher={(cliente) => mudar('cliente_id', cliente)}
              aoRecusar={recusar}
            />
            <CampoSelecao
              rotulo="Responsável"
              idTeste="tarefa-responsavel"
              desligado={desabilitado}
              valor={formulario.responsavel_id === null ? '' : String(formulario.responsavel_id)}
              vazia="Sem responsável"
              opcoes={responsaveis.map((pessoa) => ({ valor: pessoa.id, nome: pessoa.nome }))}
              aoMudar={(escolha) => mudar('responsavel_id', escolha ? Number(escolha) : null)}
            />
            <CampoData
              rotulo="Prazo"
              idTeste="tarefa-prazo"
              desligado={desabilitado}
              valor={formulario.prazo}
              aoMudar={(texto) => mudar('prazo', texto)}
            />
            <CampoSelecao
              rotulo="Prioridade"
              idTeste="tarefa-prioridade"
              desligado={desabilitado}
              valor={formulario.prioridade}
              opcoes={opcoesDePrioridade}
              aoMudar={(escolha) => mudar('prioridade', escolha as FormularioTarefa['prioridade'])}
            />
            <CampoSelecao
              rotulo="Repetição"
              className="md:col-span-2"
              dica="Ao concluir, a próxima é criada sozinha, contando a partir do prazo."
              idTeste="tarefa-recorrencia"
              desligado={desabilitado}
              valor={formulario.recorrencia}
              opcoes={opcoesDeRecorrencia}
              aoMudar={(escolha) =>
                mudar('recorrencia', escolha as FormularioTarefa['recorrencia'])
              }
            />
            <Campo
              rotulo={novo ? 'Passos (um por linha, opcional)' : 'Editar os passos (um por linha)'}
              className="md:col-span-2"
            >
              <textarea
                data-testid="tarefa-campo-passos"
                className={`${estilos.input} h-auto py-2`}
                rows={3}
                disabled={desabilitado}
                value={formulario.passos}
                onChange={(evento) => mudar('passos', evento.target.value)}
              />
            </Campo>
            <Campo rotulo="Observações (opcional)" className="md:col-span-2">
              <textarea
                data-testid="tarefa-campo-descricao"
                className={`${estilos.input} h-auto py-2`}
                rows={2}
                maxLength={1100}
                disabled={desabilitado}
                value={formulario.descricao}
                onChange={(evento) => mudar('descricao', evento.target.value)}
              />
            </Campo>
          </div>
        </div>
      ) : null}
    </Dialogo>
  );
}
