#include "gst/GLKarvexFilter.h"

#include "gst/FilterEnums.h"
#include "gst/FilterState.h"
#include "gst/TextureRunner.h"

#include <memory>

GST_DEBUG_CATEGORY_EXTERN(karvex_filter_debug);
#define GST_CAT_DEFAULT karvex_filter_debug

namespace {

// One frame's draw: its settings and time, and what the engine made of it.
struct FrameDraw {
    karvex::gst::FilterSettings settings;
    long long frameTimeUs = -1;
    karvex::gst::FrameOutcome outcome;
};

// The engine lives on GStreamer's GL thread, from the context's start to its stop.
struct GLFilterRun {
    karvex::gst::FilterState state;
    std::unique_ptr<karvex::gst::TextureRunner> runner;
    FrameDraw draw; // GL thread only
};

} // namespace

struct _GstGLKarvexFilter {
    GstGLFilter parent;
    GLFilterRun* run;
};

G_DEFINE_TYPE(GstGLKarvexFilter, gst_gl_karvex_filter, GST_TYPE_GL_FILTER)

namespace {

GLFilterRun& runOf(gpointer object) {
    return *GST_GL_KARVEX_FILTER(object)->run;
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    karvex::gst::FilterState& state = runOf(object).state;
    state.set(object, id, value, pspec);
    // Without a filter buffers go by untouched. Leaving pass-through asks for a new
    // allocation, which brings the GL context and the engine.
    GstBaseTransform* transform = GST_BASE_TRANSFORM(object);
    const bool passThrough = state.current(GST_OBJECT(object)).filter.empty();
    if (passThrough != static_cast<bool>(gst_base_transform_is_passthrough(transform))) {
        gst_base_transform_set_passthrough(transform, passThrough);
        gst_base_transform_reconfigure_src(transform);
    }
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    runOf(object).state.get(object, id, value, pspec);
}

void finalize(GObject* object) {
    delete GST_GL_KARVEX_FILTER(object)->run;
    G_OBJECT_CLASS(gst_gl_karvex_filter_parent_class)->finalize(object);
}

gboolean start(GstBaseTransform* transform) {
    GstBaseTransformClass* parent = GST_BASE_TRANSFORM_CLASS(gst_gl_karvex_filter_parent_class);
    if (parent->start && !parent->start(transform)) {
        return FALSE;
    }
    return runOf(transform).state.start(transform);
}

void beforeTransform(GstBaseTransform* transform, GstBuffer* buffer) {
    karvex::gst::FilterState::syncValues(transform, buffer);
}

// The engine draws with OpenGL ES 3 only: on any other context negotiation fails here, on the
// GL thread, before anything is drawn.
gboolean glStart(GstGLBaseFilter* base) {
    GstGLContext* context = base->context;
    const GstGLAPI api = gst_gl_context_get_gl_api(context);
    gint major = 0;
    gint minor = 0;
    gst_gl_context_get_gl_version(context, &major, &minor);
    if (!(api & GST_GL_API_GLES2) || major < 3) {
        gchar* apiName = gst_gl_api_to_string(api);
        GST_ELEMENT_ERROR(base, CORE, NEGOTIATION,
                          ("glkarvexfilter needs an OpenGL ES 3 context, and the pipeline's GL "
                           "context is %s %d.%d. Ask GStreamer for OpenGL ES with "
                           "GST_GL_API=gles2 (with GST_GL_PLATFORM=egl where the default "
                           "platform offers no OpenGL ES).",
                           apiName, major, minor),
                          ("the engine draws with OpenGL ES 3 only"));
        g_free(apiName);
        return FALSE;
    }
    GstGLBaseFilterClass* parent = GST_GL_BASE_FILTER_CLASS(gst_gl_karvex_filter_parent_class);
    if (parent->gl_start && !parent->gl_start(base)) {
        return FALSE;
    }
    GST_DEBUG_OBJECT(base, "engine on the pipeline's OpenGL ES %d.%d context", major, minor);
    runOf(base).runner = std::make_unique<karvex::gst::TextureRunner>(GST_OBJECT(base));
    return TRUE;
}

void glStop(GstGLBaseFilter* base) {
    runOf(base).runner.reset();
    GstGLBaseFilterClass* parent = GST_GL_BASE_FILTER_CLASS(gst_gl_karvex_filter_parent_class);
    if (parent->gl_stop) {
        parent->gl_stop(base);
    }
}

// The output keeps the input's size: the engine draws the picture over the whole output.
GstCaps* transformInternalCaps(GstGLFilter*, GstPadDirection, GstCaps* caps, GstCaps*) {
    return gst_caps_ref(caps);
}

// Called by the filter's framebuffer with the output texture attached and bound.
gboolean drawLook(GstGLFilter* filter, GstGLMemory* input, gpointer data) {
    FrameDraw& draw = *static_cast<FrameDraw*>(data);
    draw.outcome = runOf(filter).runner->filter(
        gst_gl_memory_get_texture_id(input), gst_gl_framebuffer_get_id(filter->fbo),
        GST_VIDEO_INFO_WIDTH(&filter->out_info), GST_VIDEO_INFO_HEIGHT(&filter->out_info),
        draw.settings, draw.frameTimeUs);
    return draw.outcome.refusal.empty();
}

// The output texture takes the input's texels as they are.
gboolean copyTexture(GstGLFilter* filter, GstGLMemory* input, GstGLMemory* output) {
    return gst_gl_memory_copy_into(input, gst_gl_memory_get_texture_id(output), output->tex_target,
                                   output->tex_format, GST_VIDEO_INFO_WIDTH(&filter->out_info),
                                   GST_VIDEO_INFO_HEIGHT(&filter->out_info));
}

// On the GL thread, with both buffers' textures mapped for GL.
gboolean filterTexture(GstGLFilter* filter, GstGLMemory* input, GstGLMemory* output) {
    FrameDraw& draw = runOf(filter).draw;
    // A filter emptied while the buffer was on its way: the picture as it came.
    if (draw.settings.filter.empty()) {
        return copyTexture(filter, input, output);
    }
    gst_gl_filter_render_to_target(filter, input, output, drawLook, &draw);
    // A refused frame passes unchanged.
    return draw.outcome.refusal.empty() || copyTexture(filter, input, output);
}

// On the GL thread, for each buffer: its settings and time, the draw, and its report.
gboolean filterBuffer(GstGLFilter* filter, GstBuffer* input, GstBuffer* output) {
    GLFilterRun& run = runOf(filter);
    GstBaseTransform* transform = GST_BASE_TRANSFORM(filter);
    run.draw = FrameDraw();
    run.draw.settings = run.state.current(GST_OBJECT(filter));
    run.draw.frameTimeUs =
        karvex::gst::FilterState::frameTimeOf(transform, input, run.draw.settings.followStreamTime);
    const gboolean done = gst_gl_filter_filter_texture(filter, input, output);
    if (!run.draw.settings.filter.empty()) {
        run.state.report(transform, input, run.draw.outcome);
    }
    return done;
}

} // namespace

