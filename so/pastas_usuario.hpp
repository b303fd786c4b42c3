// Per-user base folders of the XDG layout. The configuration folder ($XDG_CONFIG_HOME, else
// $HOME/.config) holds what belongs to this user on this computer and never travels with the
// office's data, such as the secret vault's key.
//
// Reads the environment (and, when HOME is unusable, the password database) on every call;
// nothing is created here. Safe to call from several threads, as long as nobody changes the
// environment at the same time.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quorvel::so {

// The folder named by the environment variable `variavel` when it holds an absolute path, else
// `padrao_no_home` inside the user's home folder; nullopt when no home folder can be found.
std::optional<std::filesystem::path> pasta_base_xdg(const char* variavel,
                                                    std::string_view padrao_no_home);

// $XDG_CONFIG_HOME, with the default $HOME/.config when the variable is unset or relative.
std::optional<std::filesystem::path> pasta_config_usuario();

}  // namespace quorvel::so
