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
  // O modelo em edição; null para um modelo novo.
  id: number | null;
  inicial: ModeloEntrada;
  aoCancelar: () => void;
  aoSalvar: () => void;
}

// Formulário de um modelo de obrigação (novo ou em edição).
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
    // Os limites dos campos numéricos valem antes de enviar.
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
        <Campo rotulo="Esfera">
          <select
            data-testid="modelo-esfera"
            className={estilos.select}
            value={modelo.esfera}
            onChange={(evento) => mudar({ esfera: evento.target.value as Esfera })}
          >
            {opcoesDeEsfera.map((opcao) => (
              <option key={opcao.valor} value={opcao.valor}>
                {opcao.nome}
              </option>
            ))}
          </select>
        </Campo>
        <Campo rotulo="Periodicidade">
          <select
            data-testid="modelo-periodicidade"
            className={estilos.select}
            value={modelo.periodicidade}
            onChange={(evento) =>
              setModelo((atual) => mudarPeriodicidade(atual, evento.target.value as Periodicidade))
            }
          >
            <option value="mensal">Mensal</option>
            <option value="trimestral">Trimestral (mar, jun, set, dez)</option>
            <option value="anual">Anual</option>
          </select>
        </Campo>
        {modelo.periodicidade === 'anual' ? (
          <Campo rotulo="Competência que gera">
            <select
              data-testid="modelo-mes-referencia"
              className={estilos.select}
              value={String(modelo.mes_referencia ?? 12)}
              onChange={(evento) => mudar({ mes_referencia: Number(evento.target.value) })}
            >
              {mesesAbreviados.map((mes, i) => (
                <option key={mes} value={i + 1}>
                  {mes}
                </option>
              ))}
            </select>
          </Campo>
        ) : (
          <div className="hidden md:block" />
        )}

        <Campo rotulo="Tipo de prazo">
          <select
            data-testid="modelo-tipo-prazo"
            className={estilos.select}
            value={modelo.regra.tipo}
            onChange={(evento) =>
              mudar({ regra: regraCom(evento.target.value as Regra['tipo'], numero) })
            }
          >
            <option value="dia">Dia fixo do mês</option>
            <option value="dia_util">N-ésimo dia útil</option>
            <option value="ultimo_dia_util">Último dia útil</option>
          </select>
        </Campo>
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
          <Campo rotulo="Se cair em dia não útil">
            <select
              data-testid="modelo-ajuste"
              className={estilos.select}
              value={modelo.ajuste}
              onChange={(evento) => mudar({ ajuste: evento.target.value as Ajuste })}
            >
              <option value="antecipa">Antecipa</option>
              <option value="posterga">Adia</option>
            </select>
          </Campo>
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
