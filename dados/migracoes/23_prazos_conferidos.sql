UPDATE obrigacoes_modelos SET regra_tipo = 'ultimo_dia_util', regra_valor = 0
WHERE padrao = 1 AND codigo = 'dctfweb' AND regra_tipo = 'dia' AND regra_valor = 15;

UPDATE obrigacoes_modelos SET ajuste = 'posterga'
WHERE padrao = 1 AND codigo IN ('reinf', 'esocial') AND regra_tipo = 'dia' AND regra_valor = 15
    AND ajuste = 'antecipa';

UPDATE obrigacoes_modelos
SET nome = 'Opção do Simples pelo regime regular do IBS/CBS (1º semestre seguinte)',
    regra_tipo = 'ultimo_dia_util', regra_valor = 0
WHERE padrao = 1 AND codigo = 'opcao_ibs_cbs' AND regra_tipo = 'dia' AND regra_valor = 30;
