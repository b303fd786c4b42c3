// O DANFSe de uma NFS-e: o gerador oficial da Receita Federal (um módulo WebAssembly) roda num
// trabalhador em segundo plano, carregado de /danfse/trabalhador.js a cada documento, e devolve
// o PDF em base64. Aqui ficam o pedido ao trabalhador, os prazos, a conferência do PDF e o
// download.

export const TEXTO_INSTALACAO =
  'O gerador de DANFSe da Receita Federal não foi encontrado nesta instalação. Fale com o suporte da Telmaris.';
export const TEXTO_DEMOROU = 'O gerador de DANFSe demorou demais para responder. Tente de novo.';
export const TEXTO_PDF_INVALIDO = 'O gerador devolveu um arquivo inválido.';

// Quanto se espera pela resposta do trabalhador.
export const PRAZO_GERADOR_MS = 90_000;
// Quanto o endereço do PDF fica valendo depois do clique no download.
export const VALIDADE_DOWNLOAD_MS = 60_000;
export const ENDERECO_TRABALHADOR = '/danfse/trabalhador.js';

// Uma falha do gerador com o texto que o usuário vê.
export class FalhaDanfse extends Error {}

interface RespostaTrabalhador {
  pdf?: unknown;
  erro?: unknown;
  instalacao?: unknown;
}

// Como criar o trabalhador (os testes passam o seu); null quando a página não tem trabalhadores.
export type CriarTrabalhador = (endereco: string) => Worker | null;

function criarPadrao(endereco: string): Worker | null {
  return typeof Worker === 'undefined' ? null : new Worker(endereco);
}

function bytesDeBase64(texto: string): Uint8Array<ArrayBuffer> {
  const binario = atob(texto);
  const bytes = new Uint8Array(binario.length);
  for (let i = 0; i < binario.length; i++) bytes[i] = binario.charCodeAt(i);
  return bytes;
}

// O PDF do XML, ou uma FalhaDanfse com o texto para o usuário.
export function gerarDanfse(
  xml: string,
  stc = 0,
  canhoto = true,
  criar: CriarTrabalhador = criarPadrao,
): Promise<Blob> {
  return new Promise<Blob>((resolver, rejeitar) => {
    let trabalhador: Worker | null = null;
    try {
      trabalhador = criar(ENDERECO_TRABALHADOR);
    } catch {
      trabalhador = null;
    }
    if (trabalhador === null) {
      rejeitar(new FalhaDanfse(TEXTO_INSTALACAO));
      return;
    }
    let terminado = false;
    const terminar = (falha: string | null, pdf?: Blob) => {
      if (terminado) return;
      terminado = true;
      clearTimeout(prazo);
      trabalhador!.terminate();
      if (falha !== null) rejeitar(new FalhaDanfse(falha));
      else resolver(pdf!);
    };
    const prazo = setTimeout(() => terminar(TEXTO_DEMOROU), PRAZO_GERADOR_MS);
    trabalhador.onerror = () => terminar(TEXTO_INSTALACAO);
    trabalhador.onmessage = (evento: MessageEvent<RespostaTrabalhador>) => {
      const resposta = (evento.data ?? {}) as RespostaTrabalhador;
      if (typeof resposta.pdf !== 'string') {
        if (resposta.instalacao) terminar(TEXTO_INSTALACAO);
        else
          terminar(
            'Não foi possível gerar o DANFSe: ' + String(resposta.erro ?? '').slice(0, 200),
          );
        return;
      }
      let bytes: Uint8Array<ArrayBuffer>;
      try {
        bytes = bytesDeBase64(resposta.pdf);
      } catch {
        terminar(TEXTO_PDF_INVALIDO);
        return;
      }
      const inicio = String.fromCharCode(...bytes.slice(0, 5));
      if (inicio !== '%PDF-') terminar(TEXTO_PDF_INVALIDO);
      else terminar(null, new Blob([bytes], { type: 'application/pdf' }));
    };
    trabalhador.postMessage({ xml, stc, canhoto });
  });
}

// Oferece o PDF como download com o nome dado.
export function baixarArquivo(arquivo: Blob, nome: string): void {
  const endereco = URL.createObjectURL(arquivo);
  const link = document.createElement('a');
  link.href = endereco;
  link.download = nome;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(endereco), VALIDADE_DOWNLOAD_MS);
}
