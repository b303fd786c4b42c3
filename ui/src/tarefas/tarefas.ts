// Vocabulário e regras puras do quadro de tarefas: rótulos, colunas, o que o diálogo oferece em
// cada situação, o formulário e as frases de cada resultado. Quem decide é o programa; aqui só se
// espelha o que ele vai aceitar.

import type {
  CargaResponsavel,
  DetalheTarefa,
  Prioridade,
  Recorrencia,
  SituacaoTarefa,
  Tarefa,
  TarefaEntrada,
} from '../api/tarefas';
import { formatarData } from '../formatos';
import type { TomMarcador } from '../kit/Marcador';

export const rotulosDeSituacao: Record<SituacaoTarefa, string> = {
  a_fazer: 'A fazer',
  fazendo: 'Fazendo',
  concluida: 'Concluída',
  cancelada: 'Cancelada',
};

export const opcoesDePrioridade: readonly { valor: Prioridade; nome: string }[] = [
  { valor: 'baixa', nome: 'Baixa' },
  { valor: 'normal', nome: 'Normal' },
  { valor: 'alta', nome: 'Alta' },
];

export const opcoesDeRecorrencia: readonly { valor: Recorrencia; nome: string }[] = [
  { valor: 'nenhuma', nome: 'Não se repete' },
  { valor: 'semanal', nome: 'Toda semana' },
  { valor: 'quinzenal', nome: 'A cada 15 dias' },
  { valor: 'mensal', nome: 'Todo mês' },
];

// As colunas do quadro, na ordem; tarefa cancelada nunca aparece nele.
export const colunasDoQuadro: readonly {
  situacao: SituacaoTarefa;
  nome: string;
  vazia: string;
}[] = [
  { situacao: 'a_fazer', nome: 'A fazer', vazia: 'Nenhuma tarefa aqui.' },
  { situacao: 'fazendo', nome: 'Fazendo', vazia: 'Nenhuma tarefa aqui.' },
  { situacao: 'concluida', nome: 'Concluída', vazia: 'Nada concluído nos últimos 30 dias.' },
];

// O filtro do quadro: com "Só as minhas" quem resolve o responsável é o programa.
export function filtroDoQuadro(minhas: boolean, responsavel: number | null, busca: string) {
  return { responsavel_id: minhas ? null : responsavel, busca };
}

// O clique num cartão da carga: escolhe a pessoa, ou volta à equipe toda se ela já era a escolhida.
export function escolhaPelaCarga(atual: number | null, clicado: number): number | null {
  return atual === clicado ? null : clicado;
}

// As duas linhas de um cartão da carga da equipe.
export function linhasDaCarga(carga: CargaResponsavel): { abertas: string; atrasadas: string } {
  return {
    abertas: `${carga.a_fazer + carga.fazendo} abertas · ${carga.fazendo} em andamento`,
    atrasadas: `${carga.atrasadas} atrasadas`,
  };
}

export interface FlagsDoDialogo {
  novo: boolean;
  // Nova, ou a fazer, ou fazendo.
  aberta: boolean;
  podeAlterar: boolean;
  // Aberta e de quem pode mudá-la: só então os campos, passos e ações ficam disponíveis.
  editavel: boolean;
}

// As regras do diálogo; `detalhe` null é tarefa nova (novo) ou ainda carregando.
export function flagsDoDialogo(novo: boolean, detalhe: DetalheTarefa | null): FlagsDoDialogo {
  const situacao = detalhe?.tarefa.situacao;
  const aberta = novo || situacao === 'a_fazer' || situacao === 'fazendo';
  const podeAlterar = novo || (detalhe?.pode_alterar ?? false);
  return { novo, aberta, podeAlterar, editavel: aberta && podeAlterar };
}

export type AcaoDoDialogo = 'cancelar' | 'reabrir' | 'voltar' | 'comecar' | 'concluir' | 'salvar';

