// The text of the audit and seal alert: what was changed outside the program.

import type { SituacaoSelo } from '../api/app';
import { TEXTOS_SISTEMA } from '../sistema';

// The alert's messages, in the order they appear; none when everything is in order.
export function mensagensDoAlerta(
  auditoria: number | null | undefined,
  selo: SituacaoSelo | null | undefined,
): string[] {
  const mensagens: string[] = [];
  if (typeof auditoria === 'number') {
    mensagens.push(
      `O registro de auditoria nº ${auditoria} foi apagado ou alterado por fora do programa.`,
    );
  }
  const violados = selo?.violados ?? 0;
  if (violados === 1) {
    mensagens.push('1 usuário foi alterado por fora do programa e não pode entrar.');
  } else if (violados > 1) {
    mensagens.push(
      `${violados} usuários foram alterados por fora do programa e não podem entrar.`,
    );
  }
  if (selo?.refeito === true) {
    mensagens.push(TEXTOS_SISTEMA.protecaoRefeita);
  }
  return mensagens;
}

// The bar's whole sentence, or null when there is nothing to warn about.
export function textoDoAlerta(mensagens: readonly string[], numeroSuporte: string): string | null {
  if (mensagens.length === 0) return null;
  return `Atenção: ${mensagens.join(' ')} Faça um backup e fale com a Telmaris: ${numeroSuporte}`;
}
