#pragma once

#include "gst/FilterSettings.h"

#include <gst/base/gstbasetransform.h>

#include <string>

namespace karvex::gst {

// What a frame's run through the engine gave.
struct FrameOutcome {
    std::string refusal; // why the frame was left unchanged, or empty
    std::string seed;    // the sprite seed string of the frame, or empty
};

// What both elements keep besides their GObject part, and what they share: the properties, the
// checks at start, the frames' time and the reports of each frame. The settings are written by
// the property setters and read by the streaming thread, under the object lock.
class FilterState {
public:
    // Before an element of `plugin` is registered: the debug category, the engine's log in
    // it, and the default of lut-dir, which follows the plugin's file.
    static void prepare(GstPlugin* plugin);
    // Installs the properties on an element class.
    static void installProperties(GObjectClass* klass);

    FilterState();

    // The property setter and getter of the element `object`.
    void set(GObject* object, guint id, const GValue* value, GParamSpec* pspec);
    void get(GObject* object, guint id, GValue* value, GParamSpec* pspec);

    // The settings as they stand, for one frame.
    FilterSettings current(GstObject* element);

    // Checks the table directory and the filter as the element starts; an element error and
    // false when they cannot give a look.
    bool start(GstBaseTransform* transform);

    // Properties bound to control sources take their values for the buffer's stream time.
    static void syncValues(GstBaseTransform* transform, GstBuffer* buffer);

    // The buffer's time in microseconds, rounded to the nearest: its running time, or its
    // stream time, which a seek keeps; -1 without one.
    static long long frameTimeOf(GstBaseTransform* transform, GstBuffer* buffer, bool streamTime);

    // Keeps the frame's sprite seed (notifying last-sprite-seed when it changes) and posts one
    // element warning for each run of frames refused for the same reason.
    void report(GstBaseTransform* transform, GstBuffer* buffer, const FrameOutcome& outcome);

private:
    FilterSettings settings;
    std::string lastSeed;
    // The thread that runs the frames only (the streaming thread, or the GL thread); reset when
    // the element starts.
    std::string lastWarning;
};

} // namespace karvex::gst
