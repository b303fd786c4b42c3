// Opening the main window: the four questions to the program and what to show with the
// answers.

import { comandosApp } from '../api/app';
import { comandosGestao } from '../api/gestao';
import { sessaoPerdida } from '../erros';
import type { InfoApp, Loja, Sessao } from '../tipos';

export interface DadosDoInicio {
  loja: Loja | null;
  info: InfoApp;
  gestao: Sessao | null;
  precisaDono: boolean;
}

export type ResultadoDoInicio = { ok: true; dados: DadosDoInicio } | { ok: false; mensagem: string };

export const TEXTO_FALHA_INICIO = 'Não foi possível abrir os dados do escritório.';

// Nobody signed in is no error: the status's lost-session refusal counts as nobody.
async function sessaoAtual(): Promise<Sessao | null> {
  try {
    return (await comandosGestao.situacao()) ?? null;
  } catch (recusa) {
    if (sessaoPerdida(recusa)) return null;
    throw recusa;
  }
}

// Asks the four questions at once; any refusal ends the opening with its text.
export async function carregarInicio(): Promise<ResultadoDoInicio> {
  try {
    const [loja, info, gestao, precisaDono] = await Promise.all([
      comandosApp.obterLoja(),
      comandosApp.infoApp(),
      sessaoAtual(),
      comandosGestao.precisaDono(),
    ]);
    return { ok: true, dados: { loja: loja ?? null, info, gestao, precisaDono: precisaDono === true } };
  } catch (recusa) {
    return { ok: false, mensagem: typeof recusa === 'string' ? recusa : TEXTO_FALHA_INICIO };
  }
}

export type Vista = 'instalacao-1' | 'instalacao-2' | 'entrada' | 'moldura';

// What the window shows when the opening is done.
export function decidirVista(loja: Loja | null, precisaDono: boolean, gestao: Sessao | null): Vista {
  if (!loja) return 'instalacao-1';
  if (precisaDono) return 'instalacao-2';
  if (!gestao) return 'entrada';
  return 'moldura';
}
