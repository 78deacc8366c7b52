#include "gl/CopyProgram.h"

const char s_copy[] = R"SHADER(precision highp float;
uniform sampler2D texture;
varying vec4 coord;
void main() {
    gl_FragColor = texture2D(texture, coord.xy);
}
)SHADER";
