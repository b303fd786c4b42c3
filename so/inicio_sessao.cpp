/*
 * Switches starting with the user's session on and off through one desktop entry file, whose
 * presence is the only record of the state. ligar, desligar and ligado each ask arquivo() for the
 * path anew, so nothing is cached between calls. ligar builds the text in memory, with linha_exec
 * quoting the command, then writes a temporary file and renames it over the entry.
 */
#include "so/inicio_sessao.hpp"

#include <fstream>
#include <system_error>

#include "so/pastas_usuario.hpp"
#include "so/programa.hpp"

namespace quorvel::so {

InicioComSessao::InicioComSessao(std::string id, std::string nome,
                                 std::vector<std::string> argumentos)
    : id_(std::move(id)), nome_(std::move(nome)), argumentos_(std::move(argumentos)) {}

std::optional<std::filesystem::path> InicioComSessao::arquivo() const {
    auto config = pasta_config_usuario();
    if (!config) return std::nullopt;
    return *config / "autostart" / (id_ + ".desktop");
}

std::string linha_exec(const std::vector<std::string>& argumentos) {
    // Inside double quotes the Exec rules reserve " ` $ \ (escaped with a backslash); the value
    // is then a desktop-entry string, where a backslash is written twice; a literal % is %%.
    std::string linha;
    for (const auto& argumento : argumentos) {
        // Empty only before the first argument, since even an empty argument adds its two quotes.
        if (!linha.empty()) linha += ' ';
        linha += '"';
        for (char c : argumento) {
            switch (c) {
                case '"':
                case '`':
                case '$':
                    // Two backslashes reach the file: $5 is written \\$5, read as the string \$5,
                    // then unquoted to $5.
                    linha += "\\\\";
                    linha += c;
                    break;
                case '\\':
                    // Four backslashes in the file for one: the string reading halves them, then
                    // the unquoting does.
                    linha += "\\\\\\\\";
                    break;
                case '%':
                    linha += "%%";
                    break;
                case '\n':
                    linha += "\\n";
                    break;
                default:
                    linha += c;
            }
        }
        linha += '"';
    }
    return linha;
}

Resultado<void> InicioComSessao::ligar() const {
    auto destino = arquivo();
    if (!destino) return falha("Não foi possível encontrar a pasta de configuração do usuário.");
    auto programa = caminho_do_programa();
    if (!programa) return falha("Não foi possível saber onde está o programa.");

    std::vector<std::string> exec{programa->string()};
    exec.insert(exec.end(), argumentos_.begin(), argumentos_.end());
    std::string conteudo = "[Desktop Entry]\nType=Application\nName=" + nome_ +
                           "\nExec=" + linha_exec(exec) +
                           "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";

    std::error_code erro;
    std::filesystem::create_directories(destino->parent_path(), erro);
    if (erro)
        return falha("Não foi possível criar a pasta de início automático: " + erro.message());
    // Same folder as the entry, so the rename stays within one file system and replaces the old
    // entry in one step.
    auto temporario = *destino;
    temporario += ".tmp";
    {
        std::ofstream saida(temporario, std::ios::binary | std::ios::trunc);
        saida << conteudo;
        // Closing flushes the buffer, so a late write error, such as a full disk, shows in the
        // check below.
        saida.close();
        if (!saida) {
            std::filesystem::remove(temporario, erro);
            return falha("Não foi possível gravar a entrada de início automático.");
        }
    }
    std::filesystem::rename(temporario, *destino, erro);
    if (erro) {
        // A separate code keeps the rename's error for the message.
        std::error_code ignorado;
        std::filesystem::remove(temporario, ignorado);
        return falha("Não foi possível gravar a entrada de início automático: " + erro.message());
    }
    return {};
}

Resultado<void> InicioComSessao::desligar() const {
    auto destino = arquivo();
    if (!destino) return {};
    std::error_code erro;
    // A missing file sets no error here, so switching off twice succeeds.
    std::filesystem::remove(*destino, erro);
    if (erro)
        return falha("Não foi possível remover a entrada de início automático: " + erro.message());
    return {};
}

bool InicioComSessao::ligado() const {
    auto destino = arquivo();
    std::error_code erro;
    // A failed query counts as off; the entry's contents are not read.
    return destino && std::filesystem::is_regular_file(*destino, erro);
}

}  // namespace quorvel::so
