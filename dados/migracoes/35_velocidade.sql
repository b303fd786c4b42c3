CREATE INDEX obrigacoes_competencia ON obrigacoes (competencia, modelo_id, cliente_id);

CREATE INDEX obrigacoes_abertas ON obrigacoes (vencimento, responsavel_id)
WHERE situacao IN ('pendente', 'em_andamento');

CREATE INDEX obrigacoes_entregues ON obrigacoes (entregue_em) WHERE situacao = 'entregue';

CREATE INDEX honorarios_reajustes_contrato ON honorarios_reajustes (contrato_id, feito_em);

CREATE INDEX notas_recentes ON notas (emitida_em DESC, id DESC);

CREATE INDEX honorarios_abertas ON honorarios_cobrancas (vencimento, valor, cliente_id)
WHERE situacao = 'aberta';

CREATE INDEX honorarios_pagas ON honorarios_cobrancas (pago_em, valor_pago) WHERE situacao = 'paga';

CREATE INDEX honorarios_competencia ON honorarios_cobrancas (competencia, contrato_id);
