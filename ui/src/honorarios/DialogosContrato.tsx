import { useEffect, useState } from 'react';

import { comandosHonorarios, type Contrato, type Reajuste } from '../api/honorarios';
import { useEnvio } from '../envio';
import { formatarData, formatarDinheiro, lerDinheiro } from '../formatos';
import { CampoMes } from '../kit/CampoData';
import { CampoSelecao } from '../kit/CampoSelecao';
import { CampoTexto } from '../kit/CampoTexto';
import { useSequencia } from '../sequencia';
import {
  lerPercentual,
  percentualParaCampo,
  previaReajuste,
  textoPercentual,
  valorParaCampo,
} from './honorarios';
import { Janela } from './Janela';

const opcoesDeVencimento = [
  { valor: 'sim', nome: 'No mês seguinte ao serviço' },
  { valor: 'nao', nome: 'No próprio mês' },
];

interface PropsContrato {
  // O contrato alterado; null para um contrato novo.
  contrato: Contrato | null;
  semContrato: [number, string][];
  hoje: string;
  aoFechar: () => void;
  aoConcluir: (texto: string) => void;
  // Uma recusa de sessão perdida aparece no diálogo e leva a tela de volta à entrada.
  aoSessaoPerdida: () => void;
}

// Formulário "Novo contrato de honorários" / "Alterar contrato".
export function DialogoContrato(props: PropsContrato) {
  const { contrato, semContrato, hoje, aoFechar, aoConcluir, aoSessaoPerdida } = props;
  const [cliente, setCliente] = useState('');
  const [valor, setValor] = useState(contrato ? valorParaCampo(contrato.valor_mensal) : '');
  const [dia, setDia] = useState(String(contrato?.dia_vencimento ?? 10));
  const [mesSeguinte, setMesSeguinte] = useState(contrato?.vence_mes_seguinte ?? true);
  const [inicio, setInicio] = useState(contrato?.inicio ?? hoje.slice(0, 7));
  const [multa, setMulta] = useState(contrato ? percentualParaCampo(contrato.multa_ppm) : '0');
  const [juros, setJuros] = useState(contrato ? percentualParaCampo(contrato.juros_mes_ppm) : '0');
  const [observacao, setObservacao] = useState(contrato?.observacao ?? '');
  const { ocupado, erro, mostrarErro, enviar } = useEnvio(aoSessaoPerdida);

  function salvar() {
    const valorMensal = contrato ? contrato.valor_mensal : lerDinheiro(valor);
    const multaPpm = lerPercentual(multa);
    const jurosPpm = lerPercentual(juros);
    if (!contrato && !cliente) return mostrarErro('Escolha o cliente.');
    if (!valorMensal) return mostrarErro('Informe o valor mensal.');
    if (multaPpm === null || jurosPpm === null) {
      return mostrarErro('Multa e juros: digite só o número (ex.: 2 ou 0,5).');
    }
    void enviar(async () => {
      await comandosHonorarios.salvarContrato(contrato?.id ?? null, {
        cliente_id: contrato ? contrato.cliente_id : Number(cliente),
        valor_mensal: valorMensal,
        dia_vencimento: dia.trim() === '' ? 0 : Number(dia),
        vence_mes_seguinte: mesSeguinte,
        inicio,
        multa_ppm: multaPpm,
        juros_mes_ppm: jurosPpm,
        observacao,
      });
      aoConcluir(contrato ? 'Contrato alterado.' : 'Contrato criado. A cobrança do mês será gerada.');
    });
  }

  return (
    <Janela
      titulo={contrato ? 'Alterar contrato' : 'Novo contrato de honorários'}
      subtitulo={contrato?.cliente}
      testid="dialogo-contrato"
      largura={620}
      erro={erro}
      aoFechar={aoFechar}
      acao={{ texto: contrato ? 'Salvar alterações' : 'Criar contrato', desligado: ocupado }}
      aoEnviar={salvar}
    >
      <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
        {contrato ? null : (
          <CampoSelecao
            rotulo="Cliente"
            className="md:col-span-2"
            idTeste="contrato-cliente"
            valor={cliente}
            vazia="Escolha…"
            opcoes={semContrato.map(([id, nome]) => ({ valor: id, nome }))}
            aoMudar={setCliente}
          />
        )}
        <CampoTexto
          rotulo="Valor mensal (R$)"
          dica={contrato ? 'Para mudar o valor, use "Reajustar".' : null}
          idTeste="contrato-valor"
          inputMode="decimal"
          disabled={contrato !== null}
          valor={valor}
          aoMudar={setValor}
        />
        <CampoTexto
          rotulo="Dia do vencimento"
          idTeste="contrato-dia"
          type="number"
          min={1}
          max={31}
          valor={dia}
          aoMudar={setDia}
        />
        <CampoSelecao
          rotulo="A mensalidade vence"
          idTeste="contrato-vence"
          valor={mesSeguinte ? 'sim' : 'nao'}
          opcoes={opcoesDeVencimento}
          aoMudar={(escolha) => setMesSeguinte(escolha === 'sim')}
        />
        <CampoMes
          rotulo="Primeiro mês cobrado"
          idTeste="contrato-inicio"
          valor={inicio}
          aoMudar={setInicio}
        />
        <CampoTexto
          rotulo="Multa por atraso (%)"
          idTeste="contrato-multa"
          inputMode="decimal"
          valor={multa}
          aoMudar={setMulta}
        />
        <CampoTexto
          rotulo="Juros ao mês (%)"
          idTeste="contrato-juros"
          inputMode="decimal"
          valor={juros}
          aoMudar={setJuros}
        />
        <CampoTexto
          rotulo="Observação (opcional)"
          className="md:col-span-2"
          idTeste="contrato-observacao"
          maxLength={300}
          valor={observacao}
          aoMudar={setObservacao}
        />
      </div>
      <p className="text-[12.5px] text-muted-foreground">
        Multa e juros são os do contrato assinado com o cliente. O sistema não sugere percentual:
        deixe 0 se o contrato não prevê.
      </p>
    </Janela>
  );
}

