// libgstkarvex.so: the GStreamer plugin that holds karvexfilter, and glkarvexfilter where it
// is built with GStreamer's GL library.
#include "gst/KarvexFilter.h"
#ifdef KARVEX_GST_GL
#include "gst/GLKarvexFilter.h"
#endif

#define PACKAGE "KarvexRender"

namespace {

gboolean pluginInit(GstPlugin* plugin) {
#ifdef KARVEX_GST_GL
    if (!gst_gl_karvex_filter_register(plugin)) {
        return FALSE;
    }
#endif
    return gst_karvex_filter_register(plugin);
}

} // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, karvex,
                  "Karvex Render camera filters for YUV 4:2:0 video", pluginInit,
                  KARVEX_GST_VERSION, "Proprietary", "Karvex Render", KARVEX_GST_ORIGIN)