// Os botões da linha de ações, da esquerda para a direita.
export function acoesDoDialogo(
  flags: FlagsDoDialogo,
  situacao: SituacaoTarefa | null,
): AcaoDoDialogo[] {
  const acoes: AcaoDoDialogo[] = [];
  const existente = !flags.novo;
  if (existente && flags.editavel) acoes.push('cancelar');
  if (existente && situacao === 'concluida' && flags.podeAlterar) acoes.push('reabrir');
  if (existente && situacao === 'fazendo' && flags.editavel) acoes.push('voltar');
  if (existente && situacao === 'a_fazer' && flags.editavel) acoes.push('comecar');
  if (existente && flags.editavel) acoes.push('concluir');
  if (flags.editavel) acoes.push('salvar');
  return acoes;
}

// O marcador ao lado do título: atrasada antes de tudo, senão a situação.
export function marcadorDaTarefa(tarefa: Tarefa): { tom: TomMarcador; texto: string } {
  if (tarefa.atrasada) return { tom: 'erro', texto: 'Atrasada' };
  const texto = rotulosDeSituacao[tarefa.situacao];
  if (tarefa.situacao === 'concluida') return { tom: 'ok', texto };
  if (tarefa.situacao === 'cancelada') return { tom: 'neutro', texto };
  return { tom: 'info', texto };
}

// "Criada por … em …", com a conclusão ou o motivo do cancelamento.
export function linhaDeCriacao(tarefa: Tarefa): string {
  let linha = `Criada por ${tarefa.criado_por} em ${formatarData(tarefa.criado_em)}`;
  if (tarefa.situacao === 'concluida' && tarefa.concluida_em) {
    linha += ` · concluída em ${formatarData(tarefa.concluida_em)}`;
  }
  if (tarefa.situacao === 'cancelada' && tarefa.motivo_cancelamento) {
    linha += ` · cancelada: ${tarefa.motivo_cancelamento}`;
  }
  return linha;
}

export interface FormularioTarefa {
  titulo: string;
  descricao: string;
  cliente_id: number | null;
  responsavel_id: number | null;
  prazo: string;
  prioridade: Prioridade;
  recorrencia: Recorrencia;
  // Um passo por linha.
  passos: string;
}

export const formularioEmBranco: Readonly<FormularioTarefa> = Object.freeze({
  titulo: '',
  descricao: '',
  cliente_id: null,
  responsavel_id: null,
  prazo: '',
  prioridade: 'normal',
  recorrencia: 'nenhuma',
  passos: '',
});

export function formularioDoDetalhe(detalhe: DetalheTarefa): FormularioTarefa {
  const { tarefa, itens } = detalhe;
  return {
    titulo: tarefa.titulo,
    descricao: tarefa.descricao ?? '',
    cliente_id: tarefa.cliente_id,
    responsavel_id: tarefa.responsavel_id,
    prazo: tarefa.prazo ?? '',
    prioridade: tarefa.prioridade,
    recorrencia: tarefa.recorrencia,
    passos: itens.map((item) => item.texto).join('\n'),
  };
}

// O que vai para tarefa_salvar: os passos como digitados, uma linha cada (o programa limpa e
// descarta as vazias); prazo vazio é sem prazo.
export function entradaDoFormulario(formulario: FormularioTarefa): TarefaEntrada {
  return {
    titulo: formulario.titulo,
    descricao: formulario.descricao,
    cliente_id: formulario.cliente_id,
    responsavel_id: formulario.responsavel_id,
    prazo: formulario.prazo === '' ? null : formulario.prazo,
    prioridade: formulario.prioridade,
    recorrencia: formulario.recorrencia,
    checklist: formulario.passos.split('\n'),
  };
}

// A frase do quadro depois de mover a tarefa.
export function textoDoMovimento(para: SituacaoTarefa, proximaId: number | null): string {
  if (para === 'concluida') {
    return proximaId !== null
      ? 'Tarefa concluída. A próxima da rotina já está no quadro.'
      : 'Tarefa concluída.';
  }
  return `Tarefa movida para "${rotulosDeSituacao[para]}".`;
}
