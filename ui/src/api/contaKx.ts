// The office's KX account session on this computer: a page-wide notice that one now exists,
// given when a code sent to the account's mobile is confirmed (the cloud backup, the account
// dialog, the partner's password recovery). The remote-support client checks for a waiting
// request on it, since its first check may have been refused for lack of the account.

const ouvintes = new Set<() => void>();

// Tells every listener of this page; one listener's failure doesn't stop the others.
export function avisarContaConfirmada(): void {
  for (const ouvinte of [...ouvintes]) {
    try {
      ouvinte();
    } catch (erro) {
      console.error('Falha ao tratar a conta KX confirmada:', erro);
    }
  }
}

// Calls `ouvinte` after each confirmed code; returns the function that stops.
export function ouvirContaConfirmada(ouvinte: () => void): () => void {
  const proprio = () => ouvinte();
  ouvintes.add(proprio);
  return () => {
    ouvintes.delete(proprio);
  };
}

// The confirmation's own result; once it succeeded, the page is told.
export async function confirmandoConta<T>(confirmacao: Promise<T>): Promise<T> {
  const resultado = await confirmacao;
  avisarContaConfirmada();
  return resultado;
}
