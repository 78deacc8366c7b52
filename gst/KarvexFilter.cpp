#include "gst/KarvexFilter.h"

#include "gst/EngineLogScope.h"
#include "gst/FilterEnums.h"
#include "gst/FilterSettings.h"
#include "gst/FrameRunner.h"
#include "gst/SeedForm.h"
#include "paths/SampleTableFolder.h"

#include <gst/video/video.h>

#include <cstring>
#include <memory>
#include <string>

GST_DEBUG_CATEGORY(karvex_filter_debug);
#define GST_CAT_DEFAULT karvex_filter_debug

namespace {

// What the element keeps besides its GObject part.
struct FilterState {
    // Written by the property setters, read by the streaming thread; under the object lock.
    karvex::gst::FilterSettings settings;
    std::string lastSeed;
    // Streaming thread only; reset when the element stops.
    std::unique_ptr<karvex::gst::FrameRunner> runner;
    std::string lastWarning;
};

enum Property {
    PROP_0,
    PROP_LUT_DIR,
    PROP_FILTER,
    PROP_EFFECTS,
    PROP_INTENSITY,
    PROP_ORIENTATION,
    PROP_GLITCH_SEED,
    PROP_SPRITE_SEED,
    PROP_LAST_SPRITE_SEED,
    PROP_FOLLOW_STREAM_TIME,
    PROP_OPTIMIZATION,
};

constexpr GParamFlags kPropertyFlags = static_cast<GParamFlags>(
    G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);
// The properties a user animates with a control binding.
constexpr GParamFlags kControllableFlags =
    static_cast<GParamFlags>(kPropertyFlags | GST_PARAM_CONTROLLABLE);

// The default of lut-dir, set from the plugin's file when the element is registered.
std::string gDefaultLutDir;
GParamSpec* gLastSpriteSeedSpec = nullptr;

} // namespace

struct _GstKarvexFilter {
    GstVideoFilter parent;
    FilterState* state;
};

G_DEFINE_TYPE(GstKarvexFilter, gst_karvex_filter, GST_TYPE_VIDEO_FILTER)

