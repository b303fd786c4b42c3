// O vocabulário e os textos da tela de notas e do detalhe: situações com rótulo e tom, rótulos
// do documento e do papel, as frases de importação e de conferência, os números e alíquotas no
// formato brasileiro e o marcador da conferência de cada item.

import type {
  ItemNota,
  Nota,
  ResultadoConferencia,
  ResultadoImportacao,
  ResumoNotas,
  SituacaoNota,
} from '../api/notas';
import { formatarDinheiro } from '../formatos';
import type { TomMarcador } from '../kit/Marcador';

// Maior arquivo XML enviado (5 MB).
export const LIMITE_ARQUIVO = 5_242_880;

// As situações na ordem do filtro, com o rótulo e o tom do marcador.
export const situacoes: readonly { situacao: SituacaoNota; rotulo: string; tom: TomMarcador }[] = [
  { situacao: 'pendente', rotulo: 'A conferir', tom: 'info' },
  { situacao: 'ok', rotulo: 'Conferida', tom: 'ok' },
  { situacao: 'divergente', rotulo: 'Com divergência', tom: 'erro' },
  { situacao: 'dispensada', rotulo: 'Dispensada (Simples em 2026)', tom: 'neutro' },
  { situacao: 'nao_suportada', rotulo: 'Simples: ainda não conferida', tom: 'aviso' },
];

export function situacaoDaNota(situacao: string) {
  return (
    situacoes.find((s) => s.situacao === situacao) ?? {
      situacao,
      rotulo: situacao,
      tom: 'neutro' as TomMarcador,
    }
  );
}

export function eNfse(nota: Pick<Nota, 'modelo'>): boolean {
  return nota.modelo === 0;
}

export function rotuloDocumento(modelo: number): string {
  if (modelo === 0) return 'NFS-e';
  if (modelo === 65) return 'NFC-e';
  return 'NF-e';
}

// Para a NFS-e, "prestada" ou "tomada"; para NF-e e NFC-e, a palavra guardada.
export function rotuloPapel(nota: Pick<Nota, 'modelo' | 'papel'>): string {
  if (eNfse(nota)) return nota.papel === 'emitida' ? 'prestada' : 'tomada';
  return nota.papel;
}

const inteiro = new Intl.NumberFormat('pt-BR', { maximumFractionDigits: 0 });

// Número com separador de milhar: 1234 dá "1.234".
export function formatarNumero(numero: number): string {
  return inteiro.format(numero);
}

// "NF-e 1.234".
export function tituloDaNota(nota: Pick<Nota, 'modelo' | 'numero'>): string {
  return `${rotuloDocumento(nota.modelo)} ${formatarNumero(nota.numero)}`;
}

const taxa = new Intl.NumberFormat('pt-BR', { minimumFractionDigits: 2, maximumFractionDigits: 4 });

// Milionésimos como porcentagem: 113000 dá "11,30%", 1 dá "0,0001%".
export function formatarTaxa(milionesimos: number): string {
  return `${taxa.format(milionesimos / 10_000)}%`;
}

// Os seis dígitos do código de tributação nacional como NN.NN.NN.
export function formatarCodigoTributacao(codigo: string): string {
  return codigo.length === 6 ? `${codigo.slice(0, 2)}.${codigo.slice(2, 4)}.${codigo.slice(4)}` : codigo;
}

// O primeiro arquivo acima do limite, na ordem escolhida, ou null.
export function arquivoGrandeDemais(arquivos: readonly { name: string; size: number }[]) {
  return arquivos.find((arquivo) => arquivo.size > LIMITE_ARQUIVO)?.name ?? null;
}

// O texto de um arquivo escolhido para importar. Uma pasta escolhida no seletor chega como um
// arquivo que não se deixa ler: a recusa diz isso, e nada é importado.
export async function lerArquivoXml(arquivo: Pick<File, 'name' | 'text'>) {
  try {
    return { nome: arquivo.name, conteudo: await arquivo.text() };
  } catch {
    throw `Não foi possível ler ${arquivo.name}: uma pasta não é um arquivo XML. Escolha os arquivos XML das notas.`;
  }
}

