/*
 * Keeps one element's filter settings and carries them from the property setters to the thread
 * that runs the frames. prepare comes first, because installProperties and the constructor both
 * take the default table directory it works out. From then on set checks and stores values,
 * current hands out a copy of them, and report takes a frame's outcome back to last-sprite-seed
 * and the message bus. The object lock guards the settings and the last seed; it is not recursive,
 * so refusals, notifications and bus messages are raised while it is released.
 */
#include "gst/FilterState.h"

#include "gst/EngineLogScope.h"
#include "gst/FilterEnums.h"
#include "gst/SeedForm.h"
#include "paths/SampleTableFolder.h"

GST_DEBUG_CATEGORY(karvex_filter_debug);
#define GST_CAT_DEFAULT karvex_filter_debug

namespace karvex::gst {

namespace {

// GObject reserves property id 0, so PROP_0 only holds that place.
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

// The default of lut-dir, set from the plugin's file before its elements are registered.
std::string gDefaultLutDir;

// G_PARAM_STATIC_STRINGS makes GObject keep the pointers to name, nick and blurb instead of
// copying them, so these must stay literals. The default of a string property is copied all the
// same.
constexpr GParamFlags kPropertyFlags = static_cast<GParamFlags>(
    G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);
// The properties a user animates with a control binding.
constexpr GParamFlags kControllableFlags =
    static_cast<GParamFlags>(kPropertyFlags | GST_PARAM_CONTROLLABLE);

// A string property may be set to NULL, from which a std::string cannot be built; it counts as
// empty, which for `filter` means pass-through.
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
    // Keeps the path that start builds inside lut-dir: "../x" or "sub/x" could otherwise name a
    // regular file elsewhere and pass the file test.
    return filter.find('/') == std::string::npos && filter != "." && filter != "..";
}

} // namespace

void FilterState::prepare(GstPlugin* plugin) {
    // The category pointer is null until its first initialisation, so a repeated call keeps the
    // category it has. EngineLogScope::install needs it, hence the order.
    if (!karvex_filter_debug) {
        GST_DEBUG_CATEGORY_INIT(karvex_filter_debug, "karvexfilter", 0, "Karvex Render filter");
    }
    EngineLogScope::install(karvex_filter_debug);
    // A plugin loaded from a file reads the tables installed with it, or those of the build
    // when it lies in the build folder; a statically registered element reads the build's.
    const gchar* file = gst_plugin_get_filename(plugin);
    gDefaultLutDir = paths::sampleTableFolder(file ? file : "", KARVEX_GST_INSTALLED_LUT_DIR);
}

