// The element's suite registers the element statically, so the harness needs no plugin
// files, and an instrumented build tests instrumented element code.
#include "gst/KarvexFilter.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    gst_init(&argc, &argv);
    gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "karvex",
                               "Karvex Render camera filters", gst_karvex_filter_register, "test",
                               "Proprietary", "KarvexRender", "Karvex Render",
                               "Unknown package origin");
    return RUN_ALL_TESTS();
}
