// The process environment: reading a variable and the names it holds, removing variables, the
// variables the program sets for its own window and web view, and the environment handed to the
// programs it starts.
//
// Changing the environment (remover_variavel, preparar_ambiente_webkit, preparar_idioma_portugues)
// is only safe at process start, before any other thread exists; the readers may be called from
// any thread afterwards, since nothing changes the environment once threads run.
#pragma once

#include <string>
#include <vector>

#include "base/resultado.hpp"

namespace quorvel::so {

// The value of the variable `nome` as the environment holds it, or nullptr when it is not set.
// The text stays valid while the environment is not changed (see above).
const char* valor_do_ambiente(const char* nome);

// The names of the environment's variables, in the order of the environment block.
std::vector<std::string> nomes_do_ambiente();

// Removes one variable from the process environment; an error text when the system refuses.
Resultado<void> remover_variavel(const std::string& nome);

// As root, WebKit's sandbox cannot start: then sets WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 for
// the program's own web view and records it, so that no program started later inherits it.
// Does nothing for other users.
void preparar_ambiente_webkit();

// The window speaks Brazilian Portuguese whatever the system's locale: its dialogs (printing,
// files), the web view's own texts and the calendar of date fields. Sets LANGUAGE to pt_BR and,
// when the system has the pt_BR.UTF-8 locale, LC_MESSAGES and LC_TIME to it (else, when the
// messages would follow the plain C locale, which ignores LANGUAGE, LC_MESSAGES to C.UTF-8). A
// LC_ALL, which would override them, becomes LANG. Numbers, character classes and sorting keep
// the system's locale. Must run before the window system reads the locale.
void preparar_idioma_portugues();

// The names of the variables the program set or changed for itself (empty when none).
const std::vector<std::string>& variaveis_do_programa();

// The environment for a program this process starts ("NOME=valor" entries): the process's own,
// with the variables the program set for its own window and web view as they were before.
std::vector<std::string> ambiente_para_filhos();

}  // namespace quorvel::so
