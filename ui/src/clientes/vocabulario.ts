// Vocabulário comum das telas de clientes e obrigações (e das outras que mostram clientes ou
// prazos): nomes dos regimes, anexos, esferas e situações; as máscaras de documento, CNAE, CEP e
// telefone; contas de datas em texto AAAA-MM-DD; o cadastro em branco e a passagem de um cliente
// gravado para o formulário; os limites das listas. Tudo aqui é tabela constante ou função pura.

import type { Cliente, ClienteEntrada, Regime } from '../api/clientes';
import type { Esfera, Situacao } from '../api/obrigacoes';

export { comandosClientes } from '../api/clientes';
export { comandosObrigacoes } from '../api/obrigacoes';

export interface Opcao<T extends string> {
  valor: T;
  nome: string;
}

// Regimes na ordem de todas as listas de escolha da interface.
export const opcoesDeRegime: readonly Opcao<Regime>[] = [
  { valor: 'mei', nome: 'MEI' },
  { valor: 'simples_nacional', nome: 'Simples Nacional' },
  { valor: 'simples_hibrido', nome: 'Simples híbrido' },
  { valor: 'lucro_presumido', nome: 'Lucro Presumido' },
  { valor: 'lucro_real', nome: 'Lucro Real' },
  { valor: 'imune_isenta', nome: 'Imune / isenta' },
  { valor: 'pessoa_fisica', nome: 'Pessoa física' },
];

// O nome de um regime; um valor desconhecido aparece como veio.
export function nomeDoRegime(valor: string | null | undefined): string {
  return opcoesDeRegime.find((opcao) => opcao.valor === valor)?.nome ?? valor ?? '';
}

export const anexosDoSimples: readonly string[] = ['I', 'II', 'III', 'IV', 'V'];

// "Anexo III" para o anexo 3.
export function nomeDoAnexo(anexo: number): string {
  return `Anexo ${anexosDoSimples[anexo - 1] ?? anexo}`;
}

// Só os regimes do Simples deixam escolher o anexo.
export function temAnexo(regime: string | null | undefined): boolean {
  return regime === 'simples_nacional' || regime === 'simples_hibrido';
}

export const opcoesDeEsfera: readonly Opcao<Esfera>[] = [
  { valor: 'federal', nome: 'Federal' },
  { valor: 'trabalhista', nome: 'Trabalhista' },
  { valor: 'estadual', nome: 'Estadual' },
  { valor: 'municipal', nome: 'Municipal' },
];

export function nomeDaEsfera(valor: string): string {
  return opcoesDeEsfera.find((opcao) => opcao.valor === valor)?.nome ?? valor;
}

export const nomesDeSituacao: Readonly<Record<Situacao, string>> = {
  pendente: 'A fazer',
  em_andamento: 'Em andamento',
  entregue: 'Entregue',
  dispensada: 'Dispensada',
};

// Aberta enquanto está a fazer ou em andamento; fechada quando entregue ou dispensada.
export function situacaoAberta(situacao: string): boolean {
  return situacao === 'pendente' || situacao === 'em_andamento';
}

// As 27 unidades federativas, na ordem dos nomes dos estados.
// prettier-ignore
export const unidadesFederativas: readonly string[] = [
  'AC', 'AL', 'AP', 'AM', 'BA', 'CE', 'DF', 'ES', 'GO', 'MA', 'MT', 'MS', 'MG', 'PA',
  'PB', 'PR', 'PE', 'PI', 'RJ', 'RN', 'RS', 'RO', 'RR', 'SC', 'SP', 'SE', 'TO',
];

// O maior número de linhas que o programa devolve em cada lista.
export const limitesDeLista = {
  agenda: 1000,
  tarefas: 500,
  cobrancas: 2000,
  contratos: 1000,
  atendimento: 1000,
  historico: 300,
} as const;

export const clienteEmBranco: Readonly<ClienteEntrada> = Object.freeze({
  documento: '',
  razao_social: '',
  nome_fantasia: null,
  regime: null,
  anexo_simples: null,
  cnae: null,
  inscricao_estadual: null,
  inscricao_municipal: null,
  cep: null,
  logradouro: null,
  numero: null,
  complemento: null,
  bairro: null,
  municipio: null,
  uf: null,
  codigo_ibge: null,
  email: null,
  telefone: null,
  contato: null,
  responsavel_id: null,
  inicio_atendimento: null,
  observacoes: null,
});

// Parte o texto em grupos dos tamanhos dados, com os separadores entre eles.
function agrupar(caracteres: string[], tamanhos: number[], separadores: string[]): string {
  let inicio = 0;
  return tamanhos
    .map((tamanho, i) => {
      const grupo = caracteres.slice(inicio, inicio + tamanho).join('');
      inicio += tamanho;
      return (i > 0 ? separadores[i - 1] : '') + grupo;
    })
    .join('');
}

