#pragma once

#include "gl/ContextTag.h"
#include "gl/Texture.h"
#include "image/StackString.h"
#include "sprite/AnimationQueue.h"
#include "sprite/Sprite.h"
#include "sprite/SpritesResManager.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace sprite {

// The sprite timeline: the keyframe queues of a sprite document, its images as GL textures
// (one per distinct resource path) and the clock that drives them. The timeline position can
// be imposed from outside as the sprite seed, so that two frames show the same sprites, or
// follow the presentation time of the frames instead of the clock.
// Construction needs a current GL context; destruction deletes the textures only while that
// context is current, and otherwise leaves them to it.
class SpritesManager : private SpritesResManager {
public:
    explicit SpritesManager(const char* jsonText);
    ~SpritesManager() override;
    SpritesManager(const SpritesManager&) = delete;
    SpritesManager& operator=(const SpritesManager&) = delete;

    // Replaces `out` with the sprites to draw now, in ascending sprite identifier, laid out on
    // a frame of layoutWidth x layoutHeight pixels as the viewer sees it.
    void loadSprites(float layoutWidth, float layoutHeight, std::vector<Sprite>& out);
    // False, with `out` untouched, when the pair has no texture.
    bool getTexture(int spriteId, int imageId, Texture& out) const;
    // The monotonic clock in milliseconds.
    static long long getCurrentTimeInMS();

    // Restarts every sprite's cycle now.
    void resetTimeline();
    // The timeline position the latest loadSprites used.
    long long getSpriteSeed() const { return spriteSeed; }
    // A position other than 0 freezes the sprites there; 0 returns them to the frame time or
    // the clock.
    void setSpriteSeed(long long seed) { seedOverride = seed; }
    // The presentation time of the frames that follow, in microseconds; negative: none. Without
    // a sprite seed the timeline stands at positionAtTime of it, as a seed of that position
    // would.
    void setFrameTime(long long presentationTimeUs) {
        framePosition = positionAtTime(presentationTimeUs);
    }
    // The nearest millisecond of the time, and 1 for those below 1 ms, since a position of 0
    // stands for the clock; 0 for a negative time.
    static long long positionAtTime(long long presentationTimeUs);

    // The seed string {"s":<sprite seed>,"g":<glitch seed>}, without white space.
    static bool makeSeedStr(long long spriteSeed, int glitchSeed, karvex::StackString& out);
    // False, with both outputs untouched, unless the text is a JSON object with an integer
    // "s" that fits 64 bits and an integer "g" that fits 32 bits.
    static bool parseSeedStr(const char* text, long long& spriteSeed, int& glitchSeed);

private:
    std::map<int, std::shared_ptr<AnimationQueue>> queues;
    ContextTag context;
    std::map<std::pair<int, int>, Texture> textures; // by (sprite, image)
    long long timelineStart = 0;
    long long spriteSeed = 1;
    long long seedOverride = 0;
    long long framePosition = 0; // 0: no frame time
};

} // namespace sprite
