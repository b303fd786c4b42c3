import { describe, expect, it } from 'vitest';

import {
  assuntoDaEntrega,
  linkEmail,
  linkWhatsapp,
  mensagemEntrega,
  mensagemPedido,
  mesAno,
  numeroWhatsapp,
  saudacao,
  textoDaCobranca,
  textoDaGeracao,
} from './mensagens';

describe('números de WhatsApp', () => {
  it.each([
    ['(19) 99812-3401', '5519998123401'],
    ['0 19 99812-3401', '5519998123401'],
    ['+55 19 99812-3401', '5519998123401'],
    ['0055 19 99812 3401', '5519998123401'],
    ['+55 (11) 3232-4100', '551132324100'],
    ['(11) 3232-4100', '551132324100'],
    ['99812-3401', null],
    ['3232-4100', null],
    ['12345', null],
    ['', null],
    [null, null],
    ['55 11 3232-41', '555511323241'], // ten digits: 55 is the area code
  ])('%s → %s', (telefone, esperado) => {
    expect(numeroWhatsapp(telefone)).toBe(esperado);
  });

  it('o link leva o texto codificado, e nada antes de ?text= sem número', () => {
    expect(linkWhatsapp('(19) 99812-3401', 'Olá!\nTudo bem? 100%')).toBe(
      'https://wa.me/5519998123401?text=Ol%C3%A1!%0ATudo%20bem%3F%20100%25',
    );
    expect(linkWhatsapp('12345', 'Oi')).toBe('https://wa.me/?text=Oi');
  });
});

describe('links de e-mail', () => {
  it.each([
    ['ana@cliente.com.br', 'mailto:ana@cliente.com.br?subject=Assunto&body=Corpo'],
    ['  ana@cliente.com  ', 'mailto:ana@cliente.com?subject=Assunto&body=Corpo'],
    ['ana+nf@cliente.com', 'mailto:ana%2Bnf@cliente.com?subject=Assunto&body=Corpo'],
    ['ana@@cliente.com', null],
    ['ana@b@cliente.com', null],
    ['ana@cliente', null],
    ['ana maria@cliente.com', null],
    ['<ana@cliente.com>', null],
    ['ana@cliente.com;bia@x.com', null],
    ['', null],
    [null, null],
  ])('%s', (email, esperado) => {
    expect(linkEmail(email, 'Assunto', 'Corpo')).toBe(esperado);
  });

  it('o corpo vai com CR LF entre as linhas', () => {
    expect(linkEmail('a@b.co', 'Documentos de 03/2026', 'um\ndois\r\ntrês')).toBe(
      'mailto:a@b.co?subject=Documentos%20de%2003%2F2026&body=um%0D%0Adois%0D%0Atr%C3%AAs',
    );
  });
});

describe('mensagens', () => {
  it('saudação com e sem pessoa de contato', () => {
    expect(saudacao('Bia', 'Contabilidade Horizonte')).toBe(
      'Olá, Bia! Aqui é da Contabilidade Horizonte.',
    );
    expect(saudacao(null, 'Contabilidade Horizonte')).toBe(
      'Olá! Aqui é da Contabilidade Horizonte.',
    );
  });

  it('pedido de documentos, linha a linha', () => {
    expect(
      mensagemPedido(
        { contato: 'Bia', competencia: '2026-02' },
        ['Extratos bancários do mês', 'Notas fiscais de compra'],
        'Horizonte',
      ).split('\n'),
    ).toEqual([
      'Olá, Bia! Aqui é da Horizonte.',
      'Para fechar o mês de 02/2026, ainda precisamos destes documentos:',
      '- Extratos bancários do mês',
      '- Notas fiscais de compra',
      'Pode nos enviar por aqui mesmo? Obrigado!',
    ]);
  });

  it.each([
    [{ titulo: 'DAS de 02/2026', vencimento: null, valor: null }, 'Enviamos: DAS de 02/2026.'],
    [
      { titulo: 'DAS', vencimento: '2026-03-20', valor: 35210 },
      'Enviamos: DAS (vencimento em 20/03/2026, valor de R$ 352,10).',
    ],
    [
      { titulo: 'FGTS', vencimento: '2026-03-07', valor: null },
      'Enviamos: FGTS (vencimento em 07/03/2026).',
    ],
    [{ titulo: 'GPS', vencimento: null, valor: 123450 }, 'Enviamos: GPS (valor de R$ 1.234,50).'],
  ])('aviso de entrega %#', (entrega, linha) => {
    expect(mensagemEntrega(entrega, null, 'Horizonte').split('\n')).toEqual([
      'Olá! Aqui é da Horizonte.',
      linha,
      'Por favor, confirme o recebimento respondendo esta mensagem. Obrigado!',
    ]);
  });

  it('textos da tela', () => {
    expect(mesAno('2026-03')).toBe('03/2026');
    expect(textoDaGeracao(0, '2026-02')).toBe('Todos os clientes ativos já têm pedido de 02/2026.');
    expect(textoDaGeracao(15, '2026-02')).toBe('15 pedido(s) de 02/2026 criado(s).');
    expect(textoDaCobranca({ contatos: 0, ultimo_contato_em: null })).toBe('ainda não cobrado');
    expect(textoDaCobranca({ contatos: 2, ultimo_contato_em: '2026-03-09T14:00:00.000Z' })).toBe(
      'cobrado 2× · última em 09/03/2026',
    );
    expect(Array.from(assuntoDaEntrega('ç'.repeat(125))).length).toBe(120);
  });
});
