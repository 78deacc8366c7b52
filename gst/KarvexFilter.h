#pragma once

#include <gst/gst.h>
#include <gst/video/gstvideofilter.h>

G_BEGIN_DECLS

// karvexfilter: a GstVideoFilter that runs the engine over NV12, NV21, YV12 and I420 frames in
// place.
#define GST_TYPE_KARVEX_FILTER (gst_karvex_filter_get_type())
G_DECLARE_FINAL_TYPE(GstKarvexFilter, gst_karvex_filter, GST, KARVEX_FILTER, GstVideoFilter)

// Registers the element (and hooks the engine's log) in `plugin`.
gboolean gst_karvex_filter_register(GstPlugin* plugin);

G_END_DECLS
