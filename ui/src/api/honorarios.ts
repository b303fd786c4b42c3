// Operações dos honorários: painel, contratos e reajustes, cobranças do mês com baixa,
// cancelamento e régua de cobrança, e os dados do PIX do escritório.

import { chamarComando } from '../comandos';

export type Etapa = 'no_prazo' | 'lembrete' | 'aviso' | 'cobranca' | 'insistencia' | 'inadimplente';
export type SituacaoCobranca = 'aberta' | 'paga' | 'cancelada';
export type FormaPagamento = 'pix' | 'boleto' | 'transferencia' | 'dinheiro' | 'cartao' | 'outro';
export type FiltroSituacao = 'aberta' | 'vencida' | 'paga' | 'cancelada';

export interface PainelHonorarios {
  hoje: string;
  resumo: {
    contratos_ativos: number;
    mensalidade_total: number;
    a_receber: number;
    vencido: number;
    cobrancas_vencidas: number;
    recebido_no_mes: number;
    inadimplentes: number;
  };
  pix_configurado: boolean;
}

export interface Contrato {
  id: number;
  cliente_id: number;
  cliente: string;
  valor_mensal: number;
  dia_vencimento: number;
  vence_mes_seguinte: boolean;
  inicio: string;
  multa_ppm: number;
  juros_mes_ppm: number;
  observacao: string | null;
  ativo: boolean;
  ultimo_reajuste_em: string | null;
}

export interface ListaContratos {
  contratos: Contrato[];
  sem_contrato: [number, string][];
  sem_contrato_total: number;
}

export interface ContratoEntrada {
  cliente_id: number;
  valor_mensal: number;
  dia_vencimento: number;
  vence_mes_seguinte: boolean;
  inicio: string;
  multa_ppm: number;
  juros_mes_ppm: number;
  observacao: string;
}

export interface Reajuste {
  valor_antes: number;
  valor_depois: number;
  percentual_ppm: number;
  motivo: string;
  feito_por: string;
  feito_em: string;
}

export interface Cobranca {
  id: number;
  contrato_id: number;
  cliente_id: number;
  cliente: string;
  competencia: string;
  valor: number;
  vencimento: string;
  multa_ppm: number;
  juros_mes_ppm: number;
  situacao: SituacaoCobranca;
  pago_em: string | null;
  valor_pago: number | null;
  forma: FormaPagamento | null;
  observacao: string | null;
  contatos: number;
  ultimo_contato_em: string | null;
  encargos: { dias_atraso: number; multa: number; juros: number };
  total_hoje: number;
  etapa: Etapa | null;
}

export interface ConfigPix {
  chave_pix: string;
  recebedor: string;
  cidade: string;
}

export interface BaixaEntrada {
  pago_em: string;
  valor_pago: number;
  forma: FormaPagamento;
  observacao: string;
}

export const comandosHonorarios = {
  painel: () => chamarComando<PainelHonorarios>('honorarios_painel'),
  contratos: (busca: string) => chamarComando<ListaContratos>('honorarios_contratos', { busca }),
  salvarContrato: (id: number | null, contrato: ContratoEntrada) =>
    chamarComando<number>('honorarios_contrato_salvar', { id, contrato }),
  contratoAtivo: (id: number, ativo: boolean) =>
    chamarComando<null>('honorarios_contrato_ativo', { id, ativo }),
  reajustes: (contratoId: number) =>
    chamarComando<Reajuste[]>('honorarios_reajustes', { contratoId }),
  // Resolve com o novo valor mensal, em centavos.
  reajustar: (id: number, percentual_ppm: number, motivo: string) =>
    chamarComando<number>('honorarios_contrato_reajustar', {
      id,
      reajuste: { percentual_ppm, motivo },
    }),
  cobrancas: (situacao: FiltroSituacao | null, competencia: string | null) =>
    chamarComando<Cobranca[]>('honorarios_cobrancas', { filtro: { situacao, competencia } }),
  gerar: (competencia: string) =>
    chamarComando<{ criadas: number; ja_existiam: number }>('honorarios_gerar', { competencia }),
  pixDaCobranca: (id: number) =>
    chamarComando<{ copia_e_cola: string; valor: number }>('honorarios_cobranca_pix', { id }),
  contato: (id: number) => chamarComando<null>('honorarios_cobranca_contato', { id }),
  baixar: (id: number, baixa: BaixaEntrada) =>
    chamarComando<null>('honorarios_cobranca_baixar', { id, baixa }),
  cancelar: (id: number, motivo: string) =>
    chamarComando<null>('honorarios_cobranca_cancelar', { id, motivo }),
  reabrir: (id: number) => chamarComando<null>('honorarios_cobranca_reabrir', { id }),
  pixObter: () => chamarComando<ConfigPix | null>('honorarios_pix_obter'),
  pixSalvar: (config: ConfigPix, senha: string) =>
    chamarComando<ConfigPix>('honorarios_pix_salvar', { config, senha }),
};
