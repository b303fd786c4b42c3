import { X } from 'lucide-react';
import { useState, type FormEvent } from 'react';

import { comandosObrigacoes, type LinhaAgenda, type Situacao } from '../api/obrigacoes';
import { useEnvio } from '../envio';
import { formatarData } from '../formatos';
import { Aviso } from '../kit/Aviso';
import { Campo } from '../kit/Campo';
import { CampoTexto } from '../kit/CampoTexto';
import { Dialogo } from '../kit/Dialogo';
import { estilos } from '../kit/estilos';
import { RodapeFormulario } from '../kit/RodapeFormulario';
import { useSequencia } from '../sequencia';
import { mesEAno } from '../vocabulario';
import {
  escolhaInicial,
  escolhasDeBaixa,
  linhaFechada,
  montarBaixa,
  textoDaLinhaFechada,
} from './agenda';

interface Props {
  linha: LinhaAgenda;
  podeDispensar: boolean;
  aoFechar: () => void;
  // The completion was stored: whoever opened the dialog closes it and reads its list again.
  aoConcluir: () => void;
  // A lost-session refusal is shown in the dialog and, when given, this takes the user to sign-in.
  aoSessaoPerdida?: () => void;
}

// The completion dialog: changes an obligation's status, with receipt, note or reason.
export function DialogoDeBaixa(props: Props) {
  const { linha, podeDispensar, aoFechar, aoConcluir, aoSessaoPerdida } = props;
  const fechada = linhaFechada(linha);
  const escolhas = escolhasDeBaixa(linha, podeDispensar);
  const [situacao, setSituacao] = useState<Situacao>(() => escolhaInicial(linha));
  const [protocolo, setProtocolo] = useState(linha.protocolo ?? '');
  const [observacao, setObservacao] = useState(linha.observacao ?? '');
  const [naoGerarMais, setNaoGerarMais] = useState(false);
  const { ocupado: salvando, erro, enviar } = useEnvio(aoSessaoPerdida);
  const sequencia = useSequencia();

  function salvar(evento: FormEvent<HTMLFormElement>) {
    evento.preventDefault();
    if (salvando) return;
    // A reply that arrives after the dialog was closed no longer concludes it.
    const vale = sequencia.nova();
    void enviar(async () => {
      await comandosObrigacoes.baixar(
        linha.id,
        montarBaixa({ situacao, protocolo, observacao, naoGerarMais }),
      );
      if (vale()) aoConcluir();
    });
  }

  return (
    <Dialogo
      rotulo={`${linha.obrigacao} — ${linha.cliente}`}
      largura={560}
      aoFechar={aoFechar}
      testid="dialogo-baixa"
      aoEnviar={salvar}
      cabecalho={
        <div className="flex items-start gap-3">
          <div className="min-w-0 flex-1">
            <h2 className="font-titulo text-[18px] font-bold text-foreground">
              {linha.obrigacao}
            </h2>
            <p className="mt-0.5 text-[13.5px] text-muted-foreground">
              {linha.cliente} · competência {mesEAno(linha.competencia)} · vence{' '}
              {formatarData(linha.vencimento)}
            </p>
          </div>
          <button
            type="button"
            aria-label="Fechar"
            title="Fechar"
            data-testid="baixa-fechar"
            className="inline-flex size-8 shrink-0 items-center justify-center rounded-[10px] text-muted-foreground hover:bg-muted hover:text-foreground"
            onClick={aoFechar}
          >
            <X aria-hidden="true" size={18} strokeWidth={2} />
          </button>
        </div>
      }
      acoes={
        <div className="flex flex-col gap-4">
          {erro ? (
            <Aviso tipo="erro" testid="baixa-erro">
              {erro}
            </Aviso>
          ) : null}
          <RodapeFormulario
            idCancelar="baixa-cancelar"
            idConfirmar="baixa-salvar"
            rotulo="Salvar"
            rotuloOcupado="Salvando…"
            ocupado={salvando}
            aoCancelar={aoFechar}
          />
        </div>
      }
    >
      {fechada ? (
        <Aviso tipo="info" testid="baixa-info" className="mb-4">
          {textoDaLinhaFechada(linha)}
        </Aviso>
      ) : null}

      <div className="flex flex-col gap-4">
        <fieldset>
          <legend className="mb-2 text-[13px] font-medium text-muted-foreground">
            {fechada ? 'Ação' : 'Nova situação'}
          </legend>
          <div className="flex flex-wrap gap-2">
            {escolhas.map((escolha) => (
              <label
                key={escolha.valor}
                className={`inline-flex h-10 cursor-pointer items-center gap-2 rounded-[10px] border px-3.5 text-[14px] font-medium transition-colors ${
                  situacao === escolha.valor
                    ? 'border-primary bg-primary-soft text-primary'
                    : 'border-controle bg-card text-foreground hover:border-primary'
                }`}
              >
                <input
                  type="radio"
                  name="situacao-baixa"
                  data-testid={`baixa-escolha-${escolha.valor}`}
                  value={escolha.valor}
                  checked={situacao === escolha.valor}
                  className="accent-primary"
                  onChange={() => setSituacao(escolha.valor)}
                />
                {escolha.nome}
              </label>
            ))}
          </div>
        </fieldset>

        {situacao === 'entregue' ? (
          <CampoTexto
            rotulo="Recibo ou protocolo (opcional)"
            idTeste="baixa-protocolo"
            maxLength={120}
            valor={protocolo}
            aoMudar={setProtocolo}
          />
        ) : null}

        {situacao !== 'pendente' ? (
          <Campo
            rotulo={situacao === 'dispensada' ? 'Motivo da dispensa' : 'Observação (opcional)'}
          >
            <textarea
              data-testid="baixa-observacao"
              rows={2}
              maxLength={500}
              className={`${estilos.input} h-auto py-2.5`}
              value={observacao}
              onChange={(evento) => setObservacao(evento.target.value)}
            />
          </Campo>
        ) : null}

        {situacao === 'dispensada' ? (
          <label className="flex items-start gap-2.5 text-[14px] text-foreground">
            <input
              type="checkbox"
              data-testid="baixa-nao-gerar-mais"
              className="mt-1 size-4 accent-primary"
              checked={naoGerarMais}
              onChange={(evento) => setNaoGerarMais(evento.target.checked)}
            />
            <span>
              Não gerar mais para este cliente
              <span className="block text-[12.5px] text-muted-foreground">
                Também dispensa as próximas competências que já estão na agenda.
              </span>
            </span>
          </label>
        ) : null}
      </div>
    </Dialogo>
  );
}
