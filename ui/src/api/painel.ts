// Operações que o painel do dia lê: o resumo da carteira, a geração das obrigações do mês, o
// resumo das obrigações e a agenda (uma vez para as atrasadas, outra para as que vêm).

import { comandosClientes } from './clientes';
import { comandosObrigacoes, type FiltroAgenda } from './obrigacoes';

export const comandosPainel = {
  resumoClientes: () => comandosClientes.resumo(),
  atualizarObrigacoes: () => comandosObrigacoes.atualizar(),
  resumoObrigacoes: () => comandosObrigacoes.resumo(),
  prazos: (filtro: FiltroAgenda) => comandosObrigacoes.listar(filtro, false),
};
