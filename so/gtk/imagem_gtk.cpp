/*
 * Decodes image bytes in one pass through a GdkPixbufLoader and hands the caller its own
 * reference.
 */
#include "so/gtk/imagem_gtk.hpp"

namespace quorvel::so {

GdkPixbuf* imagem_de_png(const std::vector<unsigned char>& png) {
    if (png.empty()) return nullptr;
    GdkPixbufLoader* leitor = gdk_pixbuf_loader_new();
    GdkPixbuf* imagem = nullptr;
    if (gdk_pixbuf_loader_write(leitor, png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(leitor, nullptr)) {
        imagem = gdk_pixbuf_loader_get_pixbuf(leitor);
        // The loader owns the image, so this reference keeps it past the unref below.
        if (imagem) g_object_ref(imagem);
    } else {
        gdk_pixbuf_loader_close(leitor, nullptr);
    }
    g_object_unref(leitor);
    return imagem;
}

}  // namespace quorvel::so
