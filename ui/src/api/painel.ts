// What the day's dashboard reads: the portfolio summary, the month's obligation generation, the
// obligations summary and the agenda (once for the overdue ones, once for those coming).

import { comandosClientes } from './clientes';
import { comandosObrigacoes, type FiltroAgenda } from './obrigacoes';

export const comandosPainel = {
  resumoClientes: () => comandosClientes.resumo(),
  atualizarObrigacoes: () => comandosObrigacoes.atualizar(),
  resumoObrigacoes: () => comandosObrigacoes.resumo(),
  prazos: (filtro: FiltroAgenda) => comandosObrigacoes.listar(filtro, false),
};
