#include "sprite/SpritesJson_Internal.h"

#include "base/Log.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace sprite {

namespace {

// The parser's stack starts at this many bytes and grows as the document nests.
constexpr size_t skParseStackCapacity = 1024;

// A rounded single-precision value converts to a signed 32-bit integer only inside
// [-2^31, 2^31).
constexpr float skIntLowest = -2147483648.0f;
constexpr float skIntBeyond = 2147483648.0f;

struct BlendingWord {
    const char* word;
    BlendingMode mode;
};

const BlendingWord skBlendingWords[] = {
    {"normal", BLEND_NORMAL},
    {"screen", BLEND_SCREEN},
    {"multiply", BLEND_MULTIPLY},
    {"overlay", BLEND_OVERLAY},
};

// Builds the document from the parser's events. The parser would store an integer literal too
// large for 64 bits as a double, read like a number written with a fraction
// (100000000000000000000000 as a size of 1e23), so numbers arrive here as their text: each is
// parsed again on its own, which stores it exactly as the parser does, except that such a long
// integer becomes the nearest 64-bit integer, outside the range of every reader like the other
// large integers.
class DocumentBuilder {
public:
    explicit DocumentBuilder(rapidjson::Document& document) : document(document) {}

    bool Null() { return document.Null(); }
    bool Bool(bool value) { return document.Bool(value); }
    bool Int(int value) { return document.Int(value); }
    bool Uint(unsigned value) { return document.Uint(value); }
    bool Int64(int64_t value) { return document.Int64(value); }
    bool Uint64(uint64_t value) { return document.Uint64(value); }
    bool Double(double value) {
        if (!integerLiteral) {
            return document.Double(value);
        }
        return value < 0.0 ? document.Int64(std::numeric_limits<int64_t>::min())
                           : document.Uint64(std::numeric_limits<uint64_t>::max());
    }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        integerLiteral = std::none_of(text, text + length,
                                      [](char c) { return c == '.' || c == 'e' || c == 'E'; });
        rapidjson::MemoryStream number(text, length);
        return !numberReader.Parse<rapidjson::kParseDefaultFlags>(number, *this).IsError();
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return document.String(text, length, copy);
    }
    bool StartObject() { return document.StartObject(); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) {
        return document.Key(text, length, copy);
    }
    bool EndObject(rapidjson::SizeType members) { return document.EndObject(members); }
    bool StartArray() { return document.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { return document.EndArray(elements); }

private:
    rapidjson::Document& document;
    rapidjson::Reader numberReader;
    bool integerLiteral = false;
};

bool isName(const karvex::StackString& name, const char* expected) {
    return std::strcmp(name.c_str(), expected) == 0;
}

// The model keeps numbers in single precision; a value beyond its range becomes an infinity
// rather than an undefined conversion.
float toFloat(double value) {
    if (std::fabs(value) > FLT_MAX) {
        const float infinity = std::numeric_limits<float>::infinity();
        return value > 0.0 ? infinity : -infinity;
    }
    return static_cast<float>(value);
}

// Integers in the signed 32-bit range give themselves; fractional numbers within the
// single-precision range are rounded, halves away from zero; booleans give 1 and 0; a string
// gives the integer at its start, as atoi reads it (0 when there is none).
bool readInt(const rapidjson::Value& value, int& out) {
    if (value.IsInt()) {
        out = value.GetInt();
        return true;
    }
    if (value.IsFloat()) {
        const float rounded = std::round(static_cast<float>(value.GetDouble()));
        // A rounded value outside the 32-bit range has no integer to give.
        if (rounded < skIntLowest || rounded >= skIntBeyond) {
            return false;
        }
        out = static_cast<int>(rounded);
        return true;
    }
    if (value.IsBool()) {
        out = value.GetBool() ? 1 : 0;
        return true;
    }
    if (value.IsString()) {
        out = karvex::StackString(value.GetString()).toInt();
        return true;
    }
    return false;
}

// Fractional numbers give themselves, integers in the signed 32-bit range their value,
// booleans 1.0 and 0.0, a string the number at its start, as strtod reads it (0.0 when there
// is none).
bool readNumber(const rapidjson::Value& value, double& out) {
    if (value.IsDouble()) {
        out = value.GetDouble();
        return true;
    }
    if (value.IsInt()) {
        out = value.GetInt();
        return true;
    }
    if (value.IsBool()) {
        out = value.GetBool() ? 1.0 : 0.0;
        return true;
    }
    if (value.IsString()) {
        out = karvex::StackString(value.GetString()).toDouble();
        return true;
    }
    return false;
}

bool readNumber(const rapidjson::Value& value, float& out) {
    double number = 0.0;
    if (!readNumber(value, number)) {
        return false;
    }
    out = toFloat(number);
    return true;
}

// Booleans give themselves, integers in the signed 32-bit range true when not 0, and the
// strings "true" and "false" their meaning; nothing else is a boolean, not even 1.0.
bool readBool(const rapidjson::Value& value, bool& out) {
    if (value.IsBool()) {
        out = value.GetBool();
        return true;
    }
    if (value.IsInt()) {
        out = value.GetInt() != 0;
        return true;
    }
    if (value.IsString()) {
        const karvex::StackString text(value.GetString());
        if (isName(text, "true")) {
            out = true;
            return true;
        }
        if (isName(text, "false")) {
            out = false;
            return true;
        }
    }
    return false;
}

BlendingMode blendingModeOf(const karvex::StackString& word) {
    for (const BlendingWord& entry : skBlendingWords) {
        if (isName(word, entry.word)) {
            return entry.mode;
        }
    }
    return BLEND_NORMAL;
}

// The first member of that exact name, or null.
const rapidjson::Value* findMember(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value::ConstMemberIterator member = object.FindMember(name);
    return member == object.MemberEnd() ? nullptr : &member->value;
}

} // namespace