interface PropsReajuste {
  contrato: Contrato;
  aoFechar: () => void;
  aoConcluir: (texto: string) => void;
  // Uma recusa de sessão perdida aparece no diálogo e leva a tela de volta à entrada.
  aoSessaoPerdida: () => void;
}

// Diálogo "Reajustar honorários", com a prévia do novo valor e o histórico do contrato.
export function DialogoReajuste(props: PropsReajuste) {
  const { contrato, aoFechar, aoConcluir, aoSessaoPerdida } = props;
  const [percentual, setPercentual] = useState('');
  const [motivo, setMotivo] = useState('');
  const [historico, setHistorico] = useState<Reajuste[]>([]);
  const { ocupado, erro, mostrarErro, recusar, enviar } = useEnvio(aoSessaoPerdida);
  const sequencia = useSequencia();

  useEffect(() => {
    const vale = sequencia.nova();
    comandosHonorarios.reajustes(contrato.id).then(
      (lista) => {
        if (vale()) setHistorico(Array.isArray(lista) ? lista : []);
      },
      (recusa) => {
        if (vale()) recusar(recusa);
      },
    );
  }, [contrato.id, sequencia, recusar]);

  const ppm = lerPercentual(percentual);
  const dica =
    ppm !== null && ppm !== 0
      ? `Novo valor: ${formatarDinheiro(previaReajuste(contrato.valor_mensal, ppm))}`
      : 'Use o percentual do índice do contrato.';

  function reajustar() {
    if (ppm === null) return mostrarErro('Digite o percentual (ex.: 4,5).');
    void enviar(async () => {
      const novo = await comandosHonorarios.reajustar(contrato.id, ppm, motivo);
      aoConcluir(`Reajuste aplicado: novo valor mensal de ${formatarDinheiro(novo)}.`);
    });
  }

  return (
    <Janela
      titulo="Reajustar honorários"
      subtitulo={`${contrato.cliente} · hoje ${formatarDinheiro(contrato.valor_mensal)} por mês`}
      testid="dialogo-reajuste"
      erro={erro}
      aoFechar={aoFechar}
      acao={{ texto: 'Aplicar reajuste', desligado: ocupado }}
      aoEnviar={reajustar}
    >
      <CampoTexto
        rotulo="Reajuste (%)"
        dica={dica}
        idTeste="reajuste-percentual"
        inputMode="decimal"
        autoFocus
        valor={percentual}
        aoMudar={setPercentual}
      />
      <CampoTexto
        rotulo="Índice ou motivo"
        idTeste="reajuste-motivo"
        maxLength={300}
        placeholder="Ex.: IPCA de 12 meses"
        valor={motivo}
        aoMudar={setMotivo}
      />
      <p className="text-[12.5px] text-muted-foreground">
        O sistema não busca índices: confira o percentual na fonte oficial (IBGE, FGV) antes de
        aplicar. O novo valor vale para as próximas cobranças; as já geradas não mudam.
      </p>
      {historico.length > 0 ? (
        <ul data-testid="reajuste-historico" className="rounded-[10px] bg-muted px-3.5 py-2.5">
          {historico.map((linha, indice) => (
            <li key={indice} className="text-[12.5px] text-muted-foreground">
              {`${formatarData(linha.feito_em)}: ${formatarDinheiro(linha.valor_antes)} → ${formatarDinheiro(
                linha.valor_depois,
              )} (${textoPercentual(linha.percentual_ppm)}, ${linha.motivo}) por ${linha.feito_por}`}
            </li>
          ))}
        </ul>
      ) : null}
    </Janela>
  );
}
