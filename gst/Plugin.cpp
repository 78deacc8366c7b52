// libgstkarvex.so: the GStreamer plugin that holds karvexfilter.
#include "gst/KarvexFilter.h"

#define PACKAGE "KarvexRender"

namespace {

gboolean pluginInit(GstPlugin* plugin) {
    return gst_karvex_filter_register(plugin);
}

} // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, karvex,
                  "Karvex Render camera filters for YUV 4:2:0 video", pluginInit,
                  KARVEX_GST_VERSION, "Proprietary", "Karvex Render", KARVEX_GST_ORIGIN)
