// The capture panel's pure pieces: the certificate's validity badge, the wait in whole minutes,
// the sentence that reports a capture run and the checks of the certificate dialog.

import type { TomMarcador } from '../kit/Marcador';
import type { ClienteCaptura, ResultadoCaptura } from '../api/captura';
import { formatarData } from '../formatos';

export const TAMANHO_MAXIMO_CERTIFICADO = 131_072;
export const SENHA_MAXIMA_CERTIFICADO = 128;

export interface Selo {
  tom: TomMarcador;
  texto: string;
}

// The validity badge of a client row with a certificate: tone and "text DD/MM/AAAA".
export function seloDeValidade(linha: ClienteCaptura): Selo | null {
  switch (linha.validade) {
    case 'valido':
      return { tom: 'ok', texto: `Válido até ${formatarData(linha.valido_ate ?? '')}` };
    case 'vencendo':
      return { tom: 'aviso', texto: `Vence em ${formatarData(linha.valido_ate ?? '')}` };
    case 'vencido':
      return { tom: 'erro', texto: `Venceu em ${formatarData(linha.valido_ate ?? '')}` };
    case 'futuro':
      return { tom: 'neutro', texto: `Só vale a partir de ${formatarData(linha.valido_de ?? '')}` };
    default:
      return null;
  }
}

// The seconds still to wait as whole minutes, rounded up (none counts 0).
export function minutosDeEspera(segundos: number | null): number {
  return segundos && segundos > 0 ? Math.ceil(segundos / 60) : 0;
}

// What the panel says after a run: the tone and the sentence after "{cliente}: ".
export function relatoDaCaptura(r: ResultadoCaptura): { tom: 'ok' | 'erro'; texto: string } {
  const partes = [`${r.notas_importadas} nota(s) nova(s) no cofre`];
  if (r.ja_estavam > 0) partes.push(`${r.ja_estavam} já estavam`);
  if (r.resumos > 0) partes.push(`${r.resumos} só com o resumo (falta a ciência do cliente)`);
  if (r.eventos > 0) partes.push(`${r.eventos} evento(s)`);
  let fecho: string;
  if (r.fim === 'ha_mais') {
    fecho = 'Ainda há documentos: clique em "Buscar notas" de novo.';
  } else if (r.fim === 'rejeitada') {
    fecho = `A Receita recusou a consulta: ${r.cstat} ${r.motivo}`;
  } else if (r.cstat === 656) {
    fecho =
      'A Receita bloqueou este CNPJ por 1 hora (consumo indevido): outro sistema pode estar ' +
      'consultando as notas dele.';
  } else {
    fecho = 'Está em dia. Pela regra da Receita, a próxima busca só pode ser feita daqui a 1 hora.';
  }
  return {
    tom: r.fim === 'rejeitada' || r.cstat === 656 ? 'erro' : 'ok',
    texto: `${partes.join(', ')}. ${fecho}`,
  };
}

// The dialog's checks, in order; null when it may be sent.
export function conferirCertificado(
  clienteId: number | null,
  arquivo: { size: number } | null,
  senha: string,
): string | null {
  if (clienteId === null) return 'Escolha o cliente.';
  if (!arquivo) return 'Escolha o arquivo do certificado (.pfx ou .p12).';
  if (senha === '') return 'Digite a senha do certificado.';
  if (arquivo.size > TAMANHO_MAXIMO_CERTIFICADO) {
    return 'Arquivo grande demais para ser um certificado A1.';
  }
  return null;
}

// Bytes in standard Base64.
export function base64DeBytes(bytes: Uint8Array): string {
  let binario = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binario += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binario);
}
