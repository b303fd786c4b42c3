/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_QV_NUMERO_SUPORTE?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
