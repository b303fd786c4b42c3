// Se há um programa por trás da página: dentro da janela do programa, ou no modo HTTP de testes,
// quando a página recebeu o token de acesso. Num navegador solto (desenvolvimento) não há.

import { dentroDoPrograma, tokenDeAcesso } from './comandos';

export function haProgramaPorTras(): boolean {
  if (dentroDoPrograma()) return true;
  try {
    return tokenDeAcesso() !== null;
  } catch {
    return false;
  }
}
