/*
 * Builds test frames, pushes them through the engine and measures what comes out, what GL objects
 * stay alive and how much memory the process holds. gradientFrame makes the input, selectRoad sets
 * the filter and its seeds, filtered runs the engine, and the two difference functions compare
 * results. Leak checks go through aliveNames, which probes the current context, so the caller must
 * make the right one current first. livePrograms copies the shader sources of a running engine,
 * and driverGrowth later rebuilds them without the engine to learn how much memory the driver
 * alone takes.
 */
#include "RobustSupport.h"

#include "TestContext.h"
#include "YuvReference.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace karvex::test {
namespace {

// Entries per colour axis; with four bytes each the table takes 16 * 16 * 16 * 4 = 16384 bytes.
constexpr int kLutEdge = 16;
// Names are looked for this far beyond the next free name of each kind, which covers names
// that a leak left behind below or above a freed gap.
constexpr GLuint kNameSlack = 4096;
// The sprite timeline position and glitch configuration imposed on sprite frames, and the
// glitch configuration of effect frames (count bits 1: one block).
constexpr const char* kSpriteSeed = "{\"s\":1500,\"g\":108019}";
constexpr int kGlitchSeed = 0x1A5F3;

// Tests each name from 1 up to, but not including, next + kNameSlack: with next = 9 that is 1 to
// 4104. Name 0 is left out because GL never gives it to an object of these kinds.
template <typename Probe> std::vector<GLuint> scan(GLuint next, Probe isName) {
    std::vector<GLuint> alive;
    for (GLuint name = 1; name < next + kNameSlack; ++name) {
        if (isName(name)) {
            alive.push_back(name);
        }
    }
    return alive;
}

// Gets a starting bound for scan by generating a name and giving it back at once, so the probe
// itself leaves nothing alive. The other next functions work the same way.
GLuint nextTexture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glDeleteTextures(1, &name);
    return name;
}

GLuint nextFramebuffer() {
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    glDeleteFramebuffers(1, &name);
    return name;
}

GLuint nextBuffer() {
    GLuint name = 0;
    glGenBuffers(1, &name);
    glDeleteBuffers(1, &name);
    return name;
}

GLuint nextRenderbuffer() {
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glDeleteRenderbuffers(1, &name);
    return name;
}

// Programs and shaders share one namespace.
GLuint nextProgram() {
    // Unlike a generated texture name, a created program exists at once, so it must be deleted
    // before the scan or it would be counted as alive.
    const GLuint name = glCreateProgram();
    glDeleteProgram(name);
    return name;
}

// Writes nothing for an empty kind, so a report names only what is left, for example "textures: 3
// 7; ".
void list(std::ostringstream& out, const char* kind, const std::vector<GLuint>& names) {
    if (names.empty()) {
        return;
    }
    out << kind << ":";
    for (GLuint name : names) {
        out << " " << name;
    }
    out << "; ";
}

} // namespace

std::string describe(const FrameGeometry& g) {
    // Indexed by the type value itself, so the order here must follow the values of the layout
    // constants.
    static const char* const kTypes[] = {"NV21", "NV12", "YV12"};
    std::ostringstream out;
    out << g.width << "x" << g.height << " stride " << g.stride << " scanline " << g.scanline << " "
        << (g.type >= NV21 && g.type <= YV12 ? kTypes[g.type] : "type?");
    return out.str();
}

// Luma rows plus half as many chroma rows, rounded up: stride 67 and scanline 53 give 67 * (53 +
// 27) = 5360 bytes.
size_t frameBytes(const FrameGeometry& g) {
    return static_cast<size_t>(g.stride) * (g.scanline + (g.scanline + 1) / 2);
}

// One past the last visible luma byte; the last row counts without its padding. For 63x47 with
// stride 67 it is 46 * 67 + 63 = 3145. The height must be at least 1.
size_t lumaEnd(const FrameGeometry& g) {
    return static_cast<size_t>(g.height - 1) * g.stride + g.width;
}

