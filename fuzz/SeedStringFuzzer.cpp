// Any text as a sprite seed string: the engine's parser, checked against the filter tool's
// parser of the same format and against RapidJSON's recursive parser, and the round trip
// through the engine's writer.
#include "FuzzSupport.h"

#include "filter/FilterOptions.h"
#include "sprite/SpritesManager.h"

#include <rapidjson/document.h>

namespace {

// The longest seed string, {"s":-9223372036854775808,"g":-2147483648}.
constexpr unsigned int kMaxSeedLength = 42;
// The recursive parser nests on the stack; texts this short cannot nest deep enough to
// overflow it.
constexpr size_t kMaxRecursiveText = 1 << 16;

// The seed-string rules on RapidJSON's recursive parser, which the engine's iterative one
// must agree with.
bool recursiveAccepts(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    if (document.HasParseError() || !document.IsObject()) {
        return false;
    }
    const auto s = document.FindMember("s");
    const auto g = document.FindMember("g");
    return s != document.MemberEnd() && g != document.MemberEnd() && s->value.IsInt64() &&
           g->value.IsInt();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using karvex::fuzz::check;
    const std::string text = karvex::fuzz::textOf(data, size);

    long long spriteSeed = 17;
    int glitchSeed = 23;
    const bool parsed = sprite::SpritesManager::parseSeedStr(text.c_str(), spriteSeed, glitchSeed);
    if (!parsed) {
        check(spriteSeed == 17 && glitchSeed == 23, "a refused seed string leaves the outputs");
    }

    int64_t toolSprite = 0;
    int toolGlitch = 0;
    const bool toolParsed =
        karvex::tools::FilterOptions::parseZorbelSeed(text, toolSprite, toolGlitch);
    check(parsed == toolParsed, "the engine and the filter tool accept the same seed strings");
    if (text.size() <= kMaxRecursiveText) {
        check(parsed == recursiveAccepts(text), "the iterative parser accepts what the "
                                                "recursive one accepts");
    }
    if (!parsed) {
        return 0;
    }
    check(toolSprite == spriteSeed && toolGlitch == glitchSeed,
          "the engine and the filter tool read the same seeds");

    karvex::StackString written;
    check(sprite::SpritesManager::makeSeedStr(spriteSeed, glitchSeed, written),
          "every seed pair can be written");
    check(written.length() <= kMaxSeedLength, "a written seed string fits 42 characters");
    check(karvex::tools::FilterOptions::makeZorbelSeed(spriteSeed, glitchSeed) == written.c_str(),
          "the engine and the filter tool write the same seed string");
    long long again = 0;
    int againGlitch = 0;
    check(sprite::SpritesManager::parseSeedStr(written.c_str(), again, againGlitch) &&
              again == spriteSeed && againGlitch == glitchSeed,
          "a written seed string reads back");
    return 0;
}