// CPF (11) como 000.000.000-00 e CNPJ (14) como 00.000.000/0000-00; letras ficam no lugar.
export function mascaraDocumento(texto: string): string {
  const caracteres = Array.from(texto);
  if (caracteres.length === 11) return agrupar(caracteres, [3, 3, 3, 2], ['.', '.', '-']);
  if (caracteres.length === 14) return agrupar(caracteres, [2, 3, 3, 4, 2], ['.', '.', '/', '-']);
  return texto;
}

export function mascaraCnae(texto: string | null | undefined): string {
  if (texto == null) return '';
  const caracteres = Array.from(texto);
  return caracteres.length === 7 ? agrupar(caracteres, [4, 1, 2], ['-', '/']) : texto;
}

export function mascaraCep(texto: string | null | undefined): string {
  if (texto == null) return '';
  const caracteres = Array.from(texto);
  return caracteres.length === 8 ? agrupar(caracteres, [5, 3], ['-']) : texto;
}

// (00) 00000-0000 com 11 caracteres, (00) 0000-0000 com 10.
export function mascaraTelefone(texto: string | null | undefined): string {
  if (!texto) return '';
  const caracteres = Array.from(texto);
  if (caracteres.length === 11 || caracteres.length === 10) {
    const ddd = caracteres.slice(0, 2).join('');
    const meio = caracteres.slice(2, caracteres.length - 4).join('');
    const fim = caracteres.slice(caracteres.length - 4).join('');
    return `(${ddd}) ${meio}-${fim}`;
  }
  return texto;
}

// "2025-03-07" vira "07/03".
export function diaEMes(data: string): string {
  return `${data.slice(8, 10)}/${data.slice(5, 7)}`;
}

// "2025-03" vira "03/2025".
export function mesEAno(competencia: string): string {
  return `${competencia.slice(5, 7)}/${competencia.slice(0, 4)}`;
}

function lerData(texto: string): Date {
  const [ano, mes, dia] = texto.slice(0, 10).split('-').map(Number);
  const data = new Date(0);
  data.setUTCFullYear(ano, mes - 1, dia);
  return data;
}

function escreverData(data: Date): string {
  const ano = String(data.getUTCFullYear()).padStart(4, '0');
  const mes = String(data.getUTCMonth() + 1).padStart(2, '0');
  const dia = String(data.getUTCDate()).padStart(2, '0');
  return `${ano}-${mes}-${dia}`;
}

// A data `n` dias depois (meses e anos viram), em AAAA-MM-DD.
export function somarDias(data: string, n: number): string {
  const resultado = lerData(data);
  resultado.setUTCDate(resultado.getUTCDate() + n);
  return escreverData(resultado);
}

// O último dia do mês da data, em AAAA-MM-DD.
export function ultimoDiaDoMes(data: string): string {
  const resultado = lerData(data);
  resultado.setUTCDate(1);
  resultado.setUTCMonth(resultado.getUTCMonth() + 1);
  resultado.setUTCDate(0);
  return escreverData(resultado);
}

// Um cliente gravado nos valores do formulário, com documento, CNAE, CEP e telefone mascarados.
export function clienteParaFormulario(cliente: Cliente): ClienteEntrada {
  const ouNulo = (texto: string) => (texto === '' ? null : texto);
  return {
    documento: mascaraDocumento(cliente.documento ?? ''),
    razao_social: cliente.razao_social ?? '',
    nome_fantasia: cliente.nome_fantasia ?? null,
    regime: (cliente.regime ?? null) as Regime | null,
    anexo_simples: cliente.anexo_simples ?? null,
    cnae: ouNulo(mascaraCnae(cliente.cnae)),
    inscricao_estadual: cliente.inscricao_estadual ?? null,
    inscricao_municipal: cliente.inscricao_municipal ?? null,
    cep: ouNulo(mascaraCep(cliente.cep)),
    logradouro: cliente.logradouro ?? null,
    numero: cliente.numero ?? null,
    complemento: cliente.complemento ?? null,
    bairro: cliente.bairro ?? null,
    municipio: cliente.municipio ?? null,
    uf: cliente.uf ?? null,
    codigo_ibge: cliente.codigo_ibge ?? null,
    email: cliente.email ?? null,
    telefone: ouNulo(mascaraTelefone(cliente.telefone)),
    contato: cliente.contato ?? null,
    responsavel_id: cliente.responsavel_id ?? null,
    inicio_atendimento: cliente.inicio_atendimento ?? null,
    observacoes: cliente.observacoes ?? null,
  };
}

// Um número com o separador de milhar brasileiro: 1000 vira "1.000".
export function comMilhar(numero: number): string {
  return String(Math.trunc(numero)).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
}
