// Any text as the seed string of a sprite filter, through the engine instance on its own
// context: the seed is imposed, one effect frame is drawn with it, and the seed is read back.
#include "FuzzSupport.h"

#include "sprite/SpritesManager.h"

namespace {

constexpr unsigned int kSeedBufferSize = 64;

KarvexRenderInternal& spriteEngine() {
    static KarvexRenderInternal& engine = [&]() -> KarvexRenderInternal& {
        karvex::fuzz::silenceEngineLog();
        KarvexRenderInternal& shared = karvex::fuzz::sharedEngine();
        // No table file: the selection keeps the engine's identity table and switches the
        // sprites, glitch blocks and fringing on.
        shared.initFilterByStrID("zorbel", KARVEX_EFFECT_SPRITES);
        return shared;
    }();
    return engine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using karvex::fuzz::check;
    KarvexRenderInternal& engine = spriteEngine();
    const std::string text = karvex::fuzz::textOf(data, size);

    engine.setZorbelSeed(text.c_str());
    std::vector<unsigned char> frame = karvex::fuzz::gradientFrame();
    engine.applyFilter(frame.data(), NV21);

    char buffer[kSeedBufferSize] = {};
    check(engine.getZorbelSeed(buffer, sizeof(buffer)), "the seed string can be read back");
    long long spriteSeed = 0;
    int glitchSeed = 0;
    check(sprite::SpritesManager::parseSeedStr(buffer, spriteSeed, glitchSeed),
          "the engine's seed string parses");

    long long imposed = 0;
    int imposedGlitch = 0;
    if (sprite::SpritesManager::parseSeedStr(text.c_str(), imposed, imposedGlitch) &&
        imposed != 0) {
        check(spriteSeed == imposed, "an imposed sprite seed is the one reported");
    }
    return 0;
}
