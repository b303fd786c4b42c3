// What the start reads from its command line and environment: the demonstration switch, the
// station name, the data folder, and which variables belong to the web view. Each takes the raw
// value (nullptr: the variable is missing) so that the rules can be checked apart from the
// process environment. Pure functions, except escolher_pasta_dados, which reads the XDG
// variables; safe from several threads.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"

namespace quorvel::app {

// True when any argument (the program's path included) is exactly "--demo"; otherwise when
// KX_QV_DEMO is valid UTF-8 and exactly "1".
bool modo_demonstracao(const std::vector<std::string>& argumentos, const char* kx_qv_demo);

// From COMPUTERNAME: its ASCII letters, digits and '-' in order, at most 40; "ESTACAO" when the
// variable is missing, not valid UTF-8, or nothing is kept.
std::string nome_estacao(const char* computername);

// Whether a variable name belongs to the web view: it starts with "WEBVIEW2_" in any ASCII letter
// case and is valid UTF-8.
bool e_variavel_webview2(std::string_view nome);

// The data folder: KX_QV_PASTA_DADOS exactly as given when set and not empty; otherwise the
// folder `identificador` in the user's data folder ($XDG_DATA_HOME, else ~/.local/share). An
// error text when the user's folder can't be found.
Resultado<std::filesystem::path> escolher_pasta_dados(const char* kx_qv_pasta_dados,
                                                      std::string_view identificador);

}  // namespace quorvel::app