namespace {

FilterState& stateOf(gpointer object) {
    return *GST_KARVEX_FILTER(object)->state;
}

std::string textOf(const GValue* value) {
    const gchar* text = g_value_get_string(value);
    return text ? text : "";
}

// A refused property value: a warning for the user and the debug log, and the property keeps
// what it held.
void refuseValue(GObject* object, const char* property, const std::string& value,
                 const std::string& why) {
    GST_WARNING_OBJECT(object, "%s \"%s\" refused: %s", property, value.c_str(), why.c_str());
    g_warning("%s: %s \"%s\" refused: %s; it keeps its value",
              GST_STR_NULL(GST_OBJECT_NAME(object)), property, value.c_str(), why.c_str());
}

// The engine reads a filter by its file name in the table directory.
bool isFileName(const std::string& filter) {
    return filter.find('/') == std::string::npos && filter != "." && filter != "..";
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    FilterState& state = stateOf(object);
    karvex::gst::FilterSettings& settings = state.settings;
    // Checked before the lock: the warning's debug line takes it to name the element.
    if (id == PROP_GLITCH_SEED) {
        const std::string problem =
            karvex::gst::SeedForm::glitchSeedProblem(g_value_get_int(value));
        if (!problem.empty()) {
            refuseValue(object, "glitch-seed", std::to_string(g_value_get_int(value)), problem);
            return;
        }
    }
    if (id == PROP_SPRITE_SEED) {
        const std::string problem = karvex::gst::SeedForm::spriteSeedProblem(textOf(value));
        if (!problem.empty()) {
            refuseValue(object, "sprite-seed", textOf(value), problem);
            return;
        }
    }
    GST_OBJECT_LOCK(object);
    switch (id) {
    case PROP_LUT_DIR:
        settings.lutDir = textOf(value);
        break;
    case PROP_FILTER:
        settings.filter = textOf(value);
        break;
    case PROP_EFFECTS:
        settings.effects = g_value_get_flags(value);
        break;
    case PROP_INTENSITY:
        settings.intensity = g_value_get_float(value);
        break;
    case PROP_ORIENTATION:
        settings.orientation = g_value_get_int(value);
        break;
    case PROP_GLITCH_SEED:
        settings.glitchSeed = g_value_get_int(value);
        break;
    case PROP_SPRITE_SEED:
        settings.spriteSeed = textOf(value);
        break;
    case PROP_FOLLOW_STREAM_TIME:
        settings.followStreamTime = g_value_get_boolean(value);
        break;
    case PROP_OPTIMIZATION:
        settings.optimization = g_value_get_enum(value);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        break;
    }
    const bool passThrough = settings.filter.empty();
    GST_OBJECT_UNLOCK(object);
    // Without a filter buffers go by untouched, not even made writable.
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(object), passThrough);
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    FilterState& state = stateOf(object);
    const karvex::gst::FilterSettings& settings = state.settings;
    GST_OBJECT_LOCK(object);
    switch (id) {
    case PROP_LUT_DIR:
        g_value_set_string(value, settings.lutDir.c_str());
        break;
    case PROP_FILTER:
        g_value_set_string(value, settings.filter.c_str());
        break;
    case PROP_EFFECTS:
        g_value_set_flags(value, settings.effects);
        break;
    case PROP_INTENSITY:
        g_value_set_float(value, settings.intensity);
        break;
    case PROP_ORIENTATION:
        g_value_set_int(value, settings.orientation);
        break;
    case PROP_GLITCH_SEED:
        g_value_set_int(value, settings.glitchSeed);
        break;
    case PROP_SPRITE_SEED:
        g_value_set_string(value, settings.spriteSeed.c_str());
        break;
    case PROP_LAST_SPRITE_SEED:
        g_value_set_string(value, state.lastSeed.c_str());
        break;
    case PROP_FOLLOW_STREAM_TIME:
        g_value_set_boolean(value, settings.followStreamTime);
        break;
    case PROP_OPTIMIZATION:
        g_value_set_enum(value, settings.optimization);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        break;
    }
    GST_OBJECT_UNLOCK(object);
}

void finalize(GObject* object) {
    delete GST_KARVEX_FILTER(object)->state;
    G_OBJECT_CLASS(gst_karvex_filter_parent_class)->finalize(object);
}

// A table directory that is not one, or a filter that names no table file in it, stops the
// element from starting.
gboolean start(GstBaseTransform* transform) {
    FilterState& state = stateOf(transform);
    GST_OBJECT_LOCK(transform);
    const karvex::gst::FilterSettings settings = state.settings;
    state.lastSeed.clear();
    GST_OBJECT_UNLOCK(transform);
    state.lastWarning.clear();
    if (settings.filter.empty()) {
        return TRUE;
    }
    const char* dir = settings.lutDir.c_str();
    if (!g_file_test(dir, G_FILE_TEST_EXISTS)) {
        GST_ELEMENT_ERROR(transform, RESOURCE, NOT_FOUND,
                          ("The table directory \"%s\" does not exist.", dir),
                          ("lut-dir names nothing"));
        return FALSE;
    }
    if (!g_file_test(dir, G_FILE_TEST_IS_DIR)) {
        GST_ELEMENT_ERROR(transform, RESOURCE, NOT_FOUND,
                          ("The table directory \"%s\" is not a directory.", dir),
                          ("lut-dir names a file"));
        return FALSE;
    }
    if (!isFileName(settings.filter)) {
        GST_ELEMENT_ERROR(transform, RESOURCE, NOT_FOUND,
                          ("The filter \"%s\" is not the name of a file in the table directory "
                           "\"%s\".",
                           settings.filter.c_str(), dir),
                          ("filter names a path, not a file in lut-dir"));
        return FALSE;
    }
    gchar* path = g_build_filename(dir, settings.filter.c_str(), nullptr);
    const bool found = g_file_test(path, G_FILE_TEST_IS_REGULAR);
    g_free(path);
    if (!found) {
        GST_ELEMENT_ERROR(
            transform, RESOURCE, NOT_FOUND,
            ("The table directory \"%s\" holds no filter \"%s\".", dir, settings.filter.c_str()),
            ("filter names no file in lut-dir"));
        return FALSE;
    }
    GST_DEBUG_OBJECT(transform, "starting with filter \"%s\" from \"%s\"", settings.filter.c_str(),
                     dir);
    return TRUE;
}

