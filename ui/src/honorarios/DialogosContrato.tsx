import { useEffect, useState } from 'react';

import { comandosHonorarios, type Contrato, type Reajuste } from '../api/honorarios';
import { textoDoErro } from '../erros';
import { formatarData, formatarDinheiro, lerDinheiro } from '../formatos';
import { Campo } from '../kit/Campo';
import { estilos } from '../kit/estilos';
import { useSequencia } from '../sequencia';
import {
  lerPercentual,
  percentualParaCampo,
  previaReajuste,
  textoPercentual,
  valorParaCampo,
} from './honorarios';
import { Janela } from './Janela';

interface PropsContrato {
  // O contrato alterado; null para um contrato novo.
  contrato: Contrato | null;
  semContrato: [number, string][];
  hoje: string;
  aoFechar: () => void;
  aoConcluir: (texto: string) => void;
}

// Formulário "Novo contrato de honorários" / "Alterar contrato".
export function DialogoContrato({ contrato, semContrato, hoje, aoFechar, aoConcluir }: PropsContrato) {
  const [cliente, setCliente] = useState('');
  const [valor, setValor] = useState(contrato ? valorParaCampo(contrato.valor_mensal) : '');
  const [dia, setDia] = useState(String(contrato?.dia_vencimento ?? 10));
  const [mesSeguinte, setMesSeguinte] = useState(contrato?.vence_mes_seguinte ?? true);
  const [inicio, setInicio] = useState(contrato?.inicio ?? hoje.slice(0, 7));
  const [multa, setMulta] = useState(contrato ? percentualParaCampo(contrato.multa_ppm) : '0');
  const [juros, setJuros] = useState(contrato ? percentualParaCampo(contrato.juros_mes_ppm) : '0');
  const [observacao, setObservacao] = useState(contrato?.observacao ?? '');
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);

  async function enviar() {
    const valorMensal = contrato ? contrato.valor_mensal : lerDinheiro(valor);
    const multaPpm = lerPercentual(multa);
    const jurosPpm = lerPercentual(juros);
    if (!contrato && !cliente) return setErro('Escolha o cliente.');
    if (!valorMensal) return setErro('Informe o valor mensal.');
    if (multaPpm === null || jurosPpm === null) {
      return setErro('Multa e juros: digite só o número (ex.: 2 ou 0,5).');
    }
    setOcupado(true);
    setErro(null);
    try {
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
    } catch (recusa) {
      setErro(textoDoErro(recusa));
    } finally {
      setOcupado(false);
    }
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
      aoEnviar={() => void enviar()}
    >
      <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
        {contrato ? null : (
          <Campo rotulo="Cliente" className="md:col-span-2">
            <select
              data-testid="contrato-cliente"
              className={estilos.select}
              value={cliente}
              onChange={(evento) => setCliente(evento.target.value)}
            >
              <option value="">Escolha…</option>
              {semContrato.map(([id, nome]) => (
                <option key={id} value={id}>
                  {nome}
                </option>
              ))}
            </select>
          </Campo>
        )}
        <Campo
          rotulo="Valor mensal (R$)"
          dica={contrato ? 'Para mudar o valor, use "Reajustar".' : null}
        >
          <input
            data-testid="contrato-valor"
            className={estilos.input}
            inputMode="decimal"
            disabled={contrato !== null}
            value={valor}
            onChange={(evento) => setValor(evento.target.value)}
          />
        </Campo>
        <Campo rotulo="Dia do vencimento">
          <input
            data-testid="contrato-dia"
            className={estilos.input}
            type="number"
            min={1}
            max={31}
            value={dia}
            onChange={(evento) => setDia(evento.target.value)}
          />
        </Campo>
        <Campo rotulo="A mensalidade vence">
          <select
            data-testid="contrato-vence"
            className={estilos.select}
            value={mesSeguinte ? 'sim' : 'nao'}
            onChange={(evento) => setMesSeguinte(evento.target.value === 'sim')}
          >
            <option value="sim">No mês seguinte ao serviço</option>
            <option value="nao">No próprio mês</option>
          </select>
        </Campo>
        <Campo rotulo="Primeiro mês cobrado">
          <input
            data-testid="contrato-inicio"
            className={estilos.input}
            type="month"
            value={inicio}
            onChange={(evento) => setInicio(evento.target.value)}
          />
        </Campo>
        <Campo rotulo="Multa por atraso (%)">
          <input
            data-testid="contrato-multa"
            className={estilos.input}
            inputMode="decimal"
            value={multa}
            onChange={(evento) => setMulta(evento.target.value)}
          />
        </Campo>
        <Campo rotulo="Juros ao mês (%)">
          <input
            data-testid="contrato-juros"
            className={estilos.input}
            inputMode="decimal"
            value={juros}
            onChange={(evento) => setJuros(evento.target.value)}
          />
        </Campo>
        <Campo rotulo="Observação (opcional)" className="md:col-span-2">
          <input
            data-testid="contrato-observacao"
            className={estilos.input}
            maxLength={300}
            value={observacao}
            onChange={(evento) => setObservacao(evento.target.value)}
          />
        </Campo>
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
}

// Diálogo "Reajustar honorários", com a prévia do novo valor e o histórico do contrato.
export function DialogoReajuste({ contrato, aoFechar, aoConcluir }: PropsReajuste) {
  const [percentual, setPercentual] = useState('');
  const [motivo, setMotivo] = useState('');
  const [historico, setHistorico] = useState<Reajuste[]>([]);
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);
  const sequencia = useSequencia();

  useEffect(() => {
    const vale = sequencia.nova();
    comandosHonorarios.reajustes(contrato.id).then(
      (lista) => {
        if (vale()) setHistorico(Array.isArray(lista) ? lista : []);
      },
      (recusa) => {
        if (vale()) setErro(textoDoErro(recusa));
      },
    );
  }, [contrato.id, sequencia]);

  const ppm = lerPercentual(percentual);
  const dica =
    ppm !== null && ppm !== 0
      ? `Novo valor: ${formatarDinheiro(previaReajuste(contrato.valor_mensal, ppm))}`
      : 'Use o percentual do índice do contrato.';

  async function enviar() {
    if (ppm === null) return setErro('Digite o percentual (ex.: 4,5).');
    setOcupado(true);
    setErro(null);
    try {
      const novo = await comandosHonorarios.reajustar(contrato.id, ppm, motivo);
      aoConcluir(`Reajuste aplicado: novo valor mensal de ${formatarDinheiro(novo)}.`);
    } catch (recusa) {
      setErro(textoDoErro(recusa));
    } finally {
      setOcupado(false);
    }
  }

  return (
    <Janela
      titulo="Reajustar honorários"
      subtitulo={`${contrato.cliente} · hoje ${formatarDinheiro(contrato.valor_mensal)} por mês`}
      testid="dialogo-reajuste"
      erro={erro}
      aoFechar={aoFechar}
      acao={{ texto: 'Aplicar reajuste', desligado: ocupado }}
      aoEnviar={() => void enviar()}
    >
      <Campo rotulo="Reajuste (%)" dica={dica}>
        <input
          data-testid="reajuste-percentual"
          className={estilos.input}
          inputMode="decimal"
          autoFocus
          value={percentual}
          onChange={(evento) => setPercentual(evento.target.value)}
        />
      </Campo>
      <Campo rotulo="Índice ou motivo">
        <input
          data-testid="reajuste-motivo"
          className={estilos.input}
          maxLength={300}
          placeholder="Ex.: IPCA de 12 meses"
          value={motivo}
          onChange={(evento) => setMotivo(evento.target.value)}
        />
      </Campo>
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
