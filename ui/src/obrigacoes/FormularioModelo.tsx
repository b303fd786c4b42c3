import { useState, type FormEvent } from 'react';

import type { Regime } from '../api/clientes';
import {
  comandosObrigacoes,
  type Ajuste,
  type Esfera,
  type ModeloEntrada,
  type Periodicidade,
  type Regra,
} from '../api/obrigacoes';
import { opcoesDeEsfera, opcoesDeRegime } from '../clientes/vocabulario';
import { textoDoErro } from '../erros';
import { Aviso } from '../kit/Aviso';
import { Campo } from '../kit/Campo';
import { CampoSelecao } from '../kit/CampoSelecao';
import { estilos } from '../kit/estilos';
import { useSequencia } from '../sequencia';
import {
  alternarRegime,
  lerUfs,
  mesesAbreviados,
  mudarPeriodicidade,
  numeroDaRegra,
  numeroDigitado,
  regraCom,
} from './modelos';

interface Props {
  // The model being edited; null for a new model.
  id: number | null;
  inicial: ModeloEntrada;
  aoCancelar: () => void;
  aoSalvar: () => void;
}

// The form of an obligation model (new or being edited).
const opcoesDePeriodicidade = [
  { valor: 'mensal', nome: 'Mensal' },
  { valor: 'trimestral', nome: 'Trimestral (mar, jun, set, dez)' },
  { valor: 'anual', nome: 'Anual' },
];

const opcoesDeTipoPrazo = [
  { valor: 'dia', nome: 'Dia fixo do mês' },
  { valor: 'dia_util', nome: 'N-ésimo dia útil' },
  { valor: 'ultimo_dia_util', nome: 'Último dia útil' },
];

const opcoesDeAjuste = [
  { valor: 'antecipa', nome: 'Antecipa' },
  { valor: 'posterga', nome: 'Adia' },
];

