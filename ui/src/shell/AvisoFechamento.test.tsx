import { act } from 'react';
import { describe, expect, it } from 'vitest';

import { montar, talvezPorTestid, texto } from '../teste/montar';
import { AvisoFechamento, EVENTO_FECHANDO } from './AvisoFechamento';

describe('aviso do backup de fechamento', () => {
  it('aparece quando o programa avisa que está fazendo o backup antes de fechar', async () => {
    await montar(<AvisoFechamento />);
    expect(talvezPorTestid('aviso-fechamento')).toBeNull();
    await act(async () => {
      window.dispatchEvent(new Event(EVENTO_FECHANDO));
    });
    expect(texto(talvezPorTestid('aviso-fechamento'))).toBe(
      'Fazendo backup antes de fechar…O programa fecha sozinho quando o backup terminar.',
    );
  });
});
