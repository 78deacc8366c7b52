/*
 * Checks the form of glitch and sprite seeds, answering with the reason for a refusal or with the
 * empty text. A sprite seed is parsed as JSON first, and its "g" then has to pass the same check
 * as a glitch seed given alone.
 */
#include "gst/SeedForm.h"

#include <rapidjson/document.h>

namespace karvex::gst::SeedForm {

namespace {

constexpr int kCountShift = 16;
constexpr int kCountMask = 0xF;

} // namespace

std::string glitchSeedProblem(int seed) {
    if (seed < 0) {
        return "a glitch seed is not negative";
    }
    // 65536 is 1 << 16, a count of 1, and passes; 65535 has only lower bits set, a count of 0, and
    // is refused.
    if (seed != 0 && ((seed >> kCountShift) & kCountMask) == 0) {
        return "a glitch seed holds a block count of 1 to 15 in bits 16 to 19";
    }
    return std::string();
}

std::string spriteSeedProblem(const std::string& seed) {
    if (seed.empty()) {
        return std::string();
    }
    rapidjson::Document document;
    // The iterative parser keeps its nesting on the heap: a deeply nested text cannot overflow
    // the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(seed.c_str(), seed.size());
    if (document.HasParseError() || !document.IsObject()) {
        return "a sprite seed is a JSON object such as {\"s\":1500,\"g\":65536}";
    }
    const auto s = document.FindMember("s");
    const auto g = document.FindMember("g");
    if (s == document.MemberEnd() || !s->value.IsInt64()) {
        return "a sprite seed holds the timeline position in milliseconds as an integer \"s\"";
    }
    if (g == document.MemberEnd() || !g->value.IsInt()) {
        return "a sprite seed holds a glitch seed as an integer \"g\"";
    }
    // A "g" of 0 passes here too.
    return glitchSeedProblem(g->value.GetInt());
}

} // namespace karvex::gst::SeedForm