SpritesJson_Internal::SpritesJson_Internal(const char* jsonText) {
    if (!_loadJson(jsonText)) {
        KLOGD("Cannot load zorbel json");
    }
}

SpritesJson_Internal::~SpritesJson_Internal() = default;

bool SpritesJson_Internal::_loadJson(const char* jsonText) {
    if (!jsonText) {
        return false;
    }
    rapidjson::Document document(nullptr, skParseStackCapacity);
    // The iterative parser keeps its nesting on the heap: a deeply nested text cannot
    // overflow the stack, and it accepts exactly the texts the recursive one does.
    bool parsed = false;
    auto parse = [&](rapidjson::Document& target) {
        DocumentBuilder builder(target);
        rapidjson::Reader reader;
        rapidjson::StringStream text(jsonText);
        parsed =
            !reader
                 .Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(
                     text, builder)
                 .IsError();
        return parsed;
    };
    document.Populate(parse);
    if (!parsed || !document.IsObject()) {
        return false;
    }
    // Members are visited in document order, so a repeated member takes effect again.
    for (const auto& member : document.GetObject()) {
        const karvex::StackString name(member.name.GetString());
        const rapidjson::Value& value = member.value;
        if (isName(name, "version")) {
            if (value.IsString()) {
                m_version = value.GetString();
            }
        } else if (isName(name, "platform")) {
            if (value.IsString()) {
                m_platform = value.GetString();
            }
        } else if (isName(name, "sprites")) {
            if (value.IsArray()) {
                for (const rapidjson::Value& element : value.GetArray()) {
                    std::shared_ptr<SpriteItem> sprite = _readSprite(element);
                    if (sprite) {
                        m_sprites.push_back(std::move(sprite));
                    }
                }
            }
        }
    }
    return true;
}