// The same end for chroma, counted from the start of the chroma area rather than of the frame.
size_t chromaEnd(const FrameGeometry& g) {
    if (g.type == YV12) {
        // A YV12 plane packs two half-width rows into each stride row, hence a quarter of the
        // height. For 80x40 with stride 82, each plane has 10 rows and the end is 19 * 82 + 80 =
        // 1638.
        const int planeRows = g.height / 4;
        return planeRows == 0 ? 0
                              : static_cast<size_t>(2 * planeRows - 1) * g.stride +
                                    2 * static_cast<size_t>(g.width / 2);
    }
    // An odd size rounds up to a whole chroma pair. With width and stride both 63 the pairs would
    // need 64 bytes, so the row is cut to the stride.
    const int rows = (g.height + 1) / 2;
    return static_cast<size_t>(rows - 1) * g.stride + std::min(2 * ((g.width + 1) / 2), g.stride);
}

// The picture depends only on geometry and seed, so a frame can be made again for a later
// comparison. The seed moves red and blue; green depends on the row alone.
std::vector<uint8_t> gradientFrame(const FrameGeometry& g, uint8_t padding, int seed) {
    RgbPicture picture{g.width, g.height,
                       std::vector<uint8_t>(static_cast<size_t>(g.width) * g.height * 3)};
    // A picture one pixel wide or high would otherwise divide by zero below.
    const int w = std::max(g.width - 1, 1);
    const int h = std::max(g.height - 1, 1);
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            uint8_t* p = &picture.pixels[(static_cast<size_t>(y) * g.width + x) * 3];
            // Red stays within 30 to 209. At the right edge seed 1 gives 30 + 163 = 193, while
            // seed 3 wraps: 189 % 180 = 9, so 39.
            p[0] = static_cast<uint8_t>(30 + (x * 150 / w + seed * 13) % 180);
            p[1] = static_cast<uint8_t>(40 + y * 140 / h);
            p[2] = static_cast<uint8_t>(60 + ((x ^ y) + seed * 7) % 31 + (x + y) * 60 / (w + h));
        }
    }
    // A bright patch above the bloom threshold.
    for (int y = g.height / 6; y < g.height / 6 + std::max(g.height / 5, 2) && y < g.height; ++y) {
        // At 64x48 the patch covers columns 8 to 17 and rows 8 to 16. Small frames still get two
        // pixels each way, as far as the picture reaches.
        for (int x = g.width / 8; x < g.width / 8 + std::max(g.width / 6, 2) && x < g.width; ++x) {
            uint8_t* p = &picture.pixels[(static_cast<size_t>(y) * g.width + x) * 3];
            p[0] = 250;
            p[1] = 248;
            p[2] = 244;
        }
    }
    return makeFrame(picture, g.stride, g.scanline, g.type, padding);
}

// The frame is taken by value, so the caller's input stays as it was and can be filtered again.
// Both forms return a whole frame, which lets a two-buffer result be compared with a one-buffer
// reference.
std::vector<uint8_t> filtered(KarvexRenderInternal& engine, std::vector<uint8_t> frame,
                              const FrameGeometry& g, bool twoBuffers) {
    if (!twoBuffers) {
        engine.applyFilter(frame.data(), g.type);
        return frame;
    }
    // Chroma starts after all scanline rows, not after the visible height. The two copies end at
    // the last visible byte, so padding behind it never reaches the engine and keeps its input
    // value in the result.
    const size_t chroma = static_cast<size_t>(g.stride) * g.scanline;
    std::vector<uint8_t> y(frame.begin(), frame.begin() + lumaEnd(g));
    std::vector<uint8_t> uv(frame.begin() + chroma, frame.begin() + chroma + chromaEnd(g));
    // A YV12 frame of fewer than 4 rows has no room for chroma: its buffer is empty.
    engine.applyFilter(y.data(), uv.empty() ? frame.data() + chroma : uv.data(), g.type);
    std::copy(y.begin(), y.end(), frame.begin());
    std::copy(uv.begin(), uv.end(), frame.begin() + chroma);
    return frame;
}

