/*
 * Runs the engine inside a GStreamer in-place video filter. Property writes go to a state object
 * that lives as long as the element, and they switch pass-through. For each buffer beforeTransform
 * syncs the values, then transformFrame copies the settings, lets the runner filter the mapped
 * frame and reports the outcome. The runner is made by the first frame that has a filter and
 * dropped on stop, so a restarted element builds a new engine over the same state.
 */
#include "gst/KarvexFilter.h"

#include "gst/FilterEnums.h"
#include "gst/FilterState.h"
#include "gst/FrameRunner.h"

#include <gst/video/video.h>

#include <memory>

namespace {

// The engine runs on the streaming thread; it goes when the element stops.
struct FilterRun {
    karvex::gst::FilterState state;
    std::unique_ptr<karvex::gst::FrameRunner> runner;
};

} // namespace

struct _GstKarvexFilter {
    GstVideoFilter parent;
    // A pointer, since GObject allocates the instance as zeroed memory and runs no C++
    // constructors; init creates the object and finalize deletes it.
    FilterRun* run;
};

G_DEFINE_TYPE(GstKarvexFilter, gst_karvex_filter, GST_TYPE_VIDEO_FILTER)

namespace {

FilterRun& runOf(gpointer object) {
    return *GST_KARVEX_FILTER(object)->run;
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    karvex::gst::FilterState& state = runOf(object).state;
    state.set(object, id, value, pspec);
    // Without a filter buffers go by untouched, not even made writable.
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(object),
                                       state.current(GST_OBJECT(object)).filter.empty());
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    runOf(object).state.get(object, id, value, pspec);
}

void finalize(GObject* object) {
    // Takes an engine that is still there along with the state; the parent class's finalize has to
    // follow.
    delete GST_KARVEX_FILTER(object)->run;
    G_OBJECT_CLASS(gst_karvex_filter_parent_class)->finalize(object);
}

gboolean start(GstBaseTransform* transform) {
    return runOf(transform).state.start(transform);
}

// Streaming has ended when the element stops, so the engine and its context go here.
gboolean stop(GstBaseTransform* transform) {
    runOf(transform).runner.reset();
    return TRUE;
}

void beforeTransform(GstBaseTransform* transform, GstBuffer* buffer) {
    karvex::gst::FilterState::syncValues(transform, buffer);
}

GstFlowReturn transformFrame(GstVideoFilter* filter, GstVideoFrame* frame) {
    FilterRun& run = runOf(filter);
    // One copy serves the whole frame, so a property set meanwhile shows in the next frame at the
    // earliest.
    const karvex::gst::FilterSettings settings = run.state.current(GST_OBJECT(filter));
    // The filter can be emptied after pass-through was decided for this buffer; the frame then
    // goes out as it came and no engine is created.
    if (settings.filter.empty()) {
        return GST_FLOW_OK;
    }
    GstBaseTransform* transform = GST_BASE_TRANSFORM(filter);
    if (!run.runner) {
        run.runner = std::make_unique<karvex::gst::FrameRunner>(GST_OBJECT(filter));
    }
    const long long frameTime =
        karvex::gst::FilterState::frameTimeOf(transform, frame->buffer, settings.followStreamTime);
    // The outcome goes to the report and not into the flow return, which is OK for a refused frame
    // too.
    run.state.report(transform, frame->buffer, run.runner->filter(*frame, settings, frameTime));
    return GST_FLOW_OK;
}

} // namespace

static void gst_karvex_filter_class_init(GstKarvexFilterClass* klass) {
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = setProperty;
    objectClass->get_property = getProperty;
    objectClass->finalize = finalize;

    karvex::gst::FilterState::installProperties(objectClass);

    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(
        elementClass, "Karvex Render filter", "Filter/Effect/Video",
        "Filters YUV 4:2:0 frames in place with the Karvex Render engine: lookup tables, "
        "bloom, glitch blocks, chromatic aberration and animated sprites",
        KARVEX_GST_CONTACT);
    GstCaps* caps = gst_caps_from_string(GST_VIDEO_CAPS_MAKE("{ NV12, NV21, YV12, I420 }"));
    gst_element_class_add_pad_template(
        elementClass, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
    gst_element_class_add_pad_template(
        elementClass, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
    // The templates hold references of their own.
    gst_caps_unref(caps);

    GstBaseTransformClass* transformClass = GST_BASE_TRANSFORM_CLASS(klass);
    transformClass->start = start;
    transformClass->stop = stop;
    transformClass->before_transform = beforeTransform;
    // By default the base class calls the in-place transform in pass-through too, where the buffer
    // may be shared and not writable.
    transformClass->transform_ip_on_passthrough = FALSE;
    GST_VIDEO_FILTER_CLASS(klass)->transform_frame_ip = transformFrame;

    gst_type_mark_as_plugin_api(karvex::gst::effectsFlagsType(), static_cast<GstPluginAPIFlags>(0));
    gst_type_mark_as_plugin_api(karvex::gst::optimizationEnumType(),
                                static_cast<GstPluginAPIFlags>(0));
}

static void gst_karvex_filter_init(GstKarvexFilter* self) {
    self->run = new FilterRun{karvex::gst::FilterState(), nullptr};
    // Pass-through holds until setProperty finds a filter set.
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), TRUE);
}

gboolean gst_karvex_filter_register(GstPlugin* plugin) {
    karvex::gst::FilterState::prepare(plugin);
    // Rank none keeps the element out of automatic plugging; a pipeline has to name it.
    return gst_element_register(plugin, "karvexfilter", GST_RANK_NONE, GST_TYPE_KARVEX_FILTER);
}