std::shared_ptr<SpriteItem> SpritesJson_Internal::_readSprite(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return nullptr;
    }
    auto sprite = std::make_shared<SpriteItem>();
    for (const auto& member : value.GetObject()) {
        const karvex::StackString name(member.name.GetString());
        const rapidjson::Value& field = member.value;
        if (isName(name, "spriteId")) {
            int spriteId = 0;
            if (!readInt(field, spriteId)) {
                return nullptr;
            }
            sprite->setSpriteId(spriteId);
        } else if (isName(name, "imageList")) {
            if (!field.IsArray()) {
                return nullptr;
            }
            for (const rapidjson::Value& element : field.GetArray()) {
                ImageItem item;
                if (_readImageItem(element, item)) {
                    sprite->addImageItem(item);
                }
            }
        } else if (isName(name, "maxWidth")) {
            float maxWidth = 0.0f;
            if (!readNumber(field, maxWidth)) {
                return nullptr;
            }
            sprite->setMaxWidth(maxWidth);
        } else if (isName(name, "maxHeight")) {
            float maxHeight = 0.0f;
            if (!readNumber(field, maxHeight)) {
                return nullptr;
            }
            sprite->setMaxHeight(maxHeight);
        } else if (isName(name, "repeat")) {
            bool repeat = false;
            if (!readBool(field, repeat)) {
                return nullptr;
            }
            sprite->setRepeat(repeat);
        } else if (isName(name, "animation")) {
            if (!field.IsArray()) {
                return nullptr;
            }
            for (const rapidjson::Value& element : field.GetArray()) {
                Animation keyframe;
                if (_readAnimation(element, keyframe)) {
                    sprite->addAnimation(keyframe);
                }
            }
        }
    }
    return sprite;
}

bool SpritesJson_Internal::_readImageItem(const rapidjson::Value& value, ImageItem& item) {
    if (!value.IsObject()) {
        return false;
    }
    const rapidjson::Value* imageId = findMember(value, "imageId");
    const rapidjson::Value* path = findMember(value, "path");
    int id = 0;
    if (!imageId || !readInt(*imageId, id) || !path || !path->IsString()) {
        return false;
    }
    item.setImageId(id);
    item.setPath(karvex::StackString(path->GetString()));
    return true;
}

bool SpritesJson_Internal::_readAnimation(const rapidjson::Value& value, Animation& keyframe) {
    if (!value.IsObject()) {
        return false;
    }

    const rapidjson::Value* field = findMember(value, "animationId");
    int animationId = 0;
    if (!field || !readInt(*field, animationId)) {
        return false;
    }
    keyframe.setAnimationId(animationId);

    field = findMember(value, "blendingMode");
    if (!field || !field->IsString()) {
        return false;
    }
    keyframe.setBlendingMode(blendingModeOf(karvex::StackString(field->GetString())));

    field = findMember(value, "center");
    float x = 0.0f;
    float y = 0.0f;
    if (!field || !field->IsArray() || field->Size() != 2 || !readNumber((*field)[0], x) ||
        !readNumber((*field)[1], y)) {
        return false;
    }
    keyframe.setCenter(x, y);

    field = findMember(value, "imageId");
    int imageId = 0;
    if (!field || !readInt(*field, imageId)) {
        return false;
    }
    keyframe.setImageId(imageId);

    field = findMember(value, "opacity");
    float opacity = 0.0f;
    if (!field || !readNumber(*field, opacity)) {
        return false;
    }
    keyframe.setOpacity(opacity);

    field = findMember(value, "rotation");
    float rotation = 0.0f;
    if (!field || !readNumber(*field, rotation)) {
        return false;
    }
    keyframe.setRotation(rotation);

    field = findMember(value, "scale");
    float scale = 0.0f;
    if (!field || !readNumber(*field, scale)) {
        return false;
    }
    keyframe.setScale(scale);

    field = findMember(value, "timeInMS");
    int timeInMS = 0;
    if (!field || !readInt(*field, timeInMS)) {
        return false;
    }
    keyframe.setTimeInMS(timeInMS);

    field = findMember(value, "visibility");
    bool visible = false;
    if (!field || !readBool(*field, visible)) {
        return false;
    }
    keyframe.setVisible(visible);
    return true;
}

} // namespace sprite