static void gst_gl_karvex_filter_class_init(GstGLKarvexFilterClass* klass) {
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = setProperty;
    objectClass->get_property = getProperty;
    objectClass->finalize = finalize;

    karvex::gst::FilterState::installProperties(objectClass);

    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(
        elementClass, "Karvex Render GL filter", "Filter/Effect/Video",
        "Filters RGBA GL textures with the Karvex Render engine on the pipeline's OpenGL ES 3 "
        "context: lookup tables, bloom, glitch blocks, chromatic aberration and animated "
        "sprites",
        KARVEX_GST_CONTACT);

    GstBaseTransformClass* transformClass = GST_BASE_TRANSFORM_CLASS(klass);
    transformClass->start = start;
    transformClass->before_transform = beforeTransform;

    GstGLBaseFilterClass* baseClass = GST_GL_BASE_FILTER_CLASS(klass);
    // Every API, so that the element itself says why a context that is not GLES 3 is refused.
    baseClass->supported_gl_api =
        static_cast<GstGLAPI>(GST_GL_API_OPENGL | GST_GL_API_OPENGL3 | GST_GL_API_GLES2);
    baseClass->gl_start = glStart;
    baseClass->gl_stop = glStop;

    GstCaps* caps = gst_caps_from_string(GST_VIDEO_CAPS_MAKE_WITH_FEATURES(
        GST_CAPS_FEATURE_MEMORY_GL_MEMORY, "RGBA") ", texture-target=(string)2D");
    gst_element_class_add_pad_template(
        elementClass, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
    gst_element_class_add_pad_template(
        elementClass, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
    gst_caps_unref(caps);

    GstGLFilterClass* filterClass = GST_GL_FILTER_CLASS(klass);
    filterClass->filter = filterBuffer;
    filterClass->filter_texture = filterTexture;
    filterClass->transform_internal_caps = transformInternalCaps;

    gst_type_mark_as_plugin_api(karvex::gst::effectsFlagsType(), static_cast<GstPluginAPIFlags>(0));
    gst_type_mark_as_plugin_api(karvex::gst::optimizationEnumType(),
                                static_cast<GstPluginAPIFlags>(0));
}

static void gst_gl_karvex_filter_init(GstGLKarvexFilter* self) {
    self->run = new GLFilterRun{karvex::gst::FilterState(), nullptr, FrameDraw()};
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), TRUE);
}

gboolean gst_gl_karvex_filter_register(GstPlugin* plugin) {
    karvex::gst::FilterState::prepare(plugin);
    return gst_element_register(plugin, "glkarvexfilter", GST_RANK_NONE, GST_TYPE_GL_KARVEX_FILTER);
}
