import { describe, expect, it, vi } from 'vitest';

import { adiada, instalarProgramaFalso } from '../teste/programaFalso';
import { clicar, digitar, enviar, montar, porTestid, talvezPorTestid, texto } from '../teste/montar';
import { Entrada } from './Entrada';
import { limparCodigo } from './Recuperacao';

const disponivel = {
  disponivel: true,
  motivo: null,
  celular: '(11) 9****-1234',
  donos: [
    { login: 'bia', nome: 'Beatriz Lima' },
    { login: 'caio', nome: 'Caio Prado' },
  ],
};

describe('entrada', () => {
  it('uma entrada recusada apaga só a senha e mostra a frase', async () => {
    const aoEntrar = vi.fn();
    instalarProgramaFalso({
      gestao_entrar: () => {
        throw 'Usuário ou senha incorretos.';
      },
    });
    await montar(<Entrada nomeEscritorio="Aurora" demonstracao={false} aoEntrar={aoEntrar} />);
    await digitar(porTestid('entrada-usuario'), 'ana');
    await digitar(porTestid('entrada-senha'), 'errada');
    await enviar(porTestid('entrada-entrar'));
    expect(texto(porTestid('entrada-erro'))).toBe('Usuário ou senha incorretos.');
    expect((porTestid('entrada-usuario') as HTMLInputElement).value).toBe('ana');
    expect((porTestid('entrada-senha') as HTMLInputElement).value).toBe('');
    expect(aoEntrar).not.toHaveBeenCalled();
  });

  it('na demonstração sugere o coordenador e o analista', async () => {
    instalarProgramaFalso();
    const caixa = await montar(<Entrada nomeEscritorio="Aurora" demonstracao aoEntrar={vi.fn()} />);
    expect(texto(caixa)).toMatch(/Ao sair do computador, clique em Sair\. Na demonstração, entre como \S+ \(coordenador, senha 5724\) ou \S+ \(analista, senha 9361\)\./);
  });
});

