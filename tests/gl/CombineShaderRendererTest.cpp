/*
 * Exercises a table that keeps shared shader programs by slot number: what an empty slot answers,
 * which additions are refused, and how long a program lives once a slot holds it. Ownership is
 * observed from outside, through use_count() and through glIsProgram() on names read beforehand.
 * Lookups and refusals are judged by the recorded log lines too, so the log is cleared where an
 * earlier step has already left a line.
 */
#include "gl/CombineShaderRenderer.h"
#include "GLTestSupport.h"

#include <string>

namespace karvex::test {
namespace {

const int kDebug = 3; // KARVEX_LOG_DEBUG
const int kError = 6; // KARVEX_LOG_ERROR

const char s_fragment[] = R"SHADER(precision highp float;
varying vec4 coord;
void main() {
    gl_FragColor = coord;
}
)SHADER";

std::string emptySlotLine(int slot) {
    return "getShader(" + std::to_string(slot) + ") -> nullptr";
}

class CombineShaderRendererTest : public GLTest {};

TEST_F(CombineShaderRendererTest, EverySlotStartsAndStaysEmpty) {
    CombineShaderRenderer renderer;
    renderer.makeOnTheFlyResource();
    for (int slot = 0; slot < karvex::MAX_SHADERS; ++slot) {
        SCOPED_TRACE(slot);
        LogRecorder::clear();
        EXPECT_EQ(renderer.getShader(static_cast<karvex::ShaderNames>(slot)), nullptr);
        ASSERT_EQ(LogRecorder::lines().size(), 1u);
        EXPECT_EQ(LogRecorder::count(emptySlotLine(slot), kDebug), 1u);
    }
}

TEST_F(CombineShaderRendererTest, RefusesMaxShadersAndEmptyPrograms) {
    CombineShaderRenderer renderer;
    std::shared_ptr<Shader> shader = Shader::Make(s_fragment);
    ASSERT_NE(shader, nullptr);

    EXPECT_FALSE(renderer.addShader(karvex::MAX_SHADERS, shader));
    EXPECT_TRUE(LogRecorder::lines().empty());
    EXPECT_EQ(shader.use_count(), 1);

    // Unlike the silent refusal above, a lookup at the bound logs an error.
    EXPECT_EQ(renderer.getShader(karvex::MAX_SHADERS), nullptr);
    ASSERT_EQ(LogRecorder::lines().size(), 1u);
    EXPECT_EQ(LogRecorder::count("Invalid operation : getShader(karvex::MAX_SHADERS)", kError), 1u);

    LogRecorder::clear();
    EXPECT_FALSE(renderer.addShader(karvex::BLOOM_THRESHOLD, nullptr));
    ASSERT_EQ(LogRecorder::lines().size(), 1u);
    // The 3 is the numeric value of BLOOM_THRESHOLD, so renumbering the slots changes this text.
    EXPECT_EQ(LogRecorder::count("add a null shader to 3", kDebug), 1u);
}

TEST_F(CombineShaderRendererTest, SlotsHoldAndReleasePrograms) {
    std::shared_ptr<Shader> first = Shader::Make(s_fragment);
    std::shared_ptr<Shader> second = Shader::Make(s_fragment);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const GLuint firstProgram = first->getProgram();
    const GLuint secondProgram = second->getProgram();
    {
        CombineShaderRenderer renderer;
        EXPECT_TRUE(renderer.addShader(karvex::COPY, first));
        EXPECT_EQ(renderer.getShader(karvex::COPY), first);
        EXPECT_EQ(renderer.getShader(karvex::LUT), nullptr);
        // The one line comes from the empty LUT slot; a successful add or lookup logs nothing.
        EXPECT_EQ(LogRecorder::lines().size(), 1u);

        // A pass still holding the old program keeps it alive past the replacement.
        std::shared_ptr<Shader> heldByPass = renderer.getShader(karvex::COPY);
        // From here the slot and heldByPass are the two owners, and the replacement takes the
        // slot's share away.
        first.reset();
        EXPECT_TRUE(renderer.addShader(karvex::COPY, second));
        EXPECT_EQ(renderer.getShader(karvex::COPY), second);
        EXPECT_TRUE(glIsProgram(firstProgram));
        heldByPass.reset();
        EXPECT_FALSE(glIsProgram(firstProgram));

        // The slot is now the sole owner, so the program goes when the renderer is destroyed at
        // the end of the block.
        second.reset();
        EXPECT_TRUE(glIsProgram(secondProgram));
    }
    EXPECT_FALSE(glIsProgram(secondProgram));
}

} // namespace
} // namespace karvex::test
