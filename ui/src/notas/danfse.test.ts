import { describe, expect, it, vi } from 'vitest';

import {
  FalhaDanfse,
  gerarDanfse,
  PRAZO_GERADOR_MS,
  TEXTO_DEMOROU,
  TEXTO_INSTALACAO,
  TEXTO_PDF_INVALIDO,
} from './danfse';

// Um trabalhador de mentira: guarda o que recebe e responde quando o teste manda.
class TrabalhadorFalso {
  onmessage: ((evento: MessageEvent) => void) | null = null;
  onerror: ((evento: Event) => void) | null = null;
  recebido: unknown[] = [];
  terminado = false;
  endereco: string;
  constructor(endereco: string) {
    this.endereco = endereco;
  }
  postMessage(dados: unknown) {
    this.recebido.push(dados);
  }
  terminate() {
    this.terminado = true;
  }
  responder(dados: unknown) {
    this.onmessage?.({ data: dados } as MessageEvent);
  }
}

function comTrabalhador() {
  let criado: TrabalhadorFalso | null = null;
  const criar = (endereco: string) => {
    criado = new TrabalhadorFalso(endereco);
    return criado as unknown as Worker;
  };
  return { criar, trabalhador: () => criado! };
}

async function falha(promessa: Promise<unknown>): Promise<string> {
  try {
    await promessa;
    return '(sem falha)';
  } catch (erro) {
    expect(erro).toBeInstanceOf(FalhaDanfse);
    return (erro as Error).message;
  }
}

describe('gerador do DANFSe', () => {
  it('pede ao trabalhador e devolve o PDF', async () => {
    const t = comTrabalhador();
    const promessa = gerarDanfse('<NFSe/>', 0, true, t.criar);
    expect(t.trabalhador().endereco).toBe('/danfse/trabalhador.js');
    expect(t.trabalhador().recebido).toEqual([{ xml: '<NFSe/>', stc: 0, canhoto: true }]);
    t.trabalhador().responder({ pdf: btoa('%PDF-1.7 teste') });
    const pdf = await promessa;
    expect(pdf.type).toBe('application/pdf');
    expect(await pdf.text()).toBe('%PDF-1.7 teste');
    expect(t.trabalhador().terminado).toBe(true);
  });

  it.each([
    [{ erro: 'gerador não encontrado', instalacao: true }, TEXTO_INSTALACAO],
    [{ erro: 'x'.repeat(500) }, 'Não foi possível gerar o DANFSe: ' + 'x'.repeat(200)],
    [{ pdf: btoa('<html>') }, TEXTO_PDF_INVALIDO],
    [{ pdf: '%%%' }, TEXTO_PDF_INVALIDO],
  ])('resposta %#', async (resposta, texto) => {
    const t = comTrabalhador();
    const promessa = gerarDanfse('<NFSe/>', 0, true, t.criar);
    t.trabalhador().responder(resposta);
    expect(await falha(promessa)).toBe(texto);
    expect(t.trabalhador().terminado).toBe(true);
  });

  it('erro do trabalhador e falta de trabalhadores dão o texto de instalação', async () => {
    const t = comTrabalhador();
    const promessa = gerarDanfse('<NFSe/>', 0, true, t.criar);
    t.trabalhador().onerror?.(new Event('error'));
    expect(await falha(promessa)).toBe(TEXTO_INSTALACAO);
    expect(await falha(gerarDanfse('<NFSe/>', 0, true, () => null))).toBe(TEXTO_INSTALACAO);
    vi.stubGlobal('Worker', undefined);
    try {
      expect(await falha(gerarDanfse('<NFSe/>'))).toBe(TEXTO_INSTALACAO);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('sem resposta em 90 segundos o trabalhador é parado', async () => {
    vi.useFakeTimers();
    const t = comTrabalhador();
    const promessa = falha(gerarDanfse('<NFSe/>', 0, true, t.criar));
    vi.advanceTimersByTime(PRAZO_GERADOR_MS - 1);
    expect(t.trabalhador().terminado).toBe(false);
    vi.advanceTimersByTime(1);
    expect(await promessa).toBe(TEXTO_DEMOROU);
    expect(t.trabalhador().terminado).toBe(true);
    // Uma resposta atrasada não muda nada.
    t.trabalhador().responder({ pdf: btoa('%PDF-') });
  });
});
