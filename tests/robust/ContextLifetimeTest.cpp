// An engine made on a caller's context and met away from it: destroyed or called while no
// context, an unrelated one or one of its share group is current. It deletes and binds no GL
// name there, logs one line, and is whole again on its own context.
#include "RobustSupport.h"

#include "LogRecorder.h"
#include "TestContext.h"
#include "base/CallStatus.h"
#include "engine/FilterImages.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace karvex::test;

namespace {

constexpr uint8_t kPadding = 0x3C;
constexpr int kError = 6; // KARVEX_LOG_ERROR
const FrameGeometry kShape{48, 32, 52, 36, NV21};
// Live objects of the other context, of each kind the engine makes.
constexpr int kOtherObjects = 16;

std::string refusal(const std::string& operation) {
    return operation + ": the GL context the engine was initialised on is not current on this "
                       "thread; the call makes no GL call";
}

// The error lines logged since the last clear.
std::vector<std::string> errorLines() {
    std::vector<std::string> errors;
    for (const LogLine& line : LogRecorder::lines()) {
        if (line.priority == kError) {
            errors.push_back(line.text);
        }
    }
    return errors;
}

void releaseCurrentContext() {
    eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// Textures, framebuffers and programs of a context that is not the engine's, made current.
struct OtherObjects {
    GLuint textures[kOtherObjects] = {};
    GLuint framebuffers[kOtherObjects] = {};
    GLuint programs[kOtherObjects] = {};

    void make() {
        glGenTextures(kOtherObjects, textures);
        glGenFramebuffers(kOtherObjects, framebuffers);
        for (int i = 0; i < kOtherObjects; ++i) {
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
            programs[i] = glCreateProgram();
        }
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
        glUseProgram(0);
    }
};

// An engine on context A that has made every kind of its GL objects: the packed textures and
// framebuffer, the packed and effect programs, the effect ring and framebuffer, the bloom ring
// and the sprite textures.
std::unique_ptr<KarvexRenderInternal> usedEngine(const TableDirectory& tables) {
    auto engine = std::make_unique<KarvexRenderInternal>();
    engine->init(false);
    engine->setStaticLUTPath(tables.path());
    engine->setYUVsize(kShape.width, kShape.height, kShape.stride, kShape.scanline, kShape.type);
    const std::vector<uint8_t> input = gradientFrame(kShape, kPadding, 4);
    for (Road road : {Road::Packed, Road::Sprites}) {
        selectRoad(*engine, road);
        filtered(*engine, input, kShape, false);
    }
    return engine;
}

// What is current when the engine made on context A is destroyed.
enum class Current { Nothing, UnrelatedAfterItsContextWent, UnrelatedBesideItsContext, ItsGroup };

struct Destruction {
    const char* name;
    Current current;
};

const Destruction kDestructions[] = {
    {"NoContext", Current::Nothing},
    {"UnrelatedContextAfterItsOwnWent", Current::UnrelatedAfterItsContextWent},
    {"UnrelatedContextBesideItsOwn", Current::UnrelatedBesideItsContext},
    {"ContextOfItsShareGroup", Current::ItsGroup},
};

void PrintTo(const Destruction& d, std::ostream* out) {
    *out << d.name;
}

class DestructionTest : public testing::TestWithParam<Destruction> {};

TEST_P(DestructionTest, DeletesNoNameAndLogsOneLine) {
    const Current current = GetParam().current;
    TableDirectory tables;
    auto own = std::make_unique<TestContext>();
    ASSERT_TRUE(own->valid());
    std::unique_ptr<TestContext> other;
    if (current != Current::Nothing) {
        other = std::make_unique<TestContext>(3, current == Current::ItsGroup ? own->handle()
                                                                              : EGL_NO_CONTEXT);
        ASSERT_TRUE(other->valid());
    }
    OtherObjects objects;
    if (other) {
        other->makeCurrent();
        objects.make();
    }
    own->makeCurrent();
    std::unique_ptr<KarvexRenderInternal> engine = usedEngine(tables);
    const GlNames engineNames = aliveNames();
    ASSERT_GT(engineNames.total(), 0u);

    if (current == Current::UnrelatedAfterItsContextWent) {
        own.reset();
    }
    if (other) {
        other->makeCurrent();
    } else {
        releaseCurrentContext();
    }
    const GlNames before = other ? aliveNames() : GlNames();
    LogRecorder::clear();
    engine.reset();

    EXPECT_EQ(errorLines(), std::vector<std::string>{refusal("~KarvexRender()")});
    if (other) {
        EXPECT_EQ(aliveNames().describe(), before.describe());
        GLint texture = 0;
        GLint framebuffer = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        EXPECT_EQ(static_cast<GLuint>(texture), objects.textures[0]);
        EXPECT_EQ(static_cast<GLuint>(framebuffer), objects.framebuffers[0]);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    // Its names are left to its context, where they live on with it.
    if (own) {
        own->makeCurrent();
        EXPECT_EQ(aliveNames().describe(), engineNames.describe());
    }
}

INSTANTIATE_TEST_SUITE_P(AwayFromItsContext, DestructionTest, testing::ValuesIn(kDestructions),
                         [](const testing::TestParamInfo<Destruction>& info) {
                             return std::string(info.param.name);
                         });

// Every call that reaches GL, made away from the engine's context; `operation` names it in
// the refusal line.
struct Call {
    const char* operation;
    std::function<void(KarvexRenderInternal&, std::vector<uint8_t>&)> make;
};

std::vector<Call> calls() {
    return {
        {"setYUVsize()", [](KarvexRenderInternal& e,
                            std::vector<uint8_t>&) { e.setYUVsize(32, 16, 32, 16, NV12); }},
        {"initFilterByStrID()",
         [](KarvexRenderInternal& e, std::vector<uint8_t>&) {
             e.initFilterByStrID(TableDirectory::kTable, 0);
         }},
        {"initFilterByStrIDWithVignette()",
         [](KarvexRenderInternal& e, std::vector<uint8_t>&) {
             e.initFilterByStrIDWithVignette(TableDirectory::kTable, 0.5f, 0.5f, 0.5f, 0, 0, 1, 0);
         }},
        {"initGrain()",
         [](KarvexRenderInternal& e, std::vector<uint8_t>&) {
             e.initGrain(const_cast<unsigned char*>(FilterImages::filmGrain()), 0, 0.35f, 0, 0.78f,
                         0);
         }},
        {"initOverlay()",
         [](KarvexRenderInternal& e, std::vector<uint8_t>&) {
             const std::vector<uint8_t> overlay(4 * 4 * 4, 200);
             e.debug_setRgbaOverlay(4, 4, overlay.data());
         }},
        {"loadZorbelResource()",
         [](KarvexRenderInternal& e, std::vector<uint8_t>&) { e.loadZorbelResource(); }},
        {"setZorbelSeed()", [](KarvexRenderInternal& e,
                               std::vector<uint8_t>&) { e.setZorbelSeed("{\"s\":700,\"g\":0}"); }},
        {"getZorbelSeed()",
         [](KarvexRenderInternal& e, std::vector<uint8_t>&) {
             char seed[64] = {};
             EXPECT_FALSE(e.getZorbelSeed(seed, sizeof(seed)));
         }},
        {"clearCache()", [](KarvexRenderInternal& e, std::vector<uint8_t>&) { e.clearCache(); }},
        {"applyFilter()",
         [](KarvexRenderInternal& e, std::vector<uint8_t>& frame) {
             frame = filtered(e, frame, kShape, false);
         }},
        {"applyFilter()",
         [](KarvexRenderInternal& e, std::vector<uint8_t>& frame) {
             frame = filtered(e, frame, kShape, true);
         }},
    };
}

// From a context of its share group, where Mesa would show it the framebuffers of its own
// context, and with no context current.
class RefusedCallTest : public testing::TestWithParam<bool> {};

TEST_P(RefusedCallTest, EveryCallLeavesGlAloneAndTheEngineWhole) {
    const bool fromItsGroup = GetParam();
    TableDirectory tables;
    TestContext own;
    ASSERT_TRUE(own.valid());
    TestContext group(3, own.handle());
    ASSERT_TRUE(group.valid());
    own.makeCurrent();
    std::unique_ptr<KarvexRenderInternal> engine = usedEngine(tables);
    const std::vector<uint8_t> input = gradientFrame(kShape, kPadding, 9);
    const std::vector<uint8_t> expected = filtered(*engine, input, kShape, false);

    for (const Call& call : calls()) {
        SCOPED_TRACE(call.operation);
        if (fromItsGroup) {
            group.makeCurrent();
        } else {
            releaseCurrentContext();
        }
        const GlNames before = fromItsGroup ? aliveNames() : GlNames();
        std::vector<uint8_t> frame = input;
        LogRecorder::clear();
        {
            const karvex::CallStatusScope status(engine->lastCall());
            call.make(*engine, frame);
        }
        EXPECT_EQ(errorLines(), std::vector<std::string>{refusal(call.operation)});
        EXPECT_EQ(engine->lastCall().error(), refusal(call.operation));
        EXPECT_EQ(frame, input);
        if (fromItsGroup) {
            EXPECT_EQ(aliveNames().describe(), before.describe());
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }

        // Back on its context it has its look and its frame size as before (a refused
        // geometry is forgotten and given again).
        own.makeCurrent();
        engine->setYUVsize(kShape.width, kShape.height, kShape.stride, kShape.scanline,
                           kShape.type);
        const std::vector<uint8_t> out = filtered(*engine, input, kShape, false);
        const Difference d = largestDifference(out.data(), expected.data(), out.size());
        EXPECT_EQ(d.largest, 0) << "at byte " << d.at;
    }
    // zink's queue thread can crash when a context of a share group is destroyed while
    // another one of the group is current with work in flight: the contexts go idle first.
    engine.reset();
    glFinish();
    releaseCurrentContext();
}

INSTANTIATE_TEST_SUITE_P(AwayFromItsContext, RefusedCallTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "FromItsShareGroup" : "NoContext");
                         });

// init(false) needs the caller's context current: without one it is refused, frames are
// refused with its reason, and a later init on a context succeeds.
TEST(CallerInitTest, WithoutACurrentContextIsRefusedAndCanBeRepeated) {
    TableDirectory tables;
    KarvexRenderInternal engine;
    const std::vector<uint8_t> input = gradientFrame(kShape, kPadding, 2);
    LogRecorder::clear();
    {
        const karvex::CallStatusScope status(engine.lastCall());
        engine.init(false);
    }
    const std::string reason = "no OpenGL ES context is current on the calling thread";
    EXPECT_EQ(engine.lastCall().error(),
              "init(): " + reason + "; the engine stays uninitialised and leaves frames unchanged");
    EXPECT_FALSE(engine.internals().isInitialized);
    engine.setStaticLUTPath(tables.path());
    engine.setYUVsize(kShape.width, kShape.height, kShape.stride, kShape.scanline, kShape.type);
    for (Road road : {Road::Packed, Road::Effect}) {
        selectRoad(engine, road);
        std::vector<uint8_t> frame;
        {
            const karvex::CallStatusScope status(engine.lastCall());
            frame = filtered(engine, input, kShape, false);
        }
        EXPECT_EQ(engine.lastCall().error(),
                  "applyFilter(): init() failed (" + reason + "); the frame is unchanged")
            << roadName(road);
        EXPECT_EQ(frame, input) << roadName(road);
    }

    TestContext context;
    ASSERT_TRUE(context.valid());
    {
        const karvex::CallStatusScope status(engine.lastCall());
        engine.init(false);
    }
    EXPECT_TRUE(engine.lastCall().succeeded()) << engine.lastCall().error();
    EXPECT_TRUE(engine.internals().isInitialized);
    engine.setYUVsize(kShape.width, kShape.height, kShape.stride, kShape.scanline, kShape.type);
    selectRoad(engine, Road::Effect);
    EXPECT_NE(visibleDifference(filtered(engine, input, kShape, false), input, kShape), 0);
}

} // namespace
