// SVG to PDF through librsvg and cairo: the page size is the SVG's own.
#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <string>
#include <vector>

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

std::string SvgToPdf(const std::string& svg) { return SvgPagesToPdf({svg}); }

std::string SvgPagesToPdf(const std::vector<std::string>& pages) {
  std::string pdf;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  std::string why;
  for (const std::string& svg : pages) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
    if (handle == nullptr) {
      why = "the SVG cannot be read for the PDF: " + std::string(error ? error->message : "unknown");
      if (error) g_error_free(error);
      break;
    }
    gdouble w = 0, h = 0;
    // The sizes are in points (pt): at 72 "dots" an inch, pixels are points.
    rsvg_handle_set_dpi(handle, 72);
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || !(w > 0) || !(h > 0)) {
      g_object_unref(handle);
      why = "the SVG has no page size for the PDF";
      break;
    }
    if (surface == nullptr) {
      surface = cairo_pdf_surface_create_for_stream(Append, &pdf, w, h);
      cr = cairo_create(surface);
    } else {
      cairo_pdf_surface_set_size(surface, w, h);
    }
    const RsvgRectangle viewport{0, 0, w, h};
    const gboolean ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
    g_object_unref(handle);
    if (!ok) {
      why = "the PDF cannot be made: " + std::string(error ? error->message : "unknown");
      if (error) g_error_free(error);
      break;
    }
    cairo_show_page(cr);
  }
  if (surface == nullptr) throw DrawError(why.empty() ? "the drawing has no page" : why);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (!why.empty()) throw DrawError(why);
  if (status != CAIRO_STATUS_SUCCESS) throw DrawError("the PDF cannot be made: " + std::string(cairo_status_to_string(status)));
  return pdf;
}

}  // namespace kalvo
