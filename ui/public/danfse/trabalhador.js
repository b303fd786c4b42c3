// Runs the Receita Federal's DANFSe generator (a Go WebAssembly module) off the page: for each
// request { xml, stc, canhoto } it loads the loader and the module from this folder, waits for
// the generator to announce itself, and answers { pdf } or { erro } (with instalacao when the
// generator could not be loaded or started).
'use strict';

function esperar(ms) {
  return new Promise((resolver) => setTimeout(resolver, ms));
}

async function gerar(pedido) {
  importScripts('wasm_exec.js');
  const go = new Go();
  const resposta = await fetch('danfse.wasm');
  if (!resposta.ok) throw new Error('gerador não encontrado');
  const { instance } = await WebAssembly.instantiate(await resposta.arrayBuffer(), go.importObject);
  go.run(instance);
  for (let i = 0; i < 400 && typeof self.danfseWasm === 'undefined'; i++) await esperar(25);
  const gerador = self.danfseWasm;
  if (!gerador || gerador.ready !== true) {
    throw new Error((gerador && gerador.error) || 'gerador não iniciou');
  }
  return gerador.gerarPdf(JSON.stringify(pedido));
}

self.onmessage = async (evento) => {
  let resultado;
  try {
    resultado = await gerar(evento.data);
  } catch (falha) {
    self.postMessage({ erro: String((falha && falha.message) || falha), instalacao: true });
    return;
  }
  if (resultado && resultado.error) self.postMessage({ erro: String(resultado.error) });
  else self.postMessage({ pdf: resultado && resultado.pdf });
};
