#include "gl/CopyProgram.h"

// Like every program of the engine, it declares its samplers highp: a lookup returns at its
// sampler's precision, which a fragment program takes as lowp unless told otherwise.
const char s_copy[] = R"SHADER(precision highp float;
precision highp sampler2D;
uniform sampler2D texture;
varying vec4 coord;
void main() {
    gl_FragColor = texture2D(texture, coord.xy);
}
)SHADER";
