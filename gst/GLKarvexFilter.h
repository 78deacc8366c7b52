#pragma once

#include <gst/gl/gl.h>

G_BEGIN_DECLS

// glkarvexfilter: a GstGLFilter that draws the engine's look of each RGBA GL texture into the
// output texture, on the pipeline's own OpenGL ES 3 context.
#define GST_TYPE_GL_KARVEX_FILTER (gst_gl_karvex_filter_get_type())
G_DECLARE_FINAL_TYPE(GstGLKarvexFilter, gst_gl_karvex_filter, GST, GL_KARVEX_FILTER, GstGLFilter)

// Registers the element (and hooks the engine's log) in `plugin`.
gboolean gst_gl_karvex_filter_register(GstPlugin* plugin);

G_END_DECLS
