// The elements' suites register the elements statically, so the harness needs no plugin
// files, and an instrumented build tests instrumented element code.
#include "gst/KarvexFilter.h"
#ifdef KARVEX_GST_GL
#include "gst/GLKarvexFilter.h"
#endif

#include <gst/gst.h>
#include <gtest/gtest.h>

namespace {

gboolean registerElements(GstPlugin* plugin) {
#ifdef KARVEX_GST_GL
    if (!gst_gl_karvex_filter_register(plugin)) {
        return FALSE;
    }
#endif
    return gst_karvex_filter_register(plugin);
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    gst_init(&argc, &argv);
    gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "karvex",
                               "Karvex Render camera filters", registerElements, "test",
                               "Proprietary", "KarvexRender", "Karvex Render",
                               "Unknown package origin");
    return RUN_ALL_TESTS();
}
