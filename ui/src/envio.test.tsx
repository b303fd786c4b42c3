import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { useEnvio, type OpcoesDeEnvio } from './envio';
import { TEXTO_PADRAO_ERRO } from './erros';
import { clicar, esperar, montar, porTestid, texto } from './teste/montar';
import { adiada } from './teste/programaFalso';

// A form with one button per way of sending; the action is the one the test hands over.
function Formulario(props: {
  acao: () => Promise<void>;
  opcoes?: OpcoesDeEnvio;
  aoSessaoPerdida?: () => void;
}) {
  const { ocupado, erro, mostrarErro, enviar } = useEnvio(props.aoSessaoPerdida);
  const [passou, setPassou] = useState<boolean | null>(null);
  return (
    <div>
      <p data-testid="erro">{erro ?? ''}</p>
      <p data-testid="passou">{String(passou)}</p>
      <button data-testid="conferir" onClick={() => mostrarErro('Escolha o cliente.')} />
      <button
        data-testid="enviar"
        disabled={ocupado}
        onClick={() => void enviar(props.acao, props.opcoes).then(setPassou)}
      />
    </div>
  );
}

const botaoEnviar = () => porTestid('enviar') as HTMLButtonElement;

describe('envio de formulário', () => {
  it('fica ocupado enquanto envia, mostra a recusa e limpa a linha no envio seguinte', async () => {
    let pedido = adiada<void>();
    await montar(<Formulario acao={() => pedido.promessa} />);
    await clicar(botaoEnviar());
    expect(botaoEnviar().disabled).toBe(true);
    pedido.rejeitar('Cobrança já recebida.');
    await esperar();
    expect(botaoEnviar().disabled).toBe(false);
    expect(texto(porTestid('erro'))).toBe('Cobrança já recebida.');

    pedido = adiada<void>();
    await clicar(botaoEnviar());
    expect(texto(porTestid('erro'))).toBe('');
    pedido.rejeitar(new Error('ponte caiu'));
    await esperar();
    expect(texto(porTestid('erro'))).toBe(TEXTO_PADRAO_ERRO);
  });

  it('mantém a linha de erro quando pedido, avisa o fim e diz se passou', async () => {
    const aoTerminar = vi.fn();
    let pedido = adiada<void>();
    await montar(
      <Formulario acao={() => pedido.promessa} opcoes={{ manterErro: true, aoTerminar }} />,
    );
    await clicar(porTestid('conferir'));
    await clicar(botaoEnviar());
    expect(texto(porTestid('erro'))).toBe('Escolha o cliente.');
    pedido.resolver();
    await esperar();
    expect(aoTerminar).toHaveBeenCalledTimes(1);
    expect(texto(porTestid('passou'))).toBe('true');

    pedido = adiada<void>();
    await clicar(botaoEnviar());
    pedido.rejeitar('Falhou.');
    await esperar();
    expect(aoTerminar).toHaveBeenCalledTimes(2);
    expect(texto(porTestid('erro'))).toBe('Falhou.');
    expect(texto(porTestid('passou'))).toBe('false');
  });

  it('sessão perdida: o texto aparece e a tela é avisada', async () => {
    const aoSessaoPerdida = vi.fn();
    await montar(
      <Formulario
        acao={() => Promise.reject('Sessão expirou. Entre de novo.')}
        aoSessaoPerdida={aoSessaoPerdida}
      />,
    );
    await clicar(botaoEnviar());
    expect(texto(porTestid('erro'))).toBe('Sessão expirou. Entre de novo.');
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
  });
});
