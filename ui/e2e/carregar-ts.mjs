// Lets Node run the browser tests written in TypeScript: every .ts file is turned into
// JavaScript by the project's own TypeScript (types are checked apart, by tsc -p e2e).
//
//   node --import ./e2e/carregar-ts.mjs --test e2e/*.fluxo.ts

import { register } from 'node:module';

register('./transpilar-ts.mjs', import.meta.url);
