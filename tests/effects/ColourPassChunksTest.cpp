#include "effects/ColourPassChunks.h"

#include "LogRecorder.h"
#include "TestContext.h"
#include "gl/Shader.h"
#include "gl/ShaderSource.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <memory>

namespace karvex::test {
namespace {

// The four colour passes in the chain's order in one draw.
constexpr char s_everyPassMain[] = R"SHADER(
void main() {
    vec4 color = texture2D(texture, coord.xy);
    gl_FragColor = vec4(overlayPass(lutPass(grainPass(vignettePass(color.rgb)))), color.a);
}
)SHADER";

// A program that draws several colour passes at once joins their chunks after the chunks they
// build on, each once: no two of them declare the same name, and every pass keeps the
// uniforms its own program has.
TEST(ColourPassChunksTest, EveryPassJoinsIntoOneProgram) {
    TestContext context;
    ASSERT_TRUE(context.valid());
    constexpr auto source = join(s_colourPassHead, s_luminance, s_pixelNoise, s_screenTurn,
                                 s_tableLookup, s_screen, s_vignette, s_grain, s_vignettePass,
                                 s_grainPass, s_lutPass, s_overlayPass, s_everyPassMain);
    LogRecorder::clear();
    const std::shared_ptr<Shader> program = Shader::Make(source.data());
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(LogRecorder::countPrefix("Open GL Error"), 0u);
    for (const char* uniform :
         {"texture", "textureSize", "param1", "param2", "crop", "distortionMatrix",
          "rotationMatrix", "grainTexture", "grainTextureSize", "grainParams", "textureScale",
          "globalScreenRotation", "lut_texture", "lut_size", "lookup_intensity",
          "overlayTexture"}) {
        EXPECT_GE(program->getLocation(uniform), 0) << uniform;
    }
}

} // namespace
} // namespace karvex::test