export function FormularioModelo({ id, inicial, aoCancelar, aoSalvar }: Props) {
  const [modelo, setModelo] = useState<ModeloEntrada>(inicial);
  const [erro, setErro] = useState<string | null>(null);
  const sequencia = useSequencia();
  const novo = id === null;
  const numero = numeroDaRegra(modelo.regra);

  function mudar(mudanca: Partial<ModeloEntrada>) {
    setModelo((atual) => ({ ...atual, ...mudanca }));
  }

  async function salvar(evento: FormEvent<HTMLFormElement>) {
    evento.preventDefault();
    // The numeric fields' limits apply before sending.
    if (!evento.currentTarget.checkValidity()) {
      evento.currentTarget.reportValidity();
      return;
    }
    const vale = sequencia.nova();
    setErro(null);
    try {
      await comandosObrigacoes.salvarModelo(id, modelo);
      if (vale()) aoSalvar();
    } catch (recusa) {
      if (vale()) setErro(textoDoErro(recusa));
    }
  }

  return (
    <form
      aria-label={novo ? 'Novo modelo' : 'Editar modelo'}
      data-testid="form-modelo"
      className={`${estilos.cartao} flex flex-col gap-4 p-5`}
      onSubmit={salvar}
    >
      <h2 className="font-titulo text-[18px] font-bold text-foreground">
        {novo ? 'Novo modelo de obrigação' : 'Editar modelo'}
      </h2>

      <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
        <Campo rotulo="Nome" className="md:col-span-3">
          <input
            data-testid="modelo-nome"
            className={estilos.input}
            value={modelo.nome}
            onChange={(evento) => mudar({ nome: evento.target.value })}
          />
        </Campo>
        <CampoSelecao
          rotulo="Esfera"
          idTeste="modelo-esfera"
          valor={modelo.esfera}
          opcoes={opcoesDeEsfera}
          aoMudar={(valor) => mudar({ esfera: valor as Esfera })}
        />
        <CampoSelecao
          rotulo="Periodicidade"
          idTeste="modelo-periodicidade"
          valor={modelo.periodicidade}
          opcoes={opcoesDePeriodicidade}
          aoMudar={(valor) => setModelo((atual) => mudarPeriodicidade(atual, valor as Periodicidade))}
        />
        {modelo.periodicidade === 'anual' ? (
          <CampoSelecao
            rotulo="Competência que gera"
            idTeste="modelo-mes-referencia"
            valor={String(modelo.mes_referencia ?? 12)}
            opcoes={mesesAbreviados.map((mes, i) => ({ valor: i + 1, nome: mes }))}
            aoMudar={(valor) => mudar({ mes_referencia: Number(valor) })}
          />
        ) : (
          <div className="hidden md:block" />
        )}

        <CampoSelecao
          rotulo="Tipo de prazo"
          idTeste="modelo-tipo-prazo"
          valor={modelo.regra.tipo}
          opcoes={opcoesDeTipoPrazo}
          aoMudar={(valor) => mudar({ regra: regraCom(valor as Regra['tipo'], numero) })}
        />
        {modelo.regra.tipo !== 'ultimo_dia_util' ? (
          <Campo rotulo={modelo.regra.tipo === 'dia' ? 'Dia' : 'Dia útil nº'}>
            <input
              type="number"
              min={1}
              max={31}
              data-testid="modelo-dia"
              className={estilos.input}
              value={numero}
              onChange={(evento) =>
                mudar({ regra: regraCom(modelo.regra.tipo, numeroDigitado(evento.target.value)) })
              }
            />
          </Campo>
        ) : null}
        <Campo rotulo="Meses após a competência">
          <input
            type="number"
            min={0}
            max={12}
            data-testid="modelo-meses-depois"
            className={estilos.input}
            value={modelo.meses_depois}
            onChange={(evento) => mudar({ meses_depois: numeroDigitado(evento.target.value) })}
          />
        </Campo>
        {modelo.regra.tipo === 'dia' ? (
          <CampoSelecao
            rotulo="Se cair em dia não útil"
            idTeste="modelo-ajuste"
            valor={modelo.ajuste}
            opcoes={opcoesDeAjuste}
            aoMudar={(valor) => mudar({ ajuste: valor as Ajuste })}
          />
        ) : null}
        <Campo rotulo="Avisar com quantos dias">
          <input
            type="number"
            min={0}
            max={60}
            data-testid="modelo-dias-alerta"
            className={estilos.input}
            value={modelo.dias_alerta}
            onChange={(evento) => mudar({ dias_alerta: numeroDigitado(evento.target.value) })}
          />
        </Campo>
        <Campo
          rotulo="Estados (UF) dos clientes"
          className="md:col-span-3"
          dica="Deixe vazio para valer em todo o Brasil. Para regras estaduais, como o ICMS, informe as siglas separadas por vírgula (ex.: SP, RJ) e crie um modelo para cada prazo."
        >
          <input
            data-testid="modelo-ufs"
            className={estilos.input}
            placeholder="Todas"
            value={modelo.ufs.join(', ')}
            onChange={(evento) => mudar({ ufs: lerUfs(evento.target.value) })}
          />
        </Campo>
      </div>

      <fieldset>
        <legend className="mb-2 text-[13px] font-medium text-muted-foreground">
          Regimes que têm esta obrigação
        </legend>
        <div className="flex flex-wrap gap-x-5 gap-y-2">
          {opcoesDeRegime.map((opcao) => (
            <label
              key={opcao.valor}
              className="inline-flex items-center gap-2 text-[14px] text-foreground"
            >
              <input
                type="checkbox"
                data-testid={`modelo-regime-${opcao.valor}`}
                className="size-4 accent-primary"
                checked={modelo.regimes.includes(opcao.valor)}
                onChange={(evento) =>
                  setModelo((atual) => ({
                    ...atual,
                    regimes: alternarRegime(
                      atual.regimes,
                      opcao.valor as Regime,
                      evento.target.checked,
                    ),
                  }))
                }
              />
              {opcao.nome}
            </label>
          ))}
        </div>
      </fieldset>

      {erro ? (
        <Aviso tipo="erro" testid="modelo-erro">
          {erro}
        </Aviso>
      ) : null}

      <div className="flex justify-end gap-2">
        <button
          type="button"
          data-testid="modelo-cancelar"
          className={estilos.secundario}
          onClick={aoCancelar}
        >
          Cancelar
        </button>
        <button type="submit" data-testid="modelo-salvar" className={estilos.primario}>
          Salvar modelo
        </button>
      </div>
    </form>
  );
}