// A linha do resultado de uma importação.
export function resumoDaImportacao(resultado: ResultadoImportacao): string {
  let texto =
    resultado.importadas === 1
      ? '1 nota importada'
      : `${resultado.importadas} notas importadas`;
  if (resultado.ja_estavam > 0) texto += ` · ${resultado.ja_estavam} já estavam no cofre`;
  if (resultado.recusadas.length > 0) texto += ` · ${resultado.recusadas.length} recusadas`;
  return texto;
}

export function textoDaConferencia(resultado: ResultadoConferencia): string {
  if (resultado.conferidas === 0) return 'Não há notas a conferir neste filtro.';
  let texto = `${resultado.conferidas} notas conferidas: ${resultado.ok} sem divergência e ${resultado.divergentes} com divergência.`;
  if (resultado.restantes > 0)
    texto += ` Faltam ${resultado.restantes}: clique em Conferir de novo.`;
  return texto;
}

export function textoDaReabertura(notas: number): string {
  return `${notas} notas voltaram para "A conferir". Clique em Conferir pendentes.`;
}

// A linha sob os contadores sobre as notas do Simples, ou null.
export function linhaDoSimples(resumo: ResumoNotas): string | null {
  if (resumo.dispensadas + resumo.nao_suportadas <= 0) return null;
  let texto = '';
  if (resumo.dispensadas > 0)
    texto += `${resumo.dispensadas} notas de clientes do Simples em 2026, dispensados de destacar IBS/CBS (LC 214/2025, art. 348). `;
  if (resumo.nao_suportadas > 0)
    texto += `${resumo.nao_suportadas} notas do Simples de 2027 em diante ainda não são conferidas (a calculadora do Simples entra numa próxima versão).`;
  return texto;
}

export function problemasDaNota(problemas: number): string {
  return problemas === 1 ? '1 item com problema' : `${problemas} itens com problema`;
}

export interface MarcadorConferencia {
  texto: string;
  tom: TomMarcador;
  detalhe: string | null;
}

function textoDe(valor: unknown): string {
  return typeof valor === 'string' ? valor : '';
}

function centavosDe(valor: unknown): number {
  return typeof valor === 'number' && Number.isFinite(valor) ? valor : 0;
}

// O marcador da coluna "Conferência" de um item, pelo resultado guardado.
export function marcadorDaConferencia(item: Pick<ItemNota, 'conferencia' | 'cst'>): MarcadorConferencia {
  let resultado: Record<string, unknown> | null = null;
  if (item.conferencia !== null) {
    try {
      const lido: unknown = JSON.parse(item.conferencia);
      if (lido !== null && typeof lido === 'object' && !Array.isArray(lido))
        resultado = lido as Record<string, unknown>;
    } catch {
      resultado = null;
    }
  }
  // Sem resultado legível: a conferir quando o item tem o grupo.
  const semResultado: MarcadorConferencia =
    item.cst !== null
      ? { texto: 'A conferir', tom: 'info', detalhe: null }
      : { texto: 'Sem grupo IBS/CBS', tom: 'neutro', detalhe: null };
  if (resultado === null) return semResultado;
  switch (resultado.situacao) {
    case 'ok':
      return { texto: 'Confere', tom: 'ok', detalhe: null };
    case 'sem_grupo':
      return { texto: 'Sem grupo IBS/CBS', tom: 'aviso', detalhe: null };
    case 'nao_calculado':
      return { texto: 'Não calculado', tom: 'aviso', detalhe: textoDe(resultado.motivo) };
    case 'erro':
      return {
        texto: `${textoDe(resultado.codigo)} · ${textoDe(resultado.titulo)}`,
        tom: 'erro',
        detalhe: textoDe(resultado.detalhe),
      };
    case 'divergente': {
      const ibs = centavosDe(resultado.v_ibs_uf) + centavosDe(resultado.v_ibs_mun);
      return {
        texto: 'Valor diferente',
        tom: 'erro',
        detalhe: `Receita: IBS ${formatarDinheiro(ibs)} · CBS ${formatarDinheiro(centavosDe(resultado.v_cbs))}`,
      };
    }
    default:
      return semResultado;
  }
}
