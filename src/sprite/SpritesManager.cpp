#include "sprite/SpritesManager.h"

#include "base/FrameTime.h"
#include "gl/GLUtils.h"
#include "sprite/SpritesJson.h"

#include <GLES3/gl3.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <time.h>

namespace sprite {

namespace {

constexpr size_t skParseStackCapacity = 1024;
constexpr double skQuarterTurnTolerance = 1e-6;
constexpr double skFullTurn = 360.0;
constexpr long long skFirstLivePosition = 1;

// A quarter or three-quarter turn lays the image out with its sides exchanged.
bool turnsSideways(float rotation) {
    // The angle within one turn, so that -90 and 450 turn the box as 270 and 90 do.
    double r = std::fmod(static_cast<double>(rotation), skFullTurn);
    if (r < 0.0) {
        r += skFullTurn;
    }
    return std::fabs(r - 90.0) <= skQuarterTurnTolerance ||
           std::fabs(r - 270.0) <= skQuarterTurnTolerance;
}

} // namespace

SpritesManager::SpritesManager(const char* jsonText) {
    std::map<std::pair<int, int>, karvex::StackString> paths;
    std::set<karvex::StackString> distinctPaths;
    {
        const SpritesJson json(jsonText);
        for (const std::shared_ptr<SpriteItem>& item : json.getSprites()) {
            const int spriteId = item->getSpriteId();
            queues[spriteId] =
                std::make_shared<AnimationQueue>(item->getAnimations(), item->getRepeat(),
                                                 item->getMaxWidth(), item->getMaxHeight());
            for (const auto& image : item->getImageList()) {
                const karvex::StackString& path = image.second.getImagePath();
                paths[{spriteId, image.first}] = path;
                distinctPaths.insert(path);
            }
        }
    }

    // Sprites that show the same image share its texture.
    std::map<karvex::StackString, Texture> uploaded;
    for (const karvex::StackString& path : distinctPaths) {
        const std::shared_ptr<IImageData> image = getSpriteImageData(path);
        if (!image) {
            continue;
        }
        Texture texture;
        GLUtils::createTexture(texture, image->width(), image->height(), 4, image->imageData(), 1);
        uploaded[path] = texture;
    }
    for (const auto& entry : paths) {
        const auto texture = uploaded.find(entry.second);
        if (texture != uploaded.end()) {
            textures[entry.first] = texture->second;
        }
    }
}

SpritesManager::~SpritesManager() {
    if (!context.isCurrent()) {
        return;
    }
    std::set<GLuint> names;
    for (const auto& entry : textures) {
        if (entry.second.id != 0) {
            names.insert(entry.second.id);
        }
    }
    if (!names.empty()) {
        const std::vector<GLuint> list(names.begin(), names.end());
        glDeleteTextures(static_cast<GLsizei>(list.size()), list.data());
    }
}

void SpritesManager::loadSprites(float layoutWidth, float layoutHeight, std::vector<Sprite>& out) {
    out.clear();
    // A seed of 0 stands for the live clock, so the live timeline counts from 1 ms: the position
    // of a reset's own millisecond could not be handed to another engine.
    if (seedOverride != 0) {
        spriteSeed = seedOverride;
    } else if (framePosition != 0) {
        spriteSeed = framePosition;
    } else {
        spriteSeed = std::max(skFirstLivePosition, getCurrentTimeInMS() - timelineStart);
    }
    // A frame without area has nothing to lay sprites out on.
    if (!(layoutWidth > 0.0f) || !(layoutHeight > 0.0f)) {
        return;
    }
    const float w = layoutWidth;
    const float h = layoutHeight;
    for (const auto& entry : queues) {
        AnimationQueue& queue = *entry.second;
        // Empty queues, cycles of 0 ms or less and negative positions give a hidden keyframe.
        const Animation& keyframe = queue.getAnimationByTime(spriteSeed);
        if (!keyframe.isVisible()) {
            continue;
        }
        Sprite sprite;
        if (!getTexture(entry.first, keyframe.getImageId(), sprite.texture)) {
            continue;
        }
        sprite.rotation = keyframe.getRotation();
        sprite.opacity = keyframe.getOpacity();
        sprite.blendingMode = keyframe.getBlendingMode();

        // The largest box the keyframe allows, filled by the image at its own aspect.
        const float maxW = queue.getMaxWidth() * keyframe.getScale() * w;
        const float maxH = queue.getMaxHeight() * keyframe.getScale() * h;
        float aspect =
            static_cast<float>(sprite.texture.width) / static_cast<float>(sprite.texture.height);
        if (turnsSideways(sprite.rotation)) {
            aspect = 1.0f / aspect;
        }
        float boxHeight = maxW / aspect;
        float boxWidth = maxW;
        if (boxHeight > maxH) {
            boxHeight = maxH;
            boxWidth = maxH * aspect;
        }
        sprite.width = boxWidth / w;
        sprite.height = boxHeight / h;
        // The document measures y from the edge opposite texture coordinate t = 0.
        const std::pair<float, float> center = keyframe.getCenter();
        sprite.x = center.first - sprite.width * 0.5f;
        sprite.y = (1.0f - center.second) - sprite.height * 0.5f;
        out.push_back(sprite);
    }
}

bool SpritesManager::getTexture(int spriteId, int imageId, Texture& out) const {
    const auto texture = textures.find({spriteId, imageId});
    if (texture == textures.end()) {
        return false;
    }
    out = texture->second;
    return true;
}

long long SpritesManager::getCurrentTimeInMS() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec) / 1000000LL;
}

long long SpritesManager::positionAtTime(long long presentationTimeUs) {
    if (presentationTimeUs < 0) {
        return 0;
    }
    return std::max(skFirstLivePosition, karvex::nearestMillisecond(presentationTimeUs));
}

void SpritesManager::resetTimeline() {
    for (const auto& entry : queues) {
        entry.second->rewind();
    }
    timelineStart = getCurrentTimeInMS();
    spriteSeed = 1;
}

bool SpritesManager::makeSeedStr(long long spriteSeed, int glitchSeed, karvex::StackString& out) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("s");
    writer.Int64(spriteSeed);
    writer.Key("g");
    writer.Int(glitchSeed);
    writer.EndObject();
    out = buffer.GetString();
    return true;
}

bool SpritesManager::parseSeedStr(const char* text, long long& spriteSeed, int& glitchSeed) {
    if (!text || text[0] == '\0') {
        return false;
    }
    rapidjson::Document document(nullptr, skParseStackCapacity);
    // The iterative parser keeps its nesting on the heap: a deeply nested text cannot
    // overflow the stack, and it accepts exactly the texts the recursive one does.
    document.Parse<rapidjson::kParseIterativeFlag>(text);
    if (document.HasParseError() || !document.IsObject()) {
        return false;
    }
    const auto s = document.FindMember("s");
    const auto g = document.FindMember("g");
    if (s == document.MemberEnd() || g == document.MemberEnd()) {
        return false;
    }
    if (!s->value.IsInt64() || !g->value.IsInt()) {
        return false;
    }
    spriteSeed = s->value.GetInt64();
    glitchSeed = g->value.GetInt();
    return true;
}

} // namespace sprite
