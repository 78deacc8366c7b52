// Any text as the sprite document: the reader, then the keyframe lookup of every sprite it
// keeps, at the times a timeline can reach (negative ones come from a seed string).
#include "FuzzSupport.h"

#include "sprite/AnimationQueue.h"
#include "sprite/SpritesJson.h"

#include <climits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool silenced = (karvex::fuzz::silenceEngineLog(), true);
    (void)silenced;

    const std::string text = karvex::fuzz::textOf(data, size);
    const sprite::SpritesJson json(text.c_str());
    karvex::fuzz::check(json.version().length() <= karvex::StackString::skMaxLength,
                        "version text within the small string");
    const long long times[] = {LLONG_MIN, -1, 0, 1, 600, 2000, 1LL << 40, LLONG_MAX};
    for (const std::shared_ptr<sprite::SpriteItem>& item : json.getSprites()) {
        karvex::fuzz::check(item != nullptr, "no empty sprite in the list");
        sprite::AnimationQueue queue(item->getAnimations(), item->getRepeat(), item->getMaxWidth(),
                                     item->getMaxHeight());
        for (const long long time : times) {
            queue.getAnimationByTime(time);
        }
        queue.rewind();
        for (long long time = 0; time < 3000; time += 25) {
            queue.getAnimationByTime(time);
        }
    }
    return 0;
}
