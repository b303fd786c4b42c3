// The commands of the fiscal-document vault: importing XML files (notas_importar), the paged
// listing and the summary by situation (notas_listar, notas_resumo), one note with its items
// (nota_detalhe) and a note's stored XML (nota_xml). Each reads its arguments, passes the
// permission guard (ver_notas to read; importar_notas, which a network station refuses, to
// import), does its work and, when it changed data or handed out a document, appends its audit
// entry afterwards in a transaction of its own.
//
// All of them block on the database or files: the dispatcher runs them as tasks, off the window
// system's thread. They keep nothing between calls; safe from several threads at once.
#pragma once

#include <cstddef>
#include <string_view>

#include "app/comandos/manipulador.hpp"
#include "app/servicos/argumentos.hpp"

namespace quorvel::app {

inline constexpr std::size_t kArquivosPorImportacao = 300;
inline constexpr std::string_view kTextoNotaNaoEncontrada = "Nota não encontrada.";
inline constexpr std::string_view kTextoSemPastaDeNotas =
    "Este computador não guarda os arquivos das notas.";
inline constexpr std::string_view kTextoNotaDiferente =
    "Já existe no cofre uma nota com esta chave e conteúdo diferente. A do cofre foi mantida; "
    "confira qual é a verdadeira antes de continuar.";

// arquivos: 1 to 300 {nome, conteudo}; the counts stored and already there, and each refused
// file with its reason.
RespostaComando notas_importar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// filtro {cliente_id, competencia, situacao, papel, busca, pagina}: one page of 100 notes.
RespostaComando notas_listar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// clienteId, competencia (both optional): the counts by situation.
RespostaComando notas_resumo(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// id: the note and its items.
RespostaComando nota_detalhe(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// id: {nome, conteudo} of the note's XML, from the file copy or else the database copy.
RespostaComando nota_xml(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