// Streaming has ended when the element stops, so the engine and its context go here.
gboolean stop(GstBaseTransform* transform) {
    stateOf(transform).runner.reset();
    return TRUE;
}

// Properties bound to control sources take their values for the buffer's stream time.
void beforeTransform(GstBaseTransform* transform, GstBuffer* buffer) {
    const GstClockTime streamTime =
        gst_segment_to_stream_time(&transform->segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    if (GST_CLOCK_TIME_IS_VALID(streamTime)) {
        gst_object_sync_values(GST_OBJECT(transform), streamTime);
    }
}

// The frame's time in microseconds, rounded to the nearest: its running time, or its stream
// time, which a seek keeps; -1 without one.
long long frameTimeOf(GstBaseTransform* transform, GstBuffer* buffer, bool streamTime) {
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    const GstClockTime time =
        streamTime ? gst_segment_to_stream_time(&transform->segment, GST_FORMAT_TIME, pts)
                   : gst_segment_to_running_time(&transform->segment, GST_FORMAT_TIME, pts);
    if (!GST_CLOCK_TIME_IS_VALID(time)) {
        return -1;
    }
    return static_cast<long long>((time + GST_USECOND / 2) / GST_USECOND);
}

GstFlowReturn transformFrame(GstVideoFilter* filter, GstVideoFrame* frame) {
    FilterState& state = stateOf(filter);
    GST_OBJECT_LOCK(filter);
    const karvex::gst::FilterSettings settings = state.settings;
    GST_OBJECT_UNLOCK(filter);
    if (settings.filter.empty()) {
        return GST_FLOW_OK;
    }
    GstBaseTransform* transform = GST_BASE_TRANSFORM(filter);
    if (!state.runner) {
        state.runner = std::make_unique<karvex::gst::FrameRunner>(GST_OBJECT(filter));
    }
    const karvex::gst::FrameRunner::Outcome outcome = state.runner->filter(
        *frame, settings, frameTimeOf(transform, frame->buffer, settings.followStreamTime));

    GST_OBJECT_LOCK(filter);
    const bool seedChanged = state.lastSeed != outcome.seed;
    state.lastSeed = outcome.seed;
    GST_OBJECT_UNLOCK(filter);
    if (seedChanged) {
        g_object_notify_by_pspec(G_OBJECT(filter), gLastSpriteSeedSpec);
    }
    // One warning for each run of frames refused for the same reason.
    if (outcome.refusal != state.lastWarning) {
        if (!outcome.refusal.empty()) {
            GST_ELEMENT_WARNING(
                filter, STREAM, FAILED,
                ("The engine left the frame unchanged: %s", outcome.refusal.c_str()),
                ("buffer %" GST_TIME_FORMAT " passes unchanged",
                 GST_TIME_ARGS(GST_BUFFER_PTS(frame->buffer))));
        }
        state.lastWarning = outcome.refusal;
    }
    return GST_FLOW_OK;
}

} // namespace

