/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_QV_NUMERO_SUPORTE?: string;
  readonly VITE_QV_SISTEMA?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
