// Whether a program stands behind the page: in the program's window or in the test driver's HTTP
// mode, which gives the page the same bridge. A plain browser (development) has none.

import { dentroDoPrograma } from './comandos';

export function haProgramaPorTras(): boolean {
  return dentroDoPrograma();
}