static void gst_karvex_filter_class_init(GstKarvexFilterClass* klass) {
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = setProperty;
    objectClass->get_property = getProperty;
    objectClass->finalize = finalize;

    g_object_class_install_property(
        objectClass, PROP_LUT_DIR,
        g_param_spec_string("lut-dir", "Table directory",
                            "Directory of the lookup-table files that filter names",
                            gDefaultLutDir.c_str(), kPropertyFlags));
    g_object_class_install_property(
        objectClass, PROP_FILTER,
        g_param_spec_string("filter", "Filter",
                            "Identifier of the filter: the name of a table file in lut-dir; "
                            "empty: buffers pass through untouched",
                            "", kPropertyFlags));
    g_object_class_install_property(
        objectClass, PROP_EFFECTS,
        g_param_spec_flags("effects", "Effects", "Effects rendered with the filter",
                           karvex::gst::effectsFlagsType(), 0, kPropertyFlags));
    g_object_class_install_property(objectClass, PROP_INTENSITY,
                                    g_param_spec_float("intensity", "Intensity",
                                                       "Strength of the lookup table", 0.0f, 1.0f,
                                                       1.0f, kControllableFlags));
    g_object_class_install_property(
        objectClass, PROP_ORIENTATION,
        g_param_spec_int("orientation", "Orientation",
                         "Orientation code of the device (0 to 3) as the engine takes it", 0, 3, 0,
                         kControllableFlags));
    g_object_class_install_property(
        objectClass, PROP_GLITCH_SEED,
        g_param_spec_int("glitch-seed", "Glitch seed",
                         "Glitch configuration shown on every frame, with a block count of 1 to 15 "
                         "in bits 16 to 19 (other values are refused); 0: the glitch blocks "
                         "follow the frames' time",
                         0, G_MAXINT, 0, kControllableFlags));
    g_object_class_install_property(
        objectClass, PROP_SPRITE_SEED,
        g_param_spec_string("sprite-seed", "Sprite seed",
                            "A seed string such as {\"s\":1500,\"g\":65536} imposed on every frame "
                            "(sprite position in ms, glitch seed); empty: the sprites follow the "
                            "frames' time",
                            "", kPropertyFlags));
    gLastSpriteSeedSpec = g_param_spec_string(
        "last-sprite-seed", "Last sprite seed",
        "The sprite seed string of the last frame with sprites, which sprite-seed accepts to show "
        "that frame again; notified when it changes",
        "", static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
    g_object_class_install_property(objectClass, PROP_LAST_SPRITE_SEED, gLastSpriteSeedSpec);
    g_object_class_install_property(
        objectClass, PROP_FOLLOW_STREAM_TIME,
        g_param_spec_boolean("follow-stream-time", "Follow stream time",
                             "The sprites and the glitch blocks follow the buffers' stream time, "
                             "their position in the media, so that a seek shows what straight "
                             "playback shows there; otherwise their running time",
                             FALSE, kPropertyFlags));
    g_object_class_install_property(objectClass, PROP_OPTIMIZATION,
                                    g_param_spec_enum("optimization", "Optimization",
                                                      "Strategy of the effect passes",
                                                      karvex::gst::optimizationEnumType(),
                                                      OPTIMIZATION_NORMAL, kPropertyFlags));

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
    gst_caps_unref(caps);

    GstBaseTransformClass* transformClass = GST_BASE_TRANSFORM_CLASS(klass);
    transformClass->start = start;
    transformClass->stop = stop;
    transformClass->before_transform = beforeTransform;
    transformClass->transform_ip_on_passthrough = FALSE;
    GST_VIDEO_FILTER_CLASS(klass)->transform_frame_ip = transformFrame;

    gst_type_mark_as_plugin_api(karvex::gst::effectsFlagsType(), static_cast<GstPluginAPIFlags>(0));
    gst_type_mark_as_plugin_api(karvex::gst::optimizationEnumType(),
                                static_cast<GstPluginAPIFlags>(0));
}

static void gst_karvex_filter_init(GstKarvexFilter* self) {
    self->state = new FilterState();
    self->state->settings.lutDir = gDefaultLutDir;
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), TRUE);
}

gboolean gst_karvex_filter_register(GstPlugin* plugin) {
    GST_DEBUG_CATEGORY_INIT(karvex_filter_debug, "karvexfilter", 0, "Karvex Render filter");
    karvex::gst::EngineLogScope::install(karvex_filter_debug);
    // A plugin loaded from a file reads the tables installed with it, or those of the build
    // when it lies in the build folder; a statically registered element reads the build's.
    const gchar* file = gst_plugin_get_filename(plugin);
    gDefaultLutDir =
        karvex::paths::sampleTableFolder(file ? file : "", KARVEX_GST_INSTALLED_LUT_DIR);
    return gst_element_register(plugin, "karvexfilter", GST_RANK_NONE, GST_TYPE_KARVEX_FILTER);
}
