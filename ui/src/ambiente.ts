// Se há um programa por trás da página: na janela do programa ou no modo HTTP do driver de
// testes, que dá à página a mesma ponte. Num navegador solto (desenvolvimento) não há.

import { dentroDoPrograma } from './comandos';

export function haProgramaPorTras(): boolean {
  return dentroDoPrograma();
}
