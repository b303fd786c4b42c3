// Turns the built interface (a folder) into the C++ source that carries it inside the program.
//
//   node scripts/embutir.mjs PASTA_CONSTRUIDA PASTA_SAIDA
//
// Writes into PASTA_SAIDA:
//   interface.bin           every file compressed with brotli (quality 11), one after the other;
//   interface_tabela.cpp    the table (path, content type, offset, compressed and full sizes,
//                           sorted by path) and the SHA-256 of every script file, with the bytes
//                           of interface.bin pulled in by the assembler (.incbin).
// A file is rewritten only when its content changes, so an unchanged interface recompiles
// nothing. Compressed files are kept in PASTA_SAIDA/cache by content digest, so that only the
// files that changed are compressed again.

import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join, relative, resolve, sep } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const [pastaConstruida, pastaSaida] = process.argv.slice(2).map((p) => resolve(p));
if (!pastaConstruida || !pastaSaida) {
  console.error('uso: node scripts/embutir.mjs PASTA_CONSTRUIDA PASTA_SAIDA');
  process.exit(2);
}

const tipos = new Map([
  ['html', 'text/html; charset=utf-8'],
  ['js', 'text/javascript; charset=utf-8'],
  ['mjs', 'text/javascript; charset=utf-8'],
  ['css', 'text/css; charset=utf-8'],
  ['png', 'image/png'],
  ['svg', 'image/svg+xml'],
  ['ico', 'image/x-icon'],
  ['woff2', 'font/woff2'],
  ['wasm', 'application/wasm'],
  ['json', 'application/json'],
  ['txt', 'text/plain; charset=utf-8'],
]);

function tipoDe(caminho) {
  const ponto = caminho.lastIndexOf('.');
  const extensao = ponto >= 0 ? caminho.slice(ponto + 1).toLowerCase() : '';
  return tipos.get(extensao) ?? 'application/octet-stream';
}

function arquivos(pasta) {
  const lista = [];
  for (const nome of readdirSync(pasta)) {
    const completo = join(pasta, nome);
    if (statSync(completo).isDirectory()) lista.push(...arquivos(completo));
    else lista.push(completo);
  }
  return lista;
}

function escreverSeMudou(caminho, conteudo) {
  if (existsSync(caminho) && readFileSync(caminho).equals(Buffer.from(conteudo))) return;
  writeFileSync(caminho, conteudo);
}

// The policy sent with each page lists only the hashes of the script files, so a page may not
// carry inline scripts or styles.
function conferirPagina(caminho, texto) {
  const semSrc = /<script\b(?![^>]*\bsrc\s*=)[^>]*>\s*[^<\s]/i;
  if (semSrc.test(texto) || /<style\b/i.test(texto)) {
    throw new Error(`${caminho}: a página tem script ou estilo embutido; use arquivos.`);
  }
}

function comprimir(conteudo, digest, pastaCache) {
  const guardado = join(pastaCache, `${digest}.br`);
  if (existsSync(guardado)) return readFileSync(guardado);
  const comprimido = brotliCompressSync(conteudo, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_LGWIN]: 24,
      [constants.BROTLI_PARAM_SIZE_HINT]: conteudo.length,
    },
  });
  writeFileSync(guardado, comprimido);
  return comprimido;
}

function literal(texto) {
  return JSON.stringify(texto); // ASCII paths and types: a JSON string is a valid C++ literal
}

const pastaCache = join(pastaSaida, 'cache');
mkdirSync(pastaCache, { recursive: true });

const entradas = [];
const hashesDeScripts = [];
const blocos = [];
let inicio = 0;
const caminhos = arquivos(pastaConstruida)
  .map((completo) => ({ completo, caminho: '/' + relative(pastaConstruida, completo).split(sep).join('/') }))
  .sort((a, b) => Buffer.compare(Buffer.from(a.caminho), Buffer.from(b.caminho)));

for (const { completo, caminho } of caminhos) {
  if (!/^[\x21-\x7e]+$/.test(caminho) || caminho.includes('"') || caminho.includes('\\')) {
    throw new Error(`${caminho}: nome de arquivo fora do ASCII simples.`);
  }
  const conteudo = readFileSync(completo);
  const tipo = tipoDe(caminho);
  if (tipo.startsWith('text/html')) conferirPagina(caminho, conteudo.toString('utf8'));
  if (tipo.startsWith('text/javascript')) {
    hashesDeScripts.push(`'sha256-${createHash('sha256').update(conteudo).digest('base64')}'`);
  }
  const digest = createHash('sha256').update(conteudo).digest('hex');
  const comprimido = comprimir(conteudo, digest, pastaCache);
  entradas.push({ caminho, tipo, inicio, comprimido: comprimido.length, tamanho: conteudo.length });
  blocos.push(comprimido);
  inicio += comprimido.length;
}
hashesDeScripts.sort();

const dados = Buffer.concat(blocos);
const arquivoDados = join(pastaSaida, 'interface.bin');
escreverSeMudou(arquivoDados, dados);
const digestDados = createHash('sha256').update(dados).digest('hex');

const linhasEntradas = entradas.map(
  (e) => `    {${literal(e.caminho)}, ${literal(e.tipo)}, ${e.inicio}u, ${e.comprimido}u, ${e.tamanho}u},`,
);
const linhasHashes = hashesDeScripts.map((h) => `    ${literal(h)},`);
const caminhoGas = `"${arquivoDados.replaceAll('\\', '\\\\').replaceAll('"', '\\"')}"`;
const linhasAsm = [
  '.pushsection .rodata.quorvel_interface,"a",@progbits',
  '.balign 16',
  '.globl quorvel_interface_dados',
  '.hidden quorvel_interface_dados',
  '.type quorvel_interface_dados,@object',
  'quorvel_interface_dados:',
  `.incbin ${caminhoGas}`,
  '.byte 0',
  '.size quorvel_interface_dados, . - quorvel_interface_dados',
  '.popsection',
  `# ${digestDados}`,
].map((linha) => `    ${literal(linha + '\n')}`);

const fonte = `// Generated by ui/scripts/embutir.mjs from the built interface. Do not edit.
#include "app/transporte/tabela_interface.hpp"

// The compressed bytes, pulled in by the assembler; the digest in the last line makes the
// source change whenever they do, so that no compiler cache hands back stale bytes.
__asm__(
${linhasAsm.join('\n')});

extern "C" const unsigned char quorvel_interface_dados[];

namespace quorvel::app::tabela_interface {
namespace {

constexpr Entrada entradas_[] = {
${linhasEntradas.join('\n')}
};

constexpr std::string_view hashes_[] = {
${linhasHashes.length ? linhasHashes.join('\n') : '    "",'}
};

}  // namespace

std::span<const Entrada> entradas() { return entradas_; }

std::span<const std::string_view> hashes_de_scripts() {
    return std::span<const std::string_view>(hashes_).first(${hashesDeScripts.length});
}

const unsigned char* dados() { return quorvel_interface_dados; }

}  // namespace quorvel::app::tabela_interface
`;
escreverSeMudou(join(pastaSaida, 'interface_tabela.cpp'), fonte);
console.log(
  `interface embutida: ${entradas.length} arquivos, ${(dados.length / 1024).toFixed(0)} KiB comprimidos`,
);
