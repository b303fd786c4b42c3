// A PNG held in memory as a GdkPixbuf, for the window and tray icons. Window system's thread.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <vector>

namespace quorvel::so {

// A new reference to the decoded image (the caller unrefs it), or null when the bytes are empty
// or not a readable PNG.
GdkPixbuf* imagem_de_png(const std::vector<unsigned char>& png);

}  // namespace quorvel::so