// The ranges given here are enforced by GObject, which refuses a value outside them before set
// runs; set therefore checks only the two seeds, whose rules a range cannot express.
void FilterState::installProperties(GObjectClass* objectClass) {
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
    g_object_class_install_property(objectClass, PROP_EFFECTS,
                                    g_param_spec_flags("effects", "Effects",
                                                       "Effects rendered with the filter",
                                                       effectsFlagsType(), 0, kPropertyFlags));
    g_object_class_install_property(objectClass, PROP_INTENSITY,
                                    g_param_spec_float("intensity", "Intensity",
                                                       "Strength of the lookup table", 0.0f, 1.0f,
                                                       1.0f, kControllableFlags));
    g_object_class_install_property(
        objectClass, PROP_ORIENTATION,
        g_param_spec_int("orientation", "Orientation",
                         "Orientation code of the device (0 to 3) as the engine takes it", 0, 3, 0,
                         kControllableFlags));
    // As an example of the rule, 65536 has 1 in bits 16 to 19, a block count of 1, while 1048576
    // (bit 20 alone) has 0 there although it lies within the range.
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
    // Without G_PARAM_WRITABLE, GObject turns writes away itself, which is why set has no case for
    // this property.
    g_object_class_install_property(
        objectClass, PROP_LAST_SPRITE_SEED,
        g_param_spec_string(
            "last-sprite-seed", "Last sprite seed",
            "The sprite seed string of the last frame with sprites, which sprite-seed accepts to "
            "show that frame again; notified when it changes",
            "", static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(
        objectClass, PROP_FOLLOW_STREAM_TIME,
        g_param_spec_boolean("follow-stream-time", "Follow stream time",
                             "The sprites and the glitch blocks follow the buffers' stream time, "
                             "their position in the media, so that a seek shows what straight "
                             "playback shows there; otherwise their running time",
                             FALSE, kPropertyFlags));
    g_object_class_install_property(
        objectClass, PROP_OPTIMIZATION,
        g_param_spec_enum("optimization", "Optimization", "Strategy of the effect passes",
                          optimizationEnumType(), OPTIMIZATION_NORMAL, kPropertyFlags));
}

// The properties are not construct properties, so GObject never writes their defaults into a new
// element. The values held here and in FilterSettings' initialisers must therefore agree with
// those declared in installProperties.
FilterState::FilterState() {
    settings.lutDir = gDefaultLutDir;
}

// Stores one property, or leaves the old value when a seed is refused. Nothing is handed to the
// engine here: a change shows once the streaming thread next calls current.
void FilterState::set(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    // Checked before the lock: the warning's debug line takes it to name the element.
    if (id == PROP_GLITCH_SEED) {
        const std::string problem = SeedForm::glitchSeedProblem(g_value_get_int(value));
        if (!problem.empty()) {
            refuseValue(object, "glitch-seed", std::to_string(g_value_get_int(value)), problem);
            return;
        }
    }
    if (id == PROP_SPRITE_SEED) {
        const std::string problem = SeedForm::spriteSeedProblem(textOf(value));
        if (!problem.empty()) {
            refuseValue(object, "sprite-seed", textOf(value), problem);
            return;
        }
    }
    // Taken even for a single field, because current may be copying the strings on another thread.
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
    GST_OBJECT_UNLOCK(object);
}

// g_value_set_string copies the text, so the caller's value stays valid after the lock is released
// and the setting changes.
void FilterState::get(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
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
        g_value_set_string(value, lastSeed.c_str());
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

// One copy gives a frame settings that cannot change halfway through it. A g_object_set of several
// properties calls set once for each, so a copy may still fall between two of them.
FilterSettings FilterState::current(GstObject* element) {
    GST_OBJECT_LOCK(element);
    const FilterSettings copy = settings;
    GST_OBJECT_UNLOCK(element);
    return copy;
}

// A table directory that is not one, or a filter that names no table file in it, stops the
// element from starting.
bool FilterState::start(GstBaseTransform* transform) {
    GST_OBJECT_LOCK(transform);
    const FilterSettings started = settings;
    // Cleared under the lock because get reads it from other threads; lastWarning below belongs to
    // the frames' thread and needs none.
    lastSeed.clear();
    GST_OBJECT_UNLOCK(transform);
    lastWarning.clear();
    // Pass-through needs no table, so a missing lut-dir does not stop the element here.
    if (started.filter.empty()) {
        return true;
    }
    const char* dir = started.lutDir.c_str();
    // The tests go from the directory to the file, so the error names the first thing that is
    // wrong. They use the copy `started`, since posting an error takes the object lock.
    if (!g_file_test(dir, G_FILE_TEST_EXISTS)) {
        GST_ELEMENT_ERROR(transform, RESOURCE, NOT_FOUND,
                          ("The table directory \"%s\" does not exist.", dir),
                          ("lut-dir names nothing"));
        return false;
    }
    if (!g_file_test(dir, G_FILE_TEST_IS_DIR)) {
        GST_ELEMENT_ERROR(transform, RESOURCE, NOT_FOUND,
                          ("The table directory \"%s\" is not a directory.", dir),
                          ("lut-dir names a file"));
        return false;
    }
    if (!isFileName(started.filter)) {
        GST_ELEMENT_ERROR(transform, RESOURCE, NOT_FOUND,
                          ("The filter \"%s\" is not the name of a file in the table directory "
                           "\"%s\".",
                           started.filter.c_str(), dir),
                          ("filter names a path, not a file in lut-dir"));
        return false;
    }
    gchar* path = g_build_filename(dir, started.filter.c_str(), nullptr);
    // The test follows symbolic links: a link to a table file passes, a subdirectory of that name
    // does not.
    const bool found = g_file_test(path, G_FILE_TEST_IS_REGULAR);
    g_free(path);
    if (!found) {
        GST_ELEMENT_ERROR(
            transform, RESOURCE, NOT_FOUND,
            ("The table directory \"%s\" holds no filter \"%s\".", dir, started.filter.c_str()),
            ("filter names no file in lut-dir"));
        return false;
    }
    GST_DEBUG_OBJECT(transform, "starting with filter \"%s\" from \"%s\"", started.filter.c_str(),
                     dir);
    return true;
}

// Must be called without the object lock: the bound values arrive through set, which takes it. A
// copy from current made before this call still holds the older values.
void FilterState::syncValues(GstBaseTransform* transform, GstBuffer* buffer) {
    const GstClockTime streamTime =
        gst_segment_to_stream_time(&transform->segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    // A buffer without a timestamp, or outside the segment, has no stream time; the bound
    // properties then keep their last values.
    if (GST_CLOCK_TIME_IS_VALID(streamTime)) {
        gst_object_sync_values(GST_OBJECT(transform), streamTime);
    }
}

long long FilterState::frameTimeOf(GstBaseTransform* transform, GstBuffer* buffer,
                                   bool streamTime) {
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    // After a flushing seek to 10 s at normal rate, the first buffer has stream time 10 s but
    // running time 0.
    const GstClockTime time =
        streamTime ? gst_segment_to_stream_time(&transform->segment, GST_FORMAT_TIME, pts)
                   : gst_segment_to_running_time(&transform->segment, GST_FORMAT_TIME, pts);
    // The invalid time is the largest 64-bit value: the rounding below would wrap it to 499 and
    // return 0, as if the frame stood at the start.
    if (!GST_CLOCK_TIME_IS_VALID(time)) {
        return -1;
    }
    // Adding half a microsecond before the division rounds to the nearest: 1499 ns gives 1999 /
    // 1000 = 1, and 1500 ns gives 2000 / 1000 = 2.
    return static_cast<long long>((time + GST_USECOND / 2) / GST_USECOND);
}

void FilterState::report(GstBaseTransform* transform, GstBuffer* buffer,
                         const FrameOutcome& outcome) {
    GST_OBJECT_LOCK(transform);
    // Compared and replaced under one lock, but notified after it: a handler that reads
    // last-sprite-seed enters get, which takes the same lock.
    const bool seedChanged = lastSeed != outcome.seed;
    lastSeed = outcome.seed;
    GST_OBJECT_UNLOCK(transform);
    if (seedChanged) {
        g_object_notify(G_OBJECT(transform), "last-sprite-seed");
    }
    // An empty refusal is stored as well, and so ends a run: for the refusals A, A, empty, A, the
    // first and the fourth frame post a warning.
    if (outcome.refusal != lastWarning) {
        if (!outcome.refusal.empty()) {
            GST_ELEMENT_WARNING(
                transform, STREAM, FAILED,
                ("The engine left the frame unchanged: %s", outcome.refusal.c_str()),
                ("buffer %" GST_TIME_FORMAT " passes unchanged",
                 GST_TIME_ARGS(GST_BUFFER_PTS(buffer))));
        }
        lastWarning = outcome.refusal;
    }
}

} // namespace karvex::gst
