// O texto do alerta de auditoria e selo: o que foi alterado por fora do programa.

import type { SituacaoSelo } from '../api/app';

// As mensagens do alerta, na ordem em que aparecem; nenhuma quando está tudo em ordem.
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
    mensagens.push(
      'A proteção dos usuários foi refeita neste computador (normal só se o Windows foi ' +
        'reinstalado ou se um backup foi restaurado em outro computador).',
    );
  }
  return mensagens;
}

// A frase inteira da barra, ou null quando não há o que avisar.
export function textoDoAlerta(mensagens: readonly string[], numeroSuporte: string): string | null {
  if (mensagens.length === 0) return null;
  return `Atenção: ${mensagens.join(' ')} Faça um backup e fale com a Telmaris: ${numeroSuporte}`;
}
