/*
 * Parses the whole text during construction, so the accessors only read stored results.
 */
#include "sprite/SpritesJson.h"

namespace sprite {

SpritesJson::SpritesJson(const char* jsonText) : m_internal(jsonText) {}

SpritesJson::~SpritesJson() = default;

} // namespace sprite