const char* roadName(Road road) {
    switch (road) {
    case Road::Packed:
        return "packed";
    case Road::Effect:
        return "effect";
    case Road::Sprites:
        return "sprites";
    }
    return "?";
}

// GoogleTest finds this by argument-dependent lookup when it prints a Road, so it must stay in the
// namespace of that type.
void PrintTo(Road road, std::ostream* out) {
    *out << roadName(road) << " road";
}

unsigned roadFlags(Road road) {
    switch (road) {
    case Road::Packed:
        return 0;
    case Road::Effect:
        return KARVEX_EFFECT_BLOOM | KARVEX_EFFECT_GLITCH | KARVEX_EFFECT_FRINGING;
    case Road::Sprites:
        return KARVEX_EFFECT_BLOOM | KARVEX_EFFECT_GLITCH | KARVEX_EFFECT_FRINGING |
               KARVEX_EFFECT_SPRITES;
    }
    return 0;
}

// The fixed seeds make effect and sprite frames repeatable, which the byte-for-byte comparisons
// rely on. The packed road sets no seed.
void selectRoad(KarvexRenderInternal& engine, Road road) {
    engine.initFilterByStrID(TableDirectory::kTable, roadFlags(road));
    if (road == Road::Effect) {
        engine.setGlitchSeed(kGlitchSeed);
    } else if (road == Road::Sprites) {
        engine.setZorbelSeed(kSpriteSeed);
    }
}

// Writes an identity table, each entry holding its own coordinates as a colour. Red runs fastest,
// then green, then blue: r = 1, g = 2, b = 3 lies at ((3 * 16 + 2) * 16 + 1) * 4 = 3204.
TableDirectory::TableDirectory() {
    std::vector<uint8_t> table(static_cast<size_t>(kLutEdge) * kLutEdge * kLutEdge * 4);
    for (int b = 0; b < kLutEdge; ++b) {
        for (int g = 0; g < kLutEdge; ++g) {
            for (int r = 0; r < kLutEdge; ++r) {
                uint8_t* entry =
                    &table[((static_cast<size_t>(b) * kLutEdge + g) * kLutEdge + r) * 4];
                // Dividing by 15 rather than 16 makes the last entry exactly 1.0, so white stays
                // white.
                entry[0] = toByte(r / (kLutEdge - 1.0));
                entry[1] = toByte(g / (kLutEdge - 1.0));
                entry[2] = toByte(b / (kLutEdge - 1.0));
                entry[3] = 255;
            }
        }
    }
    // selectRoad asks for the table by this same name.
    folder.write(kTable, table);
}

// Puts the data directly against a page without access, so a step over that edge faults at once.
// Only the chosen side is exact; the other may have spare bytes from rounding up to whole pages.
GuardedBuffer::GuardedBuffer(size_t size, Side side) : count(size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t dataPages = (size + page - 1) / page;
    mapped = (dataPages + 1) * page;
    mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        // mmap reports failure with MAP_FAILED, which is not null; the destructor tests for null.
        mapping = nullptr;
        return;
    }
    uint8_t* start = static_cast<uint8_t*>(mapping);
    if (side == Side::After) {
        uint8_t* guard = start + dataPages * page;
        mprotect(guard, page, PROT_NONE);
        // With 4096-byte pages and size 100 the data starts at offset 3996, so the pointer has no
        // particular alignment.
        bytes = guard - size;
    } else {
        mprotect(start, page, PROT_NONE);
        bytes = start + page;
    }
}

GuardedBuffer::~GuardedBuffer() {
    if (mapping) {
        munmap(mapping, mapped);
    }
}

