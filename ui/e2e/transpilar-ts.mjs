// Load hook for .ts files (see carregar-ts.mjs): strips the types, keeps the ES modules.

import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';

import ts from 'typescript';

export async function load(url, contexto, proximo) {
  if (!url.startsWith('file:') || !url.endsWith('.ts')) return proximo(url, contexto);
  const caminho = fileURLToPath(url);
  const fonte = await readFile(caminho, 'utf8');
  const { outputText } = ts.transpileModule(fonte, {
    fileName: caminho,
    compilerOptions: {
      module: ts.ModuleKind.ESNext,
      target: ts.ScriptTarget.ES2022,
      sourceMap: false,
      inlineSourceMap: true,
      verbatimModuleSyntax: true,
    },
  });
  return { format: 'module', source: outputText, shortCircuit: true };
}