describe('recuperação da senha do sócio', () => {
  it('o código só guarda dígitos, no máximo seis', () => {
    expect(limparCodigo('12a-3 4.5678')).toBe('123456');
    expect(limparCodigo('abc')).toBe('');
  });

  it('com dois sócios oferece a escolha, pede o código e troca a senha', async () => {
    const programa = instalarProgramaFalso({
      senha_recuperar_situacao: () => disponivel,
      senha_recuperar_pedir: () => '(11) 9****-1234',
      senha_recuperar_confirmar: () => null,
    });
    await montar(<Entrada nomeEscritorio="Aurora" demonstracao={false} aoEntrar={vi.fn()} />);
    await digitar(porTestid('entrada-usuario'), 'bia');
    await clicar(porTestid('entrada-esqueci'));
    expect(texto(porTestid('recuperacao'))).toContain(
      'Vamos mandar um código de 6 números para o WhatsApp (11) 9****-1234, o celular do sócio cadastrado na conta deste programa.',
    );
    await clicar(porTestid('recuperacao-pedir'));
    expect(texto(porTestid('recuperacao-enviado'))).toBe(
      'Código enviado para (11) 9****-1234. Ele vale por alguns minutos.',
    );
    const socio = porTestid('recuperacao-socio') as HTMLSelectElement;
    expect(socio.value).toBe('bia');
    expect([...socio.options].map((o) => o.text)).toEqual(['Beatriz Lima (bia)', 'Caio Prado (caio)']);

    const trocar = porTestid('recuperacao-trocar') as HTMLButtonElement;
    await digitar(porTestid('recuperacao-codigo'), '12x34');
    expect((porTestid('recuperacao-codigo') as HTMLInputElement).value).toBe('1234');
    await digitar(porTestid('recuperacao-senha'), 'novasenha');
    expect(trocar.disabled).toBe(true);
    await digitar(porTestid('recuperacao-codigo'), '123456');
    expect(trocar.disabled).toBe(false);

    await digitar(porTestid('recuperacao-repetir'), 'outra');
    await enviar(trocar);
    expect(texto(porTestid('recuperacao-erro'))).toBe('As duas senhas não são iguais.');
    expect(programa.de('senha_recuperar_confirmar')).toHaveLength(0);

    await digitar(socio, 'caio');
    await digitar(porTestid('recuperacao-repetir'), 'novasenha');
    await enviar(porTestid('recuperacao-trocar'));
    expect(programa.de('senha_recuperar_confirmar')).toEqual([
      { codigo: '123456', login: 'caio', senha: 'novasenha' },
    ]);
    // Back at sign-in, with the note and what had already been typed.
    expect(texto(porTestid('entrada-recado'))).toBe('Senha trocada. Entre com a senha nova.');
    expect((porTestid('entrada-usuario') as HTMLInputElement).value).toBe('bia');
  });

  it('com um sócio só mostra a linha, sem escolha', async () => {
    instalarProgramaFalso({
      senha_recuperar_situacao: () => ({ ...disponivel, donos: [disponivel.donos[0]] }),
      senha_recuperar_pedir: () => '(11) 9****-1234',
    });
    await montar(<Entrada nomeEscritorio="Aurora" demonstracao={false} aoEntrar={vi.fn()} />);
    await clicar(porTestid('entrada-esqueci'));
    await clicar(porTestid('recuperacao-pedir'));
    expect(talvezPorTestid('recuperacao-socio')).toBeNull();
    expect(texto(porTestid('recuperacao'))).toContain('Usuário do sócio: bia (Beatriz Lima)');
  });

  it('voltar enquanto a confirmação de segurança espera fecha a janela dela', async () => {
    const pedido = adiada<string>();
    const programa = instalarProgramaFalso({
      senha_recuperar_situacao: () => disponivel,
      senha_recuperar_pedir: () => pedido.promessa,
      confirmacao_cancelar: () => null,
    });
    await montar(<Entrada nomeEscritorio="Aurora" demonstracao={false} aoEntrar={vi.fn()} />);
    await clicar(porTestid('entrada-esqueci'));
    await clicar(porTestid('recuperacao-pedir'));
    await clicar(porTestid('recuperacao-voltar'));
    expect(programa.de('confirmacao_cancelar')).toHaveLength(1);
    expect(talvezPorTestid('recuperacao')).toBeNull();
    pedido.rejeitar('Confirmação de segurança cancelada.');
  });

  it('indisponível mostra só o motivo', async () => {
    instalarProgramaFalso({
      senha_recuperar_situacao: () => ({
        disponivel: false,
        motivo: 'Na demonstração não há recuperação de senha.',
        celular: null,
        donos: [],
      }),
    });
    await montar(<Entrada nomeEscritorio="Aurora" demonstracao={false} aoEntrar={vi.fn()} />);
    await clicar(porTestid('entrada-esqueci'));
    expect(texto(porTestid('recuperacao-motivo'))).toBe('Na demonstração não há recuperação de senha.');
    expect(talvezPorTestid('recuperacao-pedir')).toBeNull();
  });

  it('uma recusa da situação aparece como veio, e Voltar limpa o erro da entrada', async () => {
    instalarProgramaFalso({
      gestao_entrar: () => {
        throw 'Usuário ou senha incorretos.';
      },
    });
    await montar(<Entrada nomeEscritorio="Aurora" demonstracao={false} aoEntrar={vi.fn()} />);
    await enviar(porTestid('entrada-entrar'));
    expect(talvezPorTestid('entrada-erro')).not.toBeNull();
    await clicar(porTestid('entrada-esqueci'));
    expect(texto(porTestid('recuperacao-erro'))).toBe('Comando ainda não disponível nesta versão.');
    await clicar(porTestid('recuperacao-voltar'));
    expect(talvezPorTestid('entrada-erro')).toBeNull();
    expect(talvezPorTestid('entrada-recado')).toBeNull();
  });
});
