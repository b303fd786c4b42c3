// Where a download the page starts is saved: in the user's download folder, under the base name
// the page suggested made safe (no folders, no characters the file systems refuse, no control
// characters, no leading dot, at most 120 bytes), with " (2)", " (3)"... before the extension
// when the name is taken, so nothing already there is overwritten.
//
// Pure name rules plus one existence check per candidate; no state; safe from several threads
// (two downloads of the same name at the same moment may pick the same candidate: the window
// layer writes them one at a time).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel::so {

// The safe base name of a suggested file name; "download" when nothing usable is left.
std::string nome_seguro_de_download(std::string_view sugerido);

// The first free path in `pasta` for the suggested name.
std::filesystem::path destino_de_download(const std::filesystem::path& pasta,
                                          std::string_view sugerido);

}  // namespace quorvel::so
