// SVG to PDF through librsvg and cairo: the page size is the SVG's own.
#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <string>

#include "draw/drawing.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig, which librsvg's text goes through, keeps its font cache for the
// life of the process. Its library has no frame pointers, so the cache is
// known by the library that allocated it; a sanitizer build reports the rest.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace kalvo {

namespace {

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string SvgToPdf(const std::string& svg) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (handle == nullptr) {
    const std::string why = error ? error->message : "unknown";
    if (error) g_error_free(error);
    throw DrawError("the SVG cannot be read for the PDF: " + why);
  }
  gdouble w = 0, h = 0;
  // The sizes are in points (pt): at 72 "dots" an inch, pixels are points.
  rsvg_handle_set_dpi(handle, 72);
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || !(w > 0) || !(h > 0)) {
    g_object_unref(handle);
    throw DrawError("the SVG has no page size for the PDF");
  }
  std::string pdf;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(Append, &pdf, w, h);
  cairo_t* cr = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, w, h};
  const gboolean ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  std::string why = error ? error->message : "";
  if (error) g_error_free(error);
  if (!ok || status != CAIRO_STATUS_SUCCESS) {
    throw DrawError("the PDF cannot be made: " + (why.empty() ? std::string(cairo_status_to_string(status)) : why));
  }
  return pdf;
}

}  // namespace kalvo
