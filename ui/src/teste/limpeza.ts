import { afterEach, vi } from 'vitest';

import { desmontarTudo } from './montar';
import { removerProgramaFalso } from './programaFalso';

// After every component test: real timers again, every mounted tree unmounted and the fake
// program removed, so no test sees what the one before it left.
afterEach(async () => {
  vi.useRealTimers();
  await desmontarTudo();
  removerProgramaFalso();
});
