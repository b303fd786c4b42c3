// The program's window at a laptop's size, in demonstration mode. Each check writes one line:
// "ok <what>" or "falha <what>: <detail>"; the last line is "fim". Run by the test program
// quorvel-janela-roteiro in the main window's page.
(() => {
  if (window.top !== window || window.__roteiroQuorvel) return;
  window.__roteiroQuorvel = true;

  const canal = window.webkit.messageHandlers.quorvel;
  const pedir = async (acao, dados = {}) => {
    const resposta = await canal.postMessage({ qvTeste: acao, ...dados });
    const valor = typeof resposta === 'string' ? JSON.parse(resposta) : resposta;
    if (valor && valor.erro) throw new Error(`${acao}: ${valor.erro}`);
    return valor;
  };
  const relatar = (texto) => pedir('relatar', { texto });
  const quadro = () =>
    new Promise((pronto) => requestAnimationFrame(() => requestAnimationFrame(pronto)));
  const $ = (testid) => document.querySelector(`[data-testid="${testid}"]`);

  // Waits, frame by frame, for a condition of the page.
  async function esperar(condicao, oQue) {
    for (let i = 0; i < 2000; i++) {
      const valor = condicao();
      if (valor) return valor;
      await quadro();
    }
    throw new Error(`não aconteceu: ${oQue}`);
  }

  function conferir(oQue, certo, detalhe) {
    return relatar(certo ? `ok ${oQue}` : `falha ${oQue}: ${detalhe}`);
  }

  // Sets a field's value as typing would (React hears the input event).
  function preencher(campo, valor) {
    const definir = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    definir.call(campo, valor);
    campo.dispatchEvent(new Event('input', { bubbles: true }));
  }

  async function entrar(login, senha) {
    const usuario = await esperar(() => $('entrada-usuario'), 'a tela de entrada');
    preencher(usuario, login);
    preencher($('entrada-senha'), senha);
    $('entrada-entrar').click();
    await esperar(() => $('moldura'), 'a moldura depois de entrar');
  }

  async function irPara(tela) {
    $(`menu-${tela}`).click();
    await esperar(() => $('area-da-tela')?.dataset.tela === tela, `a tela ${tela}`);
  }

  // Whether the element is seen whole in the window and is what a click at its centre reaches
  // (nothing scrolled away, clipped or covering it).
  function aVista(elemento) {
    const r = elemento.getBoundingClientRect();
    if (r.width === 0 || r.top < 0 || r.left < 0) return false;
    if (r.bottom > window.innerHeight || r.right > window.innerWidth) return false;
    const alcancado = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return alcancado !== null && elemento.contains(alcancado);
  }

  function botaoComTexto(dentro, texto) {
    return [...dentro.querySelectorAll('button')].find((b) => b.textContent.trim() === texto);
  }

  // A dialog opened by `abrir`: its heading and the action named `acao` must be in view as it
  // opens, without scrolling.
  async function conferirDialogo(nome, testid, abrir, acao) {
    abrir();
    const dialogo = await esperar(() => $(testid), `o diálogo ${nome}`);
    const botao = await esperar(() => botaoComTexto(dialogo, acao), `"${acao}" em ${nome}`);
    await quadro();
    const titulo = dialogo.querySelector('h2, h3');
    const r = botao.getBoundingClientRect();
    await conferir(
      `${nome}: "${acao}" à vista em ${innerWidth}x${innerHeight}`,
      aVista(botao) && titulo !== null && aVista(titulo),
      `botão em y=${Math.round(r.top)}..${Math.round(r.bottom)}, diálogo ${Math.round(
        dialogo.getBoundingClientRect().height,
      )} px de altura`,
    );
    return dialogo;
  }

  async function fechar(dialogo) {
    dialogo.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await esperar(() => !dialogo.isConnected, 'o diálogo fechar');
  }

  // A photo of an area that no longer changes between two frames.
  async function foto(nome, r) {
    const area = { x: Math.round(r.left), y: Math.round(r.top), l: Math.round(r.width), a: Math.round(r.height) };
    for (let i = 0; i < 50; i++) {
      await quadro();
      await pedir('foto', { nome: `${nome}-antes`, ...area });
      await quadro();
      await pedir('foto', { nome, ...area });
      if ((await pedir('diferenca', { a: `${nome}-antes`, b: nome })).diferenca === 0) return;
    }
    throw new Error(`a área de ${nome} não parou de mudar`);
  }

  // An empty date or month field must look like an empty text field showing `modelo`, and once
  // filled must show its value in the text colour.
  async function conferirCampoVazio(nome, campo, modelo, valor) {
    await esperar(() => campo.value === '', `${nome} vazio`);
    campo.blur();
    await quadro();
    const r = campo.getBoundingClientRect();
    // The text part of the field (the picker's button, where there is one, is at the right).
    const texto = { left: r.left + 2, top: r.top + 2, width: Math.min(150, r.width - 40), height: r.height - 4 };
    await foto(`${nome}-vazio`, texto);

    const modeloVazio = document.createElement('input');
    modeloVazio.type = 'text';
    modeloVazio.placeholder = modelo;
    modeloVazio.className = campo.className.replace('campo-calendario', '');
    Object.assign(modeloVazio.style, {
      position: 'fixed',
      left: `${r.left}px`,
      top: `${r.top}px`,
      width: `${r.width}px`,
      height: `${r.height}px`,
      zIndex: '1000',
    });
    document.body.append(modeloVazio);
    await foto(`${nome}-modelo`, texto);
    modeloVazio.remove();
    const { diferenca } = await pedir('diferenca', { a: `${nome}-vazio`, b: `${nome}-modelo` });
    await conferir(
      `${nome} vazio mostra "${modelo}"`,
      diferenca < 0.02,
      `${Math.round(diferenca * 1000) / 10}% dos pontos diferem de um campo vazio com "${modelo}"`,
    );

    preencher(campo, valor);
    await esperar(() => campo.value === valor, `${nome} preenchido`);
    await foto(`${nome}-preenchido`, texto);
    const vazio = (await pedir('escuro', { nome: `${nome}-vazio` })).escuro;
    const preenchido = (await pedir('escuro', { nome: `${nome}-preenchido` })).escuro;
    await conferir(
      `${nome} preenchido mostra a data na cor do texto`,
      preenchido < 80 && vazio > 80,
      `o ponto mais escuro vale ${preenchido} preenchido e ${vazio} vazio (0 a 255)`,
    );
    preencher(campo, '');
  }

  async function roteiro() {
    await entrar('juliana', '9361');
    await relatar(`janela ${innerWidth}x${innerHeight}`);

    // Each screen opens at its top, whatever the scroll of the screen before.
    const painel = $('area-da-tela');
    painel.scrollTop = 51;
    await quadro();
    await irPara('configuracoes');
    await quadro();
    const topo = $('area-da-tela').scrollTop + (document.scrollingElement?.scrollTop ?? 0);
    await conferir('Configurações abre no topo', topo === 0, `aberta ${topo} px para baixo`);

    // The exit button's hint, under the pointer, goes with the button.
    const sair = $('botao-sair');
    const r = sair.getBoundingClientRect();
    await pedir('ponteiro', { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) });
    await esperar(() => sair.matches(':hover'), 'o ponteiro sobre Sair');
    await quadro();
    sair.click();
    await esperar(() => $('entrada-usuario'), 'a tela de entrada');
    await quadro();
    const { dica } = await pedir('dica');
    await conferir('a dica de Sair não fica na tela de entrada', !dica, 'a janela ainda mostra a dica');
    await pedir('ponteiro', { x: 5, y: 5 });

    // Another person signing in starts at the day's dashboard.
    await entrar('marcos', '5724');
    await conferir(
      'quem entra depois começa no Painel do dia',
      $('area-da-tela').dataset.tela === 'painel',
      `abriu ${$('area-da-tela').dataset.tela}`,
    );

    // Dialogs taller than the window keep their actions in view.
    await irPara('tarefas');
    await esperar(() => $('tarefas-nova'), 'o botão Nova tarefa');
    const tarefa = await conferirDialogo(
      'Tarefas › Nova tarefa',
      'dialogo-tarefa',
      () => $('tarefas-nova').click(),
      'Criar tarefa',
    );
    await conferirCampoVazio('Prazo', $('tarefa-prazo'), 'dd/mm/aaaa', '2026-12-20');
    await fechar(tarefa);

    await irPara('portal');
    // The month's requests, made here when the demonstration has none yet.
    const gerar = await esperar(() => botaoComTexto(document, 'Gerar pedidos do mês'), 'Gerar pedidos');
    if (!botaoComTexto(document, 'Marcar e cobrar')) gerar.click();
    const marcar = await esperar(() => botaoComTexto(document, 'Marcar e cobrar'), 'Marcar e cobrar');
    const pedido = await conferirDialogo(
      'Documentos e mensagens › Marcar e cobrar',
      'dialogo-pedido',
      () => marcar.click(),
      'Fechar',
    );
    await fechar(pedido);

    await irPara('notas');
    const competencia = await esperar(() => $('notas-competencia'), 'o campo Competência');
    await conferirCampoVazio('Competência das notas', competencia, 'mm/aaaa', '2026-11');

    // A smaller window still.
    const altura = innerHeight;
    await pedir('tamanho', { l: 1280, a: 600 });
    await esperar(() => innerHeight < altura, 'a janela diminuir');
    await irPara('tarefas');
    await fechar(
      await conferirDialogo(
        'Tarefas › Nova tarefa',
        'dialogo-tarefa',
        () => $('tarefas-nova').click(),
        'Criar tarefa',
      ),
    );
  }

  window.addEventListener('load', () => {
    roteiro().then(
      () => relatar('fim').then(() => pedir('fim')),
      async (erro) => {
        await relatar(`falha roteiro: ${erro?.message ?? erro}`);
        // What the window showed then, for whoever reads the failure (in QV_FOTOS).
        await pedir('foto', { nome: 'falha', x: 0, y: 0, l: innerWidth, a: innerHeight });
        await pedir('fim');
      },
    );
  });
})();
