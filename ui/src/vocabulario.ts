// Vocabulary shared by the clients and obligations screens (and the others that show clients or
// deadlines): names of regimes, annexes, spheres and statuses; the document, CNAE, CEP and phone
// masks; date arithmetic on AAAA-MM-DD text; the blank registration and turning a stored client
// into the form. Everything here is a constant table or a pure function.

import type { Cliente, ClienteEntrada, Regime } from './api/clientes';
import type { Esfera, Situacao } from './api/obrigacoes';

export { comandosClientes } from './api/clientes';
export { comandosObrigacoes } from './api/obrigacoes';

export interface Opcao<T extends string> {
  valor: T;
  nome: string;
}

// Regimes in the order of every choice list of the interface.
export const opcoesDeRegime: readonly Opcao<Regime>[] = [
  { valor: 'mei', nome: 'MEI' },
  { valor: 'simples_nacional', nome: 'Simples Nacional' },
  { valor: 'simples_hibrido', nome: 'Simples híbrido' },
  { valor: 'lucro_presumido', nome: 'Lucro Presumido' },
  { valor: 'lucro_real', nome: 'Lucro Real' },
  { valor: 'imune_isenta', nome: 'Imune / isenta' },
  { valor: 'pessoa_fisica', nome: 'Pessoa física' },
];

// A regime's name; an unknown value appears as it came.
export function nomeDoRegime(valor: string | null | undefined): string {
  return opcoesDeRegime.find((opcao) => opcao.valor === valor)?.nome ?? valor ?? '';
}

export const anexosDoSimples: readonly string[] = ['I', 'II', 'III', 'IV', 'V'];

// "Anexo III" for annex 3.
export function nomeDoAnexo(anexo: number): string {
  return `Anexo ${anexosDoSimples[anexo - 1] ?? anexo}`;
}

// Only the Simples regimes let an annex be chosen.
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

// Open while to do or in progress; closed when delivered or dispensed.
export function situacaoAberta(situacao: string): boolean {
  return situacao === 'pendente' || situacao === 'em_andamento';
}

// The 27 federative units, in the order of the states' names.
// prettier-ignore
export const unidadesFederativas: readonly string[] = [
  'AC', 'AL', 'AP', 'AM', 'BA', 'CE', 'DF', 'ES', 'GO', 'MA', 'MT', 'MS', 'MG', 'PA',
  'PB', 'PR', 'PE', 'PI', 'RJ', 'RN', 'RS', 'RO', 'RR', 'SC', 'SP', 'SE', 'TO',
];

// The most rows the program returns in each list.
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

// Splits the text into groups of the sizes given, with the separators between them.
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

// CPF (11) as 000.000.000-00 and CNPJ (14) as 00.000.000/0000-00; letters stay in place.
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

// (00) 00000-0000 with 11 characters, (00) 0000-0000 with 10.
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

// The date `n` days later (months and years roll over), as AAAA-MM-DD.
export function somarDias(data: string, n: number): string {
  const resultado = lerData(data);
  resultado.setUTCDate(resultado.getUTCDate() + n);
  return escreverData(resultado);
}

// The last day of the date's month, as AAAA-MM-DD.
export function ultimoDiaDoMes(data: string): string {
  const resultado = lerData(data);
  resultado.setUTCDate(1);
  resultado.setUTCMonth(resultado.getUTCMonth() + 1);
  resultado.setUTCDate(0);
  return escreverData(resultado);
}

// A stored client as the form's values, with document, CNAE, CEP and phone masked.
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

// A number with the Brazilian thousands separator: 1000 becomes "1.000".
export function comMilhar(numero: number): string {
  return String(Math.trunc(numero)).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
}