// A new kind of name has to be added here, in describe and in aliveNames, or a leak of it goes
// uncounted.
size_t GlNames::total() const {
    return textures.size() + framebuffers.size() + programs.size() + shaders.size() +
           buffers.size() + renderbuffers.size();
}

std::string GlNames::describe() const {
    std::ostringstream out;
    list(out, "textures", textures);
    list(out, "framebuffers", framebuffers);
    list(out, "programs", programs);
    list(out, "shaders", shaders);
    list(out, "buffers", buffers);
    list(out, "renderbuffers", renderbuffers);
    return out.str();
}

// A texture, framebuffer, buffer or renderbuffer name counts only once it has been bound. A
// deleted program still counts while it is the current one.
GlNames aliveNames() {
    GlNames names;
    names.textures = scan(nextTexture(), [](GLuint n) { return glIsTexture(n) == GL_TRUE; });
    names.framebuffers =
        scan(nextFramebuffer(), [](GLuint n) { return glIsFramebuffer(n) == GL_TRUE; });
    const GLuint program = nextProgram();
    names.programs = scan(program, [](GLuint n) { return glIsProgram(n) == GL_TRUE; });
    names.shaders = scan(program, [](GLuint n) { return glIsShader(n) == GL_TRUE; });
    names.buffers = scan(nextBuffer(), [](GLuint n) { return glIsBuffer(n) == GL_TRUE; });
    names.renderbuffers =
        scan(nextRenderbuffer(), [](GLuint n) { return glIsRenderbuffer(n) == GL_TRUE; });
    return names;
}

size_t residentBytes() {
    // Hands freed heap back to the system first; otherwise memory the engine has already released
    // would look like growth.
    malloc_trim(0);
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file) {
        return 0;
    }
    unsigned long size = 0;
    unsigned long resident = 0;
    const int read = std::fscanf(file, "%lu %lu", &size, &resident);
    std::fclose(file);
    // The second field of statm counts pages, hence the multiplication. Zero means the reading
    // failed.
    return read == 2 ? resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

namespace {

std::string shaderSource(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    // The reported length includes the closing null and is 0 without a source. Keeping at least
    // one byte lets the resize below drop the null in both cases.
    std::string source(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderSource(shader, length, nullptr, source.data());
    source.resize(static_cast<size_t>(std::max(length, 1)) - 1);
    return source;
}

GLuint buildProgram(const ProgramSources& sources) {
    const GLuint program = glCreateProgram();
    for (const GLenum type : {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER}) {
        const GLuint shader = glCreateShader(type);
        const char* text =
            type == GL_VERTEX_SHADER ? sources.vertex.c_str() : sources.fragment.c_str();
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // An attached shader is only marked here and goes away with its program, so deleting the
        // program later frees all three objects.
        glDeleteShader(shader);
    }
    // Locations take effect at the next link, so they are bound before it; driverCycle feeds its
    // vertices to 0 and 1.
    glBindAttribLocation(program, 0, "a_Vertex");
    glBindAttribLocation(program, 1, "a_TexCoord");
    glLinkProgram(program);
    return program;
}

void driverCycle(const std::vector<ProgramSources>& programs) {
    constexpr int kTargetEdge = 16;
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    // Declared before the GL objects are made, so the context outlives the deletions at the end of
    // the function.
    TestContext context;
    GLuint target = 0;
    GLuint framebuffer = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTargetEdge, kTargetEdge, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, kTargetEdge, kTargetEdge);
    for (GLuint attribute = 0; attribute < 2; ++attribute) {
        // No buffer is bound, so the pointer refers to quad itself, which must live until the
        // draws are issued. Both attributes read the same corners.
        glVertexAttribPointer(attribute, 2, GL_FLOAT, GL_FALSE, 0, quad);
        glEnableVertexAttribArray(attribute);
    }
    std::vector<GLuint> built;
    for (const ProgramSources& sources : programs) {
        built.push_back(buildProgram(sources));
        glUseProgram(built.back());
        // Drivers may put off part of the compilation until a program first draws, so each one
        // draws once to bring out its full cost.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glFinish();
    // A program in use would only be marked by glDeleteProgram, so it is released first.
    glUseProgram(0);
    for (const GLuint program : built) {
        glDeleteProgram(program);
    }
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
}

} // namespace

// Needs the engine alive and its context current. Sources are read from the attached shaders; a
// program without any yields empty strings.
std::vector<ProgramSources> livePrograms() {
    std::vector<ProgramSources> programs;
    for (const GLuint program : aliveNames().programs) {
        GLuint shaders[2] = {0, 0};
        GLsizei count = 0;
        glGetAttachedShaders(program, 2, &count, shaders);
        ProgramSources sources;
        for (GLsizei i = 0; i < count; ++i) {
            GLint type = 0;
            glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
            (type == GL_VERTEX_SHADER ? sources.vertex : sources.fragment) =
                shaderSource(shaders[i]);
        }
        programs.push_back(sources);
    }
    return programs;
}

// The warm-up cycles run before the first reading and are not counted. The result can be negative
// when memory shrinks, which driverAllowance raises to zero.
double driverGrowth(const std::vector<ProgramSources>& programs, int warmUp, int cycles) {
    for (int cycle = 0; cycle < warmUp; ++cycle) {
        driverCycle(programs);
    }
    const size_t before = residentBytes();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        driverCycle(programs);
    }
    // Converted before subtracting, since unsigned sizes would wrap round when the later reading
    // is smaller.
    return static_cast<double>(residentBytes()) - static_cast<double>(before);
}

