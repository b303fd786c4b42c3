#!/usr/bin/env bash
# scripts/verificar-camadas on small trees planted in a temporary folder: a tree that keeps the
# layers and the roles of app/ passes; each planted offence fails and is named by file and line.
set -euo pipefail
verificar="$(cd "$(dirname "$0")/../.." && pwd)/scripts/verificar-camadas"
raiz="$(mktemp -d)"
trap 'rm -rf "$raiz"' EXIT

# A tree that keeps every rule: each role of app/ includes its own and those below it.
montar_arvore() {
    rm -rf "$raiz/arvore"
    mkdir -p "$raiz/arvore"/{base,so,dados,app/estado,app/servicos,app/comandos,app/transporte,app/inicio}
    cd "$raiz/arvore"
    printf '#include <string>\n' >base/resultado.hpp
    printf '#include "base/resultado.hpp"\n' >so/arquivos.hpp
    printf '#include "so/arquivos.hpp"\n' >dados/banco.hpp
    printf '#include "dados/banco.hpp"\n' >app/estado/estado.hpp
    printf '#include "app/estado/estado.hpp"\n' >app/servicos/auditar.hpp
    printf '#include "app/comandos/manipulador.hpp"\n' >app/comandos/clientes.hpp
    printf '#include "app/comandos/clientes.hpp"\n#include "app/comandos/manipulador.hpp"\n' \
        >app/comandos/clientes.cpp
    printf '#include "app/servicos/auditar.hpp"\n#include "app/estado/estado.hpp"\n' \
        >>app/comandos/clientes.cpp
    printf '#include "app/comandos/clientes.hpp"\n#include "app/comandos/despacho.hpp"\n' \
        >app/comandos/registro.cpp
    printf '#include "app/comandos/clientes.hpp"\n' >app/transporte/ponte_web.cpp
    printf '#include "app/transporte/ponte_web.hpp"\n#include "base/resultado.hpp"\n' \
        >app/inicio/processo.cpp
}

falhas=0
# Plants `linha` at the end of `arquivo` (a new file when missing, padded to at least two lines)
# and expects the check to fail naming `arquivo:<that line>` (or `esperado`, when given).
esperar_recusa() {
    local arquivo="$1" linha="$2"
    montar_arvore
    mkdir -p "$(dirname "$arquivo")"
    touch "$arquivo"
    while (($(wc -l <"$arquivo") < 2)); do echo "// ..." >>"$arquivo"; done
    printf '%s\n' "$linha" >>"$arquivo"
    local esperado="${3:-$arquivo:$(wc -l <"$arquivo"):}"
    local saida
    if saida="$("$verificar" "$raiz/arvore" 2>&1)"; then
        echo "FALHOU: '$linha' em $arquivo passou na verificação."
        falhas=1
    elif [[ "$saida" != *"$esperado"* ]]; then
        echo "FALHOU: '$linha' em $arquivo; esperava '$esperado' na saída:"
        echo "$saida"
        falhas=1
    fi
}

montar_arvore
if ! saida="$("$verificar" "$raiz/arvore" 2>&1)"; then
    echo "FALHOU: a árvore que respeita as camadas foi recusada:"
    echo "$saida"
    falhas=1
fi

esperar_recusa app/comandos/clientes.cpp '#include "app/transporte/ponte_web.hpp"'
esperar_recusa app/comandos/clientes.cpp '#include "app/inicio/processo.hpp"'
esperar_recusa app/comandos/clientes.cpp '#include "app/comandos/obrigacoes.hpp"'
esperar_recusa app/comandos/clientes.hpp '#include "app/comandos/registro.hpp"'
esperar_recusa app/servicos/auditar.hpp '#  include "app/comandos/clientes.hpp"'
esperar_recusa app/estado/estado.hpp '#include "app/servicos/auditar.hpp"'
esperar_recusa app/transporte/ponte_web.cpp '#include "app/inicio/processo.hpp"'
esperar_recusa app/inicio/processo.cpp '#include "app/processo.hpp"'
esperar_recusa app/inicio/processo.cpp '#include "app/outro/coisa.hpp"'
esperar_recusa app/solto.cpp '#include "app/estado/estado.hpp"' 'app/solto.cpp:1:'
esperar_recusa app/outro/coisa.cpp '#include <string>' 'app/outro/coisa.cpp:1:'
esperar_recusa dados/banco.hpp '#include "app/estado/estado.hpp"'
esperar_recusa so/arquivos.hpp '#include "dados/banco.hpp"'

exit "$falhas"