Difference largestDifference(const uint8_t* a, const uint8_t* b, size_t size) {
    Difference d;
    for (size_t i = 0; i < size; ++i) {
        const int difference = std::abs(a[i] - b[i]);
        // The strict comparison keeps the first of equal differences: 0, 3, 3 reports byte 1.
        if (difference > d.largest) {
            d.largest = difference;
            d.at = i;
        }
    }
    return d;
}

// Looks at picture bytes only, so padding can't influence the result, unlike largestDifference,
// which takes every byte.
int visibleDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                      const FrameGeometry& g) {
    int largest = 0;
    auto compare = [&](size_t at) { largest = std::max(largest, std::abs(a[at] - b[at])); };
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            compare(static_cast<size_t>(y) * g.stride + x);
        }
    }
    const size_t chroma = static_cast<size_t>(g.stride) * g.scanline;
    if (g.type == YV12) {
        const size_t uPlane = static_cast<size_t>(g.height / 4) * g.stride;
        for (int j = 0; j < 2 * (g.height / 4); ++j) {
            for (int i = 0; i < g.width / 2; ++i) {
                // Odd half-rows sit in the right half of a stride row. At 80x40 with stride 82, j
                // = 3 starts at 82 + 40 = 122 within the plane, and the second plane follows 820
                // bytes later.
                const size_t at =
                    chroma + static_cast<size_t>(j / 2) * g.stride + (j % 2) * (g.width / 2) + i;
                compare(at);
                compare(at + uPlane);
            }
        }
    } else {
        for (int j = 0; j < (g.height + 1) / 2; ++j) {
            // An odd width leaves out the last, incomplete pair: 63 columns compare 62 bytes per
            // row.
            for (int i = 0; i < g.width / 2 * 2; ++i) {
                compare(chroma + static_cast<size_t>(j) * g.stride + i);
            }
        }
    }
    return largest;
}

int countFromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    if (!text) {
        return fallback;
    }
    // atoi gives 0 for text that is no number, so such text, zero and negative values all end in
    // the fallback.
    const int value = std::atoi(text);
    return value > 0 ? value : fallback;
}

} // namespace karvex::test
